// How a call module is made: its node under a user or a receiver side with
// a new virtual identifier, and its row with the parent's call address and
// the member's own starting values.
#include <string>

#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/callmodules_c/CallModuleFamily.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/UserDevices.h"

namespace callmodules_c {

// evDragDrop: makes the module under the record's parent, always with a new
// virtual identifier (the drop's identifier and description are not used).
// An identifier that a node of the tree already holds is refused with a
// message; a row left by a device no longer in the tree is taken over and
// reset. No node is made when the data table cannot be opened. Answers 0.
int OnDragDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TDragDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !drop || !drop->Class) return 0;
  const TCallModuleMember& member = Member();
  TTreeNode* parent = drop->Parent;
  TTreeNode* node = AddCheckedDeviceNode(parent, *drop->Class, main->NewVirtualId(0));
  if (!node) return 0;
  node->SetText(member.ClassId);

  WriteCreatedRow(node, [&](TTable& table) {
    table.FieldByName(kFieldPlant).SetAsInteger(main->GetPlantCode());
    table.FieldByName(kFieldPhysicalId).SetAsString(NodeData(node)->PhysicalId);
    table.FieldByName(kFieldSystemAddress).SetAsInteger(CallAddressOf(parent));
    for (const TCreationValue& value : member.CreationValues)
      table.FieldByName(value.Field).SetAsInteger(value.Value);
    return true;
  });
  return 0;
}

}  // namespace callmodules_c
