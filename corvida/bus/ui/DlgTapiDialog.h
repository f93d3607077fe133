// The modem line's dialogs: the call progress dialog that TTapi::Dial shows
// while it sets up a call (its message follows the call, Abort ends it), and
// the line configuration dialog (the initialisation command the modem of a
// line gets before each call). InstallTapiDialogs makes the modem-line
// component use them. GUI thread only.
#pragma once

#include <wx/dialog.h>

#include <memory>
#include <string>

#include "corvida/bus/ModemLines.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

class TDlgTapiDialog : public wxDialog {
 public:
  explicit TDlgTapiDialog(wxWindow* parent);

  // "Abort": the modal result becomes wxID_ABORT (the dialling watches it)
  // and the dialog hides.
  void BitBtnAbortClick();

  wxStaticText* LblMessage = nullptr;
  wxButton* BitBtnAbort = nullptr;
};

// The dialog while a call is being set up; null otherwise.
extern TDlgTapiDialog* _DlgTapiDialog;

class TDlgModemLine : public wxDialog {
 public:
  TDlgModemLine(wxWindow* parent, const TModemLineInfo& line);

  // "&Ok": stores the initialisation command and closes with OK; a command
  // that is not valid is reported and the dialog stays.
  void BitBtnOkClick();

  wxStaticText* LblPort = nullptr;
  wxTextCtrl* EdtInit = nullptr;
  wxButton* BitBtnOk = nullptr;
  wxButton* BitBtnAbort = nullptr;

 private:
  TModemLineInfo line_;
};

// Shows the line configuration of `line` modally; true when it was saved.
bool RunModemLineDialog(const TModemLineInfo& line);

// Makes TTapi show these dialogs. The program calls it once at start-up.
void InstallTapiDialogs();
