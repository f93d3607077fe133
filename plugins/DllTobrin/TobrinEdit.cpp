// The end of an edit of the controller's data sheet: the two rules the call
// buttons must obey, the rearrangement of the assigned buttons into one run
// after the special buttons, the commit, and the sheet's button row that
// gives the block's users to the call buttons in one go.
#include <array>
#include <exception>
#include <string>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DeviceData.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllTobrin/TobrinDevice.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceFamily.h"
#include "plugins/frame/PluginFrame.h"

namespace tobrin {
namespace {

// The sheet's special functions and call buttons as numbers (0 for a text
// that is no number, or a row the sheet does not have).
struct TSheetButtons {
  std::array<int, kSpecialButtons + 1> Special{};  // 1-based
  std::array<int, kButtons + 1> Key{};             // 1-based

  explicit TSheetButtons(TDeviceData& sheet) {
    for (int button = 1; button <= kSpecialButtons; ++button)
      Special[button] = DecimalOrZero(sheet.GetValueText(TranslateText(kSpecialCaptions[button - 1])));
    for (int button = 1; button <= kButtons; ++button)
      Key[button] = DecimalOrZero(sheet.GetValueText(ButtonCaption(button)));
  }
  // The number of special buttons: the last one that carries a function.
  int SpecialCount() const {
    for (int button = kSpecialButtons; button >= 1; --button)
      if (Special[button] != 0) return button;
    return 0;
  }
  // The special functions start at button 1 and leave no gap.
  bool SpecialsContiguous() const {
    for (int button = 2; button <= kSpecialButtons; ++button)
      if (Special[button] != 0 && Special[button - 1] == 0) return false;
    return true;
  }
  // Free buttons from button 64 down, plus free buttons from button 1 up.
  int FreeAtTheEnds() const {
    int free = 0;
    for (int button = kButtons; button >= 1 && Key[button] == 0; --button) ++free;
    for (int button = 1; button <= kButtons && Key[button] == 0; ++button) ++free;
    return free;
  }
};

}  // namespace

bool ValidateDataSheet(TTreeNode* node) {
  TDeviceData* sheet = MainInterface()->GetDeviceData(node);
  if (!sheet) return false;
  const TSheetButtons buttons(*sheet);
  if (!buttons.SpecialsContiguous()) {
    ShowPlainMessage(TranslateText(
        "Specify special command(s) starting with first button, then the second one and so on"));
    return false;
  }
  if (buttons.FreeAtTheEnds() < buttons.SpecialCount()) {
    ShowPlainMessage(TranslateText("You cannot assign two functions to the same button"));
    return false;
  }
  return true;
}

void RearrangeCallButtons(TTreeNode* node) {
  TDeviceData* sheet = MainInterface()->GetDeviceData(node);
  if (!sheet) return;
  const TSheetButtons buttons(*sheet);
  const int special = buttons.SpecialCount();
  // The first assigned button, button 64 included: a lone assignment there
  // moves like any other run.
  int first = 0;
  for (int button = 1; button <= kButtons && first == 0; ++button)
    if (buttons.Key[button] != 0) first = button;
  // The texts moved keep their form; an emptied button gets "0".
  std::vector<std::string> texts(kButtons + 1);
  for (int button = 1; button <= kButtons; ++button)
    texts[button] = sheet->GetValueText(ButtonCaption(button));
  std::vector<std::string> moved(kButtons + 1, "0");
  std::array<int, kButtons + 1> keys{};
  const int shift = first == 0 ? 0 : special + 1 - first;
  for (int button = 1; button <= kButtons; ++button) {
    const int from = button - shift;
    if (from < 1 || from > kButtons) continue;
    moved[button] = texts[from];
    keys[button] = buttons.Key[from];
  }
  // From the first free button after the special ones, everything is emptied.
  bool gap = false;
  for (int button = special + 1; button <= kButtons; ++button) {
    gap = gap || keys[button] == 0;
    if (gap) moved[button].assign(1, '0');
  }
  for (int button = 1; button <= kButtons; ++button)
    if (moved[button] != texts[button]) sheet->SetValue(ButtonCaption(button), moved[button]);
}

// evNodeCustomizeEnd: a confirmed edit is checked first; the open cell is
// finished, the call buttons are rearranged, and the common end of an edit
// saves every changed row. An abandoned edit gives every row back its value.
int OnNodeCustomizeEnd(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record) {
  TMainInterface* main = MainInterface();
  const auto* end = static_cast<const TNodeCustomizeEndRecord*>(record);
  if (main && node && end && end->Reason == kCustomizeEndPost) {
    TDeviceData* sheet = main->GetDeviceData(node);
    if (!sheet || !ValidateDataSheet(node)) return 0;
    sheet->PostEdit();
    RearrangeCallButtons(node);
  }
  return ::OnNodeCustomizeEnd(node, source, code, record);
}

namespace {

// The hourglass while the reset works, and the normal cursor again on every
// way out of it.
class TResetCursor {
 public:
  explicit TResetCursor(TMainInterface& main) : main_(main) {
    main_.UserInterfaceCommand(uicSetCursor, "HG");
  }
  ~TResetCursor() { main_.UserInterfaceCommand(uicSetCursor, "D"); }
  TResetCursor(const TResetCursor&) = delete;
  TResetCursor& operator=(const TResetCursor&) = delete;

