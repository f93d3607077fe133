// The panel's bus events: programming a panel from its rows, reading it back
// into them, and the factory reset of the physical panel.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "platform/DebugOutput.h"
#include "platform/data/Database.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllVelmar/VelmarPanel.h"
#include "plugins/DllVelmar/bus/ListReading.h"
#include "plugins/DllVelmar/bus/PanelRows.h"
#include "plugins/DllVelmar/bus/VelmarBus.h"
#include "plugins/frame/DeviceTexts.h"
#include "plugins/frame/FamilyHelpers.h"

namespace velmar {

using rows::Format;
using rows::Status;

namespace {

// Moves one panel's settings, users and message pages between the plant's database and the bus.
// OnProgramDevice gathers the node data, the panel's row and the plant values into one record,
// sends it, then runs the list programming functions in turn. OnReadDevice goes the other way: it
// writes the configuration to the row first, collects users and pages in memory, and replaces the
// stored links and pages inside one transaction. Both hold the row through RowAccess, which closes
// it on every way out, and both set the node's state only when every step succeeded.
struct PlantValues {
  int group = 0;
  int domainLength = 0;
  std::string domain;
};

// std::stoi stops at the first character that is no digit, so the count of characters used is
// compared with the length: "12x" uses 2 of 3 and throws. Empty text and numbers beyond int throw
// from std::stoi itself, so callers need one catch for all of it.
int WholeNumber(const std::string& text) {
  std::size_t used = 0;
  const int value = std::stoi(text, &used);
  if (used != text.size()) throw std::invalid_argument(text);
  return value;
}

// The plant node's LON values; false when a number is not a whole number.
bool ReadPlantValues(PlantValues& values) {
  TMainInterface& main = *MainInterface();
  TTreeNode* plant = main.GetRootNode();
  if (!plant) return false;
  try {
    values.group = WholeNumber(main.GetData(plant, main.Translate("LON Group")));
    values.domainLength = WholeNumber(main.GetData(plant, main.Translate("LON domain length")));
  } catch (...) {
    // Missing, partly numeric and overflowing numbers all end here, and the caller then stops
    // before anything is sent to the panel.
    return false;
  }
  values.domain = main.GetData(plant, main.Translate("LON domain"));
  return true;
}

// The row's time field as a time of day.
double TimeField(TTable& row, const char* field) {
  const TField& f = row.FieldByName(field);
  // A null time goes into the record as 0.0, so every band has a value.
  return f.IsNull() ? 0.0 : f.AsDateTime();
}

// Identity, bus address and description come from the tree node, all the rest from the row.
// WriteConfiguration is the way back, so a field added here needs its counterpart there. The node
// must have device data, as the pointer is followed without a check.
void FillFromRow(TTable& row, TTreeNode* node, TVelmarConfiguration& r) {
  const TTreeNodeDeviceData& data = *NodeData(node);
  r.PhysicalId = data.PhysicalId;
  r.ProgramId = data.ProgramId;
  r.Subnet = data.Subnet;
  r.Node = data.Node;
  r.Description = node->Text();
  r.Address = data.Address;
  for (int i = 0; i < 4; ++i) r.Lines[i] = row.FieldByName(kFieldLines[i]).AsInteger();
  r.DevsFirst = row.FieldByName(kFieldDevsFirst).AsInteger();
  r.DevsLast = row.FieldByName(kFieldDevsLast).AsInteger();
  r.UsersFirst = row.FieldByName(kFieldUsersFirst).AsInteger();
  r.UsersLast = row.FieldByName(kFieldUsersLast).AsInteger();
  r.DoorTime = row.FieldByName(kFieldDoorTime).AsInteger();
  r.DCon1 = row.FieldByName(kFieldModeFlags[0]).AsBoolean();
  r.DCon2 = row.FieldByName(kFieldModeFlags[1]).AsBoolean();
  r.DCon3 = row.FieldByName(kFieldModeFlags[2]).AsBoolean();
  r.DCon4 = row.FieldByName(kFieldModeFlags[3]).AsBoolean();
  r.FixLum = row.FieldByName(kFieldBacklight).AsBoolean();
  r.EpType = row.FieldByName(kFieldPanelType).AsBoolean();
  r.AuxTime = row.FieldByName(kFieldAuxTime).AsInteger();
  r.PayPhoneAddress = row.FieldByName(kFieldPayPhone).AsInteger();
  r.FarselAddress = row.FieldByName(kFieldRelayModule).AsInteger();
  // The position in kTimeBands is the position in the record; WriteConfiguration relies on the
  // same order.
  for (int i = 0; i < 14; ++i) r.TimeBands[i] = TimeField(row, kTimeBands[i].Field);
}

// The node's row, opened for one handler and closed when the object goes.
class RowAccess {
 public:
  // The table can be set and still not count as found, when the record is missing or the table is
  // not active. Row() may be called only after Found() has answered true.
  explicit RowAccess(TTreeNode* node) {
    TMainInterface& main = *MainInterface();
    found_ = main.AccessRecord(node, table_) && table_ && table_->Active();
  }
  ~RowAccess() {
    if (!table_) return;
    // An exception between Edit and Post leaves the row in edit state. Cancelling before the close
    // drops the half-filled row instead of leaving it pending.
    if (table_->State() == dsEdit || table_->State() == dsInsert) table_->Cancel();
    MainInterface()->CloseTable(table_);
  }
  // A copy would close the same table a second time.
  RowAccess(const RowAccess&) = delete;
  RowAccess& operator=(const RowAccess&) = delete;
  bool Found() const { return found_; }
  TTable& Row() { return *table_; }

