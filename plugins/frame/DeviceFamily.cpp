// Routines the device families share (see DeviceFamily.h).
#include "plugins/frame/DeviceFamily.h"

#include <cctype>
#include <stdexcept>

#include "platform/DebugOutput.h"
#include "platform/GuiThread.h"
#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/frame/BusRules.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceTexts.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/PluginFrame.h"
#include "plugins/frame/UserDevices.h"

namespace {

// Accepts the text only when std::stoi consumes it to the end, so "12" gives 12 while "12x" and
// "12 " throw. Empty text and numbers outside int throw from std::stoi itself; callers must be
// ready to catch.
int WholeNumber(const std::string& text) {
  std::size_t used = 0;
  const int value = std::stoi(text, &used);
  if (used != text.size()) throw std::invalid_argument(text);
  return value;
}

}  // namespace

// All the refusals come before AddNode, so a null answer leaves the tree unchanged. On success the
// node carries a newly allocated record whose PhysicalId is either the dropped identifier or a
// virtual one from the host.
TTreeNode* AddDeviceNode(const TDragDropRecord& drop, const char* classId) {
  TMainInterface* main = MainInterface();
  if (!main || !drop.Class) return nullptr;
  std::string physicalId;
  if (drop.PhysicalId && !drop.PhysicalId->empty()) {
    physicalId = *drop.PhysicalId;
    // Only a given identifier is checked against the tree; one from NewVirtualId is taken as it
    // comes.
    if (LiveNodeHolding(physicalId)) {
      ShowPlainMessage(TranslateText("Duplicated phisical ID") + ": " + physicalId);
      return nullptr;
    }
  } else {
    physicalId = main->NewVirtualId(0);
    if (physicalId.empty()) return nullptr;
  }
  {
    // The table is opened only as a probe and closed again at once, before the result is tested,
    // so both outcomes pass through CloseTable. The row itself is written later, by
    // WriteCreationRow.
    TTable* table = nullptr;
    const bool opened = main->OpenTable(0, main->GetDataTableName(classId), table);
    main->CloseTable(table);
    if (!opened) return nullptr;
  }
  TTreeNode* node = main->AddNode(drop.Parent);
  node->SetImageIndex(main->GetImageIndex(*drop.Class));
  node->SetSelectedIndex(node->ImageIndex());
  auto* data = new TTreeNodeDeviceData;
  data->ProgramId = *drop.Class;
  data->PhysicalId = physicalId;
  data->State = kStateNew;
  node->SetData(data);
  return node;
}

// On false `values` may be partly filled: a good group stays stored when the domain length then
// fails to parse. Use the values only after a true answer.
bool ReadPlantLonValues(TPlantLonValues& values) {
  TMainInterface* main = MainInterface();
  TTreeNode* plant = main ? main->GetRootNode() : nullptr;
  if (!plant) return false;
  try {
    values.Group = WholeNumber(main->GetData(plant, main->Translate("LON Group")));
    values.DomainLength = WholeNumber(main->GetData(plant, main->Translate("LON domain length")));
  } catch (...) {
    return false;
  }
  // The domain is taken as raw text, without a check here; CheckLonAddress later compares it with
  // DomainLength.
  values.Domain = main->GetData(plant, main->Translate("LON domain"));
  return true;
}

bool CheckLonAddress(const std::string& target, const TPlantLonValues& values, int subnet, int node) {
  const auto refuse = [&](const char* field, const std::string& value) {
    ReportValueRefusal(DeviceNamed(target), field, value);
    return false;
  };
  // The length must be checked before the domain: a negative one cast to size_t would become a
  // huge digit count. Length 6 asks for 12 hexadecimal digits, and length 0 accepts only an empty
  // domain.
  if (values.DomainLength < 0 || values.DomainLength > 6)
    return refuse("LON domain length", std::to_string(values.DomainLength));
  if (!IsHexText(values.Domain, 2u * static_cast<std::size_t>(values.DomainLength)))
    return refuse("LON domain", values.Domain);
  if (values.Group < 0 || values.Group > 0xFF) return refuse("LON Group", std::to_string(values.Group));
  if (subnet < 0 || subnet > 0xFF) return refuse("CfgSubnet", std::to_string(subnet));
  if (node < 0 || node > 0x7F) return refuse("CfgNode", std::to_string(node));
  return true;
}

