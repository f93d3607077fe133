// The main program's connection commands over the connection form: making
// the form at start-up (with the automatic save's restart from the
// preferences), the main window's connect/disconnect button and its
// set-clock command. GUI thread only.
#pragma once

#include <string>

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

// The connect/disconnect button: disconnects a connected plant, connects one
// that is not through its own line (ConnectPlantLine); the status text
// becomes " Done " when that worked, otherwise " FAIL! " is appended to it,
// unless it ends with it already (the connection form's own report). Answers
// whether the plant is connected afterwards; false, doing nothing, with no
// connection form.
bool ToggleConnection(TShellState& shell);

// "Set Clock": connects the plant's own line when it is not connected (a
// failure is an error box of the connection); while connected
// shows the set-clock dialog modally over `parent` (sending through the
// connection form), otherwise the box "Plant must be contacted almost once
// to set clock" (none when the installer aborted); disconnects again when it
// connected. The connection attempt and the sending stand under a wait
// window whose Abort ends them. Nothing with no connection form.
void ShowSetClock(wxWindow* parent, TShellState& shell);
