// The value prompt and the device chooser; see ValuePrompts.h.
#include "corvida/shell/ValuePrompts.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/wx/WxText.h"

TDlgChiediValore* DlgChiediValore = nullptr;
TDlgChiediDispositivo* DlgChiediDispositivo = nullptr;

namespace {

// The OK and Cancel buttons of a dialog, in a row at the bottom right.
wxSizer* MakeButtonRow(wxDialog* dialog, wxButton*& ok, wxButton*& cancel) {
  ok = new wxButton(dialog, wxID_OK, "&Ok");
  cancel = new wxButton(dialog, wxID_CANCEL, "&Cancel");
  ok->SetDefault();
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->AddStretchSpacer();
  row->Add(ok, 0, wxALL, 5);
  row->Add(cancel, 0, wxALL, 5);
  return row;
}

}  // namespace

TDlgChiediValore::TDlgChiediValore(wxWindow* parent)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                 wxDEFAULT_DIALOG_STYLE) {
  LblPrompt = new wxStaticText(this, wxID_ANY, "Prompt");
  EdtValore = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(320, -1));
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(LblPrompt, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  column->Add(EdtValore, 0, wxEXPAND | wxALL, 10);
  column->Add(MakeButtonRow(this, BitBtn1, BitBtn2), 0, wxEXPAND | wxALL, 5);
  SetSizerAndFit(column);
  Centre(wxBOTH);
  EdtValore->SetFocus();
  Localize();
}

void TDlgChiediValore::SetPrompt(const std::string& prompt) {
  LblPrompt->SetLabel(ToWx(prompt));
  Fit();
}

void TDlgChiediValore::SetValue(const std::string& value) { EdtValore->ChangeValue(ToWx(value)); }

std::string TDlgChiediValore::Value() const { return FromWx(EdtValore->GetValue()); }

bool TDlgChiediValore::Ask(wxWindow* parent, const std::string& caption, const std::string& prompt,
                           std::string& value) {
  TDlgChiediValore dialog(parent);
  DlgChiediValore = &dialog;
  dialog.SetTitle(ToWx(caption));
  dialog.SetPrompt(prompt);
  dialog.SetValue(value);
  dialog.EdtValore->SetFocus();
  const bool accepted = dialog.ShowModal() == wxID_OK;
  if (accepted) value = dialog.Value();
  DlgChiediValore = nullptr;
  return accepted;
}

TDlgChiediDispositivo::TDlgChiediDispositivo(wxWindow* parent)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                 wxDEFAULT_DIALOG_STYLE) {
  Label1 = new wxStaticText(this, wxID_ANY, "Select a device");
  ComboBox = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(320, -1));
  wxButton* ok = nullptr;
  wxButton* cancel = nullptr;
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(Label1, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  column->Add(ComboBox, 0, wxEXPAND | wxALL, 10);
  column->Add(MakeButtonRow(this, ok, cancel), 0, wxEXPAND | wxALL, 5);
  SetSizerAndFit(column);
  Centre(wxBOTH);
  // The device names are data, not texts of the program.
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    if (event.IsShown()) ComboBox->SetFocus();
    event.Skip();
  });
  Localize();
}

void TDlgChiediDispositivo::SetItems(const std::vector<std::string>& items, int selected) {
  ComboBox->Clear();
  for (const std::string& item : items) ComboBox->Append(ToWx(item));
  if (items.empty()) return;
  ComboBox->SetSelection(selected >= 0 && selected < static_cast<int>(items.size()) ? selected : 0);
}

int TDlgChiediDispositivo::Selected() const { return ComboBox->GetSelection(); }
