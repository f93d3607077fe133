// Where a block controller may stand and how it is made: tree node, record
// and Garvo row with its creation values.
#include <string>

#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllGarvo/GarvoController.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/PluginFrame.h"

namespace garvo {
namespace {

// Block controllers under one parent.
constexpr int kMaxControllersPerParent = 256;

// Writes the creation values into the row the table stands on (appended or
// in edit).
void WriteCreationValues(TTable& table, const TTreeNodeDeviceData& data) {
  TMainInterface* main = MainInterface();
  auto field = [&](const char* name) -> TField& { return table.FieldByName(name); };
  field(kFieldPlant).SetAsInteger(main->GetPlantCode());
  field(kFieldPhysicalId).SetAsString(data.PhysicalId);
  field(kFieldSubnet).SetAsInteger(data.Subnet);
  field(kFieldNode).SetAsInteger(data.Node);
  for (const char* zero :
       {kFieldUserFirst, kFieldUserLast, kFieldBlockFirst, kFieldBlockLast, kFieldMainFirst, kFieldMainLast,
        kFieldZqBase, kFieldZqCount, kFieldDefaultDoor, kFieldBlockPlate})
    field(zero).SetAsInteger(0);
  for (const char* line : kFieldLines) field(line).SetAsInteger(0);
  field(kFieldTalkTime).SetAsInteger(60);
  field(kFieldCallTime).SetAsInteger(30);
  for (const char* flag : {kFieldAux2Mode, kFieldAux1Mode, kFieldBaseFlag}) field(flag).SetAsBoolean(false);
}

}  // namespace

// evAcceptDrop: in a plain plant directly under the plant node; in a
// combined plant under a gateway that is no MAIN node's descendant; at most
// 256 under one parent. Answers 1 or 0.
int OnAcceptDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TAcceptDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !drop || !drop->Parent) return 0;
  const std::string parentClass = main->GetData(drop->Parent, kMetaClassId);
  const bool allowed =
      main->GetPlantKind() == kCombinedPlantKind
          ? parentClass == kGatewayClass && !main->FindAncestorByClass(drop->Parent, kMainEntranceClass)
          : parentClass == kPlantClass;
  return allowed && main->CountChildrenOfClass(drop->Parent, kClassId) < kMaxControllersPerParent ? 1 : 0;
}

// evDragDrop: makes the controller under the record's parent. An identifier
// that a node of the tree already holds is refused with a message; a given
// identifier serves this controller only: the record's text is emptied, so
// that a wizard's further copies get virtual ones. A row left by a device no
// longer in the tree is taken over and reset. No node is added when the data
// table cannot be opened. Answers 0.
int OnDragDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TDragDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !drop || !drop->Class) return 0;
  const std::string classId = *drop->Class;

  std::string physicalId;
  if (drop->PhysicalId && !drop->PhysicalId->empty()) {
    physicalId = *drop->PhysicalId;
    if (IdentifierInTree(physicalId)) {
      ShowPlainMessage(TranslateText("Duplicated phisical ID") + ": " + physicalId);
      return 0;
    }
  } else {
    // No identifier is answered once the plant's virtual ones are used up
    // (the host has said so).
    physicalId = main->NewVirtualId(0);
    if (physicalId.empty()) return 0;
  }
  if (!DataTableOpens(kClassId)) return 0;

  if (drop->PhysicalId) drop->PhysicalId->clear();
  TTreeNode* node = AddDeviceNode(drop->Parent, classId, physicalId);
  node->SetText("Garvo " + std::to_string(main->GetNodeOrdinal(node, 0, nullptr)));
  WriteCreatedRow(node, [&](TTable& table) {
    TTreeNodeDeviceData& data = *NodeData(node);
    if (!main->NewSubnetNodePair(node, data.Subnet, data.Node)) return false;
    WriteCreationValues(table, data);
    return true;
  });
  return 0;
}

}  // namespace garvo
