// The controller's band of the plant printout: its description as the title
// and, under it, its identifier and, in the detailed form, its LON address,
// its times, its two button modes by their labels and its four lines.
#include "plugins/DllGarvo/GarvoController.h"
#include "plugins/frame/FamilyHelpers.h"

namespace garvo {
namespace {

constexpr TReportLine kDetailLines[] = {
    {kTalkTimeCaption},
    {kCallTimeCaption},
    {kAux2ModeCaption, "P:", kAux2ModeList},
    {kAux1ModeCaption, "P:", kAux1ModeList},
    {kSheetLineCaptions[0]},
    {kSheetLineCaptions[1]},
    {kSheetLineCaptions[2]},
    {kSheetLineCaptions[3]},
};

}  // namespace

// evNodePrintDetail and evNodePrint. Answers 0.
int OnNodePrint(TTreeNode* node, TTreeNode*, std::uint8_t code, void* record) {
  FillPrintBand(node, code, record, true, kDetailLines);
  return 0;
}

}  // namespace garvo
