// The login-mode and password dialogs' windows.
#include "corvida/shell/DlgPasswordIngresso.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/MessageBox.h"
#include "platform/Translation.h"
#include "platform/wx/WxText.h"

// ---- TDlgPasswordIngresso ---------------------------------------------------

TDlgPasswordIngresso::TDlgPasswordIngresso(wxWindow* parent, bool debugSwitch)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, "Select mode"), chooser_(debugSwitch) {
  SetName("DlgPasswordIngresso");
  auto* top = new wxBoxSizer(wxVERTICAL);

  Panel1 = new wxPanel(this, wxID_ANY);
  Panel1->SetName("Panel1");
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // The position in this list is what SelectLoginMode passes to Confirm: 0 for Design, 1 for
  // Maintenance. Reordering the texts would change which mode each one selects.
  const wxString items[] = {"Design", "Maintenance"};
  RadGrpLoginType = new wxRadioBox(Panel1, wxID_ANY, "Login for", wxDefaultPosition, wxDefaultSize, 2, items,
                                   2, wxRA_SPECIFY_COLS);
  RadGrpLoginType->SetName("RadGrpLoginType");
  RadGrpLoginType->SetSelection(0);
  row->Add(RadGrpLoginType, 1, wxALL | wxEXPAND, 6);
  EnterDebugMode = new wxPanel(Panel1, wxID_ANY, wxDefaultPosition, wxSize(25, 25), wxBORDER_SIMPLE);
  EnterDebugMode->SetName("EnterDebugMode");
  EnterDebugMode->SetBackgroundColour(wxColour(0, 128, 0));
  auto* dbg = new wxStaticText(EnterDebugMode, wxID_ANY, "DBG");
  dbg->SetName("LblDebug");
  auto* dbgSizer = new wxBoxSizer(wxVERTICAL);
  dbgSizer->Add(dbg, 1, wxALIGN_CENTER);
  EnterDebugMode->SetSizer(dbgSizer);
  // The minimum size keeps the square at 25 by 25, whatever its inner sizer would ask for.
  EnterDebugMode->SetMinSize(wxSize(25, 25));
  EnterDebugMode->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) { EnterDebugModeDblClick(); });
  // Mouse events do not travel up to the parent window, so a double click on the text would be
  // lost if only the panel were bound.
  dbg->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) { EnterDebugModeDblClick(); });
  row->Add(EnterDebugMode, 0, wxALL | wxALIGN_CENTER_VERTICAL, 6);
  Panel1->SetSizer(row);
  top->Add(Panel1, 1, wxEXPAND);

  Panel2 = new wxPanel(this, wxID_ANY);
  Panel2->SetName("Panel2");
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  // No handler is bound here: the dialog's built-in treatment of wxID_OK closes it, and
  // SelectLoginMode does the rest.
  BitBtnOk = new wxButton(Panel2, wxID_OK, "&Ok");
  BitBtnOk->SetName("BitBtnOk");
  BitBtnOk->SetDefault();
  BitBtnAbort = new wxButton(Panel2, wxID_CANCEL, "&Abort");
  BitBtnAbort->SetName("BitBtnAbort");
  buttons->AddStretchSpacer();
  buttons->Add(BitBtnOk, 0, wxALL, 6);
  buttons->Add(BitBtnAbort, 0, wxALL, 6);
  buttons->AddStretchSpacer();
  Panel2->SetSizer(buttons);
  top->Add(Panel2, 0, wxEXPAND);

  // Set before the fit, because a sizer leaves no room for a hidden window.
  EnterDebugMode->Show(chooser_.DebugPanelVisible());
  SetEscapeId(wxID_CANCEL);
  SetSizerAndFit(top);
  Centre();
  Localize();
}

// Begin starts each run afresh, and Confirm is reached only after OK, so an abort leaves the mode
// as Begin set it. OK can come from the button or from an accepted double click on the "DBG"
// panel; both then pass the selected position to Confirm.
bool TDlgPasswordIngresso::SelectLoginMode() {
  chooser_.Begin();
  RadGrpLoginType->SetSelection(0);
  RadGrpLoginType->Show();
  EnterDebugMode->Show(chooser_.DebugPanelVisible());
  // Showing or hiding the panel changes the room left for the radio box, so the sizers must run
  // again.
  Layout();
  if (ShowModal() != wxID_OK) return false;
  chooser_.Confirm(RadGrpLoginType->GetSelection());
  return true;
}

