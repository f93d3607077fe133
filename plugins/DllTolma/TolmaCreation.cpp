// Where a router may stand and how it is made: tree node, record and Tolma
// row with its creation values.
#include <string>

#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllTolma/TolmaRouter.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceFamily.h"
#include "plugins/frame/PluginFrame.h"

namespace tolma {
namespace {

bool ClassInList(const std::string& classId, const std::string& list) {
  return (";" + list + ";").find(";" + classId + ";") != std::string::npos && !classId.empty();
}

// Writes the creation values into the row the table stands on. A panel
// router takes its parent's first line and call address.
void WriteCreationValues(TTable& table, TTreeNode* node, const TTreeNodeDeviceData& data) {
  TMainInterface* main = MainInterface();
  auto field = [&](const char* name) -> TField& { return table.FieldByName(name); };
  field(kFieldPlant).SetAsInteger(main->GetPlantCode());
  field(kFieldPhysicalId).SetAsString(data.PhysicalId);
  field(kFieldSubnet).SetAsInteger(data.Subnet);
  field(kFieldNode).SetAsInteger(data.Node);
  for (const char* line : kFieldLines) field(line).SetAsInteger(0);
  for (const char* porter : kFieldPorters) field(porter).SetAsInteger(0);
  if (data.ProgramId == kLineRouterClass) return;
  TTreeNode* parent = main->GetParent(node);
  field(kFieldLines[0]).SetAsInteger(DecimalOrZero(main->GetData(parent, TranslateText(kLine1Caption))));
  field(kFieldPorters[0]).SetAsInteger(DecimalOrZero(main->GetData(parent, kMetaAddressVyr)));
}

}  // namespace

// evAcceptDrop: a line router directly under the plant node; a panel router
// under an entry panel or porter switchboard that has fewer than two.
int OnAcceptDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TAcceptDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !drop || !drop->Parent || !drop->Class) return 0;
  const std::string parentClass = main->GetData(drop->Parent, kMetaClassId);
  if (*drop->Class == kLineRouterClass) return parentClass == kPlantClass ? 1 : 0;
  return ClassInList(parentClass, kPanelRouterParents) &&
                 main->CountChildrenOfClass(drop->Parent, kPanelRouterClass) < kMaxPanelRouters
             ? 1
             : 0;
}

// evDragDrop: makes the router under the record's parent (AddDeviceNode
// refuses an identifier a node of the tree holds, so that two nodes never
// share one row). Answers 0.
int OnDragDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TDragDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !drop || !drop->Class) return 0;
  const std::string classId = *drop->Class;
  TTreeNode* node = AddDeviceNode(*drop, classId.c_str());
  if (!node) return 0;
  node->SetText(classId == kLineRouterClass
                    ? std::string("Tolma")
                    : "Tolma " + std::to_string(main->GetNodeOrdinal(node, 0x7FFFFFFF, drop->Parent)));
  WriteCreationRow(node, [&](TTable& table) { WriteCreationValues(table, node, *NodeData(node)); });
  return 0;
}

}  // namespace tolma
