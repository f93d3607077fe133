// The controller's bus events: programming it from its row, reading it back
// into its row and node, and the factory reset of the physical controller.
#include <string>

#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllGarvo/GarvoController.h"
#include "plugins/DllGarvo/bus/GarvoBus.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceTexts.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/PluginFrame.h"

namespace garvo {
namespace {

// Strips spaces only, so tabs and other blanks stay. For "  AB " the first kept index is 2 and the
// last is 3, which gives a length of 2 and the result "AB".
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  // Empty or all-space text ends here; substr would throw on npos as a start position.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The configuration the row and the node describe. A controller without
// panels of its own serves its block plate's address as its block range.
TGarvoConfiguration FromRow(TTable& row, TTreeNode* node) {
  const TTreeNodeDeviceData& data = *NodeData(node);
  auto number = [&](const char* field) { return row.FieldByName(field).AsInteger(); };
  auto flag = [&](const char* field) { return row.FieldByName(field).AsBoolean(); };
  TGarvoConfiguration c;
  c.NeuronId = row.FieldByName(kFieldPhysicalId).AsString();
  c.ProgramId = data.ProgramId;
  c.Subnet = number(kFieldSubnet);
  c.Node = number(kFieldNode);
  // The description is the node's text in the tree, not a field of the row.
  c.Description = node->Text();
  c.UserFirst = number(kFieldUserFirst);
  c.UserLast = number(kFieldUserLast);
  for (int i = 0; i < 4; ++i) c.Line[static_cast<std::size_t>(i)] = number(kFieldLines[i]);
  c.BlockFirst = number(kFieldBlockFirst);
  c.BlockLast = number(kFieldBlockLast);
  c.MainFirst = number(kFieldMainFirst);
  c.MainLast = number(kFieldMainLast);
  c.DefDoorOpen = number(kFieldDefaultDoor);
  c.SimbraBase = number(kFieldZqBase);
  c.ComTmt = number(kFieldTalkTime);
  c.CallTmt = number(kFieldCallTime);
  // The three flags travel in one byte, with ButMode as bit 0, BaseProg as bit 1 and ButEnab as
  // bit 2. Aux2 off with the other two on is sent as 0x06.
  c.ButMode = flag(kFieldAux2Mode);
  c.BaseProg = flag(kFieldBaseFlag);
  c.ButEnab = flag(kFieldAux1Mode);
  c.SimbraMasterCount = number(kFieldZqCount);
  // A first address of 0 is how an empty range is stored. With a block plate at 10001 the
  // controller then gets 10001 to 10001. The default door was copied above and keeps the row's own
  // value.
  if (c.BlockFirst == 0) c.BlockFirst = c.BlockLast = number(kFieldBlockPlate);
  return c;
}

// Writes what was read into the row and the node; the block plate stays.
void StoreRead(TTable& row, TTreeNode* node, const TGarvoConfiguration& c) {
  // The node must carry device data; OnReadDevice returns early when it has none.
  TTreeNodeDeviceData& data = *NodeData(node);
  auto number = [&](const char* field, int value) { row.FieldByName(field).SetAsInteger(value); };
  auto flag = [&](const char* field, bool value) { row.FieldByName(field).SetAsBoolean(value); };
  row.Edit();
  row.FieldByName(kFieldPhysicalId).SetAsString(c.NeuronId);
  row.FieldByName(kFieldSoftware).SetAsString(Trimmed(c.ProgramId));
  number(kFieldSubnet, c.Subnet);
  number(kFieldNode, c.Node);
  number(kFieldUserFirst, c.UserFirst);
  number(kFieldUserLast, c.UserLast);
  for (int i = 0; i < 4; ++i) number(kFieldLines[i], c.Line[static_cast<std::size_t>(i)]);
  number(kFieldBlockFirst, c.BlockFirst);
  number(kFieldBlockLast, c.BlockLast);
  number(kFieldMainFirst, c.MainFirst);
  number(kFieldMainLast, c.MainLast);
  number(kFieldDefaultDoor, c.DefDoorOpen);
  number(kFieldZqBase, c.SimbraBase);
  number(kFieldTalkTime, c.ComTmt);
  number(kFieldCallTime, c.CallTmt);
  flag(kFieldAux2Mode, c.ButMode);
  flag(kFieldBaseFlag, c.BaseProg);
  flag(kFieldAux1Mode, c.ButEnab);
  number(kFieldZqCount, c.SimbraMasterCount);
  row.Post();
  // The node follows only after Post, so a database error thrown above leaves its text and its
  // device data as they were.
  SetNodeTextFromDevice(node, c.Description);
  data.PhysicalId = c.NeuronId;
  data.Subnet = c.Subnet;
  data.Node = c.Node;
}

// The plant node's LON settings; when they are not numbers the status line
// names the one that is not, and the operation fails.
bool PlantLonValues(TPlantLonValues& values) {
  std::string problem;
  if (ReadPlantLonValues(values, problem)) return true;
  // The leading space sets the problem apart from the status text already shown; the caller then
  // appends its outcome after it.
  MainInterface()->UserInterfaceCommand(uicAppendStatusText, " " + problem);
  return false;
}

}  // namespace

int OnProgramDevice(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const TProgramStart start = ProgrammingStart(node);
  if (start != TProgramStart::Go) return AnswerOf(start);
  TMainInterface* main = MainInterface();
  const TTreeNodeDeviceData* data = NodeData(node);
  const auto* program = static_cast<const TProgramDeviceRecord*>(record);
  // A missing record counts as ordinary programming, which leaves the device's list 11 alone.
  const bool full = program && program->IsFullProgramming == 1;
  bool done = false;
  TDeviceRow row(node);
  if (row.Found()) {
    main->ShowSynchronizing(node);
    TPlantLonValues plant;
    try {
      // The row is read before anything is sent, so a database error here leaves the controller
      // untouched.
      const TGarvoConfiguration configuration = FromRow(*row.Table(), node);
      // The plant settings are checked first; if one is refused, the write is never started.
      done =
          PlantLonValues(plant) && WriteGarvoConfiguration(data->PhysicalId, plant.Domain, plant.DomainLength,
                                                           plant.Group, configuration, full);
    } catch (const EDatabaseError& error) {
      DebugOutput((std::string(kClassId) + ": " + error.what()).c_str());
    }
  }
  // True means the read-back matched what was sent. After a failure the node keeps its state,
  // although some messages may already have reached the controller.
  if (done) {
    main->SetNodeState(node, nscProgrammed);
    main->UserInterfaceCommand(uicSetPlantModified, "TRUE");
  }
  AppendOutcome(done);
  return done ? 1 : 0;
}

int OnReadDevice(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  TMainInterface* main = MainInterface();
  const TTreeNodeDeviceData* data = NodeData(node);
  if (!main || !data || !main->IsConnected()) return 0;
  // Unlike programming, where a skipped node answers 1, a node that cannot be read answers 0, and
  // no outcome is shown.
  if (data->State == kStateVirtual || data->State == kStateNotInTree) return 0;
  TDeviceRow row(node);
  if (!row.Found()) {
    AppendOutcome(false);
    return 0;
  }
  main->ShowSynchronizing(node);
  TGarvoConfiguration read;
  // Both replies must arrive before `read` is filled, so a timeout leaves row and node unchanged.
  bool done = ReadGarvoConfiguration(data->PhysicalId, read);
  if (done) {
    try {
      StoreRead(*row.Table(), node, read);
      main->SetNodeState(node, nscReadBack);
    } catch (const EDatabaseError& error) {
      DebugOutput((std::string(kClassId) + ": " + error.what()).c_str());
      // The bus read succeeded but its values were not stored, so the status line and the answer
      // both report failure.
      done = false;
    }
  }
  AppendOutcome(done);
  return done ? 1 : 0;
}

// The target comes from the record alone; the node is not used, and its state is not changed.
int OnSetFactoryDefault(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const std::string id = FactoryResetTarget(record);
  if (id.empty()) return 0;
  TMainInterface* main = MainInterface();
  main->UserInterfaceCommand(uicSetStatusText, FormatTranslated("Syncronizing Garvo %s", id));
  TPlantLonValues plant;
  // The final `true` asks for the full write: list 11 is cleared first, and without its
  // acknowledgement neither the description nor the configuration is sent. The factory values
  // include subnet 1, node 5 and users 1 to 9999.
  const bool done =
      PlantLonValues(plant) && WriteGarvoConfiguration(id, plant.Domain, plant.DomainLength, plant.Group,
                                                       FactoryConfiguration(id), true);
  AppendOutcome(done);
  return done ? 1 : 0;
}

}  // namespace garvo
