// The windows held while a command runs; see CommandHold.h.
#include "corvida/shell/CommandHold.h"

#include <wx/toplevel.h>

#include "corvida/bus/BusGate.h"
#include "corvida/plant/CommandRunner.h"
#include "corvida/shell/DlgWait.h"

TCommandHold::TCommandHold() {
  CommandRunner().Hold = [this](bool running) { Hold(running); };
  // A program that cannot store what a device took sends nothing, whatever
  // road a frame takes.
  SetBusExchangeGate(ExchangePermitted);
}

TCommandHold::~TCommandHold() {
  Hold(false);
  SetBusExchangeGate(nullptr);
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
    // A wait window is a command's own, whenever it was opened: its Abort stays.
    if (dynamic_cast<TDlgWait*>(window) != nullptr) continue;
    window->Disable();
    held_.emplace_back(window);
  }
}
