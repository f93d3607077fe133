// The windows held while a command runs; see CommandHold.h.
#include "corvida/shell/CommandHold.h"

#include <wx/toplevel.h>

#include "corvida/plant/CommandRunner.h"

TCommandHold::TCommandHold() {
  CommandRunner().Hold = [this](bool running) { Hold(running); };
}

TCommandHold::~TCommandHold() {
  Hold(false);
  CommandRunner().Hold = nullptr;
}

void TCommandHold::Hold(bool running) {
  if (!running) {
    for (wxWeakRef<wxWindow>& window : held_) {
      if (window) window->Enable();
    }
    held_.clear();
    return;
  }
  for (wxWindow* window : wxTopLevelWindows) {
    if (!window->IsShown() || !window->IsEnabled() || window->IsBeingDeleted()) continue;
    window->Disable();
    held_.emplace_back(window);
  }
}
