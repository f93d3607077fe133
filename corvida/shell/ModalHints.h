// The hints (tooltips) of the program's windows step aside while a modal
// window runs. Under a modal box the toolkit may still show the hint of the
// window below the pointer, a window the box has disabled; no leave event
// reaches that window then, and its hint stays on screen, over the data
// sheet, until the pointer passes over it again. While a modal dialog or box
// is open the hints of every other window are taken off; they come back
// when it closes. GUI thread only.
#pragma once

#include <wx/string.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <utility>
#include <vector>

// Takes the hint off every window of the program but `keep` and its
// children while it lives, and gives each back (to the windows still there)
// when it goes.
class THintsAside {
 public:
  explicit THintsAside(const wxWindow* keep = nullptr);
  ~THintsAside();
  THintsAside(const THintsAside&) = delete;
  THintsAside& operator=(const THintsAside&) = delete;

 private:
  std::vector<std::pair<wxWeakRef<wxWindow>, wxString>> hidden_;
};

// Installs, once for the program, the hook that keeps the hints aside while
// a modal dialog or message box runs.
void KeepHintsAsideWhileModal();
