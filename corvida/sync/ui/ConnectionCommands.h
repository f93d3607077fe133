// The main program's connection commands over the connection form: making
// the form at start-up (with the automatic save's restart from the
// preferences), the main window's connect/disconnect button and its
// set-clock command. GUI thread only.
#pragma once

#include <functional>
#include <string>

#include "corvida/bus/BusWait.h"

class TDlgWait;
class TFrmSincronizzazione;
class TMainInterfaceImpl;
class TShellState;
class wxWindow;

// Start-up, once the database is open and the host object exists: makes the
// program's connection form (CreateConnectionForm), makes the preferences
// restart its automatic save, lets the gateway path ask the user for a core
// (ChooseGatewayHost), and answers it.
TFrmSincronizzazione& StartConnectionForm(TShellState& shell, TMainInterfaceImpl& host);
// The host-choice dialog over the program's top window: shows the cores of
// `hostList` ("ip mac|...") and answers the chosen address, "" when cancelled.
std::string ChooseGatewayHost(const std::string& hostList);

// The end: closes the connection and destroys the form.
void StopConnectionForm();

// A wait window over `parent` showing `text` with Abort, from the moment it
// is made until it goes: its Abort ends every bus wait meanwhile (a
// connection attempt, the sending; BusWait.h). It is the program's wait
// window (DlgWait) while it stands.
class TAbortableWait {
 public:
  TAbortableWait(wxWindow* parent, const std::string& text);
  ~TAbortableWait();
  TAbortableWait(const TAbortableWait&) = delete;
  TAbortableWait& operator=(const TAbortableWait&) = delete;
  bool Aborted() const;

 private:
  TDlgWait* wait_;
  TDlgWait* previous_;
  TBusCancelScope cancel_;
};

// Connects the plant's own line (ConnectPlantLine) under a TAbortableWait
// over `parent`, for the running command that calls it (the bus monitor's):
// true when connected. False, doing nothing, with no connection form.
bool ConnectUnderWait(wxWindow* parent);

// The connect/disconnect button: disconnects a connected plant, connects one
// that is not through its own line (ConnectPlantLine) under a TAbortableWait
// over the program's top window; the status text
// becomes " Done " when that worked, otherwise " FAIL! " is appended to it,
// unless it ends with it already (the connection form's own report). The
// connection it opens is the installer's: it stays open after the command
// (TFrmSincronizzazione::HoldLine). Answers whether the plant is connected
// afterwards; false, doing nothing, with no connection form.
bool ToggleConnection(TShellState& shell);

// "Set Clock": connects the plant's own line (ConnectPlantLine) when it is
// not connected; while connected
// shows the set-clock dialog modally over `parent` (sending through the
// connection form), otherwise the box "Plant must be contacted almost once
// to set clock" with the failed connection's report below it (none when the
// installer aborted or chose no gateway); disconnects again when it
// connected. The connection attempt and the sending stand under a wait
// window whose Abort ends them. Nothing with no connection form.
void ShowSetClock(wxWindow* parent, TShellState& shell);
