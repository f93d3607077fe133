// Where a door panel may stand, how it is made (tree node, record, Velmar row
// with its creation values, default message pages, user links), how its user
// links follow users added to or removed from the tree, and how it is removed
// with its children, rows, pages and links.
#include <climits>
#include <cstdio>

#include "platform/DebugOutput.h"
#include "platform/StringList.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllVelmar/VelmarPanel.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceFamily.h"
#include "plugins/frame/PluginFrame.h"

namespace velmar {
namespace {

// Panels on a plate under a block controller.
constexpr int kMaxPanelsUnderController = 256;
// Panels on a plate elsewhere, together with the first porter group's switchboards.
constexpr int kMaxPanelsAndSwitchboards = 64;

// A decimal integer, `fallback` for an empty text or one that is not a number.
int IntegerOr(const std::string& text, int fallback) {
  return text == "0" || DecimalOrZero(text) != 0 ? DecimalOrZero(text) : fallback;
}

// Writes the creation values into the row the table stands on (appended or
// in edit).
void WriteCreationValues(TTable& table, TTreeNode* node, TTreeNode* controller) {
  TMainInterface* main = MainInterface();
  const TTreeNodeDeviceData& data = *NodeData(node);
  auto field = [&](const char* name) -> TField& { return table.FieldByName(name); };
  field(kFieldPlant).SetAsInteger(main->GetPlantCode());
  field(kFieldPhysicalId).SetAsString(data.PhysicalId);
  field(kFieldAddress).SetAsString("10000");
  field(kFieldSubnet).SetAsInteger(data.Subnet);
  field(kFieldNode).SetAsInteger(data.Node);
  field(kFieldDevsFirst).SetAsInteger(10000);
  field(kFieldDevsLast).SetAsInteger(10000);
  field(kFieldUsersFirst).SetAsInteger(1);
  field(kFieldUsersLast).SetAsInteger(9999);
  field(kFieldDoorTime).SetAsInteger(IntegerOr(main->ReadIniString("DoorOpenTime"), 1));
  for (const char* flag : kFieldModeFlags) field(flag).SetAsBoolean(controller == nullptr);
  field(kFieldBacklight).SetAsBoolean(true);
  field(kFieldPanelType).SetAsBoolean(false);
  field(kFieldAuxTime).SetAsInteger(5);
  field(kFieldPayPhone).SetAsInteger(0);
  field(kFieldRelayModule).SetAsInteger(0);
  field(kFieldShowLogo).SetAsBoolean(true);
  for (int line = 0; line < 4; ++line) {
    const int number =
        controller ? DecimalOrZero(main->GetData(controller, TranslateText(kLineCaptions[line]))) : 0;
    field(kFieldLines[line]).SetAsInteger(number);
  }
  for (const TTimeBand& band : kTimeBands) field(band.Field).SetAsDateTime(ReadServiceTime(band.SettingsKey));
  field(kFieldCodePage).SetAsString(main->GetUserNameFont());
}

}  // namespace

// evAcceptDrop: a panel goes only under an entry plate; a plate under a
// block controller holds at most 256 panels, any other plate at most 64
// together with the switchboards of the first porter group. Answers 1 or 0.
int OnAcceptDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TAcceptDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!drop || !drop->Parent || main->GetData(drop->Parent, kMetaClassId) != kPlateClass) return 0;
  const int panels = main->CountChildrenOfClass(drop->Parent, kClassId);
  if (main->GetData(main->GetParent(drop->Parent), kMetaClassId) == kBlockControllerClass)
    return panels < kMaxPanelsUnderController ? 1 : 0;
  TTreeNode* porter = main->FindNodeByClassList(main->GetRootNode(), INT_MAX, kPorterGroupClass);
  const int switchboards = porter ? main->CountChildrenOfClass(porter, kSwitchboardClass) : 0;
  return panels + switchboards < kMaxPanelsAndSwitchboards ? 1 : 0;
}

