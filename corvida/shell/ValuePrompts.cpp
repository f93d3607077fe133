// The value prompt and the device chooser; see ValuePrompts.h.
#include "corvida/shell/ValuePrompts.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <charconv>
#include <cstdint>
#include <stdexcept>

#include "corvida/plant/MainInterfaceImpl.h"
#include "platform/MessageBox.h"
#include "platform/StringList.h"
#include "platform/Translation.h"
#include "platform/wx/WxText.h"

// Asks the user for values in three modal dialogs built in code: one free text, one choice from a
// list, and a larger form about copies, calls, entry panels and a derived device. The larger form
// always contains its four panels, and Run shows the ones an Execute method asks for. ExecuteGarvo
// and ExecuteZq fill the fields from their reference parameters, run the form and write the
// answers back after OK. The accepted device types come from a source function, by default the
// host's list.
TDlgChiediValore* DlgChiediValore = nullptr;
TDlgChiediValoreEDispositivo* DlgChiediValoreEDispositivo = nullptr;
TDlgChiediDispositivo* DlgChiediDispositivo = nullptr;

namespace {

// The OK and Cancel buttons of a dialog, in a row at the bottom right.
wxSizer* MakeButtonRow(wxDialog* dialog, wxButton*& ok, wxButton*& cancel) {
  // The standard ids let wxDialog end its modal loop by itself, so no click handlers are needed.
  // The buttons belong to the dialog; the references only tell the caller where they are.
  ok = new wxButton(dialog, wxID_OK, "&Ok");
  cancel = new wxButton(dialog, wxID_CANCEL, "&Cancel");
  ok->SetDefault();
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->AddStretchSpacer();
  row->Add(ok, 0, wxALL, 5);
  row->Add(cancel, 0, wxALL, 5);
  return row;
}

// The edit's text as a whole decimal number; 0 when it is not one.
int NumberOf(const wxTextCtrl* edit) {
  const std::string text = FromWx(edit->GetValue());
  int value = 0;
  // The whole text must be consumed, without spaces or a plus sign. "12" gives 12 and "-3" gives
  // -3, while "12a", " 12", an empty text and a number too large for int all give 0.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The types the host accepts under `parent`.
std::vector<std::pair<std::string, int>> HostAcceptedTypes(TTreeNode* parent) {
  std::vector<std::pair<std::string, int>> types;
  // Without a host, or without a list from it, the result is empty, which leaves the
  // derived-device choice with no entries.
  if (HostInterface == nullptr) return types;
  const TStringList* accepted = HostInterface->GetAcceptedDeviceTypes(parent);
  if (accepted == nullptr) return types;
  // Each object slot of the list carries a number, not an address, so it must not be dereferenced.
  // The cast goes through intptr_t because a pointer can be wider than an int.
  for (int i = 0; i < accepted->Count(); ++i)
    types.emplace_back(accepted->Strings(i),
                       static_cast<int>(reinterpret_cast<std::intptr_t>(accepted->Objects(i))));
  return types;
}

// A panel holding `check` (or a label) and its edit in one row.
wxBoxSizer* Row(wxWindow* first, wxWindow* second) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // The first control takes the spare width and the second keeps its own, which lines the edits up
  // at the right edge of the panel.
  row->Add(first, 1, wxALIGN_CENTRE_VERTICAL | wxALL, 5);
  row->Add(second, 0, wxALL, 5);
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
  // Runs last, when the controls and their English texts are in place.
  Localize();
}

void TDlgChiediValore::SetPrompt(const std::string& prompt) {
  LblPrompt->SetLabel(ToWx(prompt));
  // The prompt decides the width and height needed, so the dialog is fitted again.
  Fit();
}

void TDlgChiediValore::SetValue(const std::string& value) { EdtValore->ChangeValue(ToWx(value)); }

std::string TDlgChiediValore::Value() const { return FromWx(EdtValore->GetValue()); }

bool TDlgChiediValore::Ask(wxWindow* parent, const std::string& caption, const std::string& prompt,
                           std::string& value) {
  TDlgChiediValore dialog(parent);
  // The global points at a dialog on the stack, so it is valid only while Ask is running and is
  // cleared before the return.
  DlgChiediValore = &dialog;
  dialog.SetTitle(ToWx(caption));
  dialog.SetPrompt(prompt);
  dialog.SetValue(value);
  dialog.EdtValore->SetFocus();
  const bool accepted = dialog.ShowModal() == wxID_OK;
  // On Cancel the caller's value stays as it was.
  if (accepted) value = dialog.Value();
  DlgChiediValore = nullptr;
  return accepted;
}

TDlgChiediDispositivo::TDlgChiediDispositivo(wxWindow* parent)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                 wxDEFAULT_DIALOG_STYLE) {
  Label1 = new wxStaticText(this, wxID_ANY, "Select a device");
  ComboBox = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(320, -1));
  // Nothing needs these buttons later, so local pointers are enough; the dialog deletes the
  // buttons with itself.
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
    // Skip passes the event on, so that other handlers of the show event still run.
    event.Skip();
  });
  Localize();
}

