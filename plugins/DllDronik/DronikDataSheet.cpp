// The switchboard's data sheet: its rows in the host's shared TDeviceData
// (each a variable that GetData reads under its caption and that the edited
// sheet writes back through SetData under the same caption), and the sheet's
// button row that opens the users list.
#include <cstdint>
#include <string>

#include "platform/DebugOutput.h"
#include "plugin-interface/DeviceData.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllDronik/DronikSwitchboard.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DataSheetRows.h"
#include "plugins/frame/LineUseVariables.h"
#include "plugins/frame/PluginFrame.h"

#if defined(CORVIDA_DRONIK_EDITORS)
#include "plugins/frame/UserListEditor.h"
#endif

namespace dronik {
namespace {

constexpr char kYesNoType[] = "P:Yes=True,No=False";
constexpr std::uint8_t kShownOnly = 2;

constexpr TSheetRow kLeadingRows[] = {
    {"Description", "CH", nullptr, TSheetKeyFrom::Given, kMetaDescription, TSheetValueFrom::Name,
     kMetaDescription, 0, 16},
    {"S/N or Id code", "U:Dronik", nullptr, TSheetKeyFrom::Given, kMetaPhysicalId, TSheetValueFrom::Name,
     kMetaPhysicalId, 0, 12},
    {kSystemAddressCaption, "IT", nullptr, TSheetKeyFrom::None, nullptr, TSheetValueFrom::Name,
     kMetaAddressVyr, kShownOnly, 5},
    CaptionRow(kCallTimeCaption, "IT:1:255", kFieldCallTime, 0, 3),
};

constexpr TSheetRow kLineRows[] = {
    CaptionRow(kLineCaptions[0], "IT:0:255", kLineFields[0], 0, 3),
    CaptionRow(kLineCaptions[1], "IT:0:255", kLineFields[1], 0, 3),
    CaptionRow(kLineCaptions[2], "IT:0:255", kLineFields[2], 0, 3),
    CaptionRow(kLineCaptions[3], "IT:0:255", kLineFields[3], 0, 3),
};

constexpr TSheetRow kUsersListRow = {
    "Users list", "F:1", nullptr, TSheetKeyFrom::None, nullptr, TSheetValueFrom::None, nullptr, 0, 0};
constexpr TSheetRow kCallCodeRow = {
    kCallCodeCaption, "CH", nullptr, TSheetKeyFrom::Caption, nullptr, TSheetValueFrom::Caption,
    nullptr,          0,    9};
constexpr TSheetRow kSoftwareRow = {
    "SW version", "CH",       nullptr, TSheetKeyFrom::Given, kMetaSW, TSheetValueFrom::Name,
    kMetaSW,      kShownOnly, 12};

// The twelve rows of the debug login mode, each under its own name.
constexpr const char* kDiagnosticNames[] = {kMetaPhysicalId,
                                            kMetaState,
                                            kMetaClassId,
                                            kMetaDescription,
                                            kMetaIsSequenced,
                                            kMetaIsMultipable,
                                            kMetaRequiredAddresses,
                                            kMetaOwnAddresses,
                                            kMetaAddressVyr,
                                            kMetaSubnet,
                                            kMetaNode,
                                            kMetaAVLines};
constexpr std::uint8_t kDiagnosticAccess = 5;

// A choice among devices: "<mark><scope>,<classes>,System Address[,0,None]".
std::string DeviceChoice(const std::string& mark, const std::string& scope, const std::string& classes,
                         bool withNone) {
  std::string type = mark + scope + "," + classes + "," + TranslateText(kSystemAddressCaption);
  if (withNone) type += ",0," + TranslateText("None");
  return type;
}

void AddCaptionRow(TDeviceData& sheet, TTreeNode* node, const char* english, const std::string& type,
                   const std::string& key, std::uint8_t access, int maxLength) {
  const std::string caption = TranslateText(english);
  sheet.AddVariable(caption, type, maxLength, access, OwnData(node, caption), key);
}

// One yes/no row for each line of `controller` whose number is above 0.
void AddLineUseRows(TDeviceData& sheet, TTreeNode* node, TTreeNode* controller) {
  TMainInterface* main = MainInterface();
  for (const char* lineCaption : kLineCaptions) {
    const int number = IntegerOr(main->GetData(controller, TranslateText(lineCaption)), -1);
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
    TDeviceRow row(node);
    if (!row.Found()) return false;
  }
  THourglassCursor hourglass;
  TTreeNode* controller = BlockControllerOf(node);
  TDeviceData* sheet = main->GetDeviceData(node);
  if (!sheet) return false;
  sheet->ClearVariables();
  for (const TSheetRow& row : kLeadingRows) AddSheetRow(*sheet, node, row);
  AddCaptionRow(
      *sheet, node, kPorterVideoCaption,
      DeviceChoice("C?", controller ? kBlockControllerClass : kMainEntranceClass, "Tobrin;Velmar", true),
      kFieldPorterVideo, 0, 5);
  AddCaptionRow(*sheet, node, kAuxPorterCallCaption, SheetRowType(std::string("P:") + kAuxPorterCallList),
                kFieldAuxPorterCall, 0, 3);
  AddCaptionRow(*sheet, node, kVideoActModeCaption, SheetRowType(std::string("P:") + kVideoActModeList),
                kFieldVideoActMode, SwitchboardCount() <= 1 ? 0 : kShownOnly, 3);
  AddSheetRow(*sheet, node, kUsersListRow);
  if (controller)
    AddLineUseRows(*sheet, node, controller);
  else
    for (const TSheetRow& row : kLineRows) AddSheetRow(*sheet, node, row);
  AddSheetRow(*sheet, node, kCallCodeRow);
  AddCaptionRow(*sheet, node, kCallTransferCaption, DeviceChoice("C:", "*", kClassId, false),
                kFieldCallTransfer, 0, 5);
  AddSheetRow(*sheet, node, kSoftwareRow);
  if (main->GetLoginMode() == lmDebug) {
    for (const char* name : kDiagnosticNames)
      sheet->AddVariable(name, "CH", 0, kDiagnosticAccess, OwnData(node, name), "");
  }
  return true;
}

// The data-sheet button row "Users list": only a right click that carries
// the host's button marker with the shift state of a button row, for button
// 1, acts. The users list opens for editing while the plant editor is
// customizing (a change marks the switchboard modified), else for viewing;
// it shows the porter call codes when the switchboard has no block
// controller. Answers 0.
int OnDataSheetButton(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* click = static_cast<const TNodeClickRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !node || !click || !click->Shift || click->Button != mbRight) return 0;
  if (*click->Shift != kDataSheetButtonShift || click->X != kDataSheetButtonMarker || click->Y != 1) return 0;
  [[maybe_unused]] const int plant = main->GetPlantCode();
  [[maybe_unused]] const bool porter = BlockControllerOf(node) == nullptr;
  const std::string physicalId = PhysicalIdOf(node);
  const bool editing = main->IsCustomizing();
  bool modified = false;
#if defined(CORVIDA_DRONIK_EDITORS)
  if (editing)
    modified = EditUserList(plant, physicalId, porter);
  else
    ViewUserList(plant, physicalId, porter);
#else
  // A build without windows has no editor: the click is only traced.
  DebugOutput(
      (std::string(kClassId) + ": no users list for " + physicalId + (editing ? " (edit)" : " (view)"))
          .c_str());
#endif
  if (modified) main->SetNodeState(node, nscModified);
  return 0;
}

}  // namespace dronik
