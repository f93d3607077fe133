// The programming confirmation: a warning that programming changes the
// devices' configuration, with the three choices of how to program (all the
// devices, ignoring errors, only LON devices).
#pragma once

#include <wx/dialog.h>

#include "corvida/shell/LocalizableForm.h"

class wxButton;
class wxCheckBox;
class wxStaticBitmap;
class wxStaticText;

class TDlgConfirmSync : public TLocalizableForm<wxDialog> {
 public:
  explicit TDlgConfirmSync(wxWindow* parent);

  // Shows the dialog modally with the three boxes unticked; when it closes,
  // by either button, writes the boxes' states to the three arguments.
  // Answers 1 for "&Ok", 2 for "&Cancel" (and a closed window).
  int Execute(bool& fullReprogramming, bool& ignoreErrors, bool& onlyLonDevices);

  wxStaticBitmap* Image = nullptr;
  wxStaticText* LblWarning = nullptr;
  wxStaticText* LblMessage = nullptr;
  wxCheckBox* ChkBoxForceFullReprogramming = nullptr;
  wxCheckBox* ChkBoxIgnoreProgrammingErrors = nullptr;
  wxCheckBox* ChkBoxProgramOnlyLONDevices = nullptr;
  wxButton* BitBtnOk = nullptr;
  wxButton* BitBtnAbort = nullptr;
};
