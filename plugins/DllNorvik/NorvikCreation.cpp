// Where a gateway may stand and how it is made: tree node, record and Norvik
// row with the values of a new gateway.
#include <string>

#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllNorvik/NorvikGateway.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/UserDevices.h"

namespace norvik {
namespace {

void WriteCreationValues(TTable& table, TTreeNode* node) {
  TMainInterface* main = MainInterface();
  auto field = [&](const char* name) -> TField& { return table.FieldByName(name); };
  field(kFieldPlant).SetAsInteger(main->GetPlantCode());
  field(kFieldPhysicalId).SetAsString(NodeData(node)->PhysicalId);
  field(kFieldPassword).SetAsString(main->ReadIniStringDefault(kPasswordSetting, kPasswordDefault));
  for (const char* empty :
       {kFieldInternalIp, kFieldInternalNetMask, kFieldInternalGateway, kFieldInternalMac, kFieldExternalIp})
    field(empty).SetAsString("");
  field(kFieldInternalPort).SetAsString("9999");
  field(kFieldExternalNetMask).SetAsString("255.255.255.0");
  field(kFieldExternalGateway).SetAsString("0.0.0.0");
  field(kFieldExternalPort).SetAsString("9999");
  for (const char* line : {"CfgLine1", "CfgLine2", "CfgLine3", "CfgLine4"}) field(line).SetAsInteger(0);
}

}  // namespace

// evAcceptDrop: a gateway goes under the plant node or the main grouping
// node, any number of them. Answers 1 or 0.
int OnAcceptDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TAcceptDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !drop || !drop->Parent) return 0;
  const std::string parentClass = main->GetData(drop->Parent, kMetaClassId);
  return parentClass == kPlantClass || parentClass == kMainClass ? 1 : 0;
}

// evDragDrop: makes the gateway under the record's parent with a new virtual
// identifier, named "Norvik-" and its number among the gateways of its tree
// level (a host name), with the next free LON pair in its record. No node is
// made when the data table cannot be opened, and none is left without its
// row. Answers 0.
int OnDragDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TDragDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !drop || !drop->Class) return 0;
  TTreeNode* node = AddCheckedDeviceNode(drop->Parent, *drop->Class, main->NewVirtualId(0));
  if (!node) return 0;
  node->SetText("Norvik-" + std::to_string(main->GetNodeOrdinal(node, 0, nullptr)));
  if (!WriteCreatedRow(node, [&](TTable& table) {
        WriteCreationValues(table, node);
        return true;
      }))
    return 0;
  // The pair lives only in the record, which counts as loaded from here on
  // (the search asks this node too, and a load would clear the pair).
  int subnet = 0;
  int lonNode = 0;
  main->NewSubnetNodePair(node, subnet, lonNode);
  TTreeNodeDeviceData* data = NodeData(node);
  data->Subnet = subnet;
  data->Node = lonNode;
  data->Address = 0;
  data->AddressLoaded = 0;
  return 0;
}

}  // namespace norvik
