// The panel's data sheet: its rows in the host's shared TDeviceData (each a
// variable that GetData reads under its caption and that the edited sheet
// writes back through SetData under the same caption), the checks run before
// an edited sheet is saved, and the sheet's two button rows, the users list
// and the display messages.
#include <cstdint>
#include <string>

#include "platform/DebugOutput.h"
#include "plugin-interface/DeviceData.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllVelmar/VelmarPanel.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DataSheetRows.h"
#include "plugins/frame/PluginFrame.h"

#if defined(CORVIDA_VELMAR_EDITORS)
#include "plugins/DllVelmar/ui/MessagesEditor.h"
#include "plugins/frame/UserListEditor.h"
#endif

namespace velmar {
namespace {

constexpr char kPanelTypeType[] = "P:Audio=True,Audio/Video=False";
constexpr char kBacklightType[] = "P:Always on=True,Timed=False";
constexpr char kRelayType[] = "P:None=0,Relay 1=1,Relay 2=2,Relay 3=3";
constexpr char kYesNoType[] = "P:Yes=True,No=False";
constexpr char kFontType[] = "P:US=Ostrel437,Cyrillic=Ostrel866,European=Ostrel850";
constexpr char kRelayModuleChoice[] = "C:*,Farsel,$$AddressVyr";

constexpr TSheetRow Caption(const char* caption, const char* type, const char* key, std::uint8_t access,
                            int maxLength) {
  return CaptionRow(caption, type, key, access, maxLength);
}
constexpr TSheetRow KeyedByCaption(const char* caption, const char* type, int maxLength) {
  return {caption, type, nullptr, TSheetKey::Caption, nullptr, TSheetValue::Caption, nullptr, 0, maxLength};
}

// The rows before the line rows.
constexpr TSheetRow kLeadingRows[] = {
    {"Description", "CH", nullptr, TSheetKey::Given, kMetaDescription, TSheetValue::Name, kMetaDescription, 0,
     16},
    {"S/N or Id code", "U:Velmar", nullptr, TSheetKey::Given, kMetaPhysicalId, TSheetValue::Name,
     kMetaPhysicalId, 0, 12},
    {"System Address", "IT", nullptr, TSheetKey::None, nullptr, TSheetValue::Name, kMetaAddressVyr, 2, 5},
    Caption(kDoorTimeCaption, "IT:1:255", kFieldDoorTime, 0, 3),
    Caption(kAuxTimeCaption, "IT:0:1275", kFieldAuxTime, 0, 4),
    Caption(kPanelTypeCaption, kPanelTypeType, kFieldPanelType, 0, 3),
    Caption(kBacklightCaption, kBacklightType, kFieldBacklight, 0, 3),
    {"Users list", "F:1", nullptr, TSheetKey::None, nullptr, TSheetValue::None, nullptr, 0, 0},
    {"Message on display list", "F:2", nullptr, TSheetKey::None, nullptr, TSheetValue::None, nullptr, 0, 0},
    Caption(kTimeBands[0].Caption, "TM", kTimeBands[0].Field, 0, 4),
    Caption(kTimeBands[1].Caption, "TM", kTimeBands[1].Field, 0, 4),
    Caption(kTimeBands[2].Caption, "TM", kTimeBands[2].Field, 0, 4),
    Caption(kTimeBands[3].Caption, "TM", kTimeBands[3].Field, 0, 4),
    Caption(kTimeBands[4].Caption, "TM", kTimeBands[4].Field, 0, 4),
    Caption(kTimeBands[5].Caption, "TM", kTimeBands[5].Field, 0, 4),
    Caption(kTimeBands[6].Caption, "TM", kTimeBands[6].Field, 0, 4),
    Caption(kTimeBands[7].Caption, "TM", kTimeBands[7].Field, 0, 4),
    Caption(kTimeBands[8].Caption, "TM", kTimeBands[8].Field, 0, 4),
    Caption(kTimeBands[9].Caption, "TM", kTimeBands[9].Field, 0, 4),
    Caption(kTimeBands[10].Caption, "TM", kTimeBands[10].Field, 0, 4),
    Caption(kTimeBands[11].Caption, "TM", kTimeBands[11].Field, 0, 4),
    Caption(kTimeBands[12].Caption, "TM", kTimeBands[12].Field, 0, 4),
    Caption(kTimeBands[13].Caption, "TM", kTimeBands[13].Field, 0, 4),
    KeyedByCaption(kSecretCodeCaptions[0], "CH", 9),
    KeyedByCaption(kSecretModuleCaptions[0], kRelayModuleChoice, 0),
    KeyedByCaption(kSecretRelayCaptions[0], kRelayType, 0),
    KeyedByCaption(kSecretCodeCaptions[1], "CH", 9),
    KeyedByCaption(kSecretModuleCaptions[1], kRelayModuleChoice, 0),
    KeyedByCaption(kSecretRelayCaptions[1], kRelayType, 0),
    KeyedByCaption(kSecretCodeCaptions[2], "CH", 9),
    KeyedByCaption(kSecretModuleCaptions[2], kRelayModuleChoice, 0),
    KeyedByCaption(kSecretRelayCaptions[2], kRelayType, 0),
    Caption(kDoorOpenCodeCaption, "CH", kFieldDoorOpenCode, 0, 9),
    Caption(kAuxCodeCaption, "CH", kFieldAuxCode, 0, 9),
};

// The line rows of a panel outside any block controller.
constexpr TSheetRow kLineRows[] = {
    Caption(kLineCaptions[0], "IT:0:255", kFieldLines[0], 0, 3),
    Caption(kLineCaptions[1], "IT:0:255", kFieldLines[1], 0, 3),
    Caption(kLineCaptions[2], "IT:0:255", kFieldLines[2], 0, 3),
    Caption(kLineCaptions[3], "IT:0:255", kFieldLines[3], 0, 3),
};

// The rows after the line rows.
constexpr TSheetRow kTrailingRows[] = {
    Caption(kShowLogoCaption, kYesNoType, "", 0, 5),
    Caption(kFontCaption, kFontType, "", 0, 5),
    {"SW version", "CH", nullptr, TSheetKey::Given, kMetaSW, TSheetValue::Name, kMetaSW, 2, 12},
};

constexpr TSheetRow kDebugRows[] = {
    Caption(kRelayModuleCaption, kRelayModuleChoice, kFieldRelayModule, 0, 4),
    Caption(kPayPhoneCaption, "IT", kFieldPayPhone, 0, 5),
};

// The raw field rows of the debug login mode, each under its field's name.
constexpr const char* kDebugFieldNames[] = {kFieldDevsFirst,    kFieldDevsLast,     kFieldUsersFirst,
                                            kFieldUsersLast,    kFieldModeFlags[0], kFieldModeFlags[1],
                                            kFieldModeFlags[2], kFieldModeFlags[3]};

// The line rows of a panel under `controller`: one yes/no row for each of
// the controller's lines that holds a number above 0.
void AddLineUseRows(TDeviceData& sheet, TTreeNode* node, TTreeNode* controller) {
  TMainInterface* main = MainInterface();
  for (const char* lineCaption : kLineCaptions) {
    const std::string text = main->GetData(controller, TranslateText(lineCaption));
    const int number = text == "0" || DecimalOrZero(text) != 0 ? DecimalOrZero(text) : -1;
    if (number <= 0) continue;
    const std::string caption = FormatTranslated(kLineUseFormat, number);
    sheet.AddVariable(caption, SheetRowType(kYesNoType), 4, 0, OwnData(node, caption), "");
  }
}

}  // namespace

bool BuildDataSheet(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  if (!main || !node) return false;
  {
    TPanelRow row(node);
    if (!row.Found()) return false;
  }
  THourglassCursor hourglass;
  TTreeNode* controller = BlockControllerOf(node);
  TDeviceData* sheet = main->GetDeviceData(node);
  if (!sheet) return false;
  sheet->ClearVariables();
  for (const TSheetRow& row : kLeadingRows) AddSheetRow(*sheet, node, row);
  if (controller)
    AddLineUseRows(*sheet, node, controller);
  else
    for (const TSheetRow& row : kLineRows) AddSheetRow(*sheet, node, row);
  for (const TSheetRow& row : kTrailingRows) AddSheetRow(*sheet, node, row);
  if (main->GetLoginMode() == lmDebug) {
    ::AddDiagnosticRows(*sheet, node);
    for (const TSheetRow& row : kDebugRows) AddSheetRow(*sheet, node, row);
    for (const char* name : kDebugFieldNames) sheet->AddVariable(name, "IT", 5, 4, OwnData(node, name), "");
  }
  return true;
}

namespace {

// The day names of the band messages, Monday first, as the messages have
// always spelled them.
constexpr const char* kBandMessages[7] = {
    "Start time must be lower than stop time (Mon)", "Start time must be lower than stop time (Thu)",
    "Start time must be lower than stop time (Wen)", "Start time must be lower than stop time (Thr)",
    "Start time must be lower than stop time (Fri)", "Start time must be lower than stop time (Sat)",
    "Start time must be lower than stop time (Sun)",
};

constexpr int kMaxCodeLength = 9;

}  // namespace

bool ValidateDataSheet(TTreeNode* node) {
  TDeviceData* sheet = MainInterface()->GetDeviceData(node);
  if (!sheet) return false;
  auto value = [&](const char* caption) { return sheet->GetValueText(TranslateText(caption)); };
  bool valid = true;
  auto fail = [&](const std::string& message) {
    ShowPlainMessage(message);
    valid = false;
  };

  const std::string auxText = value(kAuxTimeCaption);
  const int auxTime = auxText == "0" || DecimalOrZero(auxText) != 0 ? DecimalOrZero(auxText) : 1;
  if (auxTime % 5 != 0) fail(TranslateText("The field: Aux Time Out must be a multiple of five"));

  for (int day = 0; day < 7; ++day) {
    if (value(kTimeBands[2 * day].Caption) > value(kTimeBands[2 * day + 1].Caption))
      fail(TranslateText(kBandMessages[day]));
  }

  const char* codes[] = {kSecretCodeCaptions[0], kSecretCodeCaptions[1], kSecretCodeCaptions[2],
                         kDoorOpenCodeCaption, kAuxCodeCaption};
  for (const char* caption : codes) {
    if (value(caption).size() > kMaxCodeLength)
      fail(TranslateText(caption) + TranslateText(": maximum code length is 9 digits"));
  }
  return valid;
}

// The data-sheet button rows: only a right click that carries the host's
// button marker with the shift state of a button row acts; button 1 opens
// the users list, button 2 the display messages, for editing while the
// plant editor is customizing (a change marks the panel modified), else for
// viewing. Answers 0.
int OnDataSheetButton(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* click = static_cast<const TNodeClickRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !node || !click || !click->Shift) return 0;
  if (*click->Shift != kDataSheetButtonShift || click->X != kDataSheetButtonMarker) return 0;
  if (click->Y != 1 && click->Y != 2) return 0;
  [[maybe_unused]] const int plant = main->GetPlantCode();
  const std::string physicalId = PhysicalIdOf(node);
  const bool editing = main->IsCustomizing();
  bool modified = false;
#if defined(CORVIDA_VELMAR_EDITORS)
  const bool porter = BlockControllerOf(node) == nullptr;
  if (click->Y == 1 && editing) modified = EditUserList(plant, physicalId, porter);
  if (click->Y == 1 && !editing) ViewUserList(plant, physicalId, porter);
  if (click->Y == 2 && editing) modified = EditDisplayMessages(plant, physicalId);
  if (click->Y == 2 && !editing) ViewDisplayMessages(plant, physicalId);
#else
  // A build without windows has no editors: the click is only traced.
  DebugOutput((std::string(kClassId) + ": no editor for button " + std::to_string(click->Y) + " of " +
               physicalId + (editing ? " (edit)" : " (view)"))
                  .c_str());
#endif
  if (modified) main->SetNodeState(node, nscModified);
  return 0;
}

}  // namespace velmar