// The size test comes first, so zero digits with empty text is true.
bool IsHexText(const std::string& text, std::size_t digits) {
  if (text.size() != digits) return false;
  for (const char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool ComesFrom(const std::string& message, const std::string& physicalId) {
  // Two characters of code and twelve of identifier make the minimum of 14. The test also keeps
  // the indexing below in range, which reaches message[13] at i = 11.
  if (physicalId.size() != 12 || message.size() < 14) return false;
  for (std::size_t i = 0; i < 12; ++i) {
    if (std::toupper(static_cast<unsigned char>(message[2 + i])) !=
        std::toupper(static_cast<unsigned char>(physicalId[i])))
      return false;
  }
  return true;
}

// Texts follow field index order, so two results compare meaningfully only when taken from the
// same table layout.
std::vector<std::string> RowTexts(TTable& table) {
  std::vector<std::string> texts;
  for (int index = 0; index < table.FieldCount(); ++index) texts.push_back(table.Fields(index).AsString());
  return texts;
}

std::string TrimmedDeviceText(const std::string& text) {
  const char* kBlanks = " \0";
  // The explicit length 2 keeps the zero byte in the set; building the string from the pointer
  // alone would stop at it and leave only the blank.
  const std::string blanks(kBlanks, 2);
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string AnswerLineFields(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  std::string joined;
  // The separators do not depend on the data, so the answer has three commas even without a host
  // or node: ",,,".
  for (int line = 0; line < 4; ++line) {
    if (line > 0) joined += ",";
    if (main && call.Node) joined += main->GetRecord(call.Node, kLineFields[line]);
  }
  return joined;
}

bool RunFactoryReset(const TSetFactoryDefaultRecord* event, const char* statusFormat,
                     const std::function<bool(const std::string& id, const TPlantLonValues& plant)>& write) {
  TMainInterface* main = MainInterface();
  const std::string id = FactoryResetTarget(event);
  if (!main || id.empty()) return false;
  main->UserInterfaceCommand(uicSetStatusText, FormatTranslated(statusFormat, id));
  TPlantLonValues plant;
  // `write` is skipped when the plant's values cannot be read, but the outcome is still appended,
  // so the status line begun above gets its ending.
  const bool done = ReadPlantLonValues(plant) && write(id, plant);
  AppendOutcome(done);
  return done;
}

std::string ReadDeviceAddressWith(TTreeNode* node, const TTreeNodeDeviceData* data,
                                  const std::function<bool(const std::string& id, int& address)>& read) {
  TMainInterface* main = MainInterface();
  if (!main || !node || !data || !main->IsConnected()) return {};
  if (data->State == kStateVirtual || data->State == kStateNotInTree) return {};
  main->ShowSynchronizing(node);
  int address = 0;
  const bool done = read(data->PhysicalId, address);
  AppendOutcome(done);
  // Success is carried by the bool rather than the number, so a device at address 0 answers "0"
  // and a failed read answers an empty string.
  return done ? std::to_string(address) : std::string();
}

int ProgramDeviceFromRow(TTreeNode* node,
                         const std::function<bool(TTable& row, const TPlantLonValues& plant)>& program) {
  TMainInterface* main = MainInterface();
  TPluginFrame* self = PluginInterface();
  const TTreeNodeDeviceData* data = NodeData(node);
  if (!main || !self || !data) return 0;
  // ProgrammingStart decides whether there is anything to program; any result but Go is turned
  // into the event's answer before the row or the status line is touched.
  const TProgramStart start = ProgrammingStart(node);
  if (start != TProgramStart::Go) return AnswerOf(start);
  // The call address goes from the node: it is loaded from the row first.
  if (data->AddressLoaded < 0) self->GetData(node, kMetaAddressVyr);
  bool done = false;
  {
    TDeviceRow row(node);
    if (row.Found()) {
      main->ShowSynchronizing(node);
      TPlantLonValues plant;
      try {
        // Missing plant values keep `program` from running and count as failure. An exception
        // leaves `done` false, so the node state stays as it was and 0 is answered.
        done = ReadPlantLonValues(plant) && program(*row.Table(), plant);
      } catch (const std::exception& error) {
        DebugOutput((std::string(self->Parameters().ModelWord) + ": " + error.what()).c_str());
      }
    }
  }
  if (done) main->SetNodeState(node, nscProgrammed);
  AppendOutcome(done);
  return done ? 1 : 0;
}

// Unlike programming, this needs no plant values and no loaded call address. A missing row, a
// false from `read` and a std::exception all end in the same failed outcome and answer 0.
int ReadDeviceIntoRow(TTreeNode* node, const std::function<bool(TTable& row)>& read) {
  TMainInterface* main = MainInterface();
  TPluginFrame* self = PluginInterface();
  const TTreeNodeDeviceData* data = NodeData(node);
  if (!main || !self || !data || !main->IsConnected()) return 0;
  if (data->State == kStateVirtual || data->State == kStateNotInTree) return 0;
  bool done = false;
  {
    TDeviceRow row(node);
    if (row.Found()) {
      main->ShowSynchronizing(node);
      try {
        done = read(*row.Table());
      } catch (const std::exception& error) {
        DebugOutput((std::string(self->Parameters().ModelWord) + ": " + error.what()).c_str());
      }
    }
  }
  // The row object has gone out of scope by now, so the node is marked only after work on the row
  // has ended.
  if (done) main->SetNodeState(node, nscReadBack);
  AppendOutcome(done);
  return done ? 1 : 0;
}

bool RequestDescriptionAndConfiguration(const std::string& target, std::uint8_t& state, int ms) {
  // The host is dereferenced without a test, so callers must have one. `state` is held by
  // reference because it has to change while WaitForExchangeState pumps messages; it must outlive
  // the call.
  TMainInterface& main = *MainInterface();
  // Each state waits once its request has left: what came before answers
  // an earlier one.
  main.SendDescriptionRequest(target);
  state = 5;
  if (!WaitForExchangeState(state, 6, ms)) return false;
  main.SendConfigurationRequest(target);
  state = 7;
  return WaitForExchangeState(state, 8, ms);
}

std::string ReadDescriptionText(const std::string& message, int& position) {
  return DescriptionFromDevice(MainInterface()->ReadPacketText(message, position, 16));
}

std::string PrintLine(const std::string& caption, const std::string& value) {
  return "\n\r" + caption + ": " + value;
}

std::string BeginPrintBand(TTreeNode* node, std::uint8_t code, TNodePrintRecord& print) {
  TPluginFrame* self = PluginInterface();
  auto own = [&](const char* name) { return self ? self->GetData(node, name) : std::string(); };
  // Each depth level indents by 8 on top of a base of 10, so a node at level 2 gets 26. Indent and
  // Title are optional pointers and are skipped when null.
  if (print.Indent) *print.Indent = node->Level() * 8 + 10;
  if (print.Title) *print.Title = own(kMetaDescription);
  std::string physicalId = own(kMetaPhysicalId);
  // A "$" anywhere in the identifier marks it as one not to print.
  if (physicalId.find('$') != std::string::npos) physicalId = "--";
  std::string body = TranslateText("S/N or Id code") + ": " + physicalId;
  if (code == evNodePrintDetail)
    body += PrintLine(TranslateText("LON Subnet"),
                      own(kMetaSubnet) + " " + TranslateText("LON Node") + ": " + own(kMetaNode));
  return body;
}

bool WriteCreationRow(TTreeNode* node, const std::function<void(TTable& row)>& write) {
  TMainInterface* main = MainInterface();
  TTreeNodeDeviceData* data = NodeData(node);
  if (!main || !data) return false;
  return WriteCreatedRow(node, [&](TTable& table) {
    int subnet = 0;
    int nodeNumber = 0;
    // The pair goes into the node's record before `write` runs, so the callback can take Subnet
    // and Node from there when it fills the row.
    main->NewSubnetNodePair(node, subnet, nodeNumber);
    data->Subnet = subnet;
    data->Node = nodeNumber;
    write(table);
    return true;
  });
}

int RenumberRow(TTreeNode* node, void* record, const std::function<void(TTable& row)>& recompute) {
  const auto* done = static_cast<const TRenumberingDoneRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !node || !done || !done->Map || done->Map->empty()) return 0;
  TDeviceRow row(node);
  if (!row.Found()) {
    const TTreeNodeDeviceData* data = NodeData(node);
    ShowPlainMessage(CannotFindDeviceText(data ? data->PhysicalId : std::string(), main->GetPlantCode()));
    return 0;
  }
  TTable& table = *row.Table();
  table.Edit();
  // The snapshot is taken before `recompute` and compared after Post, so a recompute that arrives
  // at the same values leaves the node's state alone, although the row is posted either way.
  const std::vector<std::string> before = RowTexts(table);
  recompute(table);
  table.Post();
  if (RowTexts(table) != before) main->SetNodeState(node, nscModified);
  return 0;
}

// The second member is a count, not an end: (5, 3) stores 5 and 7, and (5, 1) stores 5 in both
// fields. A count of zero or less stores 0 in both, whatever First holds.
void WriteAddressRange(TTable& row, const char* first, const char* last, const TIntPair& range) {
  row.FieldByName(first).SetAsInteger(range.Second > 0 ? range.First : 0);
  row.FieldByName(last).SetAsInteger(range.Second > 0 ? range.First + range.Second - 1 : 0);
}
