// The plant clock dialog: the user types a date and a time (today and now to
// begin with), chooses daylight saving time and sends it to every device of
// the plant through the connection form; the main window's status text tells
// how it went. What it reads and checks lives in ClockText.h.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>

#include "corvida/shell/LocalizableForm.h"
#include "platform/data/DataValue.h"

class TMaskedTimeEdit;
class TShellState;
class wxButton;
class wxCheckBox;
class wxStaticText;

class TDlgSetClock : public TLocalizableForm<wxDialog> {
 public:
  // Sends a date-time and the daylight-saving flag to the plant; true when
  // it was sent (the connection form's SetPlantDateTime).
  using TSendClock = std::function<bool(TDateTime dateTime, bool legalTime)>;

  // The dialog over the shell's status text, centred on `parent`, filled with
  // the current date and time.
  TDlgSetClock(wxWindow* parent, TShellState& shell, TSendClock send);

  // "&Send": reads the typed date and time; a text that is not a date and
  // time is reported in a box and the dialog stays open. Otherwise sends it
  // and sets the status text to " Done " (or appends " FAIL! ") and closes.
  void SpdBtnOkClick();
  // "&Exit" and Esc: closes without sending.
  void SpdBtnCancelClick();

  // The date format in force while the dialog is shown (translated).
  const std::string& DateFormat() const { return dateFormat_; }

  wxStaticText* Label1 = nullptr;
  TMaskedTimeEdit* EdtData = nullptr;
  wxStaticText* Label2 = nullptr;
  TMaskedTimeEdit* EdtOra = nullptr;
  wxCheckBox* ChkBoxUseLegalTime = nullptr;
  wxButton* SpdBtnOk = nullptr;
  wxButton* SpdBtnCancel = nullptr;

 private:
  void Finish(int result);

  TShellState& shell_;
  TSendClock send_;
  std::string dateFormat_;
};

// The date and time masks of the dialog.
inline constexpr char kClockDateMask[] = "!99/99/0000;1;_";
inline constexpr char kClockTimeMask[] = "!90:00:00;1;_";