void TDlgChiediDispositivo::SetItems(const std::vector<std::string>& items, int selected) {
  ComboBox->Clear();
  for (const std::string& item : items) ComboBox->Append(ToWx(item));
  // With no items nothing can be selected, and Selected then gives wxNOT_FOUND (-1).
  if (items.empty()) return;
  // A position outside the list falls back to the first item: with three items, both -1 and 3
  // select item 0.
  ComboBox->SetSelection(selected >= 0 && selected < static_cast<int>(items.size()) ? selected : 0);
}

int TDlgChiediDispositivo::Selected() const { return ComboBox->GetSelection(); }

// An empty source is replaced by HostAcceptedTypes, so acceptedTypes_ can be called without a
// check. Passing a source lets the dialog work without a host.
TDlgChiediValoreEDispositivo::TDlgChiediValoreEDispositivo(wxWindow* parent,
                                                           TAcceptedTypesSource acceptedTypes)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                 wxDEFAULT_DIALOG_STYLE),
      acceptedTypes_(acceptedTypes ? std::move(acceptedTypes) : TAcceptedTypesSource(HostAcceptedTypes)) {
  const wxSize edit(120, -1);
  // Each group has a panel and sizer of its own, so hiding the panel takes the whole group out of
  // the layout.
  PnlAddCopies = new wxPanel(this);
  LblPrompt = new wxStaticText(PnlAddCopies, wxID_ANY, "How many copies ?");
  EdtValore = new wxTextCtrl(PnlAddCopies, wxID_ANY, "", wxDefaultPosition, edit);
  LblBlockDescription = new wxStaticText(PnlAddCopies, wxID_ANY, "Block description");
  EdtBlockDescription = new wxTextCtrl(PnlAddCopies, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1));
  auto* copies = new wxBoxSizer(wxVERTICAL);
  copies->Add(Row(LblPrompt, EdtValore), 0, wxEXPAND);
  copies->Add(Row(LblBlockDescription, EdtBlockDescription), 0, wxEXPAND);
  PnlAddCopies->SetSizer(copies);

  PnlAddEntryPanel = new wxPanel(this);
  ChkBoxAddEntryPanel = new wxCheckBox(PnlAddEntryPanel, wxID_ANY, "How many Simbra entry panels ?");
  EdtAddEntryPanel = new wxTextCtrl(PnlAddEntryPanel, wxID_ANY, "", wxDefaultPosition, edit);
  PnlAddEntryPanel->SetSizer(Row(ChkBoxAddEntryPanel, EdtAddEntryPanel));

  PnlAddUser = new wxPanel(this);
  ChkBoxAddUser = new wxCheckBox(PnlAddUser, wxID_ANY, "How many calls ?");
  EdtAddUser = new wxTextCtrl(PnlAddUser, wxID_ANY, "", wxDefaultPosition, edit);
  LblCallCode = new wxStaticText(PnlAddUser, wxID_ANY, "Call code");
  EdtCallCode = new wxTextCtrl(PnlAddUser, wxID_ANY, "", wxDefaultPosition, edit);
  LblCallDescription = new wxStaticText(PnlAddUser, wxID_ANY, "Call description");
  EdtCallDescription = new wxTextCtrl(PnlAddUser, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1));
  auto* users = new wxBoxSizer(wxVERTICAL);
  users->Add(Row(ChkBoxAddUser, EdtAddUser), 0, wxEXPAND);
  users->Add(Row(LblCallCode, EdtCallCode), 0, wxEXPAND);
  users->Add(Row(LblCallDescription, EdtCallDescription), 0, wxEXPAND);
  PnlAddUser->SetSizer(users);

  PnlAddDerivate = new wxPanel(this);
  ChkBoxAddDerivate = new wxCheckBox(PnlAddDerivate, wxID_ANY, "Add derivate");
  CmbBoxAddDerivate = new wxChoice(PnlAddDerivate, wxID_ANY, wxDefaultPosition, wxSize(200, -1));
  PnlAddDerivate->SetSizer(Row(ChkBoxAddDerivate, CmbBoxAddDerivate));

  // SetValue sends no checkbox event, so the handlers do not run here; they are not needed, since
  // new controls are enabled and that matches the ticks.
  for (wxCheckBox* box : {ChkBoxAddEntryPanel, ChkBoxAddUser, ChkBoxAddDerivate}) box->SetValue(true);
  ChkBoxAddDerivate->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ChkBoxAddDerivateClick(); });
  ChkBoxAddUser->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ChkBoxAddUserClick(); });
  ChkBoxAddEntryPanel->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ChkBoxAddEntryPanelClick(); });

  auto* column = new wxBoxSizer(wxVERTICAL);
  for (wxPanel* panel : {PnlAddCopies, PnlAddEntryPanel, PnlAddUser, PnlAddDerivate})
    column->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
  // Run sets a fixed height, and this spacer takes up what is left over so that the buttons stay
  // at the bottom.
  column->AddStretchSpacer();
  column->Add(MakeButtonRow(this, BitBtnOk, BitBtnCancel), 0, wxEXPAND | wxALL, 5);
  // The size is not fitted here because Run sets it for each combination of panels.
  SetSizer(column);
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    if (event.IsShown()) EdtValore->SetFocus();
    event.Skip();
  });
  Localize();
}

