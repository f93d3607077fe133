// Data collect without a window; see DataCollect.h.
#include "corvida/sync/identify/DataCollect.h"

#include <cstdio>
#include <exception>
#include <initializer_list>
#include <memory>

#include "corvida/bus/BusWait.h"
#include "corvida/plant/CommandRunner.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/ShellState.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/identify/IdentifyText.h"
#include "corvida/sync/identify/WaitServicePin.h"
#include "platform/DebugOutput.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/TextFunctions.h"
#include "platform/Translation.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "plugin-interface/NodeData.h"

namespace {

// How long "Delete &all" lets a running collect end.
constexpr GuiThreadServices::Millis kBusyPause{1000};

// The wait dialog of a collect while it lives, closed on every way out; its
// Abort cancels the collect's bus work (BusWait.h).
class TQueryWait {
 public:
  explicit TQueryWait(TDataCollectView& view) : view_(view) {
    view_.ShowQueryWait(Translate("Querying plant. Wait, please ..."));
  }
  ~TQueryWait() { view_.CloseQueryWait(); }
  TQueryWait(const TQueryWait&) = delete;
  TQueryWait& operator=(const TQueryWait&) = delete;

 private:
  TDataCollectView& view_;
  TBusCancelScope cancel_{[this] { return view_.QueryWaitAborted(); }};
};
// A device type is at most this long; a longer text is no type.
constexpr std::size_t kProgramIdWidth = 8;
// The plant table: a type whose data table it is has no row of its own there.
constexpr char kPlantTable[] = "IMPIANTI";

constexpr char kHighestNumberSql[] =
    "SELECT MAX(DspCodice) AS LastErased FROM Dispositivi WHERE ImpCodice = :plant AND DspStato = :state";
constexpr char kFindDeviceSql[] =
    "SELECT DspCodice FROM Dispositivi WHERE ImpCodice = :plant AND upper(DspNeuronId) = :id";
constexpr char kFindTypeSql[] =
    "SELECT DspProgramId, TipDspDataTable FROM TipiDispositivo WHERE rtrim(DspProgramId) = rtrim(:type) "
    "ORDER BY rowid";
constexpr char kAddDeviceSql[] =
    "INSERT INTO Dispositivi (ImpCodice, DspCodice, DspDescrizione, DspProgramId, DspNeuronId, DspStato) "
    "VALUES (:plant, :code, :note, :type, :id, :state)";
constexpr char kSetDescriptionSql[] =
    "UPDATE Dispositivi SET DspDescrizione = :note WHERE ImpCodice = :plant AND DspNeuronId = :id "
    "AND DspStato = :state";
constexpr char kDeleteDeviceSql[] =
    "DELETE FROM Dispositivi WHERE ImpCodice = :plant AND DspNeuronId = :id AND DspStato = :state";
constexpr char kAllCollectedSql[] =
    "SELECT DspNeuronId, DspProgramId FROM Dispositivi WHERE ImpCodice = :plant AND DspStato = :state";
constexpr char kDeleteAllSql[] = "DELETE FROM Dispositivi WHERE ImpCodice = :plant AND DspStato = :state";
constexpr char kPrintSql[] =
    "SELECT DspCodice, DspProgramId, DspNeuronId, DspDescrizione FROM Dispositivi "
    "WHERE ImpCodice = :plant AND NOT DspNeuronId LIKE :virtual AND DspStato = :state";

// The printed list's order clauses, by the device-order setting.
constexpr const char* kPrintOrders[] = {
    " ORDER BY DspCodice",
    " ORDER BY DspNeuronId",
    " ORDER BY DspProgramId, DspCodice",
    " ORDER BY DspDescrizione, DspProgramId, DspCodice",
};

// A query of the plant database with the current plant's code bound to
// ":plant" and the collected state to ":state" when the text has them.
class PlantQuery {
 public:
  PlantQuery(TMainInterfaceImpl& host, const std::string& sql) : query_(sql, host.GetDatabaseName()) {
    query_.SetSessionName(host.GetSessionName());
    if (TParam* plant = query_.Params().FindParam("plant")) plant->SetAsInteger(host.GetPlantCode());
    if (TParam* state = query_.Params().FindParam("state")) state->SetAsString(kStateNotInTree);
  }
  PlantQuery& Bind(const std::string& name, const std::string& value) {
    query_.ParamByName(name).SetAsString(value);
    return *this;
  }
  TQuery& operator*() { return query_; }
  TQuery* operator->() { return &query_; }