// evDragDrop: makes the panel under the record's parent. An identifier that
// a node of the tree already holds is refused with a message, so that the
// other panel's row, pages and links stay as they are; a row left by a
// device no longer in the tree is taken over and reset. Answers 0.
int OnDragDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TDragDropRecord*>(record);
  if (!drop) return 0;
  TTreeNode* node = AddDeviceNode(*drop, kClassId);
  if (!node) return 0;
  TMainInterface* main = MainInterface();
  const std::string physicalId = NodeData(node)->PhysicalId;

  TTreeNode* controller = BlockControllerOf(drop->Parent);
  char text[64];
  if (controller)
    std::snprintf(text, sizeof text, "Velmar %d.%d", main->GetNodeOrdinal(controller, 0, nullptr),
                  main->GetSiblingIndex(node));
  else
    std::snprintf(text, sizeof text, "Velmar 0.%d", main->GetSiblingIndex(node));
  node->SetText(text);
  if (!WriteCreationRow(node, [&](TTable& table) { WriteCreationValues(table, node, controller); })) return 0;
  InsertDefaultMessages(node);
  InsertUserLinks(node, physicalId);
  return 0;
}

void InsertUserLinks(TTreeNode* node, const std::string& physicalId) {
  TMainInterface* main = MainInterface();
  const int plant = main->GetPlantCode();
  RunStatement("DELETE FROM ListaDispositivi WHERE ImpCodice = :plant AND DspNeuronId = :panel",
               {{"plant", plant}, {"panel", physicalId}});
  TTreeNode* controller = BlockControllerOf(node);
  std::vector<std::string> users;
  if (TStringList* list = main->ListNodeParameters(controller ? controller : main->GetRootNode(), kUserClass,
                                                   kMetaPhysicalId, false)) {
    for (int index = 0; index < list->Count(); ++index) users.push_back(list->Strings(index));
    list->Clear();
  }
  for (const std::string& user : users) {
    RunStatement(
        "INSERT INTO ListaDispositivi (ImpCodice, DspNeuronId, DspNeuronIdList, DspStato) "
        "VALUES (:plant, :panel, :user, 'I')",
        {{"plant", plant}, {"panel", physicalId}, {"user", user}});
  }
}

namespace {

// The user link of panel `panel` to the user of `record`, when the user is
// in the panel's scope: the panel has no block controller, or the user's
// nearest one is the panel's. Added: the link is written with state "I";
// removed: it is deleted. A new or removed link marks the panel modified.
// Errors of the data layer are dropped.
void FollowUser(TTreeNode* panel, const void* record, bool added) {
  const auto* change = static_cast<const TNodeAddressRecord*>(record);
  if (!panel || !change || !change->Class || *change->Class != kUserClass || !change->Node) return;
  TTreeNode* controller = BlockControllerOf(panel);
  if (controller && BlockControllerOf(change->Node) != controller) return;
  TMainInterface* main = MainInterface();
  const std::vector<TValue> keys = {main->GetPlantCode(), PhysicalIdOf(panel), PhysicalIdOf(change->Node)};
  TTable* table = nullptr;
  bool listChanged = false;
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
        }
        table->FieldByName("DspStato").SetAsString("I");
        table->Post();
        listChanged = !found;
      } else if (found) {
        table->Delete();
        listChanged = true;
      }
    }
  } catch (const EDatabaseError& error) {
    DebugOutput((std::string(kClassId) + ": " + error.what()).c_str());
    listChanged = false;
  }
  main->CloseTable(table);
  // The device's list no longer matches: a removed user's code would call
  // whoever takes its address next.
  if (listChanged) main->SetNodeState(panel, nscModified);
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
// each deleted here when its plug-in leaves it, the row, the node), and with
// a row found the panel's user links and message pages. Answers the common
// removal's answer.
int OnNodeRemove(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record) {
  TMainInterface* main = MainInterface();
  if (!main || !node) return 0;
  const std::string physicalId = PhysicalIdOf(node);
  bool found = false;
  {
    TPanelRow row(node);
    found = row.Found();
  }
  const int answer = ::OnNodeRemove(node, source, code, record);
  if (found) {
    const std::vector<TBoundValue> keys = {{"plant", main->GetPlantCode()}, {"panel", physicalId}};
    RunStatement("DELETE FROM ListaDispositivi WHERE ImpCodice = :plant AND DspNeuronId = :panel", keys);
    RunStatement("DELETE FROM Testi WHERE ImpCodice = :plant AND DspNeuronId = :panel", keys);
  }
  return answer;
}

}  // namespace velmar