 private:
  TMainInterface& main_;
};

// Gives the users' span to the call buttons after the special ones in the
// row and in the open sheet. False when the row could not be written; it is
// then as it was.
bool ResetCallButtons(TMainInterface& main, TTreeNode* node, TTable& table) {
  const TIntPair users = main.GetClassAddressRange(BlockControllerOf(node), kUserClass);
  if (users.Second == 0) return true;
  std::array<int, kButtons + 1> keys{};
  try {
    table.Edit();
    int special = 0;
    for (const char* field : kFieldSpecial)
      special += DecimalOrZero(table.FieldByName(field).AsString()) != 0;
    for (int button = 1; button <= kButtons; ++button) {
      const bool calls = button > special && button <= special + users.Second;
      keys[button] = calls ? users.First + (button - special - 1) : 0;
      table.FieldByName(KeyField(button)).SetAsInteger(keys[button]);
    }
    table.Post();
  } catch (const std::exception& error) {
    if (table.State() != dsBrowse) table.Cancel();
    DebugOutput((std::string("Tobrin: user list reset: ") + error.what()).c_str());
    return false;
  }
  main.SetNodeState(node, nscModified);
  // The sheet still shows the buttons as they were: it takes the reset's
  // values, so that the Ok that follows keeps them instead of writing the
  // old ones back over the row.
  if (TDeviceData* sheet = main.GetDeviceData(node)) {
    for (int button = 1; button <= kButtons; ++button)
      sheet->SetValue(ButtonCaption(button), std::to_string(keys[button]));
  }
  return true;
}

}  // namespace

// The "User list reset" button row (button 1): after a confirmation, the
// call buttons after the special ones call every address of the users' span
// of the block (of the plant without a block controller) in turn; the row
// is written at once, the sheet shows it, and the edit is ended as Ok ends
// it. A row that cannot be written is reported by the device's name and the
// edit stays open. Answers 0.
int OnDataSheetButton(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* click = static_cast<const TNodeClickRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !node || !click || !click->Shift || click->Button != mbRight) return 0;
  if (*click->Shift != kDataSheetButtonShift || click->X != kDataSheetButtonMarker || click->Y != 1) return 0;
  if (ShowMessage(TranslateText("Reset user list ?"), {}, MsgIcon::Warning, MsgButtons::YesNo) != mrYes)
    return 0;
  bool reset = false;
  {
    TDeviceRow row(node);
    if (!row.Found()) {
      ShowPlainMessage(CannotFindDeviceText(PhysicalIdOf(node), main->GetPlantCode()));
      return 0;
    }
    TResetCursor hourglass(*main);
    reset = ResetCallButtons(*main, node, *row.Table());
  }
  if (!reset) {
    ShowMessage(
        FormatTranslated("The user list of '%s' could not be reset: nothing was changed", node->Text()), {},
        MsgIcon::Error);
    return 0;
  }
  main->UserInterfaceCommand(uicEndCustomizing, "OK");
  return 0;
}

}  // namespace tobrin
