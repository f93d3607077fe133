// The plate's band of the plant printout: its description as the title and,
// under it, its identifier and, in the detailed form, its address, its first
// called user and its button settings by their labels (the group's settings
// printed for every plate).
#include "plugins/DllSimbra/SimbraPlate.h"
#include "plugins/frame/FamilyHelpers.h"

namespace simbra {
namespace {

constexpr TReportLine kDetailLines[] = {
    {kAddressCaption},
    {kFirstCallCaption, kFirstCallChoice, kAddressCaption, 1},
    {kButtonsCaption, "P:", kButtonsList},
    {kButtonModeCaption, "P:", kButtonModeList},
    {kPanelModeCaption, "P:", kPanelModeList},
    {kPorterButtonCaption, "P:", kPorterButtonList},
};

}  // namespace

// evNodePrintDetail and evNodePrint. Answers 0.
int OnNodePrint(TTreeNode* node, TTreeNode*, std::uint8_t code, void* record) {
  FillPrintBand(node, code, record, false, kDetailLines);
  return 0;
}

}  // namespace simbra
