// The plant list window; see FrmPlants.h.
#include "corvida/shell/FrmPlants.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <exception>
#include <string>

#include "corvida/shell/DlgPasswordIngresso.h"
#include "corvida/shell/DlgSamplePlant.h"
#include "corvida/shell/PlantNotes.h"
#include "corvida/shell/ValuePrompts.h"
#include "platform/MessageBox.h"
#include "platform/Translation.h"
#include "platform/wx/WxText.h"

// Shows the plant rows in a grid and three edits and hands every button to TPlantList, which calls
// back through Services when it needs a dialog or the tool bar. Whenever the list reports a
// change, the controls are enabled from its flags and, outside an edit, the grid and edits are
// filled again from the row cursor. Input goes the other way: selecting a grid row moves the
// cursor, and typing puts the row into edit mode and writes the field. The flag filling_ marks the
// window's own updates, so that they are not taken for user input.
TFrmPlants* FrmPlants = nullptr;

// The plant list's services through this window's dialogs.
class TFrmPlants::Services : public TPlantListServices {
 public:
  // Only stores the references: it runs from the window's initializer list, when the window's
  // controls do not exist yet.
  Services(TFrmPlants& form, TShellState& shell, std::function<void(bool)> enableToolBar)
      : form_(form), shell_(shell), enableToolBar_(std::move(enableToolBar)) {}

  void EnableToolBar(bool enabled) override {
    if (enableToolBar_) enableToolBar_(enabled);
  }

  bool AskValue(const std::string& caption, const std::string& prompt, std::string& value) override {
    // The answer is kept in a local so that the focus can go back to the plant window before
    // returning, whether the value was accepted or not.
    const bool accepted = TDlgChiediValore::Ask(&form_, caption, prompt, value);
    form_.SetFocus();
    return accepted;
  }

  bool ChooseSaveFile(const std::string& title, const std::string& fileName, const std::string& folder,
                      std::string& file) override {
    wxFileDialog dialog(&form_, ToWx(title), ToWx(folder), ToWx(fileName), "*.tar", wxFD_SAVE);
    // On cancel `file` keeps what the caller passed in; only a true result means it holds a chosen
    // path.
    if (dialog.ShowModal() != wxID_OK) return false;
    file = FromWx(dialog.GetPath());
    return true;
  }

