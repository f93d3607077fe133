// Programming a switchboard from its row (configuration, user list, device
// lists) and reading it back into its row, its node and the users.
#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/StringList.h"
#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllDronik/DronikSwitchboard.h"
#include "plugins/DllDronik/bus/DronikBus.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DataSheetRows.h"
#include "plugins/frame/DeviceTexts.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/LineUseVariables.h"
#include "plugins/frame/PluginFrame.h"

namespace dronik {
namespace {

void Trace(const std::string& text) { DebugOutput(text.c_str()); }

void Status(const std::string& text, std::uint8_t kind = uicSetStatusText) {
  if (TMainInterface* main = MainInterface()) main->UserInterfaceCommand(kind, text);
}

void AppendOutcome(bool done) { Status(TranslateText(done ? " Done " : " FAIL! "), uicAppendStatusText); }

// A whole decimal number; throws std::invalid_argument otherwise.
int WholeNumber(const std::string& text) {
  std::size_t used = 0;
  const int value = std::stoi(text, &used);
  if (used != text.size()) throw std::invalid_argument(text);
  return value;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

int Number(TTreeNode* node, const std::string& name) {
  return DecimalOrZero(MainInterface()->GetData(node, name));
}

std::array<int, 4> LinesOf(TTreeNode* node) {
  std::array<int, 4> lines{};
  for (int i = 0; i < 4; ++i)
    lines[static_cast<std::size_t>(i)] = Number(node, TranslateText(kLineCaptions[i]));
  return lines;
}

// The nodes of `classList` under the plant node with their descriptions, in
// tree order (the host's shared list, copied and cleared).
std::vector<std::pair<TTreeNode*, std::string>> NodesOf(const std::string& classList) {
  TMainInterface& main = *MainInterface();
  std::vector<std::pair<TTreeNode*, std::string>> nodes;
  if (TStringList* list = main.ListNodeParameters(main.GetRootNode(), classList, kMetaDescription, false)) {
    for (int index = 0; index < list->Count(); ++index)
      nodes.emplace_back(static_cast<TTreeNode*>(list->Objects(index)), list->Strings(index));
    list->Clear();
  }
  return nodes;
}

TDronikConfiguration ConfigurationOf(TTable& row, TTreeNode* node) {
  // The node's numbers are loaded from its row on the first question.
  OwnData(node, kMetaAddressVyr);
  const TTreeNodeDeviceData& data = *NodeData(node);
  TDronikConfiguration r;
  r.NeuronId = data.PhysicalId;
  r.ProgramId = data.ProgramId;
  r.Subnet = data.Subnet;
  r.Node = data.Node;
  r.Description = node->Text();
  r.Address = data.Address;
  for (int i = 0; i < 4; ++i)
    r.Lines[static_cast<std::size_t>(i)] = row.FieldByName(kLineFields[i]).AsInteger();
  r.CallTmt = row.FieldByName(kFieldCallTime).AsInteger();
  r.PorterVideo = row.FieldByName(kFieldPorterVideo).AsInteger();
  r.AuxPorterCall = row.FieldByName(kFieldAuxPorterCall).AsInteger();
  r.VideoActMode = row.FieldByName(kFieldVideoActMode).AsBoolean();
  r.CallTransfer = row.FieldByName(kFieldCallTransfer).AsInteger();
  return r;
}

void WriteConfiguration(TTable& row, TTreeNode* node, const TDronikConfiguration& r) {
  TTreeNodeDeviceData& data = *NodeData(node);
  row.Edit();
  data.PhysicalId = r.NeuronId;
  row.FieldByName(kFieldPhysicalId).SetAsString(r.NeuronId);
  row.FieldByName(kFieldSoftware).SetAsString(Trimmed(r.ProgramId));
  data.Subnet = r.Subnet;
  data.Node = r.Node;
  row.FieldByName(kFieldSubnet).SetAsInteger(r.Subnet);
  row.FieldByName(kFieldNode).SetAsInteger(r.Node);
  SetNodeTextFromDevice(node, r.Description);
  data.Address = r.Address;
  data.AddressLoaded = r.Address != 0 ? 1 : 0;
  row.FieldByName(kFieldAddress).SetAsInteger(r.Address);
  for (int i = 0; i < 4; ++i)
    row.FieldByName(kLineFields[i]).SetAsInteger(r.Lines[static_cast<std::size_t>(i)]);
  row.FieldByName(kFieldCallTime).SetAsInteger(r.CallTmt);
  row.FieldByName(kFieldPorterVideo).SetAsInteger(r.PorterVideo);
  row.FieldByName(kFieldAuxPorterCall).SetAsInteger(r.AuxPorterCall);
  row.FieldByName(kFieldVideoActMode).SetAsBoolean(r.VideoActMode);
  row.FieldByName(kFieldCallTransfer).SetAsInteger(r.CallTransfer);
  row.Post();
}

bool IsVirtualId(const std::string& id) { return id.find('$') != std::string::npos; }

// Tells the installer which devices the switchboard's lists left out and
// why, as every refusal reaches the installer (the status line and the box
// that ends the programming). The one place a left-out entry is reported from.
void ReportLeftOut(TTreeNode* switchboard, const std::vector<std::string>& leftOut) {
  if (leftOut.empty()) return;
  std::string names;
  for (const std::string& name : leftOut) names += (names.empty() ? "" : ", ") + name;
  const std::string text = switchboard->Text() + ": " +
                           TranslateText("left out of the device lists, no physical identifier") + ": " +
                           names;
  // The host shows it on the status line and names it in the box that ends
  // the programming, with the other values that could not be sent.
  MainInterface()->ReportRefusal(text);
}

}  // namespace

bool ReadPlantLonValues(TPlantLonValues& values) {
  TMainInterface& main = *MainInterface();
  TTreeNode* plant = main.GetRootNode();
  if (!plant) return false;
  const std::pair<const char*, int*> numbers[] = {{"LON Group", &values.Group},
                                                  {"LON domain length", &values.DomainLength}};
  for (const auto& [caption, value] : numbers) {
    const std::string text = main.GetData(plant, TranslateText(caption));
    try {
      *value = WholeNumber(text);
    } catch (const std::exception&) {
      ShowPlainMessage(TranslateText("The plant's LON setting is not a number: ") + TranslateText(caption) +
                       " = '" + text + "'");
      return false;
    }
  }
  values.Domain = main.GetData(plant, TranslateText("LON domain"));
  return true;
}

bool ProgramDeviceList(TTreeNode* node, TSentLists& sent) {
  TMainInterface& main = *MainInterface();
  const std::string myId = PhysicalIdOf(node);
  TTreeNode* myController = BlockControllerOf(node);
  auto ownController = [&](TTreeNode* listed) {
    return !myController || main.IsAncestor(myController, listed);
  };
  // A device without a real identifier cannot be listed: it is left out,
  // the others go on, and the installer is told at the end.
  std::vector<std::string> leftOut;
  auto listable = [&](const std::string& id, const std::string& description) {
    if (!IsVirtualId(id)) return true;
    leftOut.push_back(description + " (" + id + ")");
    return false;
  };

  const auto controllers = NodesOf(kBlockControllerClass);
  // A list that was not emptied would keep the last run's records ahead of
  // the new ones: its deletion fails the lists like any other step.
  bool result = true;
  for (const int list : {11, 12, 13, 14, 15}) result = result && DeleteDronikList(myId, list);
  if (!result) Trace("Error: a device list of Dronik '" + myId + "' was not deleted");

  for (const auto& [garvo, description] : controllers) {
    if (!result) break;
    const std::string id = main.GetData(garvo, kMetaPhysicalId);
    if (!listable(id, description)) continue;
    Status(TranslateText("Syncronizing device list") + ": " + node->Text() + " (" + description + " " + id +
           ")");
    result = SendBlockControllerRecord(
        myId, id, main.GetData(garvo, kMetaClassId), Number(garvo, TranslateText("Garvo User First")),
        Number(garvo, TranslateText("Garvo User Last")), TextForDevice(description), LinesOf(garvo),
        ownController(garvo), Number(garvo, TranslateText("Garvo Zq Block First")),
        Number(garvo, TranslateText("Garvo Zq Block Count")) * 4, &sent);
    if (!result) Trace("Errore: tx info Garvo '" + id + "' su Dronik '" + myId + "'");
  }

  auto panels = NodesOf(std::string(kDoorPanelClass) + ";" + kButtonPanelClass + ";" + kClassId);
  std::stable_sort(panels.begin(), panels.end(), [&](const auto& a, const auto& b) {
    return Number(a.first, kMetaAddressVyr) < Number(b.first, kMetaAddressVyr);
  });
  int counter = 1;
  for (const auto& [panel, description] : panels) {
    if (!result) break;
    const std::string id = main.GetData(panel, kMetaPhysicalId);
    const std::string classId = main.GetData(panel, kMetaClassId);
    if (id != myId) {
      const int address = Number(panel, kMetaAddressVyr);
      const bool own = ownController(panel);
      if (listable(id, description)) {
        result = SendPanelRecord(myId, id, classId, address, TextForDevice(description), LinesOf(panel), own,
                                 own, &sent);
        if (!result) Trace("Errore: tx info Tobrin '" + id + "' su Dronik '" + myId + "'");
      }
      // Another switchboard is also one of this one's users (its record
      // names no identifier); a failed entry above ends the lists, so that
      // the failure is not hidden.
      if (result && classId == kClassId) {
        std::string code = main.GetData(panel, TranslateText(kCallCodeCaption));
        if (code.empty()) code = std::to_string(counter);
        result = main.WriteUserRecord(myId, address, code, 2, description);
        if (result) sent.Users.push_back(UserRecordSent(address, code, 2, description));
        if (!result) Trace("Errore: tx info Dronik '" + id + "' su Dronik '" + myId + "'");
      }
    }
    if (classId == kClassId) ++counter;
  }

  for (const auto& [module, description] : NodesOf(kRelayModuleClass)) {
    if (!result) break;
    const std::string id = main.GetData(module, kMetaPhysicalId);
    if (!listable(id, description)) continue;
    result = SendRelayModuleRecord(myId, id, main.GetData(module, kMetaClassId),
                                   Number(module, kMetaAddressVyr), TextForDevice(description), &sent);
    if (!result) Trace("Errore: tx info Farsel '" + id + "' su Dronik '" + myId + "'");
  }

  for (const auto& [plate, description] : NodesOf(kPlateZqClass)) {
    if (!result) break;
    const int address = Number(plate, kMetaAddressVyr);
    result = SendPlateRecord(myId, address, TextForDevice(description), &sent);
    if (!result) Trace("Errore: tx info Simbra '" + std::to_string(address) + "' su Dronik '" + myId + "'");
  }
  ReportLeftOut(node, leftOut);
  return result;
}

bool ReadDeviceList(TTreeNode*) { return true; }

// evProgramDevice: programs the switchboard; 1 when done or skipped (not
// connected, a node in step, virtual or out of the tree), 0 when a part
// failed or a value was refused.
int OnProgramDevice(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  TMainInterface* main = MainInterface();
  const TProgramStart start = ProgrammingStart(node);
  if (start != TProgramStart::Go) return AnswerOf(start);
  bool done = false;
  {
    TDeviceRow row(node);
    if (row.Found()) {
      main->ShowSynchronizing(node);
      const TDronikConfiguration record = ConfigurationOf(*row.Table(), node);
      TPlantLonValues plant;
      // The lists are read back once all of them are written: the other
      // switchboards join the user list with the device lists.
      TSentLists sent;
      done =
          ReadPlantLonValues(plant) &&
          WriteDronikConfiguration(record.NeuronId, plant.Domain, plant.DomainLength, plant.Group, record) &&
          ProgramUserList(node, sent) && ProgramDeviceList(node, sent) &&
          ListsHeldAsSent(record.NeuronId, sent);
    }
  }
  if (done) main->SetNodeState(node, nscProgrammed);
  AppendOutcome(done);
  return done ? 1 : 0;
}

// evReadDevice: reads the configuration back into the row, the record and
// the node text, then the user list into the users; 1 when both were read.
int OnReadDevice(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  TMainInterface* main = MainInterface();
  if (!main || !node || !NodeData(node)) return 0;
  const std::string state = NodeData(node)->State;
  if (!main->IsConnected() || state == kStateVirtual || state == kStateNotInTree) return 0;
  bool done = false;
  {
    TDeviceRow row(node);
    if (row.Found()) {
      main->ShowSynchronizing(node);
      TDronikConfiguration record;
      if (ReadDronikConfiguration(NodeData(node)->PhysicalId, record)) {
        try {
          WriteConfiguration(*row.Table(), node, record);
          done = true;
        } catch (const std::exception& error) {
          Trace(std::string(kClassId) + ": " + error.what());
        }
      }
    }
  }
  // The configuration stays written when the user list fails.
  done = done && ReadUserList(node) && ReadDeviceList(node);
  if (done) main->SetNodeState(node, nscReadBack);
  AppendOutcome(done);
  return done ? 1 : 0;
}

}  // namespace dronik
