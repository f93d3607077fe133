// What the main window decides, without its window: the process-wide state it
// keeps (current plant, plant kind, device order, database folder) and the
// texts and switches that follow from the login mode and the plant kind.
// The window shows what this class holds. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corvida/plant/ShellState.h"

class TTable;

class TMainState : public TPlainShellState {
 public:
  TMainState();

  // Where the window shows the caption and the status text; may be empty.
  std::function<void(const std::string& caption)> ShowCaption;
  std::function<void(const std::string& text)> ShowStatusText;

  // Whether a description is asked for on identifier assignment.
  bool DescriptionOnIdAssignment = false;
  // Whether the opening already asked for the communication settings in
  // this run (the database is opened at start-up and again on the main
  // window's first showing: the installer is asked once).
  bool LineSettingsAsked = false;

  // Stores code and name; the caption becomes
  // Translate("Ostrel - Corvida/IP") + " - " + name, or the first part alone
  // when the name is empty (no plant chosen).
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

  // Whether a bus operation runs (a connection wait, a programming): set by
  // the window to the engine's and the device commands' busy flags; empty
  // means none runs.
  std::function<bool()> BusBusy;
  // Operations the main window runs itself (the factory reset), counted by
  // TLongOperation.
  int LongOperations = 0;
  // True while a bus operation or a long operation of the main window runs:
  // the commands that would replace the child window, start another bus
  // operation or end the program are refused meanwhile.
  bool BusOperationRunning() const { return LongOperations > 0 || (BusBusy && BusBusy()); }
};

// Counts a long operation of the main window while it lives.
class TLongOperation {
 public:
  explicit TLongOperation(TMainState& state) : state_(state) { ++state_.LongOperations; }
  ~TLongOperation() { --state_.LongOperations; }
  TLongOperation(const TLongOperation&) = delete;
  TLongOperation& operator=(const TLongOperation&) = delete;

 private:
  TMainState& state_;
};

// The page and operation buttons of the main window's tool bar that
// SetToolButtons rules, and the child window shown.
enum TToolButton { tbSites, tbStructure, tbDiagnostic, tbFactoryDefault, tbCount };
enum class TChildKind { None, PlantList, PlantEditor };
struct TToolButtonState {
  bool Enabled = true;
  bool Pressed = false;
};

// The states of the four buttons, without the window.
class TToolButtons {
 public:
  // A page shown: "&Sites", "&Diagnostic" and "&Factory default" enabled,
  // the other page up and enabled, then `page` pressed and disabled.
  void ShowPage(TToolButton page);
  // With no button: when any of the four is enabled, all four are disabled
  // (a long operation begins); when all are disabled, they are restored:
  // the page of `child` pressed and disabled, the other page up and enabled,
  // "&Diagnostic" up and enabled, "&Factory default" up and enabled exactly
  // when the plant editor is shown on the physical plant (code 0).
  void ToggleLongOperation(TChildKind child, int plantCode);
  // No child window: both pages up and enabled.
  void NoChild();
  bool AllDisabled() const;
  TToolButtonState& operator[](TToolButton button) { return states_[button]; }
  const TToolButtonState& operator[](TToolButton button) const { return states_[button]; }

 private:
  TToolButtonState states_[tbCount];
};

// Where the main window was and how large, as the settings keep it.
struct TWindowPlacement {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool Maximized = false;
  // True when the settings held a usable size.
  bool Known = false;
};
// Reads "<name>Placement" ("left,top,width,height[,maximized]"); Known is
// false when it is missing or not four numbers with a positive size.
TWindowPlacement ReadWindowPlacement(const std::string& name);
// Writes "<name>Placement".
void WriteWindowPlacement(const std::string& name, const TWindowPlacement& placement);

// ImpDiscover of the row of `plants` (table Impianti) whose ImpCodice is
// `code`; false when there is none. The table is opened for the look-up when
// it is closed and closed again. Errors of the table are passed on.
bool ReadPlantDiscover(TTable& plants, int code);

// The Languages menu's captions: the languages of the installed catalogues
// (`installed`), and English, the language of the built-in texts, first when
// no catalogue stands for it.
std::vector<std::string> LanguageMenuNames(const std::vector<std::string>& installed);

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