void TDlgChiediValoreEDispositivo::ChkBoxAddDerivateClick() {
  // The choice needs its box both enabled and ticked; the enabled state is what ChkBoxAddUserClick
  // changes.
  CmbBoxAddDerivate->Enable(ChkBoxAddDerivate->IsEnabled() && ChkBoxAddDerivate->GetValue());
}

void TDlgChiediValoreEDispositivo::ChkBoxAddUserClick() {
  // Derived devices hang under calls: no calls, no derived device.
  const bool calls = ChkBoxAddUser->GetValue();
  EdtAddUser->Enable(calls);
  ChkBoxAddDerivate->Enable(calls);
  // Enabling a box sends no click event, so the dependent choice is updated by a direct call. The
  // tick of the derived box is kept, and ticking calls again brings back the earlier state.
  ChkBoxAddDerivateClick();
}

void TDlgChiediValoreEDispositivo::ChkBoxAddEntryPanelClick() {
  EdtAddEntryPanel->Enable(ChkBoxAddEntryPanel->GetValue());
}

// `block` concerns two controls inside the copies panel, so it has a visible effect only together
// with `copies`. The caller must have filled the fields before, since this method changes no
// values.
int TDlgChiediValoreEDispositivo::Run(bool copies, bool block, bool entries, bool users, bool derived,
                                      int height) {
  const std::pair<wxPanel*, bool> panels[] = {
      {PnlAddCopies, copies}, {PnlAddEntryPanel, entries}, {PnlAddUser, users}, {PnlAddDerivate, derived}};
  for (const auto& [panel, shown] : panels) {
    panel->Show(shown);
    // Hidden panels are disabled as well, and with them the controls they contain.
    panel->Enable(shown);
  }
  LblBlockDescription->Show(block);
  EdtBlockDescription->Show(block);
  LblBlockDescription->Enable(block);
  EdtBlockDescription->Enable(block);
  Layout();
  Fit();
  // Fit supplies the width for the visible panels, and the height is then replaced by the caller's
  // fixed value. Centring follows because it depends on the final size.
  SetSize(wxSize(GetSize().GetWidth(), height));
  Centre(wxBOTH);
  return ShowModal() == wxID_OK ? mrOk : mrCancel;
}

// Only the result code is returned; the field texts are neither filled before nor read after.
int TDlgChiediValoreEDispositivo::ExecuteCopies() { return Run(true, false, false, false, false, 146); }

int TDlgChiediValoreEDispositivo::ExecuteCopiesDerivate() {
  return Run(true, false, false, false, true, 219);
}

