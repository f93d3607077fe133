// The plate's data sheet: six rows on every plate, two more on a master (the
// group's settings), and the node's variables in the debug login mode. Each
// row is a variable that GetData reads and that the edited sheet writes back
// through SetData under the same caption.
#include "platform/datasheet/DeviceData.h"
#include "plugin-interface/MetaVariables.h"
#include "plugins/DllSimbra/SimbraPlate.h"
#include "plugins/frame/FamilyHelpers.h"

namespace simbra {
namespace {

constexpr TSheetRow PickList(const char* caption, const char* list, const char* key) {
  return {caption, "P:", list, TSheetKey::Given, key, TSheetValue::Caption, nullptr, 0, 0};
}
constexpr TSheetRow DebugField(const char* field, const char* type) {
  return {field, type, nullptr, TSheetKey::None, nullptr, TSheetValue::Name, field, 4, 0, true};
}

// Rows of every plate.
constexpr TSheetRow kRows[] = {
    {"Description", "CH", nullptr, TSheetKey::Given, kMetaDescription, TSheetValue::Name, kMetaDescription, 0,
     8},
    {"S/N or Id code", "U:Simbra", nullptr, TSheetKey::Given, kMetaPhysicalId, TSheetValue::Name,
     kMetaPhysicalId, 0, 12},
    {kAddressCaption, "IT", nullptr, TSheetKey::None, nullptr, TSheetValue::Caption, nullptr, 2, 0},
    PickList(kPorterButtonCaption, kPorterButtonList, kFieldPorterButton),
    {kFirstCallCaption, kFirstCallChoice, kAddressCaption, TSheetKey::Caption, nullptr, TSheetValue::Caption,
     nullptr, 0, 1},
    PickList(kButtonsCaption, kButtonsList, kFieldUsedButtons),
};

// Rows of a master only.
constexpr TSheetRow kMasterRows[] = {
    PickList(kButtonModeCaption, kButtonModeList, kFieldButtonMode),
    PickList(kPanelModeCaption, kPanelModeList, kFieldPanelMode),
};

// Rows of the debug login mode, after the node's "$$" rows.
constexpr TSheetRow kDebugRows[] = {
    {kLastAddressCaption, "IT", nullptr, TSheetKey::None, nullptr, TSheetValue::Caption, nullptr, 4, 0},
    DebugField(kFieldBlockUserFirst, "IT"),
    DebugField(kFieldBlockUserCount, "IT"),
    DebugField(kFieldPlateType, "CH"),
    DebugField(kFieldConfigMode, "CH"),
};

}  // namespace

bool BuildDataSheet(TTreeNode* node) {
  TDeviceData* sheet = ClearedSheetOfRow(node);
  if (!sheet) return false;
  AddSheetRows(*sheet, node, kRows);
  if (IsMaster(node)) AddSheetRows(*sheet, node, kMasterRows);
  AddDebugRows(*sheet, node, kDebugRows);
  return true;
}

}  // namespace simbra
