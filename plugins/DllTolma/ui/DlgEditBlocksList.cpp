// The blocks editor of a line router (see DlgEditBlocksList.h).
#include "plugins/DllTolma/ui/DlgEditBlocksList.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "platform/MessageBox.h"
#include "platform/wx/WxText.h"
#include "plugin-interface/MainInterface.h"
#include "plugins/DllTolma/ui/BlocksListModel.h"

namespace tolma {

TDlgEditBlocksList::TDlgEditBlocksList(wxWindow* parent, TMainInterface& main, TBlocksListModel& model)
    : wxDialog(parent, wxID_ANY, ToWx(model.Caption()), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      main_(main),
      model_(model) {
  StrGrdBlocks = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(400, 413), 0, nullptr,
                               wxLB_SINGLE | wxLB_ALWAYS_SB);
  auto* bar = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(400, 37));
  bar->SetBackgroundColour(wxColour(0xC0, 0xC0, 0xFF));
  CmbBoxAddBlock = new wxChoice(bar, wxID_ANY, wxPoint(8, 6), wxSize(145, -1));
  BtnAdd = new wxButton(bar, wxID_ANY, ToWx(main_.Translate("&Add")), wxPoint(160, 6), wxSize(73, -1));
  BtnRemove = new wxButton(bar, wxID_ANY, ToWx(main_.Translate("&Remove")), wxPoint(240, 6), wxSize(73, -1));
  // Only Exit saves: it has an identifier of its own, so that neither Escape
  // nor the close box is taken for it. Both leave without writing anything.
  BtnExit = new wxButton(bar, wxID_ANY, ToWx(main_.Translate("&Exit")), wxPoint(320, 6), wxSize(75, -1));
  SetAffirmativeId(wxID_NONE);
  SetEscapeId(wxID_NONE);
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && IsModal()) {
      EndModal(wxID_CANCEL);
      return;
    }
    event.Skip();
  });
  BtnAdd->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BtnAddClick(); });
  BtnRemove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BtnRemoveClick(); });
  BtnExit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BtnExitClick(); });
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(StrGrdBlocks, 1, wxEXPAND);
  sizer->Add(bar, 0, wxEXPAND);
  SetSizer(sizer);
  SetClientSize(400, 450);
  Centre(wxBOTH);
  Refresh();
}

void TDlgEditBlocksList::Refresh() {
  StrGrdBlocks->Clear();
  for (const auto& block : model_.Blocks()) StrGrdBlocks->Append(ToWx(block.Text));
  CmbBoxAddBlock->Clear();
  for (const auto& candidate : model_.Candidates()) CmbBoxAddBlock->Append(ToWx(candidate.Text));
  if (!model_.Candidates().empty()) CmbBoxAddBlock->SetSelection(0);
  const bool editable = model_.Editable();
  BtnRemove->Show(editable);
  BtnRemove->Enable(model_.CanRemove());
  BtnAdd->Show(editable);
  BtnAdd->Enable(model_.CanAdd());
  CmbBoxAddBlock->Show(editable);
  CmbBoxAddBlock->Enable(model_.CanAdd());
}

void TDlgEditBlocksList::BtnAddClick() {
  if (model_.Add(CmbBoxAddBlock->GetSelection())) Refresh();
}

void TDlgEditBlocksList::BtnRemoveClick() {
  const int row = StrGrdBlocks->GetSelection();
  if (row == wxNOT_FOUND || !model_.CanRemove()) return;
  if (ShowMessage(main_.Translate("Delete Record?"), {}, MsgIcon::Question, MsgButtons::YesNo) != mrYes)
    return;
  if (model_.Remove(row)) Refresh();
}

void TDlgEditBlocksList::BtnExitClick() {
  // A list that could not be written stays on screen with its changes, to
  // be saved again or left by the close box or Escape.
  if (model_.Editable() && !model_.Save()) {
    ShowMessage(main_.Translate("Cannot write the blocks list"), {}, MsgIcon::Error);
    return;
  }
  if (IsModal()) EndModal(wxID_OK);
}

void ShowBlocksEditor(TMainInterface& main, TBlocksListModel& model) {
  if (!wxTheApp) return;
  TDlgEditBlocksList dialog(wxTheApp->GetTopWindow(), main, model);
  // Left without Exit: nothing was written, so nothing changed.
  if (dialog.ShowModal() != wxID_OK) model.ForgetChanges();
}

}  // namespace tolma
