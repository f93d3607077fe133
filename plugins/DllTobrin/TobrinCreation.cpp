// Where a push-button controller may stand (directly under an entry plate,
// within the plate's limits) and how a new one is made: its node, its name
// from its place in the tree, and its row with the creation values, its
// call buttons calling the users of its block in tree order.
#include <climits>
#include <cstdio>
#include <string>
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
#include "plugins/DllTobrin/TobrinDevice.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceFamily.h"
#include "plugins/frame/PluginFrame.h"

namespace tobrin {
namespace {

// Controllers on a plate under a block controller.
constexpr int kMaxUnderController = 256;
// Controllers on a plate elsewhere, together with the first porter group's door panels.
constexpr int kMaxWithPorterPanels = 64;

// The door-open time of setting "DoorOpenTime": a whole number 1 to 255;
// 1 for a missing key or any other text.
int DoorTimeSetting() {
  const std::string text = MainInterface()->ReadIniStringDefault("DoorOpenTime", "1");
  const int value = DecimalOrZero(text);
  return value >= 1 && value <= 255 ? value : 1;
}

}  // namespace

std::vector<int> UserAddresses(TTreeNode* scope) {
  TMainInterface* main = MainInterface();
  std::vector<int> addresses;
  if (TStringList* list = main->ListNodeParameters(scope, kUserClass, kMetaAddressVyr, false)) {
    for (int index = 0; index < list->Count(); ++index)
      addresses.push_back(DecimalOrZero(list->Strings(index)));
    // The host's list is shared: it is left empty.
    list->Clear();
  }
  return addresses;
}

// evAcceptDrop: only directly under an entry plate; a plate under a block
// controller takes at most 256 controllers, any other plate at most 64
// together with the door panels of the first porter group. Answers 1 or 0.
int OnAcceptDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TAcceptDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!drop || !drop->Parent || main->GetData(drop->Parent, kMetaClassId) != kPlateClass) return 0;
  const int controllers = main->CountChildrenOfClass(drop->Parent, kClassId);
  if (main->GetData(main->GetParent(drop->Parent), kMetaClassId) == kBlockControllerClass)
    return controllers < kMaxUnderController ? 1 : 0;
  TTreeNode* porter = main->FindNodeByClassList(main->GetRootNode(), INT_MAX, kPorterGroupClass);
  const int panels = porter ? main->CountChildrenOfClass(porter, kDoorPanelClass) : 0;
  return controllers + panels < kMaxWithPorterPanels ? 1 : 0;
}

// evDragDrop: makes the controller under the record's parent. A row left
// with the identifier by a device no longer in the tree is taken over and
// reset. Answers 0.
int OnDragDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TDragDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!drop) return 0;
  TTreeNode* node = AddDeviceNode(*drop, kClassId);
  if (!node) return 0;
  TTreeNodeDeviceData& data = *NodeData(node);
  TTreeNode* controller = BlockControllerOf(drop->Parent);
  char text[64];
  if (controller)
    std::snprintf(text, sizeof text, "Tobrin %d.%d", main->GetNodeOrdinal(controller, 0, nullptr),
                  main->GetSiblingIndex(node));
  else
    std::snprintf(text, sizeof text, "Tobrin 0.%d", main->GetSiblingIndex(node));
  node->SetText(text);

  WriteCreationRow(node, [&](TTable& table) {
    auto field = [&](const std::string& name) -> TField& { return table.FieldByName(name); };
    field(kFieldPlant).SetAsInteger(main->GetPlantCode());
    field(kFieldPhysicalId).SetAsString(data.PhysicalId);
    field(kFieldAddress).SetAsInteger(10000);
    field(kFieldSubnet).SetAsInteger(data.Subnet);
    field(kFieldNode).SetAsInteger(data.Node);
    field(kFieldGarvoFirst).SetAsInteger(10000);
    field(kFieldGarvoLast).SetAsInteger(10000);
    field(kFieldUserFirst).SetAsInteger(1);
    field(kFieldUserLast).SetAsInteger(9999);
    for (const char* special : kFieldSpecial) field(special).SetAsInteger(kUserCall);
    field(kFieldDoorTime).SetAsInteger(DoorTimeSetting());
    for (int line = 0; line < 4; ++line) {
      const int number =
          controller ? DecimalOrZero(main->GetData(controller, TranslateText(kLineCaptions[line]))) : 0;
      field(kFieldLines[line]).SetAsInteger(number);
    }
    for (const char* flag : kFieldModeFlags) field(flag).SetAsBoolean(false);
    field(kFieldPanelType).SetAsBoolean(false);
    std::vector<int> users = UserAddresses(controller ? controller : main->GetRootNode());
    // A user the host has not numbered yet (-1) gets its button when it is
    // numbered (the renumbering gives free buttons to the users without one).
    std::erase_if(users, [](int address) { return address <= 0; });
    for (int button = 1; button <= kButtons; ++button)
      field(KeyField(button)).SetAsInteger(button <= static_cast<int>(users.size()) ? users[button - 1] : 0);
  });
  return 0;
}

}  // namespace tobrin
