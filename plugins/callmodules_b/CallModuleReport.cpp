// A call module's band of the plant printout, and the call addresses of its
// row brought up to date after the users' call addresses were renumbered.
#include <string>
#include <vector>

#include "platform/data/DataSet.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/callmodules_b/CallModuleFamily.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/RenumberedCalls.h"
#include "plugins/frame/UserDevices.h"

namespace callmodules {
namespace {

// A call address of 0 (none) prints as nothing, one that no user holds as
// its number.
constexpr TReportLine kDetailLines[] = {
    {.Caption = kSystemAddressCaption},
    {.Caption = kCall2Caption, .Type = kUserChoice, .Hide = "0"},
    {.Caption = kCall3Caption, .Type = kUserChoice, .Hide = "0"},
    {.Caption = kCallProgressCaption, .Type = kUserOrSwitchboardChoice, .Hide = "0"},
};

}  // namespace

// evNodePrintDetail and evNodePrint: the identifier and, in the detailed
// form, the system address and the calls (the call progress where the
// member shows it). Answers 0.
int OnNodePrint(TTreeNode* node, TTreeNode*, std::uint8_t code, void* record) {
  const std::span<const TReportLine> lines(kDetailLines);
  FillPrintBand(node, code, record, false,
                Member().ShowsCallProgress ? lines : lines.first(lines.size() - 1));
  return 0;
}

// evRenumberingDone: the system address follows the parent's new call
// address (0 for one not numbered), the other calls follow the map, a
// released address becoming -1. The node is modified when its row changed.
// Without the row, a message. Answers 0.
int OnRenumberingDone(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* done = static_cast<const TRenumberingDoneRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !node) return 0;
  TDeviceRow row(node);
  if (!row.Found()) {
    ShowCannotFindDevice(node);
    return 0;
  }
  TTable& table = *row.Table();
  table.Edit();
  const std::vector<std::string> before = FieldTexts(table);
  table.FieldByName(kFieldSystemAddress).SetAsInteger(CallAddressOf(main->GetParent(node)));
  if (done && done->Map) {
    for (const char* field : {kFieldCall2, kFieldCall3, kFieldCallProgress})
      FollowAddressField(table, field, *done->Map);
  }
  table.Post();
  if (FieldTexts(table) != before) main->SetNodeState(node, nscModified);
  return 0;
}

}  // namespace callmodules
