// The database folder chooser's window.
#include "corvida/shell/DlgDatabaseFolder.h"

#include <wx/button.h>
#include <wx/dirctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <filesystem>

#include "platform/MessageBox.h"
#include "platform/ProgramPaths.h"
#include "platform/TextFunctions.h"
#include "platform/wx/WxText.h"

namespace {
// Lets the user pick a folder and hands it to chooser_, which decides what happens with it and
// also supplies the starting folder. The methods share createMode_: CreateDatabase sets it around
// ShowModal, and ArrangeButtons and OkClick read it to choose the buttons and the question to ask.
// In create mode the archive is restored only after the window has closed with OK.
constexpr int kClientWidth = 403;
constexpr int kClientHeight = 290;
constexpr int kButtonPanelHeight = 44;
}  // namespace

TDlgScegliDB::TDlgScegliDB(wxWindow* parent, TDatabaseFolderActions actions, const std::string& archive)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, "Chose the Database's path"),
      chooser_(std::move(actions)),
      archive_(archive.empty() ? ProgramFolder() + "/ZeroDB.tar" : archive) {
  SetName("DlgScegliDB");
  auto* top = new wxBoxSizer(wxVERTICAL);
  DirListBox = new wxGenericDirCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxDIRCTRL_DIR_ONLY | wxDIRCTRL_3D_INTERNAL);
  DirListBox->SetName("DirListBox");
  top->Add(DirListBox, 1, wxALL | wxEXPAND, 6);

  PnlButtons = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, kButtonPanelHeight));
  PnlButtons->SetName("PnlButtons");
  BitBtnOk = new wxButton(PnlButtons, wxID_OK, "&Ok");
  BitBtnOk->SetName("BitBtnOk");
  BitBtnOk->SetDefault();
  BitBtnAbort = new wxButton(PnlButtons, wxID_CANCEL, "&Exit");
  BitBtnAbort->SetName("BitBtnAbort");
  BitBtnNewFolder = new wxButton(PnlButtons, wxID_ANY, "&New folder");
  BitBtnNewFolder->SetName("BitBtnNewFolder");
  // The event is not skipped, so the built-in closing for wxID_OK does not run and OkClick alone
  // decides. "&Exit" has no handler and keeps the built-in closing.
  BitBtnOk->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OkClick(); });
  BitBtnNewFolder->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { NewFolderClick(); });
  // The panel has no sizer, so the buttons must be placed again at each change of its size.
  PnlButtons->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    ArrangeButtons();
    e.Skip();
  });
  top->Add(PnlButtons, 0, wxEXPAND);

  SetEscapeId(wxID_CANCEL);
  SetSizer(top);
  SetClientSize(kClientWidth, kClientHeight);
  Centre();
  Localize();
  DirListBox->GetTreeCtrl()->SetFocus();
}

std::string TDlgScegliDB::ChosenFolder() const { return FromWx(DirListBox->GetPath()); }

void TDlgScegliDB::SetChosenFolder(const std::string& folder) {
  std::error_code ec;
  // With the error code, a path that cannot be examined counts as no folder instead of throwing.
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
  DirListBox->ExpandPath(ToWx(folder));
  DirListBox->SetPath(ToWx(folder));
}

void TDlgScegliDB::ArrangeButtons() {
  BitBtnNewFolder->Show(createMode_);
  BitBtnNewFolder->Enable(createMode_);
  const int count = createMode_ ? 3 : 2;
  const int width = BitBtnOk->GetSize().x;
  const int panelWidth = PnlButtons->GetClientSize().x;
  const std::vector<int> lefts = ArrangeButtonLefts(panelWidth, width, count);
  // "&New folder" stands last, so a count of 2 leaves it out in select mode.
  wxButton* buttons[] = {BitBtnOk, BitBtnAbort, BitBtnNewFolder};
  const int y = (PnlButtons->GetClientSize().y - BitBtnOk->GetSize().y) / 2;
  for (int i = 0; i < count; ++i) buttons[i]->SetSize(lefts[i], y, width, -1);
}

int TDlgScegliDB::ShowModal() {
  SetChosenFolder(NativePath(chooser_.Begin(createMode_)));
  // The mode may have changed since the last size event, so the buttons are arranged again before
  // showing.
  ArrangeButtons();
  return TLocalizableForm<wxDialog>::ShowModal();
}

int TDlgScegliDB::CreateDatabase() {
  createMode_ = true;
  int result = mrCancel;
  if (ShowModal() == wxID_OK) result = chooser_.FinishCreate(ChosenFolder(), archive_);
  // Back to select mode, or the next plain ShowModal would still create.
  createMode_ = false;
  return result;
}

void TDlgScegliDB::OkClick() {
  const std::string folder = ChosenFolder();
  const bool close = createMode_ ? chooser_.ConfirmCreate(folder) : chooser_.ConfirmSelect(folder);
  if (close && IsModal()) EndModal(wxID_OK);
}

void TDlgScegliDB::NewFolderClick() {
  const std::string made = chooser_.MakeNewFolder(ChosenFolder());
  if (made.empty()) return;
  // The tree must be read again before the new folder can be selected in it.
  DirListBox->ReCreateTree();
  SetChosenFolder(made);
}
