// The main window's state and decisions.
#include "corvida/shell/MainWindowLogic.h"

#include <cstdlib>

#include "corvida/shell/LoginMode.h"
#include "platform/Settings.h"
#include "platform/Translation.h"

TMainState::TMainState() { EditorOpen = false; }

void TMainState::SetCurrentPlant(int code, const std::string& name) {
  TPlainShellState::SetCurrentPlant(code, name);
  SetCaption(Translate("Ostrel - Corvida/IP") + " - " + name);
}

void TMainState::SetCaption(const std::string& caption) {
  Caption = caption;
  if (ShowCaption) ShowCaption(caption);
}

void TMainState::SetStatusText(const std::string& text) {
  StatusText = text;
  if (ShowStatusText) ShowStatusText(StatusText);
}

void TMainState::AppendStatusText(const std::string& text) { SetStatusText(StatusText + text); }

std::uint8_t TMainState::LoginMode() const { return ::LoginMode(); }

bool TMainState::ReadDeviceOrderSettings() {
  const std::string text = ReadIniString("DevicesOrderOnIdAssignement");
  char* end = nullptr;
  long order = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || end == nullptr || *end != '\0') order = 0;
  const bool known = order >= doNone && order <= doByDescription;
  Order = known ? static_cast<int>(order) : doNone;
  DescriptionOnIdAssignment = ReadIniString("DescriptionOnIdAssignement") == "1";
  return known;
}

void TMainState::SetDevicesOrder(int order) {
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
  const auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, kProgramVersion);
  return text;
}
