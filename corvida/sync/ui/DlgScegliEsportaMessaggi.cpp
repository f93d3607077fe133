// The bus monitor's export chooser; see DlgScegliEsportaMessaggi.h.
#include "corvida/sync/ui/DlgScegliEsportaMessaggi.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/FileReplacement.h"
#include "platform/Translation.h"
#include "platform/wx/WxText.h"

// Asks which messages to export and to which file, and hands the answer back as a number and three
// strings. Execute resets the choice, runs the dialog and reads the controls only after it ended
// with OK. The radio buttons all lead to UpdateEdits, which opens the number edits for a range.
// Save ends the dialog only through BtnSaveClick, so a refused replacement leaves everything as
// typed.
TDlgScegliEsportaMessaggi::TDlgScegliEsportaMessaggi(wxWindow* parent)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, "Select messages to export") {
  // wxRB_GROUP starts a group that the next two buttons join, so checking one clears the others.
  RadGrpSelected =
      new wxRadioButton(this, wxID_ANY, "Selected", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  RadGrpRange = new wxRadioButton(this, wxID_ANY, "Range");
  RadGrpAll = new wxRadioButton(this, wxID_ANY, "All");
  LblDa = new wxStaticText(this, wxID_ANY, "From number");
  EdtDa = new wxTextCtrl(this, wxID_ANY);
  EdtDa->SetName("EdtDa");
  LblA = new wxStaticText(this, wxID_ANY, "To number");
  EdtA = new wxTextCtrl(this, wxID_ANY);
  EdtA->SetName("EdtA");
  LblFileName = new wxStaticText(this, wxID_ANY, "File");
  EdtFileName = new wxTextCtrl(this, wxID_ANY, "Monitor.TXT", wxDefaultPosition, wxSize(260, -1));
  EdtFileName->SetName("EdtFileName");
  Button1 = new wxButton(this, wxID_ANY, "...", wxDefaultPosition, wxSize(44, -1));
  BtnSave = new wxButton(this, wxID_OK, "&Save");
  BtnCancel = new wxButton(this, wxID_CANCEL, "&Cancel");
  RadGrpSelected->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { RadGrpSelectedClick(); });
  RadGrpRange->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { RadGrpRangeClick(); });
  RadGrpAll->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { RadGrpAllClick(); });
  Button1->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Button1Click(); });
  // The handler does not skip the event, so the default closing of a wxID_OK button does not
  // happen and BtnSaveClick decides.
  BtnSave->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BtnSaveClick(); });
  SetEscapeId(wxID_CANCEL);

  auto* range = new wxFlexGridSizer(2, 6, 8);
  range->Add(LblDa, 0, wxALIGN_CENTER_VERTICAL);
  range->Add(EdtDa, 0, wxEXPAND);
  range->Add(LblA, 0, wxALIGN_CENTER_VERTICAL);
  range->Add(EdtA, 0, wxEXPAND);
  auto* file = new wxBoxSizer(wxHORIZONTAL);
  file->Add(LblFileName, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  file->Add(EdtFileName, 1, wxEXPAND | wxRIGHT, 4);
  file->Add(Button1, 0);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(BtnSave, 0, wxRIGHT, 8);
  buttons->Add(BtnCancel, 0);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(RadGrpSelected, 0, wxALL, 8);
  column->Add(RadGrpRange, 0, wxLEFT | wxRIGHT, 8);
  column->Add(range, 0, wxLEFT | wxTOP, 28);
  column->Add(RadGrpAll, 0, wxALL, 8);
  column->Add(file, 0, wxEXPAND | wxALL, 8);
  column->Add(buttons, 0, wxALIGN_CENTER | wxALL, 8);
  SetSizerAndFit(column);
  Centre(wxBOTH);
  Localize();
}

int TDlgScegliEsportaMessaggi::Execute(std::string& fileName, std::string& from, std::string& to) {
  // Setting the value from code sends no radio event, so UpdateEdits is called by hand below. The
  // file name is not reset and carries over if the same dialog is run again.
  RadGrpSelected->SetValue(true);
  EdtDa->Clear();
  EdtA->Clear();
  UpdateEdits();
  // On cancel the caller's strings are left untouched.
  if (ShowModal() != wxID_OK) return 0;
  fileName = FromWx(EdtFileName->GetValue());
  // The numbers are passed on as typed, without a check here. For the other choices `from` and
  // `to` are not written.
  if (RadGrpRange->GetValue()) {
    from = FromWx(EdtDa->GetValue());
    to = FromWx(EdtA->GetValue());
    return 2;
  }
  return RadGrpAll->GetValue() ? 3 : 1;
}

void TDlgScegliEsportaMessaggi::RadGrpSelectedClick() { UpdateEdits(); }
void TDlgScegliEsportaMessaggi::RadGrpRangeClick() { UpdateEdits(); }
void TDlgScegliEsportaMessaggi::RadGrpAllClick() { UpdateEdits(); }

// Derives the state from the Range button alone, so it can be called at any time. The grey
// button-face colour marks the edits as closed.
void TDlgScegliEsportaMessaggi::UpdateEdits() {
  const bool range = RadGrpRange->GetValue();
  const wxColour colour = wxSystemSettings::GetColour(range ? wxSYS_COLOUR_WINDOW : wxSYS_COLOUR_BTNFACE);
  for (wxTextCtrl* edit : {EdtDa, EdtA}) {
    edit->Enable(range);
    edit->SetBackgroundColour(colour);
    edit->Refresh();
  }
}

void TDlgScegliEsportaMessaggi::BtnSaveClick() {
  // A file that is there already is replaced only when the installer says so.
  if (ConfirmReplacement(FromWx(EdtFileName->GetValue()))) EndModal(wxID_OK);
}

void TDlgScegliEsportaMessaggi::Button1Click() {
  // The dialog has no overwrite prompt of its own; the question is asked once, at Save, which also
  // covers a name typed by hand.
  wxFileDialog chooser(this, wxFileSelectorPromptStr, wxEmptyString, EdtFileName->GetValue(),
                       "Text|*.TXT|CSV|*.CSV|All files|*.*", wxFD_SAVE);
  // Cancelling the file chooser keeps the name shown.
  if (chooser.ShowModal() == wxID_OK) EdtFileName->SetValue(chooser.GetPath());
}
