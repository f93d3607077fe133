// Where a relay module may stand (under an ACCESS group only, any number of
// them) and how a new one is made: its node, its name from its place in the
// tree, and its row with the creation values.
#include <cstdio>
#include <string>

#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllFarsel/FarselModule.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceFamily.h"
#include "plugins/frame/PluginFrame.h"

namespace farsel {
namespace {

// The timing index of setting `key`: a whole number 0 to 15; 1 (1 s) for a
// missing key or any other text.
int TimingSetting(const char* key) {
  const std::string text = MainInterface()->ReadIniStringDefault(key, "1");
  const int value = DecimalOrZero(text);
  const bool number = text == "0" || value != 0;
  return number && value >= 0 && value <= 15 ? value : 1;
}

// "Farsel 0.<n>" inside the first main entrance, else "Farsel <g>.<n>" with
// the ordinal of the ACCESS group's parent; n the module's own ordinal.
std::string NameOf(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  const int ordinal = main->GetNodeOrdinal(node, 1, nullptr);
  TTreeNode* entrance = main->FindNodeByClassList(nullptr, 1, kMainEntranceClass);
  char text[64];
  if (entrance && main->IsAncestor(entrance, node)) {
    std::snprintf(text, sizeof text, "Farsel 0.%d", ordinal);
  } else {
    TTreeNode* group = main->GetParent(main->GetParent(node));
    std::snprintf(text, sizeof text, "Farsel %d.%d", main->GetNodeOrdinal(group, 1, nullptr), ordinal);
  }
  return text;
}

}  // namespace

// evAcceptDrop: only under an ACCESS group. Answers 1 or 0.
int OnAcceptDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TAcceptDropRecord*>(record);
  TMainInterface* main = MainInterface();
  return drop && drop->Parent && main->GetData(drop->Parent, kMetaClassId) == kAccessClass ? 1 : 0;
}

// evDragDrop: makes the module under the record's parent. A row left with
// the identifier by a device no longer in the tree is taken over and reset
// (its call address kept). Answers 0.
int OnDragDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TDragDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!drop) return 0;
  TTreeNode* node = AddDeviceNode(*drop, kClassId);
  if (!node) return 0;
  node->SetText(NameOf(node));
  WriteCreationRow(node, [&](TTable& table) {
    const TTreeNodeDeviceData& data = *NodeData(node);
    auto field = [&](const char* name) -> TField& { return table.FieldByName(name); };
    // A row taken over keeps its call address.
    const int address = DecimalOrZero(field(kFieldAddress).AsString());
    field(kFieldPlant).SetAsInteger(main->GetPlantCode());
    field(kFieldPhysicalId).SetAsString(data.PhysicalId);
    field(kFieldSubnet).SetAsInteger(data.Subnet);
    field(kFieldNode).SetAsInteger(data.Node);
    field(kFieldAddress).SetAsInteger(address);
    for (int relay = 0; relay < 3; ++relay) {
      const TRelay& r = kRelays[relay];
      field(r.TimeField).SetAsInteger(TimingSetting(kRelayTimeKeys[relay]));
      field(r.AuxField).SetAsInteger(r.DefaultAux);
      field(r.LockField).SetAsInteger(0);
      field(r.FirstField).SetAsInteger(1);
      field(r.LastField).SetAsInteger(9999);
      field(r.EntryField).SetAsBoolean(true);
    }
  });
  return 0;
}

}  // namespace farsel
