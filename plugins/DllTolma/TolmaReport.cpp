// The router's band of the plant printout, and the re-link of the call
// addresses it stores after a renumbering of the plant.
#include <string>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllTolma/TolmaBlocks.h"
#include "plugins/DllTolma/TolmaRouter.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/PluginFrame.h"
#include "plugins/frame/RenumberedCalls.h"

namespace tolma {
namespace {

constexpr char kLineBreak[] = "\n\r";

constexpr TReportLine kLineRouterLines[] = {{kLineCaption}};
constexpr TReportLine kPanelRouterLines[] = {{kLine1Caption}, {kLine2Caption}};

// One line's blocks: a heading, then each block's source by its text ("????"
// for a source no longer found); nothing for a line without blocks.
void AppendBlocks(std::string& body, const std::string& routerId, const std::vector<TBlockRow>& rows,
                  int line) {
  bool first = true;
  for (const TBlockRow& row : rows) {
    if (row.Line != line) continue;
    if (first)
      body += kLineBreak + std::string("  ") + TranslateText(line == 1 ? kLineABlocks : kLineBBlocks);
    first = false;
    TTreeNode* source = FindBlockSource(*MainInterface(), routerId, row);
    body += kLineBreak + (source ? "    " + source->Text() : std::string("    ???? "));
  }
}

}  // namespace

// evNodePrintDetail and evNodePrint. Answers 0.
int OnNodePrint(TTreeNode* node, TTreeNode*, std::uint8_t code, void* record) {
  const bool lineRouter = IsLineRouter(node);
  FillPrintBand(node, code, record, true,
                lineRouter ? std::span<const TReportLine>(kLineRouterLines)
                           : std::span<const TReportLine>(kPanelRouterLines));
  auto* print = static_cast<TNodePrintRecord*>(record);
  TMainInterface* main = MainInterface();
  if (code != evNodePrintDetail || !main || !print || !print->Body || !NodeData(node)) return 0;
  std::string& body = *print->Body;
  if (lineRouter) {
    const std::string id = NodeData(node)->PhysicalId;
    if (!TDeviceRow(node).Found()) return 0;
    const std::vector<TBlockRow> rows = ReadBlockRows(*main, id);
    AppendBlocks(body, id, rows, 1);
    AppendBlocks(body, id, rows, 2);
    return 0;
  }
  for (int n = 1; n <= 8; ++n) {
    const std::string caption = PorterCaption(n);
    body += kLineBreak + caption + ": " + main->FormatParameterValue(node, caption, kPorterType, 0, "");
  }
  return 0;
}

// evRenumberingDone, record TRenumberingDoneRecord: a panel router takes its
// parent's call address as its first porter; a line router moves its
// porters and the addresses of its blocks through the map. The router is
// marked modified when its row or its blocks changed. Without its row, a
// message.
int OnRenumberingDone(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* done = static_cast<const TRenumberingDoneRecord*>(record);
  TMainInterface* main = MainInterface();
  const TTreeNodeDeviceData* data = NodeData(node);
  if (!main || !data) return 0;
  TDeviceRow row(node);
  if (!row.Found()) {
    ShowPlainMessage(CannotFindDeviceText(data->PhysicalId, main->GetPlantCode()));
    return 0;
  }
  TTable& table = *row.Table();
  table.Edit();
  const std::vector<std::string> before = RowFieldTexts(table);
  if (!IsLineRouter(node)) {
    table.FieldByName(kFieldPorters[0])
        .SetAsInteger(DecimalOrZero(main->GetData(main->GetParent(node), kMetaAddressVyr)));
  } else if (done && done->Map) {
    for (const char* porter : kFieldPorters) FollowAddressField(table, porter, *done->Map);
  }
  table.Post();
  // The blocks follow too: the router holds them, so a block that moved
  // makes it modified like its own row.
  const bool blocksMoved =
      IsLineRouter(node) && done && done->Map && RenumberBlockRows(*main, data->PhysicalId, *done->Map);
  if (blocksMoved || RowFieldTexts(table) != before) main->SetNodeState(node, nscModified);
  return 0;
}

}  // namespace tolma
