// The controller's data sheet: its rows in the host's shared TDeviceData,
// each a variable that GetData reads and that the edited sheet writes back
// through SetData under the same caption. The ranges, which the controller
// recomputes by itself, appear only in the debug login mode, read-only.
#include "platform/datasheet/DeviceData.h"
#include "plugin-interface/MetaVariables.h"
#include "plugins/DllGarvo/GarvoController.h"
#include "plugins/frame/FamilyHelpers.h"

namespace garvo {
namespace {

constexpr TSheetRow Editable(const char* caption, const char* type, const char* tail, const char* key,
                             int maxLength) {
  return {caption, type, tail, TSheetKey::Given, key, TSheetValue::Caption, nullptr, 0, maxLength};
}
constexpr TSheetRow Choice(const char* caption, const char* type, int maxLength) {
  return {caption, type, nullptr, TSheetKey::Caption, nullptr, TSheetValue::Caption, nullptr, 0, maxLength};
}
constexpr TSheetRow RangeField(const char* field) {
  return {field, "IT", nullptr, TSheetKey::None, nullptr, TSheetValue::Name, field, 4, 0, true};
}

// Rows of every login mode.
constexpr TSheetRow kRows[] = {
    {"Description", "CH", nullptr, TSheetKey::Given, kMetaDescription, TSheetValue::Name, kMetaDescription, 0,
     16},
    {"S/N or Id code", "U:Garvo", nullptr, TSheetKey::Given, kMetaPhysicalId, TSheetValue::Name,
     kMetaPhysicalId, 0, 12},
    Editable(kTalkTimeCaption, "IT:1:255", nullptr, kFieldTalkTime, 3),
    Editable(kCallTimeCaption, "IT:1:255", nullptr, kFieldCallTime, 3),
    Editable(kAux2ModeCaption, "P:", kAux2ModeList, kFieldAux2Mode, 3),
    Editable(kAux1ModeCaption, "P:", kAux1ModeList, kFieldAux1Mode, 3),
    Choice(kDefaultDoorCaption, "C:*,Velmar;Tobrin;Dronik,$$AddressVyr", 0),
    Editable(kSheetLineCaptions[0], "IT:0:255", nullptr, kFieldLines[0], 3),
    Editable(kSheetLineCaptions[1], "IT:0:255", nullptr, kFieldLines[1], 3),
    Editable(kSheetLineCaptions[2], "IT:0:255", nullptr, kFieldLines[2], 3),
    Editable(kSheetLineCaptions[3], "IT:0:255", nullptr, kFieldLines[3], 3),
    Choice(kBlockPlateCaption, "C:*,Velmar;Tobrin,$$AddressVyr", 12),
    {"SW version", "CH", nullptr, TSheetKey::Given, kMetaSW, TSheetValue::Name, kMetaSW, 2, 12},
};

// Rows of the debug login mode, after the node's "$$" rows.
constexpr TSheetRow kDebugRows[] = {
    {"LON Subnet", "IT", nullptr, TSheetKey::None, nullptr, TSheetValue::Name, kMetaSubnet, 4, 3},
    {"LON Node", "IT", nullptr, TSheetKey::None, nullptr, TSheetValue::Name, kMetaNode, 4, 3},
    RangeField(kFieldUserFirst),
    RangeField(kFieldUserLast),
    RangeField(kFieldBlockFirst),
    RangeField(kFieldBlockLast),
    RangeField(kFieldMainFirst),
    RangeField(kFieldMainLast),
    RangeField(kFieldZqBase),
    RangeField(kFieldBaseFlag),
    RangeField(kFieldZqCount),
};

}  // namespace

bool BuildDataSheet(TTreeNode* node) {
  TDeviceData* sheet = ClearedSheetOfRow(node);
  if (!sheet) return false;
  AddSheetRows(*sheet, node, kRows);
  AddDebugRows(*sheet, node, kDebugRows);
  return true;
}

}  // namespace garvo
