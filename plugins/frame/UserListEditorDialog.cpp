// The user-list editor's windows (see UserListEditorDialog.h).
#include "plugins/frame/UserListEditorDialog.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "platform/MessageBox.h"
#include "platform/wx/WxText.h"
#include "plugin-interface/MainInterface.h"

namespace {

// The light-blue button panel of both dialogs.
const wxColour kButtonPanelColour(192, 192, 255);

// The button panel with `buttons` (label, id) from the right.
wxPanel* ButtonPanel(wxWindow* parent, TMainInterface& main,
                     std::initializer_list<std::pair<const char*, int>> buttons,
                     std::vector<wxButton*>& made) {
  // Wx deletes the panel with its parent and the buttons with the panel, so `made` holds plain
  // pointers that nobody frees. They come in the order of `buttons`, which callers rely on when
  // they index them.
  auto* panel = new wxPanel(parent);
  panel->SetBackgroundColour(kButtonPanelColour);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  // The spacer takes all the spare width and so pushes the buttons to the right edge.
  sizer->AddStretchSpacer();
  for (const auto& [label, id] : buttons) {
    auto* button = new wxButton(panel, id, ToWx(main.Translate(label)));
    sizer->Add(button, 0, wxALL, 6);
    made.push_back(button);
  }
  panel->SetSizer(sizer);
  return panel;
}

}  // namespace

// The list belongs to the `parent` window and is not freed here. Without wxLC_SINGLE_SEL several
// rows can be selected. The column order is fixed: SetCodeCaption and SetRows address the call
// code as column 1 and the name as column 2.
TUserGrid::TUserGrid(wxWindow* parent, TMainInterface& main) : main_(main) {
  list_ = new wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(460, 260), wxLC_REPORT | wxLC_HRULES);
  list_->SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_SWISS)));
  list_->AppendColumn(ToWx(main_.Translate("Address Vyr")), wxLIST_FORMAT_LEFT, 100);
  list_->AppendColumn(ToWx(UserCallCodeCaption(main_, false)), wxLIST_FORMAT_LEFT, 160);
  list_->AppendColumn(ToWx(main_.Translate("User name")), wxLIST_FORMAT_LEFT, 180);
}

void TUserGrid::SetCodeCaption(const std::string& caption) {
  wxListItem column;
  // With the text alone in the mask, the column keeps its width and alignment.
  column.SetMask(wxLIST_MASK_TEXT);
  column.SetText(ToWx(caption));
  list_->SetColumn(1, column);
}

// Item i of the control always shows rows_[i], which is how Selected gets from an item back to its
// entry. Sorting the control alone would break that link and make the dialogs act on the wrong
// users.
void TUserGrid::SetRows(std::vector<TUserListEntry> rows) {
  rows_ = std::move(rows);
  list_->DeleteAllItems();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const long item = list_->InsertItem(static_cast<long>(i), ToWx(rows_[i].Address));
    list_->SetItem(item, 1, ToWx(rows_[i].CallCode));
    list_->SetItem(item, 2, ToWx(rows_[i].Name));
  }
}

std::vector<TUserListEntry> TUserGrid::Selected() const {
  std::vector<TUserListEntry> selected;
  // Starting from -1 makes the search include the first item; each later call resumes after the
  // item found, and -1 as the answer ends the loop.
  for (long item = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item != -1;
       item = list_->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    if (item < static_cast<long>(rows_.size())) selected.push_back(rows_[static_cast<std::size_t>(item)]);
  }
  return selected;
}