 private:
  TQuery query_;
};

// A field's text, with the text "NULL" counting as empty.
std::string FieldText(TQuery& query, const char* name) {
  std::string text = query.FieldByName(name).AsString();
  return text == "NULL" ? std::string() : text;
}

// The data table of a device type, or "" when it has none worth a row: no
// table, or the plant table.
std::string DeviceDataTable(const std::string& dataTable) {
  const std::string table = TrimBlanks(dataTable);
  if (UpperCaseAscii(table).find(kPlantTable) != std::string::npos) return {};
  return table;
}

// Gives the data table `table` a row with the plant code and identifier, as
// plant 0 keeps one for every collected device.
void KeepDataTableRow(TMainInterfaceImpl& host, const std::string& table, const std::string& id) {
  TTable data(table, host.GetDatabaseName());
  data.SetSessionName(host.GetSessionName());
  data.Open();
  const int plant = host.GetPlantCode();
  if (data.Locate("ImpCodice;DspNeuronId", {TValue(plant), TValue(id)})) {
    data.Edit();
  } else {
    data.Append();
  }
  data.FieldByName("ImpCodice").SetAsInteger(plant);
  data.FieldByName("DspNeuronId").SetAsString(id);
  data.Post();
}

// Deletes the data table's row of the identifier; nothing when there is none.
void DeleteDataTableRow(TMainInterfaceImpl& host, const std::string& table, const std::string& id) {
  TTable data(table, host.GetDatabaseName());
  data.SetSessionName(host.GetSessionName());
  data.Open();
  if (data.Locate("ImpCodice;DspNeuronId", {TValue(host.GetPlantCode()), TValue(id)})) data.Delete();
}

void Trace(const std::string& text) { DebugOutput(("Data collect: " + text).c_str()); }

// The database the host's plant queries run on.
TDatabase& PlantDatabase(TMainInterfaceImpl& host) {
  TSession* session = FindSession(host.GetSessionName());
  TDatabase* database = session ? session->FindDatabase(host.GetDatabaseName()) : nullptr;
  if (!database) throw EDatabaseError("Unknown database " + host.GetDatabaseName());
  return *database;
}

}  // namespace

// ---- The pool --------------------------------------------------------------------------

int NextCollectedNumber(TMainInterfaceImpl& host) {
  PlantQuery query(host, kHighestNumberSql);
  query->Open();
  return (query->Eof() ? 0 : query->FieldByName("LastErased").AsInteger()) + 1;
}

std::string CollectedCountText(int count) {
  char text[32];
  std::snprintf(text, sizeof text, "%8d", count);
  return text;
}

std::vector<TCollectedDevice> ReadCollectedList(TMainInterfaceImpl& host, int devicesOrder) {
  std::vector<TCollectedDevice> devices = ReadCollectedDevices(host);
  SortCollectedDevices(devices, devicesOrder);
  return devices;
}

namespace {

// `format` (translated) with each "%s" replaced by the next of `values`.
std::string Fill(const std::string& format, std::initializer_list<std::string> values) {
  const std::string text = TranslateFormat(format);
  std::string filled;
  std::size_t from = 0, at = 0;
  for (auto value = values.begin();
       value != values.end() && (at = text.find("%s", from)) != std::string::npos; ++value, from = at + 2)
    filled += text.substr(from, at - from) + *value;
  return filled + text.substr(from);
}

}  // namespace

bool AddCollectedDevice(TMainInterfaceImpl& host, int& nextNumber, const std::string& id,
                        const std::string& deviceType, const std::string& note, std::string* refusal) {
  auto refuse = [&](const std::string& why) {
    if (refusal != nullptr) *refusal = why;
    return false;
  };
  const std::string upper = UpperCaseAscii(id);
  if (!IsDeviceIdFormat(upper))
    return refuse(Fill("The S/N or Id code \"%s\" is not 8 or 12 hexadecimal digits", {id}));
  if (deviceType.find('?') != std::string::npos || deviceType.size() > kProgramIdWidth) return true;
  const std::string type = TrimTrailingBlanks(deviceType);

  PlantQuery types(host, kFindTypeSql);
  types.Bind("type", type);
  types->Open();
  if (types->Eof()) return refuse(Fill("The device type \"%s\" is not in the database", {type}));
  const std::string programId = TrimTrailingBlanks(types->FieldByName("DspProgramId").AsString());
  const std::string dataTable = DeviceDataTable(types->FieldByName("TipDspDataTable").AsString());
  // The type's rule is read from the plant's own database, the one the
  // device goes into.
  if (!DeviceIdMatchesType(upper, programId, PlantDatabase(host)))
    return refuse(Fill("The Id %s doesn't match device type %s", {upper, programId}));

  PlantQuery existing(host, kFindDeviceSql);
  existing.Bind("id", upper);
  existing->Open();
  if (!existing->Eof()) return refuse(Fill("Duplicated device Id: the plant already has %s", {upper}));
  // A database this program may not change stores nothing: why is told.
  if (PlantDatabase(host).ReadOnly()) return refuse(ReadOnlyDatabaseText(PlantDatabase(host)));

  // The collected row and its data row are one change: a refused second
  // write leaves neither, and the failure is passed on.
  TTransaction transaction(PlantDatabase(host));
  PlantQuery add(host, kAddDeviceSql);
  add.Bind("note", note.substr(0, kCollectedNoteWidth)).Bind("type", programId).Bind("id", upper);
  add->ParamByName("code").SetAsInteger(nextNumber);
  add->ExecSQL();
  if (host.GetPlantCode() == 0 && !dataTable.empty()) KeepDataTableRow(host, dataTable, upper);
  transaction.Commit();
  ++nextNumber;
  return true;
}

