// The router's data sheet: a line router shows its line, its eight porters
// and the two button rows that open the blocks of its A/V lines; a panel
// router its two lines. Edited values come back through SetData under their
// captions.
#include <string>

#include "platform/DebugOutput.h"
#include "platform/datasheet/DeviceData.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllTolma/TolmaRouter.h"
#include "plugins/DllTolma/ui/BlocksListModel.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/FamilyHelpers.h"

#if defined(CORVIDA_TOLMA_DIALOGS)
#include "plugins/DllTolma/ui/DlgEditBlocksList.h"
#endif

namespace tolma {
namespace {

constexpr TSheetRow Line(const char* caption, const char* key) {
  return {caption, "IT:0:255", nullptr, TSheetKey::Given, key, TSheetValue::Caption, nullptr, 0, 3};
}
constexpr TSheetRow Button(const char* caption, const char* type) {
  return {caption, type, nullptr, TSheetKey::None, nullptr, TSheetValue::Name, "", 0, 0};
}

constexpr TSheetRow kHead[] = {
    {"Description", "CH", nullptr, TSheetKey::Given, kMetaDescription, TSheetValue::Name, kMetaDescription, 0,
     16},
    {"S/N or Id code", "U:Tolma.M;Tolma.S", nullptr, TSheetKey::Given, kMetaPhysicalId, TSheetValue::Name,
     kMetaPhysicalId, 0, 12},
};
constexpr TSheetRow kLineRouterLine[] = {Line(kLineCaption, "CfgLine")};
constexpr TSheetRow kLineRouterButtons[] = {Button(kLineABlocks, "F:1"), Button(kLineBBlocks, "F:2")};
constexpr TSheetRow kPanelRouterLines[] = {Line(kLine1Caption, kFieldLines[0]),
                                           Line(kLine2Caption, kFieldLines[1])};
constexpr TSheetRow kSoftware[] = {
    {"SW version", "CH", nullptr, TSheetKey::Given, kMetaSW, TSheetValue::Name, kMetaSW, 2, 12},
};
constexpr TSheetRow kDebugRows[] = {
    {"LON Subnet", "IT", nullptr, TSheetKey::None, nullptr, TSheetValue::Name, kMetaSubnet, 4, 3},
    {"LON Node", "IT", nullptr, TSheetKey::None, nullptr, TSheetValue::Name, kMetaNode, 4, 3},
};

// The hourglass cursor while the object lives.
class THourglass {
 public:
  THourglass() { MainInterface()->UserInterfaceCommand(uicSetCursor, "HG"); }
  ~THourglass() { MainInterface()->UserInterfaceCommand(uicSetCursor, "D"); }
  THourglass(const THourglass&) = delete;
  THourglass& operator=(const THourglass&) = delete;
};

}  // namespace

bool BuildDataSheet(TTreeNode* node) {
  if (!MainInterface()) return false;
  THourglass hourglass;
  TDeviceData* sheet = ClearedSheetOfRow(node);
  if (!sheet) return false;
  AddSheetRows(*sheet, node, kHead);
  if (IsLineRouter(node)) {
    AddSheetRows(*sheet, node, kLineRouterLine);
    TMainInterface& main = *MainInterface();
    for (int n = 1; n <= 8; ++n)
      sheet->AddVariable(PorterCaption(n), kPorterType, 5, 0, main.GetRecord(node, kFieldPorters[n - 1]),
                         kFieldPorters[n - 1]);
    AddSheetRows(*sheet, node, kLineRouterButtons);
  } else {
    AddSheetRows(*sheet, node, kPanelRouterLines);
  }
  AddSheetRows(*sheet, node, kSoftware);
  AddDebugRows(*sheet, node, kDebugRows);
  return true;
}

bool ValidateDataSheet(TTreeNode* node) {
  if (IsLineRouter(node)) return true;
  TMainInterface* main = MainInterface();
  TDeviceData* sheet = main ? main->GetDeviceData(node) : nullptr;
  if (!sheet) return true;
  const std::string first = sheet->GetValueText(TranslateText(kLine1Caption));
  const std::string second = sheet->GetValueText(TranslateText(kLine2Caption));
  // Two equal lines are the device's mark of block mode.
  if (first == second && first != "0") {
    ShowPlainMessage(TranslateText("Use different values for the A/V lines"));
    return false;
  }
  return true;
}

// The two "blocks" button rows (1: line A, 2: line B): only a right click
// that carries the host's button marker with the shift state of a button row
// acts. While the sheet is being edited the blocks can be changed, and a
// changed list marks the router modified; otherwise they are only shown.
int OnDataSheetButton(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* click = static_cast<const TNodeClickRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !node || !click || !click->Shift || click->Button != mbRight) return 0;
  if (*click->Shift != kDataSheetButtonShift || click->X != kDataSheetButtonMarker) return 0;
  if (click->Y != 1 && click->Y != 2) return 0;
  THourglass hourglass;
  const bool editable = main->IsCustomizing();
  TBlocksListModel model(*main, node, click->Y, editable);
#if defined(CORVIDA_TOLMA_DIALOGS)
  ShowBlocksEditor(*main, model);
#endif
  if (editable && model.Modified()) main->SetNodeState(node, nscModified);
  return 0;
}

}  // namespace tolma
