// The controller's ranges, recomputed from the plant tree each time the host
// has recomputed the call addresses: its users, its own entry panels, its Zq
// plates, the main entrance's panels, the default door, the automatic first
// line and Aux2 mode, and its block plate moved through the renumbering map.
#include <climits>
#include <string>
#include <vector>

#include "platform/data/DataSet.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllGarvo/GarvoController.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/PluginFrame.h"
#include "plugins/frame/RenumberedCalls.h"

namespace garvo {
namespace {

constexpr int kAnyLevel = INT_MAX;

// `first` and `last` from a (first, count) range: both 0 for an empty range.
void WriteRange(TTable& table, const char* first, const char* last, TIntPair range) {
  table.FieldByName(first).SetAsInteger(range.Second > 0 ? range.First : 0);
  table.FieldByName(last).SetAsInteger(range.Second > 0 ? range.First + range.Second - 1 : 0);
}

// Whether the plant needs the first line: more than one controller at the
// top of the tree, a porter switchboard anywhere, or a door or push-button
// panel under the first main entrance.
bool PlantNeedsFirstLine(TMainInterface& main, TTreeNode* root) {
  if (main.CountChildrenOfClass(root, kClassId) > 1) return true;
  if (main.FindNodeByClassList(root, kAnyLevel, kSwitchboardClass)) return true;
  TTreeNode* entrance = main.FindNodeByClassList(root, kAnyLevel, kMainEntranceClass);
  return entrance && main.FindNodeByClassList(entrance, kAnyLevel, kPanelClasses);
}

// The panels' range under the entry plate that is a child of `parent`; empty
// without one.
TIntPair PlatePanels(TMainInterface& main, TTreeNode* parent) {
  TTreeNode* plate = parent ? main.FindNodeByClassList(parent, 1, kPlateClass) : nullptr;
  return plate ? main.GetClassAddressRange(plate, kPanelClasses) : TIntPair{0, 0};
}

}  // namespace

// evRenumberingDone: recomputes the row from the tree; the controller is
// modified only when a field changed. Without its row, a message. Answers 0.
int OnRenumberingDone(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* done = static_cast<const TRenumberingDoneRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !node) return 0;
  TDeviceRow row(node);
  if (!row.Found()) {
    const TTreeNodeDeviceData* data = NodeData(node);
    ShowPlainMessage(CannotFindDeviceText(data ? data->PhysicalId : std::string(), main->GetPlantCode()));
    return 0;
  }
  TTable& table = *row.Table();
  table.Edit();
  const std::vector<std::string> before = RowFieldTexts(table);
  TTreeNode* root = main->GetRootNode();
  auto field = [&](const char* name) -> TField& { return table.FieldByName(name); };

  if (DecimalOrZero(field(kFieldLines[0]).AsString()) <= 1)
    field(kFieldLines[0]).SetAsInteger(PlantNeedsFirstLine(*main, root) ? 1 : 0);

  const TBlockRuns runs = BlockRunsOf(*main, node);
  WriteRange(table, kFieldUserFirst, kFieldUserLast, runs.Users);
  WriteRange(table, kFieldBlockFirst, kFieldBlockLast, runs.Panels);
  field(kFieldZqBase).SetAsInteger(runs.ZqPlates.Second > 0 ? runs.ZqPlates.First : 0);
  field(kFieldZqCount).SetAsInteger(runs.ZqPlates.Second > 0 ? runs.ZqPlates.Second / 4 : 0);

  TTreeNode* entrance = main->FindNodeByClassList(root, 1, kMainEntranceClass);
  WriteRange(table, kFieldMainFirst, kFieldMainLast, PlatePanels(*main, entrance));

  field(kFieldDefaultDoor).SetAsInteger(field(kFieldBlockFirst).AsInteger());
  field(kFieldAux2Mode)
      .SetAsBoolean(main->FindNodeByClassList(root, kAnyLevel, kSwitchboardClass) != nullptr);

  if (done && done->Map) FollowAddressField(table, kFieldBlockPlate, *done->Map);

  table.Post();
  if (RowFieldTexts(table) != before) main->SetNodeState(node, nscModified);
  return 0;
}

}  // namespace garvo
