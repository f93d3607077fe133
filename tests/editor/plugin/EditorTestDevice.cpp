// DllEditorTest: a plug-in library for the plant editor's tests, on the
// plug-in frame. It serves several classes with placement rules of its own
// and keeps each device's row in the harness's TestDevice table:
//   EdSite   only at the top level;
//   EdUnit   under an EdSite or an EdUnit, at most three EdUnit children per
//            parent; multipable and sequenced;
//   EdPanel  under an EdSite only; shows a data sheet ("Test value", an
//            integer 0..100, and "Test name") on a left click, edits it on
//            customize and writes the changed rows on Ok;
//   Garvo    under an EdSite; USER under a Garvo or an EdSite; Velmar (a
//            door panel's class, for the bus commands) under an EdSite.
// Bus commands, for every class: evProgramDevice and evReadDevice fail
// while the node's "Test name" is "fail" (evProgramDevice fails once and
// clears it while it is "failonce"; while it is "refuse" it fails after
// reporting a refused value, "Nothing sent to <text>: CfgTest 70000 is out
// of range", through the host; while it is "differ" it fails after
// reporting a read-back that differed, "<text>: Test value read back as
// "0", "7" was sent", then "... "1" ...", counting its tries); a
// programming marks the node
// programmed, a read sets "Test value" to 42. Each node's "Bus log" lists
// what it was asked ("P1"/"P0" a programming with the full flag, "P-" one
// without record, "R" a read, "U:<message>" a free bus message); "Reset
// log" lists the factory resets asked of the library ("<class>/<id>;"),
// which fail for an identifier beginning with "BAD" (with "DIF" after a
// read-back that differed). A recomputed address
// is taken into the node's record. "MAC Address" reads and writes the same
// field as "Test name": a gateway's address, for the bus commands.
#include <map>
#include <string>

#include "platform/datasheet/DeviceData.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DragAndDropState.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/frame/PluginFrame.h"
#include "tests/support/testplugin/TestPlugin.h"

namespace {

constexpr char kDataTable[] = "TestDevice";
constexpr int kUnitsPerParent = 3;

std::map<const TTreeNode*, std::string>& BusLogs() {
  static std::map<const TTreeNode*, std::string> logs;
  return logs;
}
std::string& ResetLog() {
  static std::string log;
  return log;
}

int OnAcceptDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  auto* drop = static_cast<TAcceptDropRecord*>(record);
  if (!drop || !drop->Class) return 0;
  const std::string& cls = *drop->Class;
  const std::string parent = ClassOf(drop->Parent);
  if (cls == "EdSite") return drop->Parent ? 0 : 1;
  if (cls == "EdUnit") {
    if (parent != "EdSite" && parent != "EdUnit") return 0;
    return MainInterface()->CountChildrenOfClass(drop->Parent, "EdUnit") < kUnitsPerParent ? 1 : 0;
  }
  if (cls == "EdPanel" || cls == "Garvo" || cls == "Velmar") return parent == "EdSite" ? 1 : 0;
  if (cls == "Norvik") return parent == "EdUnit" ? 1 : 0;
  if (cls == "USER") return parent == "Garvo" || parent == "EdSite" ? 1 : 0;
  return 0;
}

int OnDragDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  // A new node may reuse the address of a removed one: its log starts empty.
  if (TTreeNode* node = AddDroppedDevice(static_cast<TDragDropRecord*>(record), kDataTable, "0")) {
    BusLogs().erase(node);
  }
  return 0;
}

// Removes the children first, each through its own plug-in, then the node.
int OnNodeRemove(TTreeNode* self, TTreeNode*, std::uint8_t, void*) {
  if (!self) return 0;
  TMainInterface* main = MainInterface();
  while (TTreeNode* child = main->GetFirstChild(self)) {
    if (main->PostEventExtended(self, evNodeRemove, nullptr, child, 0) == 0) break;
  }
  main->SetNodeState(self, nscRemoved);
  return main->DeleteNode(self) ? 1 : 0;
}

