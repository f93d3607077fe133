// The preferences dialog: shows and edits the settings from which new device
// records take their defaults and a few program-wide choices (see
// Preferences.h for the keys and their defaults).
#pragma once

#include <array>

#include "corvida/shell/LocalizableForm.h"
#include "corvida/shell/Preferences.h"

class TMaskedTimeEdit;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

class TDlgPersonalizzazioni : public TLocalizableForm<wxDialog> {
 public:
  explicit TDlgPersonalizzazioni(wxWindow* parent);

  // Loads the settings into the editors, then shows the dialog modally. When
  // a stored number cannot be read, the user is told which setting is wrong
  // and the dialog does not open (wxID_CANCEL, nothing written).
  int ShowModal() override;

  // Fills every editor from the settings and restarts the automatic project
  // save from the stored value. False, after telling the user, when a stored
  // number cannot be read.
  bool LoadSettings();
  // Writes every editor's value into the settings, then restarts the
  // automatic project save from the new value. False after telling the user
  // when a value is bad (CheckPreferences; nothing is written then) or the
  // settings file cannot be written.
  bool SaveSettings();
  // The auto-save box's click: the minutes label and edit follow the box.
  void ChkBoxAutoSaveClick();

  // The fourteen time edits, Monday start first (order of kServiceTimeKeys).
  std::array<TMaskedTimeEdit*, 14> TimeEdits{};
  TMaskedTimeEdit *EdtMonStart, *EdtMonStop, *EdtTueStart, *EdtTueStop, *EdtWedStart, *EdtWedStop,
      *EdtThuStart, *EdtThuStop, *EdtFriStart, *EdtFriStop, *EdtSatStart, *EdtSatStop, *EdtSunStart,
      *EdtSunStop;
  wxTextCtrl* EdtMaxUsrBlock;
  wxChoice* CmbBoxRelay1Time;
  wxChoice* CmbBoxRelay2Time;
  wxChoice* CmbBoxRelay3Time;
  wxTextCtrl* EdtDoorOpenTime;
  wxChoice* CmbBoxVelmarLanguage;
  wxCheckBox* ChkBoxAutoCreateEntryPlateLine1;
  wxChoice* CmbBoxUserNameFont;
  wxCheckBox* ChkBoxAutoSave;
  wxTextCtrl* EdtAutoSaveMinutes;
  wxStaticText* LblAutoSaveMinutes;
  wxButton* BitBtnOk;
  wxButton* BitBtnAbort;
};
