// What the main window decides, without its window: the process-wide state it
// keeps (current plant, plant kind, device order, database folder) and the
// texts and switches that follow from the login mode and the plant kind.
// The window shows what this class holds. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "corvida/plant/ShellState.h"

class TMainState : public TPlainShellState {
 public:
  TMainState();

  // Where the window shows the caption and the status text; may be empty.
  std::function<void(const std::string& caption)> ShowCaption;
  std::function<void(const std::string& text)> ShowStatusText;

  // Whether a description is asked for on identifier assignment.
  bool DescriptionOnIdAssignment = false;

  // Stores code and name; the caption becomes
  // Translate("Ostrel - Corvida/IP") + " - " + name.
  void SetCurrentPlant(int code, const std::string& name) override;
  void SetCaption(const std::string& caption) override;
  void SetStatusText(const std::string& text) override;
  void AppendStatusText(const std::string& text) override;
  // The login mode of the run (LoginMode.h).
  std::uint8_t LoginMode() const override;

  // Reads "DevicesOrderOnIdAssignement" (0 when not a number; values outside
  // 0..3 give 0 and false) and "DescriptionOnIdAssignement" ("1" is on).
  // True when the read order names a menu item to check.
  bool ReadDeviceOrderSettings();
  // Sets the order (0..3) and writes "DevicesOrderOnIdAssignement".
  void SetDevicesOrder(int order);
  // Inverts the description switch and writes "DescriptionOnIdAssignement".
  void ToggleDescriptionOnIdAssignment();
};

// Status panel of the login mode: Translate("MAINTENANCE") in mode 2,
// Translate("DESIGN") otherwise.
std::string LoginModeText(std::uint8_t mode);

// The Diagnostic button: enabled for the plant kind "Vyr"; `mode` 1 forces it
// on and 2 off. Its hint follows from the result (DiagnosticHint).
bool DiagnosticEnabled(const std::string& plantKind, int mode);
std::string DiagnosticHint(bool enabled);

// The version text the About box and the start dialog show.
inline constexpr char kProgramVersion[] = " 5.5.7 ";
// The program's name as the About box shows it.
inline constexpr char kProductName[] = "Corvida/IP";
// Translate("Version %s") with the version text put in.
std::string VersionText();
