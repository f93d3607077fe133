// Where a porter switchboard may stand, how it is made (tree node, record,
// Dronik row with its creation values, user links), how its user links
// follow users added to or removed from the tree, and how it is removed with
// its children, row and links.
#include <climits>
#include <cstdio>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/StringList.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllDronik/DronikSwitchboard.h"
#include "plugins/frame/BoundStatements.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceFamily.h"
#include "plugins/frame/LineUseVariables.h"
#include "plugins/frame/PluginFrame.h"

namespace dronik {
namespace {

// Switchboards under one porter group together with the panels of the
// first entry plate.
constexpr int kMaxSwitchboardsAndPanels = 64;
constexpr int kCallTimeAtCreation = 30;

// Writes the creation values into the row the table stands on (appended or
// in edit). CfgCodPersonalizzato and Software keep what the row holds.
void WriteCreationValues(TTable& table, TTreeNode* node, TTreeNode* controller) {
  TMainInterface* main = MainInterface();
  const TTreeNodeDeviceData& data = *NodeData(node);
  auto field = [&](const char* name) -> TField& { return table.FieldByName(name); };
  field(kFieldPlant).SetAsInteger(main->GetPlantCode());
  field(kFieldPhysicalId).SetAsString(data.PhysicalId);
  field(kFieldAddress).SetAsString("0");
  field(kFieldSubnet).SetAsInteger(data.Subnet);
  field(kFieldNode).SetAsInteger(data.Node);
  field(kFieldPorterVideo).SetAsInteger(0);
  for (int line = 0; line < 4; ++line) {
    const int number = controller
                           ? DecimalOrZero(main->GetData(controller, TranslateText(kLineCaptions[line])))
                           : (line == 0 ? 1 : 0);
    field(kLineFields[line]).SetAsInteger(number);
  }
  field(kFieldCallTime).SetAsInteger(kCallTimeAtCreation);
  field(kFieldAuxPorterCall).SetAsInteger(0);
  field(kFieldVideoActMode).SetAsBoolean(true);
  field(kFieldCallTransfer).SetAsInteger(0);
}

// The description of a new switchboard: its block controller's number among
// the controllers of its level and its own among the switchboards of its
// level, or "0." and its number within its porter group.
std::string NewDescription(TTreeNode* node, TTreeNode* controller) {
  TMainInterface* main = MainInterface();
  char text[64];
  if (controller) {
    std::snprintf(text, sizeof text, "Dronik %d.%d", main->GetNodeOrdinal(controller, 0, nullptr),
                  main->GetNodeOrdinal(node, 0, nullptr));
  } else {
    TTreeNode* porter = main->FindAncestorByClass(node, kPorterGroupClass);
    std::snprintf(text, sizeof text, "Dronik 0.%d", main->GetNodeOrdinal(node, 0, porter));
  }
  return text;
}

}  // namespace

// evAcceptDrop: a switchboard goes only under a porter group, while the
// group's switchboards and the panels of the plant's first entry plate
// number fewer than 64. Answers 1 or 0.
int OnAcceptDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TAcceptDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !drop || !drop->Parent || main->GetData(drop->Parent, kMetaClassId) != kPorterGroupClass)
    return 0;
  const int switchboards = main->CountChildrenOfClass(drop->Parent, kClassId);
  TTreeNode* plate = main->FindNodeByClassList(main->GetRootNode(), INT_MAX, kPlateClass);
  const int panels = plate ? main->CountChildrenOfClass(plate, kDoorPanelClass) +
                                 main->CountChildrenOfClass(plate, kButtonPanelClass)
                           : 0;
  return switchboards + panels < kMaxSwitchboardsAndPanels ? 1 : 0;
}

// evDragDrop: makes the switchboard under the record's parent. An identifier
// that a node of the tree already holds is refused with a message, so that
// the other device's row and links stay as they are; a row left by a device
// no longer in the tree is taken over and reset. Nothing is made when the
// data table cannot be opened or no virtual identifier is left. Answers 0.
int OnDragDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TDragDropRecord*>(record);
  if (!drop) return 0;
  TTreeNode* node = AddDeviceNode(*drop, kClassId);
  if (!node) return 0;
  TTreeNode* controller = BlockControllerOf(drop->Parent);
  node->SetText(NewDescription(node, controller));
  if (!WriteCreationRow(node, [&](TTable& table) { WriteCreationValues(table, node, controller); })) return 0;
  LinkUsers(node);
  return 0;
}