bool SetCollectedDescription(TMainInterfaceImpl& host, const std::string& id,
                             const std::string& description) {
  PlantQuery update(host, kSetDescriptionSql);
  update.Bind("note", description.substr(0, kCollectedNoteWidth)).Bind("id", id);
  update->ExecSQL();
  return update->RowsAffected() > 0;
}

bool DeleteCollectedDevice(TMainInterfaceImpl& host, const std::string& id) {
  PlantQuery remove(host, kDeleteDeviceSql);
  remove.Bind("id", id);
  remove->ExecSQL();
  return remove->RowsAffected() > 0;
}

void DeleteAllCollectedDevices(TMainInterfaceImpl& host) {
  TTransaction transaction(PlantDatabase(host));
  PlantQuery devices(host, kAllCollectedSql);
  devices->Open();
  for (devices->First(); !devices->Eof(); devices->Next()) {
    PlantQuery type(host, kFindTypeSql);
    type.Bind("type", devices->FieldByName("DspProgramId").AsString());
    type->Open();
    const std::string table =
        type->Eof() ? "" : DeviceDataTable(type->FieldByName("TipDspDataTable").AsString());
    if (!table.empty()) DeleteDataTableRow(host, table, devices->FieldByName("DspNeuronId").AsString());
  }
  devices->Close();
  PlantQuery remove(host, kDeleteAllSql);
  remove->ExecSQL();
  transaction.Commit();
}

std::vector<std::string> ReadDeviceListPrintLines(TMainInterfaceImpl& host, int devicesOrder) {
  const int order = devicesOrder >= doNone && devicesOrder <= doByDescription ? devicesOrder : doNone;
  PlantQuery query(host, std::string(kPrintSql) + kPrintOrders[order]);
  query.Bind("virtual", "%$%");
  query->Open();
  std::vector<std::string> lines;
  for (query->First(); !query->Eof(); query->Next()) {
    const std::string type = FieldText(*query, "DspProgramId");
    const std::string id = FieldText(*query, "DspNeuronId");
    const std::string note = FieldText(*query, "DspDescrizione");
    char head[64];
    std::snprintf(head, sizeof head, "%6d:  %-8.8s  %-12.12s  ", query->FieldByName("DspCodice").AsInteger(),
                  type.c_str(), id.c_str());
    lines.push_back(head + note);
  }
  return lines;
}

std::function<void(std::string& line, bool& more)> DeviceListPrintLine(std::vector<std::string> lines) {
  auto next = std::make_shared<std::size_t>(0);
  return [lines = std::move(lines), next](std::string& line, bool& more) {
    if (*next >= lines.size()) {
      more = false;
      *next = 0;
      return;
    }
    line = lines[(*next)++];
    more = true;
  };
}

std::string TypeOfItemText(const std::string& itemText) {
  return TrimBlanks(itemText.substr(0, itemText.find(' ')));
}

// ---- The collect -----------------------------------------------------------------------

TDataCollectCore::TDataCollectCore(TMainInterfaceImpl& host, TFrmSincronizzazione& form,
                                   TServicePinWaits& waits, TDataCollectView& view)
    : host_(host), form_(form), waits_(waits), view_(view) {}

void TDataCollectCore::FormShow() {
  Busy = false;
  try {
    NextNumber = NextCollectedNumber(host_);
  } catch (const std::exception& error) {
    Trace(error.what());
    NextNumber = 1;
  }
  FillDeviceList();
  UpdateButtons();
}

void TDataCollectCore::FillDeviceList() {
  try {
    rows_ = ReadCollectedList(host_, host_.Shell().DevicesOrder());
  } catch (const std::exception& error) {
    Trace(error.what());
    rows_.clear();
  }
  view_.ShowDevices(rows_);
}