// Choice entries and derivedIndexes_ are filled in step, so position n in one belongs to position
// n in the other. `derived` comes in as such a position, not as a type number, and becomes 0 when
// it is out of range.
void TDlgChiediValoreEDispositivo::FillDerived(TTreeNode* templateNode, int& derived) {
  if (templateNode == nullptr) throw std::invalid_argument("FatherNode != NULL");
  CmbBoxAddDerivate->Clear();
  derivedIndexes_.clear();
  for (const auto& [description, index] : acceptedTypes_(templateNode)) {
    CmbBoxAddDerivate->Append(ToWx(description));
    derivedIndexes_.push_back(index);
  }
  // With no accepted types nothing is selected and `derived` stays untouched; ChosenDerived then
  // throws if the box is still ticked.
  if (derivedIndexes_.empty()) return;
  if (derived < 0 || derived >= static_cast<int>(derivedIndexes_.size())) derived = 0;
  CmbBoxAddDerivate->SetSelection(derived);
}

// Turns the selected position into the type number stored for it: with derivedIndexes_ holding 4
// and 9, selecting the second entry gives 9. An unticked box gives -1, without looking at the
// selection.
int TDlgChiediValoreEDispositivo::ChosenDerived() const {
  if (!ChkBoxAddDerivate->GetValue()) return -1;
  const int selected = CmbBoxAddDerivate->GetSelection();
  if (selected == wxNOT_FOUND || selected >= static_cast<int>(derivedIndexes_.size()))
    throw std::runtime_error(Translate("No device type can be added here"));
  return derivedIndexes_[static_cast<size_t>(selected)];
}

int TDlgChiediValoreEDispositivo::ExecuteGarvo(const std::string& copiesPrompt, int& copies, int& derived,
                                               TTreeNode* templateNode, const std::string& derivedPrompt,
                                               std::string& callDescription, std::string& callCode,
                                               int& calls, const std::string& callsPrompt,
                                               std::string& blockDescription) {
  // Comes before anything is shown, so a null template node throws without opening the dialog.
  FillDerived(templateNode, derived);
  LblPrompt->SetLabel(ToWx(copiesPrompt));
  EdtValore->ChangeValue(wxString::Format("%d", copies));
  ChkBoxAddUser->SetLabel(ToWx(callsPrompt));
  EdtAddUser->ChangeValue(wxString::Format("%d", calls));
  ChkBoxAddDerivate->SetLabel(ToWx(derivedPrompt));
  if (Run(true, true, false, true, true, 435) != mrOk) return mrCancel;
  // Read before any answer is written back, because it can throw; the counts and texts of the
  // caller are then still unchanged.
  const int chosen = ChosenDerived();
  copies = NumberOf(EdtValore);
  blockDescription = FromWx(EdtBlockDescription->GetValue());
  if (ChkBoxAddUser->GetValue()) {
    calls = NumberOf(EdtAddUser);
    callCode = FromWx(EdtCallCode->GetValue());
    callDescription = FromWx(EdtCallDescription->GetValue());
  } else {
    // -1 says that no calls were wanted, which differs from the 0 of an unreadable number. The
    // call code and description keep their earlier values in this case.
    calls = -1;
  }
  derived = chosen;
  return mrOk;
}

// Works like ExecuteGarvo, but with the entry-panel group shown and without the block description.
// The call code and description are visible with the calls group, yet they are not handed back.
int TDlgChiediValoreEDispositivo::ExecuteZq(const std::string& copiesPrompt, int& copies, int& derived,
                                            TTreeNode* templateNode, const std::string& derivedPrompt,
                                            int& entries, const std::string& entriesPrompt, int& calls,
                                            const std::string& callsPrompt) {
  FillDerived(templateNode, derived);
  LblPrompt->SetLabel(ToWx(copiesPrompt));
  EdtValore->ChangeValue(wxString::Format("%d", copies));
  ChkBoxAddEntryPanel->SetLabel(ToWx(entriesPrompt));
  EdtAddEntryPanel->ChangeValue(wxString::Format("%d", entries));
  ChkBoxAddUser->SetLabel(ToWx(callsPrompt));
  EdtAddUser->ChangeValue(wxString::Format("%d", calls));
  ChkBoxAddDerivate->SetLabel(ToWx(derivedPrompt));
  if (Run(true, false, true, true, true, 500) != mrOk) return mrCancel;
  const int chosen = ChosenDerived();
  copies = NumberOf(EdtValore);
  // Both counts follow the same rule: an unticked box gives -1, a ticked one the number typed, or
  // 0 when the text is no number.
  calls = ChkBoxAddUser->GetValue() ? NumberOf(EdtAddUser) : -1;
  entries = ChkBoxAddEntryPanel->GetValue() ? NumberOf(EdtAddEntryPanel) : -1;
  derived = chosen;
  return mrOk;
}
