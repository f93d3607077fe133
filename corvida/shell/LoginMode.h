// What the start-up dialogs decide, without their windows: the plant kind
// taken from the command line, the login mode of the run (fixed once at
// start-up and read by every part of the program) and the check of a new
// password typed twice.
#pragma once

#include <cstdint>
#include <string>

// ---- Plant kind -------------------------------------------------------------

// What the text option "plant" asks of the start dialog.
enum class TPlantKindChoice {
  Ask,   // empty (absent, alone, or "=" with nothing): the user chooses
  Vyr,   // "Vyr": plant kind "Vyr" without asking
  Vusk,  // "Norvik": plant kind "Vusk" without asking
};

// Reads the option "plant" from the command line now. Any other value is
// refused, never taken as a plant kind (plants stored under it would be
// invisible afterwards): the installer is told the value and the known
// kinds, and the user chooses (Ask).
TPlantKindChoice PlantKindFromCommandLine();

// The plant kind a choice stores ("Vyr" or "Vusk"); empty for Ask.
std::string PlantKindText(TPlantKindChoice choice);

// ---- Login mode -------------------------------------------------------------

// The login mode of the run (TLoginMode: 1 design, 2 maintenance, 3 debug);
// 1 until the login-mode dialog has set it.
std::uint8_t LoginMode();
void SetLoginMode(std::uint8_t mode);

// True when the command-line switch "debug" is on: only then can the debug
// mode be reached.
bool DebugSwitchOn();

// The rules of one run of the login-mode dialog. Begin puts the mode to
// design; a double click on the debug panel gives debug only with the switch
// "debug"; Confirm fixes design or maintenance from the chosen item unless
// debug was reached.
class TLoginModeChooser {
 public:
  // `debugSwitch`: whether the switch "debug" is on.
  explicit TLoginModeChooser(bool debugSwitch) : debugSwitch_(debugSwitch) {}

  // Starts a run: LoginMode() becomes 1.
  void Begin();
  // Whether the debug panel is shown.
  bool DebugPanelVisible() const { return debugSwitch_; }
  // The debug panel's double click: with the switch, LoginMode() becomes 3 and
  // the result is true (the dialog closes with OK); without it, nothing
  // happens and the result is false.
  bool DebugDoubleClick();
  // The dialog closed with OK and radio item `selectedItem` (0 design,
  // 1 maintenance): unless the mode is 3 already, it becomes 2 for item 1 and 1
  // otherwise.
  void Confirm(int selectedItem);

 private:
  bool debugSwitch_;
};

// ---- Password change ----------------------------------------------------------

// The message shown when the new password and its confirmation differ.
inline constexpr char kPasswordMismatchMessage[] = "Please retype the new password and the confirm new.";

// True when `newPassword` equals `confirmation` byte for byte (two empty
// texts match).
bool NewPasswordConfirmed(const std::string& newPassword, const std::string& confirmation);

// Whether the last run of the password dialog was confirmed.
bool PasswordChangeConfirmed();
void SetPasswordChangeConfirmed(bool confirmed);
