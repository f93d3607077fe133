// How a receiver is made: its node under a user or a receiver side, its
// record, its intercom call number from the receivers of its class around
// it, and its row with the owning user's call address.
#include <string>

#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/UserDevices.h"
#include "plugins/receivers/ReceiverFamily.h"

namespace receivers {
namespace {

// The text of a new node of class `classId`.
std::string NodeText(const std::string& classId) {
  const TReceiverMember& member = Member();
  for (const TReceiverTypeName& name : member.TypeNames)
    if (classId == name.ClassId) return name.Text;
  return member.Description;
}

// The identifier of a new node: the drop's own where the member takes it,
// else a new virtual one; "" when there is none to be had.
std::string NewNodeId(const TDragDropRecord& drop) {
  if (Member().TakesDroppedId && drop.PhysicalId && !drop.PhysicalId->empty()) return *drop.PhysicalId;
  return MainInterface()->NewVirtualId(0);
}

// The receiver's intercom call number: its position among the receivers of
// its class under the same receiver side, or under its user's parent; 0
// (none) past the tenth.
int IntercomNumberOf(TTreeNode* node, TTreeNode* parent) {
  TMainInterface* main = MainInterface();
  const int ordinal = main->GetData(parent, kMetaClassId) == kMultiUserReceiverClassId
                          ? main->GetNodeOrdinal(node, 1, parent)
                          : main->GetNodeOrdinal(node, 2, main->GetParent(parent));
  return ordinal > kMaxIntercom ? 0 : ordinal;
}

}  // namespace

// evDragDrop: makes the receiver under the record's parent. An identifier
// that a node of the tree already holds is refused with a message, so that
// the other device's row stays as it is; a row left by a device no longer in
// the tree is taken over and reset. No node is made when the data table
// cannot be opened or no identifier is to be had. Answers 0.
int OnDragDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TDragDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !drop || !drop->Class) return 0;
  const std::string classId = *drop->Class;
  TTreeNode* parent = drop->Parent;
  TTreeNode* node = AddCheckedDeviceNode(parent, classId, NewNodeId(*drop));
  if (!node) return 0;
  const int intercom = IntercomNumberOf(node, parent);
  node->SetText(NodeText(classId));

  WriteCreatedRow(node, [&](TTable& table) {
    table.FieldByName(kFieldPlant).SetAsInteger(main->GetPlantCode());
    table.FieldByName(kFieldPhysicalId).SetAsString(NodeData(node)->PhysicalId);
    table.FieldByName(kFieldSystemAddress).SetAsInteger(CallAddressOf(parent));
    table.FieldByName(kFieldCall2).SetAsInteger(0);
    table.FieldByName(kFieldCall3).SetAsInteger(0);
    table.FieldByName(kFieldCallProgress).SetAsInteger(0);
    table.FieldByName(kFieldIntercom).SetAsInteger(intercom);
    return true;
  });
  return 0;
}

}  // namespace receivers