  bool ChooseOpenFile(const std::string& title, const std::string& folder, std::string& file) override {
    wxFileDialog dialog(&form_, ToWx(title), ToWx(folder), "", "*.tar", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return false;
    file = FromWx(dialog.GetPath());
    return true;
  }

  bool ChooseSample(std::string& path) override {
    TDlgScegliEsempioImpianto dialog(&form_);
    // The global points at a dialog on this stack frame, so it is set only while Execute runs and
    // cleared before the dialog goes out of scope; otherwise it would dangle.
    DlgScegliEsempioImpianto = &dialog;
    const int result = dialog.Execute(path);
    DlgScegliEsempioImpianto = nullptr;
    // Only a result of 1 counts as a choice; any other value is reported as cancelled.
    return result == 1;
  }

  // The new password, typed twice in the password dialog, which stays open
  // on a mismatch.
  bool AskNewPassword(const std::string& oldPassword, std::string& password) override {
    TDlgPasswordChange dialog(&form_);
    return dialog.Chiamante(oldPassword, password);
  }

  void EditNotes() override {
    // The dialog is given the plant code the shell state holds at this moment, so the current
    // plant must be set before the call. The result of ShowModal is not passed on to the list.
    TDlgEditNotes dialog(&form_, shell_.PlantCode());
    DlgEditNotes = &dialog;
    dialog.ShowModal();
    DlgEditNotes = nullptr;
  }

 private:
  TFrmPlants& form_;
  TShellState& shell_;
  std::function<void(bool)> enableToolBar_;
};

// The order matters: the list keeps using the services, so they are made first, which follows from
// services_ being declared before list_. OnChange is connected only after BuildControls, because
// RefreshControls touches nearly all the controls and their pointers have no value until then.
TFrmPlants::TFrmPlants(wxWindow* parent, TShellState& shell, TDatabase& database,
                       std::function<void(bool)> enableToolBar)
    : TChildForm(parent, "Plants", wxSize(787, 472)),
      services_(std::make_unique<Services>(*this, shell, std::move(enableToolBar))),
      list_(std::make_unique<TPlantList>(shell, database, *services_)) {
  FrmPlants = this;
  BuildControls();
  list_->OnChange = [this] { RefreshControls(); };
  Localize();
}

TFrmPlants::~TFrmPlants() {
  // The edits' handlers must not reach the list while it goes.
  filling_ = true;
  // The callback is dropped before the list is destroyed, so a late change report cannot reach
  // RefreshControls. The list then goes while the services and the child controls are still there,
  // since those are destroyed only after this body.
  list_->OnChange = nullptr;
  list_.reset();
  // The global is cleared only if it still names this window; a window created later has already
  // put itself there and must stay reachable.
  if (FrmPlants == this) FrmPlants = nullptr;
}

void TFrmPlants::BuildControls() {
  SetBackgroundColour(wxColour(192, 192, 255));
  auto* root = new wxPanel(this);
  root->SetBackgroundColour(wxColour(192, 192, 255));

  PnlGeneral = new wxPanel(root);
  GrpBoxProjectInformation = new wxStaticBox(PnlGeneral, wxID_ANY, "Project information");
  auto* information = new wxStaticBoxSizer(GrpBoxProjectInformation, wxHORIZONTAL);
  information->Add(new wxStaticText(GrpBoxProjectInformation, wxID_ANY, "Description"), 0,
                   wxALIGN_CENTRE_VERTICAL | wxALL, 5);
  DBEdtImpDescrizione = new wxTextCtrl(GrpBoxProjectInformation, wxID_ANY);
  DBEdtImpDescrizione->SetToolTip("Project description");
  DBEdtImpDescrizione->SetMaxLength(50);
  information->Add(DBEdtImpDescrizione, 1, wxALL, 5);

  GrpBoxPlantConnection = new wxStaticBox(PnlGeneral, wxID_ANY, "Connection from remote plant");
  auto* connection = new wxStaticBoxSizer(GrpBoxPlantConnection, wxHORIZONTAL);
  connection->Add(new wxStaticText(GrpBoxPlantConnection, wxID_ANY, "Phone number"), 0,
                  wxALIGN_CENTRE_VERTICAL | wxALL, 5);
  DBEdtImpTelefono = new wxTextCtrl(GrpBoxPlantConnection, wxID_ANY);
  DBEdtImpTelefono->SetToolTip("Plant phone number");
  DBEdtImpTelefono->SetMaxLength(23);
  connection->Add(DBEdtImpTelefono, 1, wxALL, 5);
  connection->Add(new wxStaticText(GrpBoxPlantConnection, wxID_ANY, "Password"), 0,
                  wxALIGN_CENTRE_VERTICAL | wxALL, 5);
  DbEdtImpPassword =
      new wxTextCtrl(GrpBoxPlantConnection, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
  DbEdtImpPassword->SetMaxLength(8);
  DbEdtImpPassword->SetToolTip("Plant login passord");
  connection->Add(DbEdtImpPassword, 0, wxALL, 5);
  BitBtnPassword = new wxButton(GrpBoxPlantConnection, wxID_ANY, "Change ...");
  BitBtnPassword->SetToolTip("Change plant login password");
  connection->Add(BitBtnPassword, 0, wxALL, 5);

  GroupBox1 = new wxStaticBox(PnlGeneral, wxID_ANY, "Plants available");
  auto* plants = new wxStaticBoxSizer(GroupBox1, wxVERTICAL);
  DBGrid1 =
      new wxListCtrl(GroupBox1, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL);
  DBGrid1->AppendColumn("Number", wxLIST_FORMAT_RIGHT, 80);
  DBGrid1->AppendColumn("Plant", wxLIST_FORMAT_LEFT, 420);
  plants->Add(DBGrid1, 1, wxEXPAND | wxALL, 5);

  auto* general = new wxBoxSizer(wxVERTICAL);
  general->Add(information, 0, wxEXPAND | wxALL, 5);
  general->Add(connection, 0, wxEXPAND | wxALL, 5);
  general->Add(plants, 1, wxEXPAND | wxALL, 5);
  PnlGeneral->SetSizer(general);

  PnlBtn = new wxPanel(root);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  // Creates one button of the column, stores it in the member passed by reference and binds its
  // click to a member function. The handler is captured by value because the parameter is gone
  // when the click comes. A null hint leaves the button without a tooltip, and the order of the
  // calls is the order on screen.
  auto add = [&](wxButton*& button, const char* label, const char* hint, void (TFrmPlants::*handler)()) {
    button = new wxButton(PnlBtn, wxID_ANY, label, wxDefaultPosition, wxSize(125, 40));
    if (hint) button->SetToolTip(hint);
    button->Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); });
    buttons->Add(button, 0, wxBOTTOM, 2);
  };
  add(SpdBtnNew, "&New project", "Create a plant", &TFrmPlants::SpdBtnNewClick);
  add(SpdBtnDelete, "&Delete project", "Remove current plant", &TFrmPlants::SpdBtnDeleteClick);
  add(SpdBtnNote, "Project no&tes", nullptr, &TFrmPlants::SpdBtnNoteClick);
  add(SpdBtnCopyFrom, "Project c&opy", nullptr, &TFrmPlants::SpdBtnCopyFromClick);
  add(SpdBtnExportProject, "Project &export", "Export a plant into a tar file",
      &TFrmPlants::SpdBtnExportProjectClick);
  add(SpdBtnImportProject, "Project &import", "Import a plant from a tar file",
      &TFrmPlants::SpdBtnImportProjectClick);
  add(SpdBtnExamples, "Project e&xamples", "Import a plant from an example",
      &TFrmPlants::SpdBtnExamplesClick);
  // The spacer takes the spare height, which keeps Ok and Cancel at the bottom, apart from the
  // plant commands.
  buttons->AddStretchSpacer();
  add(SpdBtnPost, "&Ok", "Confirm operation", &TFrmPlants::SpdBtnPostClick);
  add(SpdBtnCancel, "&Cancel", "Cancel operation", &TFrmPlants::SpdBtnCancelClick);
  PnlBtn->SetSizer(buttons);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(PnlGeneral, 1, wxEXPAND | wxALL, 4);
  row->Add(PnlBtn, 0, wxEXPAND | wxALL, 4);
  root->SetSizer(row);
  auto* whole = new wxBoxSizer(wxVERTICAL);
  whole->Add(root, 1, wxEXPAND);
  SetSizer(whole);

  BitBtnPassword->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BitBtnPasswordClick(); });
  DBGrid1->Bind(wxEVT_LIST_ITEM_SELECTED, &TFrmPlants::OnGridSelected, this);
  // Typing starts editing; moving between rows (ChangeValue) does not.
  DBEdtImpDescrizione->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    if (!filling_) EditField(DBEdtImpDescrizione, "ImpDescrizione");
  });
  DBEdtImpTelefono->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    if (!filling_) EditField(DBEdtImpTelefono, "ImpTelefono");
  });
  DbEdtImpPassword->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    if (!filling_) EditField(DbEdtImpPassword, "ImpPassword");
  });
}

