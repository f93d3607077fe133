// Where a plate may stand and how it is made: tree node, record and Simbra
// row with the creation values of a master or a slave.
#include <cstdio>
#include <string>

#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllSimbra/SimbraPlate.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/PluginFrame.h"

namespace simbra {
namespace {

// The rank of the nearest ancestor of `classId` above `node` among the
// nodes of that class on its tree level; 0 without one.
int AncestorOrdinal(TMainInterface& main, TTreeNode* node, const char* classId) {
  TTreeNode* ancestor = main.FindAncestorByClass(node, classId);
  return ancestor ? main.GetNodeOrdinal(ancestor, 0, nullptr) : 0;
}

void WriteCreationValues(TTable& table, TTreeNode* node, int rank) {
  TMainInterface* main = MainInterface();
  const bool master = rank <= 1;
  const int address = master ? 1 : DecimalOrZero(OwnData(MasterOf(node), kMetaAddressVyr)) + rank - 1;
  auto field = [&](const char* name) -> TField& { return table.FieldByName(name); };
  field(kFieldPlant).SetAsInteger(main->GetPlantCode());
  field(kFieldPhysicalId).SetAsString(NodeData(node)->PhysicalId);
  field(kFieldAddress).SetAsInteger(address);
  field(kFieldLastAddress).SetAsInteger(1);
  field(kFieldBlockUserFirst).SetAsInteger(1);
  field(kFieldBlockUserCount).SetAsInteger(100);
  field(kFieldCallOffset).SetAsInteger(-1);
  field(kFieldUsedButtons).SetAsInteger(1);
  field(kFieldPlateType).SetAsBoolean(master);
  for (const char* flag : {kFieldButtonMode, kFieldPanelMode, kFieldPorterButton, kFieldConfigMode})
    field(flag).SetAsBoolean(false);
}

}  // namespace

// evAcceptDrop: a plate goes only under a Zq plate position that holds fewer
// than four plates. Answers 1 or 0.
int OnAcceptDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TAcceptDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !drop || !drop->Parent) return 0;
  return main->GetData(drop->Parent, kMetaClassId) == kPositionClass &&
                 main->CountChildrenOfClass(drop->Parent, kClassId) < kPlatesPerPosition
             ? 1
             : 0;
}

// evDragDrop: makes the plate, with a virtual identifier, as the last plate
// of the record's position; its text numbers its controller, its block and
// its rank. No node is added when the data table cannot be opened. Answers 0.
int OnDragDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TDragDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !drop || !drop->Class) return 0;
  const std::string classId = *drop->Class;
  const std::string physicalId = main->NewVirtualId(0);
  if (physicalId.empty() || !DataTableOpens(kClassId)) return 0;

  TTreeNode* node = AddDeviceNode(drop->Parent, classId, physicalId);
  const int rank = RankOf(node);
  char text[64];
  std::snprintf(text, sizeof text, "Lenvo/V/T %d.%d.%d",
                AncestorOrdinal(*main, drop->Parent, kControllerClass),
                AncestorOrdinal(*main, drop->Parent, kZqBlockClass), rank);
  node->SetText(text);
  WriteCreatedRow(node, [&](TTable& table) {
    WriteCreationValues(table, node, rank);
    return true;
  });
  return 0;
}

}  // namespace simbra