void TDlgPasswordIngresso::EnterDebugModeDblClick() {
  // A refused double click leaves the dialog open, with nothing changed in the window.
  if (!chooser_.DebugDoubleClick()) return;
  if (IsModal()) EndModal(wxID_OK);
}

// ---- TDlgPasswordChange -----------------------------------------------------

TDlgPasswordChange::TDlgPasswordChange(wxWindow* parent)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, "Change Password") {
  SetName("DlgPasswordChange");
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, 6, 8);
  // Columns count from 0, so it is the column of edits that takes the extra width.
  grid->AddGrowableCol(1);
  // Adds a label and its edit as one row of the two-column grid and returns the edit for its
  // member. The calls' order is also the tab order, since wxWidgets follows the order of creation.
  auto addRow = [&](const char* label, const char* name, long style) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* edit = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(160, -1), style);
    edit->SetName(name);
    grid->Add(edit, 1, wxEXPAND);
    return edit;
  };
  EdtOldPassword = addRow("Old password", "EdtOldPassword", wxTE_PASSWORD);
  EdtOldPassword->Disable();
  EdtNewPassword = addRow("New password", "EdtNewPassword", wxTE_PASSWORD);
  EdtConfirmNewPassword = addRow("Confirm new", "EdtConfirmNewPassword", wxTE_PASSWORD);
  top->Add(grid, 1, wxALL | wxEXPAND, 10);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  BitBtnOk = new wxButton(this, wxID_OK, "&Ok");
  BitBtnOk->SetName("BitBtnOk");
  BitBtnOk->SetDefault();
  BitBtnAbort = new wxButton(this, wxID_CANCEL, "&Exit");
  BitBtnAbort->SetName("BitBtnAbort");
  buttons->AddStretchSpacer();
  buttons->Add(BitBtnOk, 0, wxALL, 6);
  buttons->Add(BitBtnAbort, 0, wxALL, 6);
  buttons->AddStretchSpacer();
  top->Add(buttons, 0, wxEXPAND | wxBOTTOM, 4);
  // Not skipping the event keeps the built-in closing away, so the dialog can stay open when the
  // two texts differ.
  BitBtnOk->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OkClick(); });

  SetEscapeId(wxID_CANCEL);
  SetSizerAndFit(top);
  Centre();
  Localize();
}

// The outcome travels through the confirmed flag, not through ShowModal's result: it is cleared
// here first, and OkClick sets it before closing. Without the clearing, a confirmation from an
// earlier run could count for this one. The edits are emptied too, as the same dialog object can
// be run more than once.
bool TDlgPasswordChange::Chiamante(const std::string& oldPassword, std::string& newPassword) {
  SetPasswordChangeConfirmed(false);
  EdtOldPassword->ChangeValue(ToWx(oldPassword));
  EdtNewPassword->Clear();
  EdtConfirmNewPassword->Clear();
  EdtNewPassword->SetFocus();
  ShowModal();
  // The edit still holds its text here, because ending the modal loop hides the dialog without
  // destroying it.
  if (PasswordChangeConfirmed()) newPassword = FromWx(EdtNewPassword->GetValue());
  return PasswordChangeConfirmed();
}

void TDlgPasswordChange::OkClick() {
  if (NewPasswordConfirmed(FromWx(EdtNewPassword->GetValue()), FromWx(EdtConfirmNewPassword->GetValue()))) {
    SetPasswordChangeConfirmed(true);
    if (IsModal()) EndModal(wxID_OK);
    return;
  }
  ShowMessage(Translate(kPasswordMismatchMessage), {}, MsgIcon::Error);
  // Both edits are emptied because the stars do not show which of the two was mistyped.
  EdtNewPassword->Clear();
  EdtConfirmNewPassword->Clear();
  EdtNewPassword->SetFocus();
}
