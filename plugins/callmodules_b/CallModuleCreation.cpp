// How a call module is made: its node under a user or a receiver side, its
// record, and its row with its parent's call address.
#include <string>

#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/callmodules_b/CallModuleFamily.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/UserDevices.h"

namespace callmodules {
namespace {

// The text of a new node of class `classId`.
std::string NodeText(const std::string& classId) {
  const TCallModuleMember& member = Member();
  for (const TCallModuleTypeName& name : member.TypeNames)
    if (classId == name.ClassId) return name.Text;
  return member.Description;
}

}  // namespace

// evDragDrop: makes the call module under the record's parent with a new
// virtual identifier (the drop's identifier and description are not used).
// Its system address is the call address of the node it stands under, 0
// for one not yet numbered. A row left by a device no longer in the tree is taken over
// and reset. No node is made when the data table cannot be opened or the
// identifier is held by a node of the tree. Answers 0.
int OnDragDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TDragDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !drop || !drop->Class) return 0;
  const std::string classId = *drop->Class;
  TTreeNode* parent = drop->Parent;
  TTreeNode* node = AddCheckedDeviceNode(parent, classId, main->NewVirtualId(0));
  if (!node) return 0;
  node->SetText(NodeText(classId));

  const int address = CallAddressOf(parent);
  WriteCreatedRow(node, [&](TTable& table) {
    table.FieldByName(kFieldPlant).SetAsInteger(main->GetPlantCode());
    table.FieldByName(kFieldPhysicalId).SetAsString(NodeData(node)->PhysicalId);
    table.FieldByName(kFieldSystemAddress).SetAsInteger(address);
    table.FieldByName(kFieldCall2).SetAsInteger(0);
    table.FieldByName(kFieldCall3).SetAsInteger(0);
    table.FieldByName(kFieldCallProgress).SetAsInteger(Member().ShowsCallProgress ? 0 : address);
    return true;
  });
  return 0;
}

}  // namespace callmodules
