// The bus monitor's export chooser: the current message, a range of message
// numbers or all messages, and the file to write. It only asks; the monitor
// writes the file (TMonitorLog::Export).
#pragma once

#include <wx/dialog.h>

#include <string>

#include "corvida/shell/LocalizableForm.h"

class wxButton;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

class TDlgScegliEsportaMessaggi : public TLocalizableForm<wxDialog> {
 public:
  explicit TDlgScegliEsportaMessaggi(wxWindow* parent);

  // Shows the dialog modally with "Selected" checked and both numbers empty.
  // 0 when cancelled, else 1 (selected message), 2 (range) or 3 (all), with
  // `fileName` filled and, for a range, `from` and `to` as typed.
  int Execute(std::string& fileName, std::string& from, std::string& to);

  // The choice buttons: the number edits are enabled only for a range.
  void RadGrpSelectedClick();
  void RadGrpRangeClick();
  void RadGrpAllClick();
  // "...": the file chooser, starting from the file name shown.
  void Button1Click();
  // Save: ends the dialog, once the installer agreed to replace the file
  // when it exists; otherwise the dialog stays.
  void BtnSaveClick();

  wxRadioButton* RadGrpSelected = nullptr;
  wxRadioButton* RadGrpRange = nullptr;
  wxRadioButton* RadGrpAll = nullptr;
  wxStaticText* LblDa = nullptr;
  wxTextCtrl* EdtDa = nullptr;
  wxStaticText* LblA = nullptr;
  wxTextCtrl* EdtA = nullptr;
  wxStaticText* LblFileName = nullptr;
  wxTextCtrl* EdtFileName = nullptr;
  wxButton* Button1 = nullptr;
  wxButton* BtnSave = nullptr;
  wxButton* BtnCancel = nullptr;

 private:
  void UpdateEdits();
};
