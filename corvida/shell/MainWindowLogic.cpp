// The main window's state and decisions.
#include "corvida/shell/MainWindowLogic.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "corvida/shell/LoginMode.h"
#include "platform/Settings.h"
#include "platform/Translation.h"
#include "platform/data/DataSet.h"

// EditorOpen is inherited, so it is assigned in the body; a member initializer list cannot name a
// base class's member.
TMainState::TMainState() { EditorOpen = false; }

void TMainState::SetCurrentPlant(int code, const std::string& name) {
  TPlainShellState::SetCurrentPlant(code, name);
  // Without a plant chosen the caption is the program's alone.
  SetCaption(name.empty() ? Translate("Ostrel - Corvida/IP")
                          : Translate("Ostrel - Corvida/IP") + " - " + name);
}

void TMainState::SetCaption(const std::string& caption) {
  // The text is stored before the callback is tried, so the state is right even while no window is
  // attached.
  Caption = caption;
  if (ShowCaption) ShowCaption(caption);
}

void TMainState::SetStatusText(const std::string& text) {
  StatusText = text;
  if (ShowStatusText) ShowStatusText(StatusText);
}

// Goes through SetStatusText so that the stored text and the shown text change together.
void TMainState::AppendStatusText(const std::string& text) { SetStatusText(StatusText + text); }

// The leading :: selects the free function; without it the member would call itself without end.
std::uint8_t TMainState::LoginMode() const { return ::LoginMode(); }

bool TMainState::ReadDeviceOrderSettings() {
  const std::string text = ReadIniString("DevicesOrderOnIdAssignement");
  char* end = nullptr;
  long order = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number: "2" gives 2, while "2x" stops at the x and gives 0.
  if (text.empty() || end == nullptr || *end != '\0') order = 0;
  // The range is tested on the long before it is narrowed to int. A stored "7" sets doNone and
  // returns false, whereas "abc" has already become 0 and returns true.
  const bool known = order >= doNone && order <= doByDescription;
  Order = known ? static_cast<int>(order) : doNone;
  DescriptionOnIdAssignment = ReadIniString("DescriptionOnIdAssignement") == "1";
  return known;
}

void TMainState::SetDevicesOrder(int order) {
  // An order outside the range is ignored: neither the state nor the setting changes.
  if (order < doNone || order > doByDescription) return;
  Order = order;
  WriteIniString("DevicesOrderOnIdAssignement", std::to_string(order));
}

void TMainState::ToggleDescriptionOnIdAssignment() {
  DescriptionOnIdAssignment = !DescriptionOnIdAssignment;
  WriteIniString("DescriptionOnIdAssignement", DescriptionOnIdAssignment ? "1" : "0");
}

std::string LoginModeText(std::uint8_t mode) {
  return mode == 2 ? Translate("MAINTENANCE") : Translate("DESIGN");
}

bool DiagnosticEnabled(const std::string& plantKind, int mode) {
  if (mode == 1) return true;
  if (mode == 2) return false;
  return plantKind == "Vyr";
}

std::string DiagnosticHint(bool enabled) {
  return enabled ? Translate("Monitor messages of bus Vyr and Qy/Zq")
                 : Translate("Restrict to subplant to enable monitor messaging");
}

std::string VersionText() {
  std::string text = TranslateFormat("Version %s");
  // If a translation lacks the placeholder, it is returned as it is, without the version. The 2
  // below is the length of "%s".
  const auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, kProgramVersion);
  return text;
}

void TToolButtons::ShowPage(TToolButton page) {
  // Runs first because the lines below override it: for tbSites, the button is enabled here and
  // disabled again at the end as the pressed page.
  for (TToolButton button : {tbSites, tbDiagnostic, tbFactoryDefault}) states_[button].Enabled = true;
  // The two pages form a group: the other one comes up, and can be chosen.
  states_[page == tbSites ? tbStructure : tbSites] = {true, false};
  states_[page].Pressed = true;
  states_[page].Enabled = false;
}

// The buttons themselves tell which half of the toggle is due, so calls have to come in pairs. The
// first call clears only Enabled and leaves Pressed alone; the second rebuilds the states from
// `child` and `plantCode`.
void TToolButtons::ToggleLongOperation(TChildKind child, int plantCode) {
  if (!AllDisabled()) {
    for (TToolButtonState& state : states_) state.Enabled = false;
    return;
  }
  states_[tbSites].Pressed = child == TChildKind::PlantList;
  // A page button is enabled exactly when it is not pressed, so with TChildKind::None both pages
  // come up and can be chosen.
  states_[tbSites].Enabled = !states_[tbSites].Pressed;
  states_[tbStructure].Pressed = child == TChildKind::PlantEditor;
  states_[tbStructure].Enabled = !states_[tbStructure].Pressed;
  states_[tbDiagnostic] = {true, false};
  // Enabled only for the editor on plant code 0; the editor on code 5, or the plant list, leaves
  // it disabled.
  states_[tbFactoryDefault] = {child == TChildKind::PlantEditor && plantCode == 0, false};
}

void TToolButtons::NoChild() {
  // The Diagnostic and Factory default buttons keep their states.
  states_[tbSites] = {true, false};
  states_[tbStructure] = {true, false};
}

bool TToolButtons::AllDisabled() const {
  return std::none_of(std::begin(states_), std::end(states_),
                      [](const TToolButtonState& state) { return state.Enabled; });
}

TWindowPlacement ReadWindowPlacement(const std::string& name) {
  TWindowPlacement placement;
  const std::string text = ReadIniString(name + "Placement");
  int maximized = 0;
  const int read = std::sscanf(text.c_str(), "%d,%d,%d,%d,%d", &placement.Left, &placement.Top,
                               &placement.Width, &placement.Height, &maximized);
  // "10,20,800,600" reads four numbers and is known, but not maximized, since that takes the
  // fifth. "10,20" reads two and is not known, although Left and Top are then filled, so callers
  // must check Known first.
  placement.Known = read >= 4 && placement.Width > 0 && placement.Height > 0;
  placement.Maximized = placement.Known && read == 5 && maximized != 0;
  return placement;
}

void WriteWindowPlacement(const std::string& name, const TWindowPlacement& placement) {
  // The order of the fields must match the sscanf format in ReadWindowPlacement.
  WriteIniString(name + "Placement", std::to_string(placement.Left) + "," + std::to_string(placement.Top) +
                                         "," + std::to_string(placement.Width) + "," +
                                         std::to_string(placement.Height) + "," +
                                         (placement.Maximized ? "1" : "0"));
}

std::vector<std::string> LanguageMenuNames(const std::vector<std::string>& installed) {
  std::vector<std::string> names = installed;
  const std::string english = MapLanguage("en", true);
  // The search keeps English from being listed twice when a catalogue already supplies that name.
  if (std::find(names.begin(), names.end(), english) == names.end()) names.insert(names.begin(), english);
  return names;
}

bool ReadPlantDiscover(TTable& plants, int code) {
  const bool wasOpen = plants.Active();
  if (!wasOpen) plants.Open();
  // The destructor closes the table on every way out, including an exception from the look-up, but
  // only if this function opened it. The result is computed before the destructor runs, so the
  // field is read while the table is still open.
  struct CloseAgain {
    TTable& table;
    bool wasOpen;
    ~CloseAgain() {
      if (!wasOpen) table.Close();
    }
  } closeAgain{plants, wasOpen};
  if (!plants.Locate("ImpCodice", {TValue(code)})) return false;
  return plants.FieldByName("ImpDiscover").AsBoolean();
}