void LinkUsers(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  const int plant = main->GetPlantCode();
  const std::string id = PhysicalIdOf(node);
  TryExecuteBound(kClassId, "DELETE FROM ListaDispositivi WHERE ImpCodice = :plant AND DspNeuronId = :device",
                  {{"plant", plant}, {"device", id}});
  TTreeNode* controller = BlockControllerOf(node);
  std::vector<std::string> users;
  if (TStringList* list = main->ListNodeParameters(controller ? controller : main->GetRootNode(), kUserClass,
                                                   kMetaPhysicalId, false)) {
    for (int index = 0; index < list->Count(); ++index) users.push_back(list->Strings(index));
    list->Clear();
  }
  for (const std::string& user : users) {
    TryExecuteBound(kClassId,
                    "INSERT INTO ListaDispositivi (ImpCodice, DspNeuronId, DspNeuronIdList, DspStato) "
                    "VALUES (:plant, :device, :user, 'I')",
                    {{"plant", plant}, {"device", id}, {"user", user}});
  }
}

namespace {

// The link of switchboard `self` to the user of `record`, when the user is
// in its scope: the switchboard has no block controller, or the user's
// nearest one is the switchboard's. Added: the link is set to "I" (a new
// link marks the switchboard modified); removed: it is deleted. Errors of
// the data layer are traced and dropped.
void FollowUser(TTreeNode* self, const void* record, bool added) {
  const auto* change = static_cast<const TNodeAddressRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !self || !change || !change->Class || *change->Class != kUserClass || !change->Node) return;
  TTreeNode* controller = BlockControllerOf(self);
  if (controller && BlockControllerOf(change->Node) != controller) return;
  const std::vector<TValue> keys = {main->GetPlantCode(), PhysicalIdOf(self), PhysicalIdOf(change->Node)};
  TTable* table = nullptr;
  bool appended = false;
  try {
    if (main->OpenTable(0, "ListaDispositivi", table)) {
      const bool found = table->Locate("ImpCodice;DspNeuronId;DspNeuronIdList", keys);
      if (added) {
        if (found) {
          table->Edit();
        } else {
          table->Append();
          table->FieldByName("ImpCodice").SetValue(keys[0]);
          table->FieldByName("DspNeuronId").SetValue(keys[1]);
          table->FieldByName("DspNeuronIdList").SetValue(keys[2]);
          appended = true;
        }
        table->FieldByName("DspStato").SetAsString("I");
        table->Post();
      } else if (found) {
        table->Delete();
      }
    }
  } catch (const EDatabaseError& error) {
    DebugOutput((std::string(kClassId) + ": " + error.what()).c_str());
    appended = false;
  }
  main->CloseTable(table);
  if (appended) main->SetNodeState(self, nscModified);
}

}  // namespace

int OnNodeAdded(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  FollowUser(node, record, true);
  return 0;
}

int OnNodeRemoved(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  FollowUser(node, record, false);
  return 0;
}

// evNodeRemove: the common removal (children through their own plug-ins,
// the row, the node), and with a row found the switchboard's user links.
// Answers the common removal's answer.
int OnNodeRemove(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record) {
  TMainInterface* main = MainInterface();
  if (!main || !node) return 0;
  const std::string id = PhysicalIdOf(node);
  bool found = false;
  {
    TDeviceRow row(node);
    found = row.Found();
  }
  const int answer = ::OnNodeRemove(node, source, code, record);
  if (found)
    TryExecuteBound(kClassId,
                    "DELETE FROM ListaDispositivi WHERE ImpCodice = :plant AND DspNeuronId = :device",
                    {{"plant", main->GetPlantCode()}, {"device", id}});
  return answer;
}

}  // namespace dronik