void TDataCollectCore::UpdateButtons() { view_.EnableCollectButtons(!Busy); }

bool TDataCollectCore::AddCollectedDevice(const std::string& id, const std::string& deviceType,
                                          const std::string& note) {
  bool added = false;
  refusal_.clear();
  try {
    added = ::AddCollectedDevice(host_, NextNumber, id, deviceType, note, &refusal_);
  } catch (const std::exception& error) {
    Trace(error.what());
    refusal_ = Fill("The device %s was not stored: %s", {UpperCaseAscii(id), error.what()});
  }
  if (added) FillDeviceList();
  return added;
}

void TDataCollectCore::AutomaticCollect() {
  const TCommandRun command(&host_.Shell());
  if (!command.Started()) return;
  const TQueryWait queryWait(view_);
  TCollectConnection connection(host_, form_, CoreList);
  int tried = 0;
  try {
    // The window stays held by the command runner from the first core to
    // the last: between two cores, while the next one connects, it takes no
    // input either (CommandRunner.h).
    tried = connection.ForEachCore(Busy, true, [this](const std::string& core) {
      THourglass hourglass(host_.Shell());
      struct ShowFound {
        TDataCollectCore& core;
        ~ShowFound() { core.FillDeviceList(); }
      } showFound{*this};
      TOpenServicePinWait wait(waits_, TWaitServicePinCore::kModeScan);
      std::string id, type, programId;
      while (!wait->Cancelled && wait->GetNextNode(id, type, programId)) {
        AddCollectedDevice(id, type, core.empty() ? programId : programId + " (" + core + ")");
      }
    });
  } catch (...) {
    UpdateButtons();
    throw;
  }
  UpdateButtons();
  if (tried == 0) TellNoGateway();
}

void TDataCollectCore::TellNoGateway() {
  // A plant reached through gateways that has none to ask: nothing could be
  // collected, and no connection said why.
  view_.CloseQueryWait();
  ShowMessage(Translate("No gateway of the plant was found: no device was collected"), {},
              MsgIcon::Information);
}

void TDataCollectCore::ServicePinCollect() {
  // The wait dialog stands while the connection is made; the service-pin
  // wait has a button of its own.
  const TCommandRun command(&host_.Shell());
  if (!command.Started()) return;
  const TQueryWait queryWait(view_);
  TCollectConnection connection(host_, form_, CoreList);
  int tried = 0;
  try {
    tried = connection.Once(Busy, [this] {
      view_.CloseQueryWait();
      TOpenServicePinWait wait(waits_, TWaitServicePinCore::kModeWait);
      while (waits_.ShowModal(*wait)) {
        AddCollectedDevice(wait->NodeId, wait->DeviceType,
                           wait->ProgramId.empty() ? wait->DeviceType : wait->ProgramId);
      }
      FillDeviceList();
    });
  } catch (...) {
    UpdateButtons();
    throw;
  }
  UpdateButtons();
  if (tried == 0) TellNoGateway();
}

bool TDataCollectCore::ManualEntry(const std::string& typeText, const std::string& id,
                                   const std::string& description) {
  if (RefuseWhileCommandRuns()) return true;
  LastDeviceType = TypeOfItemText(typeText);
  return AddCollectedDevice(id, LastDeviceType, description);
}

bool TDataCollectCore::EditDescription(const std::string& id, const std::string& description) {
  if (RefuseWhileCommandRuns()) return false;
  bool done = false;
  try {
    done = SetCollectedDescription(host_, id, description);
  } catch (const std::exception& error) {
    Trace(error.what());
  }
  FillDeviceList();
  return done;
}

bool TDataCollectCore::DeleteDevice(const std::string& id) {
  if (RefuseWhileCommandRuns()) return false;
  bool done = false;
  try {
    THourglass hourglass(host_.Shell());
    done = DeleteCollectedDevice(host_, id);
  } catch (const std::exception& error) {
    Trace(error.what());
  }
  FillDeviceList();
  return done;
}

void TDataCollectCore::DeleteAll() {
  if (RefuseWhileCommandRuns()) return;
  THourglass hourglass(host_.Shell());
  const bool wasBusy = Busy;
  Busy = false;
  Gui().Sleep(kBusyPause);
  try {
    DeleteAllCollectedDevices(host_);
  } catch (const std::exception& error) {
    Trace(error.what());
  }
  Busy = wasBusy;
  FillDeviceList();
}

void TDataCollectCore::FormClose() { EndBusyWindow(host_.Shell(), Busy); }