void FillSheet(TTreeNode* self) {
  TMainInterface* main = MainInterface();
  TDeviceData* sheet = main->GetDeviceData(self);
  sheet->ClearVariables();
  if (ClassOf(self) != "EdPanel") return;
  sheet->AddVariable(TranslateText("Test value"), "IT:0:100", 3, 3, main->GetRecord(self, "CfgValue"), "");
  sheet->AddVariable(TranslateText("Test name"), "CH", 20, 3, main->GetRecord(self, "CfgName"), "");
}

int OnNodeClick(TTreeNode* self, TTreeNode*, std::uint8_t, void* record) {
  auto* click = static_cast<TNodeClickRecord*>(record);
  if (!self || !click || click->Button != mbLeft) return 0;
  FillSheet(self);
  MainInterface()->GetDeviceData(self)->ShowReadOnly(0);
  return 0;
}

int OnCustomizeBegin(TTreeNode* self, TTreeNode*, std::uint8_t, void*) {
  FillSheet(self);
  MainInterface()->GetDeviceData(self)->BeginEdit();
  return 0;
}

// Writes every changed row on Ok; refuses a "Test name" of "refuse".
int OnCustomizeEnd(TTreeNode* self, TTreeNode*, std::uint8_t, void* record) {
  auto* end = static_cast<TNodeCustomizeEndRecord*>(record);
  TMainInterface* main = MainInterface();
  TDeviceData* sheet = main->GetDeviceData(self);
  if (!end || end->Reason != kCustomizeEndPost) {
    sheet->CancelEdit();
    sheet->DetachGrid();
    return 1;
  }
  sheet->PostEdit();
  if (sheet->GetValueText(TranslateText("Test name")) == "refuse") return 0;
  for (int i = 0; i < sheet->Count(); ++i) {
    TDeviceVariable* variable = sheet->GetVariable(i);
    if (sheet->CommitVariable(i)) main->SetData(self, variable->Name, variable->Value);
  }
  sheet->DetachGrid();
  return 1;
}

std::string TestName(TTreeNode* node) { return MainInterface()->GetRecord(node, "CfgName"); }

int OnProgramDevice(TTreeNode* self, TTreeNode*, std::uint8_t, void* record) {
  if (!self) return 0;
  auto* request = static_cast<TProgramDeviceRecord*>(record);
  BusLogs()[self] += request ? (request->IsFullProgramming ? "P1" : "P0") : "P-";
  const std::string mode = TestName(self);
  if (mode == "fail") return 0;
  if (mode == "refuse") {
    MainInterface()->ReportRefusal("Nothing sent to " + self->Text() + ": CfgTest 70000 is out of range");
    return 0;
  }
  if (mode == "differ") {
    static int tries = 0;
    MainInterface()->ReportMismatch(self->Text() + ": Test value read back as \"" + std::to_string(tries++ % 2) +
                                    "\", \"7\" was sent");
    return 0;
  }
  if (mode == "failonce") {
    MainInterface()->SetRecord(self, "CfgName", "");
    return 0;
  }
  MainInterface()->SetNodeState(self, nscProgrammed);
  return 1;
}

int OnReadDevice(TTreeNode* self, TTreeNode*, std::uint8_t, void*) {
  if (!self) return 0;
  BusLogs()[self] += "R";
  if (TestName(self) == "fail") return 0;
  MainInterface()->SetRecord(self, "CfgValue", "42");
  return 1;
}

int OnLonUpdateArrived(TTreeNode* self, TTreeNode*, std::uint8_t, void* record) {
  auto* update = static_cast<TLonUpdateArrivedRecord*>(record);
  if (self && update && update->Message) BusLogs()[self] += "U:" + *update->Message;
  return 0;
}

