// Plant kind, login mode and password rules of the start-up dialogs.
#include "corvida/shell/LoginMode.h"

#include "platform/CommandLine.h"
#include "platform/MessageBox.h"
#include "platform/TextFunctions.h"
#include "platform/Translation.h"
#include "plugin-interface/MainInterface.h"

namespace {
// Both values belong to the whole process: each dialog run overwrites them, and readers see the
// latest one.
std::uint8_t loginMode = lmDesign;
bool passwordConfirmed = false;
}  // namespace

TPlantKindChoice PlantKindFromCommandLine() {
  const std::string value = cmd_line_opt_t<std::string>::read("plant", "", "");
  if (value.empty()) return TPlantKindChoice::Ask;
  // The comparison is exact, so "vyr" in lower case is refused with the message below.
  if (value == "Vyr") return TPlantKindChoice::Vyr;
  if (value == "Norvik") return TPlantKindChoice::Vusk;
  // The sentence is translated with "%s" still in it, so the text looked up is the same whatever
  // the user gave; the value goes in afterwards.
  const std::string text = ReplaceText(
      TranslateFormat("The plant kind \"%s\" given on the command line is not known.\nThe known kinds are "
                      "\"Vyr\" and \"Norvik\"."),
      "%s", value, false);
  ShowMessage(text, {}, MsgIcon::Error, MsgButtons::Ok);
  return TPlantKindChoice::Ask;
}

std::string PlantKindText(TPlantKindChoice choice) {
  switch (choice) {
    case TPlantKindChoice::Vyr:
      return "Vyr";
    case TPlantKindChoice::Vusk:
      return "Vusk";
    default:
      return {};
  }
}

std::uint8_t LoginMode() { return loginMode; }
void SetLoginMode(std::uint8_t mode) { loginMode = mode; }

bool DebugSwitchOn() { return cmd_line_opt_t<bool>::read("debug", false, true); }

// Has to run before Confirm: a debug mode left over from an earlier run would otherwise make
// Confirm return without applying the chosen item.
void TLoginModeChooser::Begin() { SetLoginMode(lmDesign); }

bool TLoginModeChooser::DebugDoubleClick() {
  if (!debugSwitch_) return false;
  SetLoginMode(lmDebug);
  return true;
}

void TLoginModeChooser::Confirm(int selectedItem) {
  if (LoginMode() == lmDebug) return;
  // Any item other than 1, including -1 for no selection, gives design.
  SetLoginMode(selectedItem == 1 ? lmMaintenance : lmDesign);
}

bool NewPasswordConfirmed(const std::string& newPassword, const std::string& confirmation) {
  return newPassword == confirmation;
}

bool PasswordChangeConfirmed() { return passwordConfirmed; }
void SetPasswordChangeConfirmed(bool confirmed) { passwordConfirmed = confirmed; }
