// The plant clock dialog; see DlgSetClock.h.
#include "corvida/sync/ui/DlgSetClock.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "corvida/plant/ShellState.h"
#include "corvida/shell/MaskedTimeEdit.h"
#include "corvida/sync/form/ClockText.h"
#include "platform/MessageBox.h"
#include "platform/Translation.h"

// Lets the user type a date and time and passes them to the send function given by the caller. The
// constructor fills both edits with the current moment; Send parses them, sends the value, writes
// the outcome to the shell's status text and closes through Finish. The date is shown and read
// back with the same dateFormat_, so that has to be set before the edits are filled.
TDlgSetClock::TDlgSetClock(wxWindow* parent, TShellState& shell, TSendClock send)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, "Set Clock"), shell_(shell), send_(std::move(send)) {
  Label1 = new wxStaticText(this, wxID_ANY, "New date");
  EdtData = new TMaskedTimeEdit(this, wxID_ANY, kClockDateMask);
  EdtData->SetName("EdtData");
  Label2 = new wxStaticText(this, wxID_ANY, "New time");
  EdtOra = new TMaskedTimeEdit(this, wxID_ANY, kClockTimeMask);
  EdtOra->SetName("EdtOra");
  ChkBoxUseLegalTime = new wxCheckBox(this, wxID_ANY, "Use daylight saving time");
  ChkBoxUseLegalTime->SetValue(true);
  SpdBtnOk = new wxButton(this, wxID_ANY, "&Send");
  SpdBtnCancel = new wxButton(this, wxID_CANCEL, "&Exit");
  SpdBtnOk->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnOkClick(); });
  SpdBtnCancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnCancelClick(); });
  SetEscapeId(wxID_CANCEL);

  auto* grid = new wxFlexGridSizer(2, 6, 8);
  grid->Add(Label1, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(EdtData, 0, wxEXPAND);
  grid->Add(Label2, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(EdtOra, 0, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(SpdBtnOk, 0, wxRIGHT, 8);
  buttons->Add(SpdBtnCancel, 0);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(grid, 0, wxALL, 10);
  column->Add(ChkBoxUseLegalTime, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  column->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 10);
  SetSizerAndFit(column);
  Centre(wxBOTH);
  Localize();

  // The program keeps no date format of its own: the dialog's lives as long
  // as the dialog.
  dateFormat_ = Translate(kClockDateFormat);
  const TDateTime now = NowDateTime();
  EdtData->SetValueText(FormatClockDate(now, dateFormat_));
  EdtOra->SetValueText(FormatClockTime(now));
  EdtData->SetFocus();
}

void TDlgSetClock::SpdBtnOkClick() {
  if (!SpdBtnOk->IsEnabled()) return;
  TDateTime value = 0;
  std::string error;
  // A text that cannot be parsed returns before anything is sent, with the dialog still open for
  // correction.
  if (!ParseClockDateTime(EdtData->ValueText(), EdtOra->ValueText(), dateFormat_, value, error)) {
    ShowMessage(error, {}, MsgIcon::Error, MsgButtons::Ok);
    return;
  }
  bool sent = false;
  {
    wxBusyCursor hourglass;
    // An empty send function counts as a failed send instead of being called. The block limits the
    // busy cursor to the sending.
    sent = send_ && send_(value, ChkBoxUseLegalTime->GetValue());
  }
  if (sent) {
    // Success replaces the status text, while a failure is added to what already stands there.
    shell_.SetStatusText(Translate(" Done "));
  } else {
    shell_.AppendStatusText(Translate(" FAIL! "));
  }
  // Closes after a failed send too; the status text is then the only sign of it.
  Finish(wxID_OK);
}

void TDlgSetClock::SpdBtnCancelClick() {
  if (SpdBtnCancel->IsEnabled()) Finish(wxID_CANCEL);
}

// EndModal is valid only inside a modal loop, so a dialog shown modeless stores its result and
// hides.
void TDlgSetClock::Finish(int result) {
  if (IsModal()) {
    EndModal(result);
  } else {
    SetReturnCode(result);
    Hide();
  }
}
