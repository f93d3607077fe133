// Holds the program's windows while a command runs: every top-level window
// shown and enabled when the command begins takes no input until it ends, so
// no menu, tool bar or modeless window (data collect, monitor, node
// information) starts anything meanwhile. The command's own wait window and
// the boxes it shows are opened later and stay usable, Abort included; a wait
// window opened just before its command began is not held either. It
// also closes the bus and the gateways to anything but a running command
// (BusGate.h), and to everything while the program may not send
// (SendingRefusalText), so that a path no window took through the runner
// cannot reach them. GUI thread only.
#pragma once

#include <wx/weakref.h>
#include <wx/window.h>

#include <vector>

class TCommandHold {
 public:
  // Installs itself as the command runner's hold and the runner as the bus
  // exchanges' gate; both are cleared when this object goes.
  TCommandHold();
  ~TCommandHold();
  TCommandHold(const TCommandHold&) = delete;
  TCommandHold& operator=(const TCommandHold&) = delete;

  // Disables the shown, enabled top-level windows (true) or enables again
  // those it disabled and that still exist (false).
  void Hold(bool running);

 private:
  std::vector<wxWeakRef<wxWindow>> held_;
};