// The list must open its rows first: FillGrid leaves the grid empty while they are closed, and it
// takes the row to select from the cursor the list has set.
void TFrmPlants::FormShow() {
  list_->Show();
  FillGrid();
  RefreshControls();
}

// Runs on each change of the text, so the row follows the typing and there is nothing left to
// collect from the edits at Ok. StartEditing may report a change, but RefreshControls leaves the
// edits alone while editing, so the typed text survives.
void TFrmPlants::EditField(wxTextCtrl* edit, const char* field) {
  TTable& rows = list_->Rows();
  if (!rows.Active() || rows.IsEmpty()) return;
  list_->StartEditing();
  // Asking for edit mode does not guarantee it; unless the row is being edited or inserted, the
  // field is not written.
  if (rows.State() != dsEdit && rows.State() != dsInsert) return;
  try {
    rows.FieldByName(field).SetAsString(FromWx(edit->GetValue()));
  } catch (const std::exception& e) {
    ShowMessage(e.what(), {}, MsgIcon::Error, MsgButtons::Ok);
    filling_ = true;
    edit->ChangeValue(ToWx(rows.FieldByName(field).AsString()));
    filling_ = false;
  }
}

// Rebuilds the grid from the rows and selects the cursor's plant again. With codes 3, 7 and 12 and
// the cursor on 7, the loop sets `selected` to 1 and runs to the end, then Locate brings the
// cursor back to 7. Rows that are closed or not in browse state leave the grid empty, because
// walking them would move the cursor off a row being edited.
void TFrmPlants::FillGrid() {
  TTable& rows = list_->Rows();
  filling_ = true;
  DBGrid1->DeleteAllItems();
  if (rows.Active() && rows.State() == dsBrowse) {
    // Codes are read whole: a code cut to 32 bits is another plant's.
    const long long current = rows.IsEmpty() ? 0 : rows.FieldByName("ImpCodice").AsLargeInt();
    long selected = -1;
    for (rows.First(); !rows.Eof(); rows.Next()) {
      const long long code = rows.FieldByName("ImpCodice").AsLargeInt();
      const long item = DBGrid1->InsertItem(DBGrid1->GetItemCount(), ToWx(std::to_string(code)));
      DBGrid1->SetItem(item, 1, ToWx(rows.FieldByName("ImpDescrizione").AsString()));
      DBGrid1->SetItemData(item, static_cast<wxUIntPtr>(code));
      if (code == current) selected = item;
    }
    // The loop has left the cursor past the last row; without this step ShowCursorRow and the
    // plant commands would not work on the selected plant.
    if (!rows.IsEmpty()) rows.Locate("ImpCodice", {TValue(current)});
    if (selected >= 0) {
      // Selecting an item by code raises the same event as a click; filling_ is still set here, so
      // OnGridSelected ignores it.
      DBGrid1->SetItemState(selected, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                            wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
      DBGrid1->EnsureVisible(selected);
    }
  }
  filling_ = false;
}

// Without a current row the edits are emptied, so they do not keep showing the values of a plant
// that is gone. ChangeValue sends no text event, and filling_ guards the handlers as well, so
// showing a row does not start an edit.
void TFrmPlants::ShowCursorRow() {
  TTable& rows = list_->Rows();
  const bool hasRow = rows.Active() && !rows.IsEmpty();
  filling_ = true;
  DBEdtImpDescrizione->ChangeValue(hasRow ? ToWx(rows.FieldByName("ImpDescrizione").AsString()) : wxString());
  DBEdtImpTelefono->ChangeValue(hasRow ? ToWx(rows.FieldByName("ImpTelefono").AsString()) : wxString());
  DbEdtImpPassword->ChangeValue(hasRow ? ToWx(rows.FieldByName("ImpPassword").AsString()) : wxString());
  filling_ = false;
}

void TFrmPlants::OnGridSelected(wxListEvent& event) {
  if (filling_) return;
  TTable& rows = list_->Rows();
  // The cursor is moved only in browse state, as leaving a row in the middle of an edit would
  // disturb the pending changes.
  if (!rows.Active() || rows.State() != dsBrowse) return;
  // The row is found by the plant code stored with the item, not by its position, so the grid and
  // the table need not count rows alike.
  rows.Locate("ImpCodice", {TValue(static_cast<long long>(event.GetData()))});
  ShowCursorRow();
}

// Applies the list's flags to the controls. It is also the OnChange handler, so it runs after
// changes made by the list itself as well as at the window's opening.
void TFrmPlants::RefreshControls() {
  const TPlantListControls& c = list_->Controls();
  SpdBtnNew->Enable(c.NewPlant);
  SpdBtnDelete->Enable(c.DeletePlant);
  SpdBtnCopyFrom->Enable(c.CopyPlant);
  SpdBtnExportProject->Enable(c.ExportPlant);
  SpdBtnImportProject->Enable(c.ImportPlant);
  SpdBtnExamples->Enable(c.Samples);
  SpdBtnNote->Enable(!c.Editing);
  SpdBtnPost->Enable(c.Post);
  SpdBtnCancel->Enable(c.Cancel);
  BitBtnPassword->Enable(c.ChangePassword);
  GrpBoxProjectInformation->Enable(c.ProjectInformation);
  DBEdtImpDescrizione->Enable(c.ProjectInformation);
  DBEdtImpDescrizione->SetBackgroundColour(
      wxSystemSettings::GetColour(c.ProjectInformation ? wxSYS_COLOUR_WINDOW : wxSYS_COLOUR_BTNFACE));
  // The grid is locked during an edit so that no click can select another plant before Ok or
  // Cancel.
  DBGrid1->Enable(!c.Editing);
  // While editing, the edits hold what the user typed.
  if (c.Editing) return;
  FillGrid();
  ShowCursorRow();
}

void TFrmPlants::SpdBtnNewClick() {
  list_->NewPlant();
  // Needed because RefreshControls returns early during an edit: without it the edits would still
  // show the previous plant instead of the new row.
  ShowCursorRow();
  // The list may come back without having started an edit; the focus moves to the description only
  // when there is a new row to type into and that edit is enabled.
  if (list_->Controls().Editing && list_->Controls().ProjectInformation) DBEdtImpDescrizione->SetFocus();
}