void TUserGrid::Select(int index, bool selected) {
  // The last argument is the mask: only the selected bit changes, and the focus stays where it is.
  list_->SetItemState(index, selected ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
}

// The grid is still empty after construction; BtnAddClick fills it before the dialog is shown. OK
// and Cancel need no handler, because wxDialog itself ends the modal loop for their standard ids.
TDlgEditUserListAddUser::TDlgEditUserListAddUser(wxWindow* parent, TMainInterface& main,
                                                 const std::string& codeCaption)
    : wxDialog(parent, wxID_ANY, ToWx(main.Translate("Add users ...")), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  grid_ = std::make_unique<TUserGrid>(this, main);
  grid_->SetCodeCaption(codeCaption);
  std::vector<wxButton*> buttons;
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(grid_->Control(), 1, wxEXPAND);
  sizer->Add(ButtonPanel(this, main, {{"&OK", wxID_OK}, {"&Cancel", wxID_CANCEL}}, buttons), 0, wxEXPAND);
  SetSizerAndFit(sizer);
  Centre();
}

TDlgEditUserList::TDlgEditUserList(wxWindow* parent, TMainInterface& main)
    : wxDialog(parent, wxID_ANY, ToWx(main.Translate("Edit user list")), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      main_(main) {
  grid_ = std::make_unique<TUserGrid>(this, main);
  std::vector<wxButton*> buttons;
  wxPanel* panel =
      ButtonPanel(this, main, {{"&Remove", wxID_ANY}, {"&Add", wxID_ANY}, {"&Exit", wxID_OK}}, buttons);
  // These indexes follow the order of the list passed to ButtonPanel, so both must change
  // together. Exit has no handler bound because wxID_OK already closes the dialog.
  btnRemove_ = buttons[0];
  btnAdd_ = buttons[1];
  btnExit_ = buttons[2];
  btnRemove_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BtnRemoveClick(); });
  btnAdd_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BtnAddClick(); });
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(grid_->Control(), 1, wxEXPAND);
  sizer->Add(panel, 0, wxEXPAND);
  SetSizerAndFit(sizer);
  CentreOnScreen();
  // The choice is a replaceable function, so BtnAddClick can run without a modal window once
  // another one is assigned.
  ChooseUsers = [](TDlgEditUserListAddUser& dialog) { return dialog.ShowModal() == wxID_OK; };
}

TDlgEditUserList::~TDlgEditUserList() = default;

// Each call makes a new logic object, which must exist before the caption is read and Reload runs.
// Clearing the flag last makes Modified tell only of changes made after loading.
void TDlgEditUserList::Prepare(int plantCode, const std::string& physicalId, bool porterCode, bool editable) {
  logic_ = std::make_unique<TUserListLogic>(main_, plantCode, physicalId, porterCode);
  grid_->SetCodeCaption(logic_->CodeCaption());
  btnAdd_->Enable(editable);
  btnRemove_->Enable(editable);
  Reload();
  logic_->ResetModified();
}

int TDlgEditUserList::ExecuteEdit(int plantCode, const std::string& physicalId, bool porterCode) {
  Prepare(plantCode, physicalId, porterCode, true);
  return ShowModal();
}

int TDlgEditUserList::ExecuteView(int plantCode, const std::string& physicalId, bool porterCode) {
  Prepare(plantCode, physicalId, porterCode, false);
  return ShowModal();
}

void TDlgEditUserList::Reload() {
  try {
    grid_->SetRows(logic_->LinkedUsers());
  } catch (const std::exception& error) {
    // Emptying the grid keeps rows of an earlier read from being selected and removed after a
    // failed one. The error is shown and goes no further, so the dialog still opens.
    grid_->SetRows({});
    ReportError(error);
  }
}

void TDlgEditUserList::ReportError(const std::exception& error) { ShowMessage(error.what()); }

void TDlgEditUserList::BtnAddClick() {
  // The handlers are public and can be called without a click, so the disabled button is tested
  // here as well to keep a viewing without changes.
  if (!logic_ || !btnAdd_->IsEnabled()) return;
  TDlgEditUserListAddUser dialog(this, main_, logic_->CodeCaption());
  try {
    dialog.Grid().SetRows(logic_->AddableUsers());
  } catch (const std::exception& error) {
    ReportError(error);
    return;
  }
  if (!ChooseUsers(dialog)) return;
  // The dialog lives on the stack of this method, so its selection can still be read after it has
  // closed.
  const std::vector<TUserListEntry> chosen = dialog.Grid().Selected();
  if (chosen.empty()) return;
  try {
    logic_->AddUsers(chosen);
  } catch (const std::exception& error) {
    ReportError(error);
  }
  // The list is read again after a failure too, so it shows what the database holds and not what
  // was attempted.
  Reload();
}

void TDlgEditUserList::BtnRemoveClick() {
  if (!logic_ || !btnRemove_->IsEnabled()) return;
  // The question comes before the selection is read, so Yes with no row selected changes nothing.
  if (ShowMessage(main_.Translate("Delete users ?"), {}, MsgIcon::Question, MsgButtons::YesNo) != mrYes)
    return;
  const std::vector<TUserListEntry> chosen = grid_->Selected();
  if (chosen.empty()) return;
  try {
    logic_->RemoveLinks(chosen);
  } catch (const std::exception& error) {
    ReportError(error);
  }
  Reload();
}