 private:
  TTable* table_ = nullptr;
  bool found_ = false;
};

void AppendOutcome(bool done) { Status(MainInterface()->Translate(done ? " Done " : " FAIL! "), 2); }

// ---- Reading back ----------------------------------------------------------------------------

constexpr const char* kMessageTypeNames[6] = {"Information", "Door Open",   "Busy",
                                              "P Key",       "Aux Command", "* Key"};

// Cuts blanks only, tabs stay. For "  ab " the first other character is at 2 and the last at 3,
// which gives two characters from 2. Text of blanks alone becomes empty.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Finds the user by call address within the plant and creates it when there is none. The panel
// holds a user's name and aliases as separate records with the same address, so the first record
// makes the user and a later one with another name fills an alias. Runs inside the caller's
// transaction, after the panel's old links are deleted.
void StoreUser(const TUserRecordReadResult& entry, TTreeNode* node, const std::string& id, int plant) {
  TMainInterface& main = *MainInterface();
  const int width = main.GetFontLineLength(entry.Selector);
  std::string rowsOfName[4];
  // A font without a line length cannot cut the name, so the four rows stay empty.
  for (int i = 0; i < 4; ++i)
    rowsOfName[i] = width > 0 ? main.GetFixedField(entry.Name, i, width) : std::string();
  const TValue plantValue(static_cast<long long>(plant));
  auto user = rows::Select("SELECT * FROM Utenti WHERE ImpCodice = :plant AND UtnIndirizzoVyr = :key",
                           {{"plant", plantValue}, {"key", TValue(static_cast<long long>(entry.Key))}});
  std::string userId;
  if (user->Eof()) {
    // A new user needs two rows under the same new id: one in Utenti with its code and name, and
    // one in Dispositivi that describes it as a device.
    userId = main.NewVirtualId(0);
    rows::Execute(
        "INSERT INTO Utenti (ImpCodice, UtnIndirizzoVyr, UtnCodPersonalizzato, FntCodice, UtnNomeLinea1,"
        " UtnNomeLinea2, UtnNomeLinea3, UtnNomeLinea4, DspNeuronId, DspStato, UtnDisplayOnPlate)"
        " VALUES (:plant, :key, :code, :font, :r1, :r2, :r3, :r4, :id, 'X', 1)",
        {{"plant", plantValue},
         {"key", TValue(static_cast<long long>(entry.Key))},
         {"code", TValue(entry.Text1)},
         {"font", TValue(static_cast<long long>(entry.Selector))},
         {"r1", TValue(rowsOfName[0])},
         {"r2", TValue(rowsOfName[1])},
         {"r3", TValue(rowsOfName[2])},
         {"r4", TValue(rowsOfName[3])},
         {"id", TValue(userId)}});
    rows::Execute(
        "INSERT INTO Dispositivi (ImpCodice, DspNeuronId, DspDescrizione, DspProgramId, DspStato)"
        " VALUES (:plant, :id, :text, 'USER', '#')",
        {{"plant", plantValue}, {"id", TValue(userId)}, {"text", TValue(rowsOfName[0])}});
  } else {
    userId = user->FieldByName("DspNeuronId").AsString();
    // Compares four rows, reached through the accessor passed in, with the name read. Both sides
    // are trimmed, so padding to a fixed width makes no difference.
    auto matches = [&](auto fieldOf) {
      for (int i = 0; i < 4; ++i)
        if (Trimmed(fieldOf(i)) != Trimmed(rowsOfName[i])) return false;
      return true;
    };
    const char* nameFields[4] = {"UtnNomeLinea1", "UtnNomeLinea2", "UtnNomeLinea3", "UtnNomeLinea4"};
    bool known = matches([&](int i) { return user->FieldByName(nameFields[i]).AsString(); });
    const char* aliasFields[3] = {"UtnNomeAlias1", "UtnNomeAlias2", "UtnNomeAlias3"};
    const char* freeField = nullptr;
    for (const char* field : aliasFields) {
      const std::string alias = user->FieldByName(field).AsString();
      // An alias column holds its four rows in one text, 20 characters each: row 0 starts at 0,
      // row 1 at 20. ProgramUsersList cuts aliases the same way.
      if (!known && matches([&](int i) { return main.GetFixedField(alias, i, 20); })) known = true;
      // Only the first blank alias column is kept, so aliases fill from 1 to 3.
      if (!freeField && Trimmed(alias).empty()) freeField = field;
    }
    if (!known) {
      std::string alias;
      // Each row is fitted to 20 characters to put it where the cutting above looks for it. For
      // the rows "Flat" and "3B", the "3B" starts at position 20.
      for (const std::string& row : rowsOfName) alias += main.FitToWidth(Trimmed(row), 20);
      if (freeField) {
        // A column name cannot be a bound parameter, so it is joined into the statement; it can
        // only be one of the three names listed above.
        rows::Execute(
            std::string("UPDATE Utenti SET ") + freeField +
                " = :alias WHERE ImpCodice = :plant AND UtnIndirizzoVyr = :key AND DspNeuronId = :id",
            {{"alias", TValue(alias)},
             {"plant", plantValue},
             {"key", TValue(static_cast<long long>(entry.Key))},
             {"id", TValue(userId)}});
      } else {
        // With all three alias columns taken the name is dropped with a trace. This does not fail
        // the reading, and the user is still linked to the panel below.
        DebugOutput(Format("Errore: troppi alias per l'utente #'%d': nuovo alias '%s': alias ignorato",
                           entry.Key, entry.Name.c_str())
                        .c_str());
      }
    }
  }
  const std::vector<rows::TBinding> link = {
      {"plant", plantValue}, {"panel", TValue(id)}, {"user", TValue(userId)}};
  // The handler has cleared the panel's links beforehand, so a link found here comes from an
  // earlier record of the same user, such as its name before an alias.
  if (rows::Select("SELECT 1 FROM ListaDispositivi WHERE ImpCodice = :plant AND DspNeuronId = :panel"
                   " AND DspNeuronIdList = :user",
                   link)
          ->Eof()) {
    rows::Execute(
        "INSERT INTO ListaDispositivi (ImpCodice, DspNeuronId, DspNeuronIdList, DspStato)"
        " VALUES (:plant, :panel, :user, 'X')",
        link);
  } else {
    rows::Execute(
        "UPDATE ListaDispositivi SET DspStato = 'X' WHERE ImpCodice = :plant AND DspNeuronId = :panel"
        " AND DspNeuronIdList = :user",
        link);
  }
}

// Stores `page` of message type `type` as page `number` of the panel.
// A page of the panel's rows as the installer wrote it: its font and lines.
struct TStoredPage {
  int Font = 0;
  std::string Lines[4];
};
using TStoredPages = std::map<std::pair<int, int>, TStoredPage>;

// The panel's pages as its rows hold them, by type and page number.
TStoredPages StoredPages(const std::string& id, int plant) {
  // Rows in state 'C' are left out: ProgramMessages does not send them and deletes them after
  // programming.
  TStoredPages pages;
  auto rowsRead = rows::Select(
      "SELECT * FROM Testi WHERE ImpCodice = :plant AND DspNeuronId = :panel AND TstStato <> 'C'",
      {{"plant", TValue(static_cast<long long>(plant))}, {"panel", TValue(id)}});
  for (rowsRead->First(); !rowsRead->Eof(); rowsRead->Next()) {
    // The index creates the entry, so of two rows with the same type and page the one read last
    // remains.
    TStoredPage& page =
        pages[{rowsRead->FieldByName("TstTipo").AsInteger(), rowsRead->FieldByName("TstPagina").AsInteger()}];
    page.Font = rowsRead->FieldByName("FntCodice").AsInteger();
    for (int i = 0; i < 4; ++i)
      page.Lines[i] = rowsRead->FieldByName("TstMessaggioLinea" + std::to_string(i + 1)).AsString();
  }
  return pages;
}

// Stores a text page read back: the installer's lines where the panel
// holds what they become there (fitted to the font, trailing blanks cut),
// else the panel's text cut into lines.
void StorePage(const TRecordReadResult& page, int type, int number, const std::string& id, int plant,
               const TStoredPages& stored) {
  TMainInterface& main = *MainInterface();
  std::string lines[4];
  // Font 0 marks a picture page in Testi; ProgramMessageType sends such a row's picture and
  // ignores its lines.
  const int font = page.IsData ? 0 : page.Selector;
  if (!page.IsData) {
    const int width = main.GetFontLineLength(page.Selector);
    const int count = main.GetFontLineCount(page.Selector);
    const auto own = stored.find({type, number});
    if (width == 0 || count == 0) {
      // A font without a width or line count cannot split the text. The page is stored all the
      // same with this notice as its first line, and the reading goes on.
      lines[0] = main.Translate("Invalid font");
      ShowPlainMessage(Format("Message type: %d, page: %d has invalid font", type, number));
    } else if (own != stored.end() && own->second.Font == font &&
               JoinRows(own->second.Lines, width) == page.Text) {
      // JoinRows decodes escapes and cuts trailing blanks, so the installer's own spelling cannot
      // be rebuilt from the panel's text. It is kept only while the font and the joined text are
      // still the same.
      for (int i = 0; i < 4; ++i) lines[i] = own->second.Lines[i];
    } else {
      // With width 16 and two lines, a text of 20 characters gives positions 0 to 15 and 16 to 19.
      // With 10 characters the second start is held at 10, which gives an empty line, where a
      // start of 16 would make substr throw.
      for (int i = 0; i < count; ++i)
        lines[i] = page.Text.substr(std::min(page.Text.size(), std::size_t(i * width)), width);
    }
  }
  rows::Execute(
      "INSERT INTO Testi (ImpCodice, DspNeuronId, TstTipo, TstPagina, FntCodice, TstMessaggioLinea1,"
      " TstMessaggioLinea2, TstMessaggioLinea3, TstMessaggioLinea4, TstStato, TstImmagine)"
      " VALUES (:plant, :panel, :type, :page, :font, :l1, :l2, :l3, :l4, 'X', :picture)",
      {{"plant", TValue(static_cast<long long>(plant))},
       {"panel", TValue(id)},
       {"type", TValue(static_cast<long long>(type))},
       {"page", TValue(static_cast<long long>(number))},
       {"font", TValue(static_cast<long long>(font))},
       {"l1", TValue(lines[0])},
       {"l2", TValue(lines[1])},
       {"l3", TValue(lines[2])},
       {"l4", TValue(lines[3])},
       {"picture", page.IsData ? TValue(page.Text) : TValue()}});
}

// Keeps the tree node and the row in step by setting the shared values in both. The row's changes
// take effect at Post; if a field throws before that, the caller's RowAccess cancels the edit.
void WriteConfiguration(TTable& row, TTreeNode* node, const TVelmarConfiguration& r) {
  TMainInterface& main = *MainInterface();
  TTreeNodeDeviceData& data = *NodeData(node);
  row.Edit();
  data.PhysicalId = r.PhysicalId;
  row.FieldByName(kFieldPhysicalId).SetAsString(r.PhysicalId);
  row.FieldByName(kFieldSoftware).SetAsString(Trimmed(r.ProgramId));
  data.Subnet = r.Subnet;
  data.Node = r.Node;
  row.FieldByName(kFieldSubnet).SetAsInteger(r.Subnet);
  row.FieldByName(kFieldNode).SetAsInteger(r.Node);
  SetNodeTextFromDevice(node, r.Description);
  data.Address = r.Address;
  row.FieldByName(kFieldAddress).SetAsInteger(r.Address);
  for (int i = 0; i < 4; ++i) row.FieldByName(kFieldLines[i]).SetAsInteger(r.Lines[i]);
  row.FieldByName(kFieldDevsFirst).SetAsInteger(r.DevsFirst);
  row.FieldByName(kFieldDevsLast).SetAsInteger(r.DevsLast);
  row.FieldByName(kFieldUsersFirst).SetAsInteger(r.UsersFirst);
  row.FieldByName(kFieldUsersLast).SetAsInteger(r.UsersLast);
  row.FieldByName(kFieldDoorTime).SetAsInteger(r.DoorTime);
  // The same order as in FillFromRow: DCon1 belongs to the first mode flag field, DCon4 to the
  // last.
  const bool flags[4] = {r.DCon1, r.DCon2, r.DCon3, r.DCon4};
  for (int i = 0; i < 4; ++i) row.FieldByName(kFieldModeFlags[i]).SetAsBoolean(flags[i]);
  row.FieldByName(kFieldBacklight).SetAsBoolean(r.FixLum);
  row.FieldByName(kFieldPanelType).SetAsBoolean(r.EpType);
  row.FieldByName(kFieldAuxTime).SetAsInteger(r.AuxTime);
  row.FieldByName(kFieldPayPhone).SetAsInteger(r.PayPhoneAddress);
  row.FieldByName(kFieldRelayModule).SetAsInteger(r.FarselAddress);
  for (int i = 0; i < 14; ++i) row.FieldByName(kTimeBands[i].Field).SetAsDateTime(r.TimeBands[i]);
  // The code page is not part of the record read from the panel; it comes from the host.
  row.FieldByName(kFieldCodePage).SetAsString(main.GetUserNameFont());
  row.Post();
}

}  // namespace

int OnProgramDevice(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  TMainInterface* main = MainInterface();
  const TProgramStart start = ProgrammingStart(node);
  // Any answer other than Go ends the event before the row is opened, and no outcome is shown.
  if (start != TProgramStart::Go) return AnswerOf(start);
  RowAccess access(node);
  if (!access.Found()) {
    AppendOutcome(false);
    return 0;
  }
  main->ShowSynchronizing(node);
  TVelmarConfiguration record;
  PlantValues plant;
  bool showLogo = false;
  try {
    // The record is filled completely before the first transfer, so a field that cannot be read
    // fails the event while the panel still holds its old data.
    FillFromRow(access.Row(), node, record);
    showLogo = access.Row().FieldByName(kFieldShowLogo).AsBoolean();
  } catch (const std::exception& error) {
    DebugOutput((std::string("Velm: ") + error.what()).c_str());
    AppendOutcome(false);
    return 0;
  } catch (...) {
    AppendOutcome(false);
    return 0;
  }
  if (!ReadPlantValues(plant)) {
    AppendOutcome(false);
    return 0;
  }
  const std::string id = record.PhysicalId;
  // The chain stops at the first step that fails: later lists are not sent, and what was already
  // written stays in the panel. The list steps delete a list, write it and read it back to
  // compare, so true means the panel was seen to hold what was sent.
  const bool done = WritePanelConfiguration(id, plant.domain, plant.domainLength, record, plant.group) &&
                    ProgramMessages(node, showLogo) && ProgramDoorOpenCodes(node) && ProgramAuxCodes(node) &&
                    ProgramSecretCodes(node) && ProgramUsersList(node);
  // A partly programmed panel keeps its former state in the tree.
  if (done) main->SetNodeState(node, nscProgrammed);
  AppendOutcome(done);
  return done ? 1 : 0;
}

int OnReadDevice(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  TMainInterface* main = MainInterface();
  if (!main || !node || !NodeData(node)) return 0;
  const std::string state = NodeData(node)->State;
  // Without a connection, or for a node that is virtual or not in the tree, the event ends quietly
  // with 0 and no outcome line.
  if (!main->IsConnected() || state == kStateVirtual || state == kStateNotInTree) return 0;
  RowAccess access(node);
  if (!access.Found()) {
    AppendOutcome(false);
    return 0;
  }
  main->ShowSynchronizing(node);
  const std::string id = NodeData(node)->PhysicalId;
  TVelmarConfiguration record;
  if (!ReadPanelConfiguration(id, record)) {
    AppendOutcome(false);
    return 0;
  }
  const int plant = main->GetPlantCode();
  try {
    // The configuration is posted before the lists are read and outside the transaction below, so
    // it stays in the row even if a list fails later.
    WriteConfiguration(access.Row(), node, record);
  } catch (...) {
    AppendOutcome(false);
    return 0;
  }
  // Users and pages are read whole into memory first; the panel's links and
  // pages are replaced only when both lists came to their end.
  std::vector<TUserRecordReadResult> users;
  bool done = false;
  try {
    // The first call starts the list, the second fetches each following record, and the third
    // reports progress. If one throws, done keeps its initial false and the message lists are not
    // read.
    done = ReadWholeList<TUserRecordReadResult>(
        users, [&](TUserRecordReadResult& r) { return main->ReadUserRecord(id, &r); },
        [&](TUserRecordReadResult& r) { return main->ReadUserRecordNext(id, &r); },
        [&](int n) { Status(Format("Reading users data of %s: %d", node->Text().c_str(), n)); });
  } catch (...) {
    Status(main->Translate("Reading users data fail"));
  }
  std::vector<TRecordReadResult> pages[6];
  // Types count from 1 and the arrays from 0, so type 4 uses name and list 3. The loop ends at the
  // first list that fails.
  for (int type = 1; done && type <= 6; ++type) {
    Status(main->Translate("Reading messages"));
    const std::string name = main->Translate(kMessageTypeNames[type - 1]);
    try {
      done = ReadWholeList<TRecordReadResult>(
          pages[type - 1], [&](TRecordReadResult& r) { return main->ReadTableRecord(id, type, &r); },
          [&](TRecordReadResult& r) { return main->ReadTableRecordNext(id, type, &r); },
          [&](int n) { Status(Format("Reading %s messages of %s: %d", name.c_str(), id.c_str(), n)); });
    } catch (...) {
      Status(main->Translate("Reading messages fail"));
      // done is still true here from the list before, as the throw skipped the assignment.
      done = false;
    }
  }
  if (done) {
    TDatabase* database = rows::MainDatabase();
    try {
      // The throw leads a missing database into the same failure path as a failed statement.
      if (!database) throw std::runtime_error("no database");
      TTransaction transaction(*database);
      // Must come before the deletes below: StorePage takes the installer's lines from this copy,
      // and afterwards the rows are gone.
      const TStoredPages stored = StoredPages(id, plant);
      const std::vector<rows::TBinding> key = {{"plant", TValue(static_cast<long long>(plant))},
                                               {"panel", TValue(id)}};
      rows::Execute("DELETE FROM ListaDispositivi WHERE ImpCodice = :plant AND DspNeuronId = :panel", key);
      // Takes the rows in state 'C' as well, so pages marked for deletion do not survive a
      // reading.
      rows::Execute("DELETE FROM Testi WHERE ImpCodice = :plant AND DspNeuronId = :panel", key);
      // The panel's order matters: for an address not yet known, the first record becomes the
      // user's name and the following ones its aliases.
      for (const TUserRecordReadResult& user : users) StoreUser(user, node, id, plant);
      // The logo, when the panel has it, goes before the pages of type 1: a
      // picture first in type 1 is the logo. It is not stored as a page, it
      // sets the panel's logo flag, and the pages after it keep the numbers
      // they were programmed with. A panel without pages of type 1 cannot
      // tell, and its flag stays as it was.
      const std::vector<TRecordReadResult>& information = pages[0];
      const bool logo = !information.empty() && information.front().IsData;
      for (int type = 1; type <= 6; ++type) {
        const int shift = type == 1 && logo ? 1 : 0;
        const std::vector<TRecordReadResult>& list = pages[type - 1];
        // With a logo, the loop starts at the second record and each number drops by one: the
        // record the panel numbers 3 is stored as page 2. Without this, every read and programming
        // cycle would move the pages up by one.
        for (std::size_t at = shift; at < list.size(); ++at)
          StorePage(list[at], type, list[at].Status - shift, id, plant, stored);
      }
      if (!information.empty()) {
        TTable& row = access.Row();
        // WriteConfiguration has already posted the row, so the logo flag needs an edit of its
        // own.
        row.Edit();
        row.FieldByName(kFieldShowLogo).SetAsBoolean(logo);
        row.Post();
      }
      // Commit comes last, so an exception in any statement above skips it.
      transaction.Commit();
    } catch (...) {
      Status(main->Translate("Reading users data fail"));
      done = false;
    }
  }
  if (done) main->SetNodeState(node, nscReadBack);
  AppendOutcome(done);
  return done ? 1 : 0;
}

}  // namespace velmar