int OnSetFactoryDefault(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  auto* reset = static_cast<TSetFactoryDefaultRecord*>(record);
  if (!reset || !reset->Class || !reset->PhysicalId) return 0;
  ResetLog() += *reset->Class + "/" + *reset->PhysicalId + ";";
  if (reset->PhysicalId->rfind("DIF", 0) == 0) {
    MainInterface()->ReportMismatch(*reset->PhysicalId + ": Users list read back as \"99\", \"100\" was sent");
    return 0;
  }
  return reset->PhysicalId->rfind("BAD", 0) == 0 ? 0 : 1;
}

// A recomputed address: the record takes the new first address.
int OnSetNewAddress(TTreeNode* self, TTreeNode*, std::uint8_t, void* record) {
  auto* address = static_cast<TRenumberingSetNewAddressRecord*>(record);
  TTreeNodeDeviceData* data = NodeData(self);
  if (!address || !data) return 0;
  data->Address = address->NewFirstAddress;
  return 1;
}

std::string AnswerBusLog(const TVariableCall& call) {
  auto found = BusLogs().find(call.Node);
  return found == BusLogs().end() ? std::string() : found->second;
}

std::string AnswerResetLog(const TVariableCall&) { return ResetLog(); }

std::string AnswerOwnAddresses(const TVariableCall& call) {
  return call.Data ? std::to_string(call.Data->Address) + ":1" : "";
}

std::string AnswerSequenced(const TVariableCall& call) {
  return call.Data && call.Data->ProgramId == "EdSite" ? kMetaTrue : "";
}

std::string AnswerMultipable(const TVariableCall& call) {
  // Asked about the type (no node): only EdUnit drags are multipable; the
  // frame gives no class without a node, so the answer comes from the drag.
  const TDragAndDropState* drag = MainInterface()->GetDragAndDropState();
  return drag && drag->ProgramId == "EdUnit" ? kMetaTrue : "";
}

constexpr TEventBinding kHandlers[] = {
    {evAcceptDrop, OnAcceptDrop},
    {evDragDrop, OnDragDrop},
    {evNodeClick, OnNodeClick},
    {evNodeRemove, OnNodeRemove},
    {evNodeCustomizeBegin, OnCustomizeBegin},
    {evNodeCustomizeEnd, OnCustomizeEnd},
    {evProgramDevice, OnProgramDevice},
    {evReadDevice, OnReadDevice},
    {evLonUpdateArrived, OnLonUpdateArrived},
    {evSetFactoryDefault, OnSetFactoryDefault},
    {evRenumberingSetNewAddressVyr, OnSetNewAddress},
};

constexpr auto kVariables = JoinRows(
    kLonDeviceIdentityRows,
    std::to_array<TVariableRow>({
        {.Name = kMetaIsSequenced, .Get = AnswerSequenced},
        {.Name = kMetaIsMultipable, .Get = AnswerMultipable},
        {.Name = kMetaMultipleCopiesPrompt, .Get = AnswerText, .Text = ""},
    }),
    kPlainInsertRows, std::to_array<TVariableRow>({{.Name = kMetaOwnAddresses, .Get = AnswerOwnAddresses}}),
    kTestTableRows,
    std::to_array<TVariableRow>({
        {.Match = TNameMatch::Caption,
         .Name = "Test name",
         .Get = FieldValue,
         .Set = WriteField,
         .Field = "CfgName"},
        {.Match = TNameMatch::Caption,
         .Name = "Block user call code",
         .Get = FieldValue,
         .Set = WriteField,
         .Field = "CfgName"},
        // A gateway's address, as the device commands choose its line by it.
        {.Match = TNameMatch::Caption,
         .Name = "MAC Address",
         .Get = FieldValue,
         .Set = WriteField,
         .Field = "CfgName"},
        {.Match = TNameMatch::Caption, .Name = "Bus log", .Get = AnswerBusLog},
        {.Match = TNameMatch::Caption, .Name = "Reset log", .Get = AnswerResetLog},
    }));

}  // namespace

const TPluginParameters& PluginParameters() {
  static const TPluginParameters parameters = TestTableParameters("EditorTest", kHandlers, kVariables);
  return parameters;
}
