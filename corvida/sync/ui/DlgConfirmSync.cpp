// The programming confirmation; see DlgConfirmSync.h.
#include "corvida/sync/ui/DlgConfirmSync.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

// Asks for confirmation before programming and hands back the ticked options along with the
// answer. The constructor builds the controls and binds no handlers: Ok and Cancel carry the
// standard ids, so wxDialog itself ends the modal run that Execute starts. Execute clears the
// boxes, waits for the answer and then copies the boxes out, so one dialog object can be run more
// than once.
TDlgConfirmSync::TDlgConfirmSync(wxWindow* parent)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, "Program plant") {
  Image = new wxStaticBitmap(this, wxID_ANY,
                             wxArtProvider::GetBitmap(wxART_WARNING, wxART_MESSAGE_BOX, wxSize(32, 32)));
  LblWarning = new wxStaticText(this, wxID_ANY, "WARNING");
  LblWarning->SetForegroundColour(*wxRED);
  LblWarning->SetFont(LblWarning->GetFont().Bold());
  LblMessage = new wxStaticText(this, wxID_ANY, "This operation will change device configuration");
  ChkBoxForceFullReprogramming = new wxCheckBox(this, wxID_ANY, "Reprogram all the devices");
  ChkBoxIgnoreProgrammingErrors = new wxCheckBox(this, wxID_ANY, "Ignore programming errors");
  ChkBoxProgramOnlyLONDevices = new wxCheckBox(this, wxID_ANY, "Reprogram only LON devices");
  BitBtnOk = new wxButton(this, wxID_OK, "&Ok");
  BitBtnAbort = new wxButton(this, wxID_CANCEL, "&Cancel");
  BitBtnOk->SetDefault();

  auto* head = new wxBoxSizer(wxHORIZONTAL);
  head->Add(Image, 0, wxRIGHT, 10);
  auto* texts = new wxBoxSizer(wxVERTICAL);
  texts->Add(LblWarning, 0, wxBOTTOM, 4);
  texts->Add(LblMessage, 0);
  head->Add(texts, 1);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(BitBtnOk, 0, wxRIGHT, 8);
  buttons->Add(BitBtnAbort, 0);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(head, 0, wxALL, 10);
  column->Add(ChkBoxForceFullReprogramming, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  column->Add(ChkBoxIgnoreProgrammingErrors, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  column->Add(ChkBoxProgramOnlyLONDevices, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  column->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 10);
  SetSizerAndFit(column);
  Centre(wxBOTH);
  Localize();
}

int TDlgConfirmSync::Execute(bool& fullReprogramming, bool& ignoreErrors, bool& onlyLonDevices) {
  // Ticks left from an earlier Execute on the same object must not carry over into this run.
  ChkBoxForceFullReprogramming->SetValue(false);
  ChkBoxIgnoreProgrammingErrors->SetValue(false);
  ChkBoxProgramOnlyLONDevices->SetValue(false);
  const int result = ShowModal();
  // The controls outlive the modal run, so they can still be read. The arguments are overwritten
  // after Cancel too, so a caller has to look at the answer before using them.
  fullReprogramming = ChkBoxForceFullReprogramming->GetValue();
  ignoreErrors = ChkBoxIgnoreProgrammingErrors->GetValue();
  onlyLonDevices = ChkBoxProgramOnlyLONDevices->GetValue();
  // wxID_OK gives 1 and every other end gives 2.
  return result == wxID_OK ? 1 : 2;
}
