// The controller's data sheet: its rows in the host's shared TDeviceData,
// each a variable that GetData reads under its caption and that the edited
// sheet writes back through SetData under the same caption. The call-button
// rows follow the special functions stored when the sheet is built; the line
// rows follow the controller's block controller.
#include <string>

#include "plugin-interface/DeviceData.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugins/DllTobrin/TobrinDevice.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceFamily.h"
#include "plugins/frame/PluginFrame.h"

namespace tobrin {
namespace {

// The field rows of the debug login mode, each under its field's name.
constexpr const char* kDebugFields[] = {kFieldGarvoFirst,   kFieldGarvoLast,    kFieldUserFirst,
                                        kFieldUserLast,     kFieldModeFlags[0], kFieldModeFlags[1],
                                        kFieldModeFlags[2], kFieldModeFlags[3]};

// The type text of a pick list of `list` in the current language.
std::string PickList(const char* list) { return "P:" + TranslateText(list); }

// A decimal integer; `fallback` for a text that is not one.
int NumberOr(const std::string& text, int fallback) {
  return text == "0" || DecimalOrZero(text) != 0 ? DecimalOrZero(text) : fallback;
}

// The hourglass while the sheet is built, the default cursor again when the
// object goes, also when an error leaves early.
class THourglass {
 public:
  THourglass() { MainInterface()->UserInterfaceCommand(uicSetCursor, "HG"); }
  ~THourglass() { MainInterface()->UserInterfaceCommand(uicSetCursor, "D"); }
  THourglass(const THourglass&) = delete;
  THourglass& operator=(const THourglass&) = delete;
};

void AddCaptionRow(TDeviceData& sheet, TTreeNode* node, const char* caption, const std::string& type,
                   const char* key, int maxLength) {
  const std::string translated = TranslateText(caption);
  sheet.AddVariable(translated, type, maxLength, 0, OwnData(node, translated), key);
}

void AddCallButtons(TDeviceData& sheet, TTreeNode* node) {
  int special = 0;
  for (int button = kSpecialButtons; button >= 1 && special == 0; --button)
    if (DecimalOrZero(OwnData(node, TranslateText(kSpecialCaptions[button - 1]))) != 0) special = button;
  for (int button = 1; button <= kButtons; ++button) {
    std::string type = kUserChoice;
    if (button <= special) {
      const int function = DecimalOrZero(OwnData(node, FormatTranslated("Push button %1d mode", button)));
      if (function != kPorterCall && function != kTradesmanCall) continue;
      type = std::string("C?*,USER,$$AddressVyr,0,") +
             TranslateText(function == kPorterCall ? "Porter call" : "Tradesman call");
    }
    const std::string caption = ButtonCaption(button);
    sheet.AddVariable(caption, type, 5, 0, OwnData(node, caption), KeyField(button));
  }
}

void AddLineRows(TDeviceData& sheet, TTreeNode* node) {
  TTreeNode* controller = BlockControllerOf(node);
  if (!controller) {
    for (int line = 0; line < 4; ++line)
      AddCaptionRow(sheet, node, kLineCaptions[line], "IT:0:255", kFieldLines[line], 3);
    return;
  }
  for (const char* lineCaption : kLineCaptions) {
    const int number = NumberOr(MainInterface()->GetData(controller, TranslateText(lineCaption)), -1);
    if (number <= 0) continue;
    const std::string caption = FormatTranslated(kLineUseFormat, number);
    sheet.AddVariable(caption, PickList(kYesNoList), 4, 0, OwnData(node, caption), "");
  }
}

}  // namespace

bool BuildDataSheet(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  if (!main || !node) return false;
  {
    TDeviceRow row(node);
    if (!row.Found()) return false;
  }
  THourglass hourglass;
  TDeviceData* sheet = main->GetDeviceData(node);
  if (!sheet) return false;
  sheet->ClearVariables();
  sheet->AddVariable(TranslateText("Description"), "CH", 16, 0, OwnData(node, kMetaDescription),
                     kMetaDescription);
  sheet->AddVariable(TranslateText("S/N or Id code"), std::string("U:") + kClassId, 12, 0,
                     OwnData(node, kMetaPhysicalId), kMetaPhysicalId);
  sheet->AddVariable(TranslateText("System Address"), "IT", 5, 2, OwnData(node, kMetaAddressVyr), "");
  for (int button = 0; button < kSpecialButtons; ++button)
    AddCaptionRow(*sheet, node, kSpecialCaptions[button], PickList(kSpecialList), kFieldSpecial[button], 3);
  AddCaptionRow(*sheet, node, kDoorTimeCaption, "IT:1:255", kFieldDoorTime, 3);
  AddCaptionRow(*sheet, node, kPanelTypeCaption, PickList(kPanelTypeList), kFieldPanelType, 3);
  AddCallButtons(*sheet, node);
  AddLineRows(*sheet, node);
  sheet->AddVariable(TranslateText("User list reset"), "F:1", 0, 3, "", "");
  sheet->AddVariable(TranslateText("SW version"), "CH", 12, 2, OwnData(node, kMetaSW), kMetaSW);
  if (main->GetLoginMode() == lmDebug) {
    ::AddDiagnosticRows(*sheet, node);
    for (const char* field : kDebugFields) sheet->AddVariable(field, "IT", 0, 4, OwnData(node, field), "");
  }
  return true;
}

}  // namespace tobrin
