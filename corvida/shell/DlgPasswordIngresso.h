// The login-mode dialog ("Select mode"), which fixes the mode of the whole run
// (design, maintenance, or debug when the switch "debug" allows it), and the
// password dialog ("Change Password"), which asks for a new password twice.
// Neither checks a password, and neither shows or traces one.
#pragma once

#include <string>

#include "corvida/shell/LocalizableForm.h"
#include "corvida/shell/LoginMode.h"

class wxButton;
class wxPanel;
class wxRadioBox;
class wxStaticText;
class wxTextCtrl;

class TDlgPasswordIngresso : public TLocalizableForm<wxDialog> {
 public:
  // `debugSwitch`: whether the switch "debug" is on (read from the command
  // line by default).
  explicit TDlgPasswordIngresso(wxWindow* parent, bool debugSwitch = DebugSwitchOn());

  // Runs the dialog modally: true when it closed with OK, and LoginMode() is
  // then 1, 2 or 3; false when the user aborted (LoginMode() is then 1).
  bool SelectLoginMode();
  // The "DBG" panel's double click.
  void EnterDebugModeDblClick();

  wxPanel* Panel1;
  wxRadioBox* RadGrpLoginType;
  wxPanel* EnterDebugMode;
  wxPanel* Panel2;
  wxButton* BitBtnOk;
  wxButton* BitBtnAbort;

 private:
  TLoginModeChooser chooser_;
};

class TDlgPasswordChange : public TLocalizableForm<wxDialog> {
 public:
  explicit TDlgPasswordChange(wxWindow* parent);

  // Shows `oldPassword` as stars (not editable) and asks for a new password
  // twice. True, with `newPassword` set, when the user confirmed two equal
  // texts (two empty texts count); false, with `newPassword` unchanged, when
  // the user left.
  bool Chiamante(const std::string& oldPassword, std::string& newPassword);
  // "&Ok": closes confirmed when both new texts are equal; otherwise shows
  // the mismatch message, empties both edits and stays open.
  void OkClick();

  wxTextCtrl* EdtOldPassword;
  wxTextCtrl* EdtNewPassword;
  wxTextCtrl* EdtConfirmNewPassword;
  wxButton* BitBtnOk;
  wxButton* BitBtnAbort;
};
