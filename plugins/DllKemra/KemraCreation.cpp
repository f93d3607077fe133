// Where an interface may stand and how it is made: a unit under a block
// controller or block, a receiver side under a user by the rule of the
// user's devices; the node, its record and its row with every key and
// button cleared.
#include <climits>
#include <string>

#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllKemra/KemraInterface.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/UserDevices.h"

namespace kemra {

// evAcceptDrop: a receiver side goes under a user where one more device of
// the user fits; a unit under a block controller or block holding fewer
// than 50 units. Answers 1 or 0.
int OnAcceptDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TAcceptDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !drop || !drop->Class || !drop->Parent) return 0;
  const std::string parentClass = main->GetData(drop->Parent, kMetaClassId);
  if (*drop->Class == kReceiverSideClass)
    return parentClass == kUserClassId && UserDeviceCountBelowLimit(drop->Parent) ? 1 : 0;
  if (parentClass != kBlockControllerClass && parentClass != kZqBlockClass) return 0;
  return main->CountChildrenOfClass(drop->Parent, kUnitClass) < kMaxUnitsUnderBlock ? 1 : 0;
}

// evDragDrop: makes the interface under the record's parent, with a new
// virtual identifier; a unit is named after its number among the units of
// its block controller. A row left by a device no longer in the tree is
// taken over and reset. No node is made when the data table cannot be
// opened or no identifier is to be had. Answers 0.
int OnDragDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TDragDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !drop || !drop->Class) return 0;
  const std::string classId = *drop->Class;
  TTreeNode* node = AddCheckedDeviceNode(drop->Parent, classId, main->NewVirtualId(0));
  if (!node) return 0;
  if (classId == kReceiverSideClass) {
    node->SetText("Kemrel");
  } else {
    TTreeNode* controller = main->FindAncestorByClass(node, kBlockControllerClass);
    node->SetText("Kemrel " + std::to_string(main->GetNodeOrdinal(node, INT_MAX, controller)));
  }

  WriteCreatedRow(node, [&](TTable& table) {
    table.FieldByName(kFieldPlant).SetAsInteger(main->GetPlantCode());
    table.FieldByName(kFieldPhysicalId).SetAsString(NodeData(node)->PhysicalId);
    for (int key = 1; key <= kKeyCount; ++key) table.FieldByName(KeyField(key)).SetAsInteger(0);
    for (int button = 1; button <= kButtonCount; ++button)
      table.FieldByName(ButtonField(button)).SetAsInteger(0);
    return true;
  });
  return 0;
}

}  // namespace kemra
