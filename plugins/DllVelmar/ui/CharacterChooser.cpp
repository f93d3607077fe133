// The character chooser (see CharacterChooser.h).
#include "plugins/DllVelmar/ui/CharacterChooser.h"

#include <wx/button.h>
#include <wx/grid.h>
#include <wx/sizer.h>

#include "platform/CodePages.h"
#include "platform/wx/WxText.h"
#include "plugin-interface/MainInterface.h"
#include "plugins/DllVelmar/ui/MessagesLogic.h"

namespace velmar {

// Shows a 16 x 16 table of a device font's characters and turns the grid cursor into the chosen
// one. Chiamante fills the table through Prepare, runs the modal loop and then reads ok_, which
// the button, double-click and close handlers set before they end the loop. The cells hold only
// display text; the answer is worked out again from the cursor's position.
TDlgScegliCarattere::TDlgScegliCarattere(wxWindow* parent, TMainInterface& main)
    : wxDialog(parent, wxID_ANY, ToWx(main.Translate("Charset"))) {
  grid_ = new wxGrid(this, wxID_ANY);
  grid_->CreateGrid(16, 16);
  grid_->HideRowLabels();
  grid_->HideColLabels();
  grid_->SetDefaultRowSize(25, true);
  grid_->SetDefaultColSize(25, true);
  grid_->DisableDragGridSize();
  grid_->EnableEditing(false);
  grid_->SetDefaultCellAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
  grid_->SetDefaultCellFont(wxFont(wxFontInfo(wxSize(0, 16)).Family(wxFONTFAMILY_TELETYPE)));
  grid_->Bind(wxEVT_GRID_CELL_LEFT_DCLICK, [this](wxGridEvent& event) {
    // The cursor moves first because SelectedCharacter reads it, not the event, once the loop has
    // ended.
    grid_->SetGridCursor(event.GetRow(), event.GetCol());
    BitBtnOkClick();
  });
  auto* exit = new wxButton(this, wxID_ANY, ToWx(main.Translate("&Exit")));
  auto* ok = new wxButton(this, wxID_ANY, ToWx(main.Translate("&Ok")));
  exit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BitBtnExitClick(); });
  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BitBtnOkClick(); });
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(exit, 0, wxALL, 4);
  buttons->Add(ok, 0, wxALL, 4);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(grid_, 0, wxALL, 4);
  sizer->Add(buttons, 0, wxEXPAND);
  SetSizerAndFit(sizer);
  // A close by the window's box ends the showing without the OK flag.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { BitBtnExitClick(); });
}

void TDlgScegliCarattere::Prepare(const std::string& fontName) {
  const int codePage = FontCodePage(fontName.empty() ? std::string(Ostrel437) : fontName);
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 16; ++column) {
      const std::string character(1, CharacterAt(column, row));
      grid_->SetCellValue(row, column, wxString::FromUTF8(DeviceTextToDisplayUtf8(character, codePage)));
    }
  }
  // Clears the last showing's result; the grid cursor is left where it was.
  ok_ = false;
}

std::string TDlgScegliCarattere::SelectedCharacter() const {
  const int row = grid_->GetGridCursorRow();
  const int column = grid_->GetGridCursorCol();
  // The grid reports -1 when it has no current cell, which gives an empty answer.
  if (row < 0 || column < 0) return {};
  // Must use the same column and row order as Prepare, or the answer would differ from the
  // character shown.
  return std::string(1, CharacterAt(column, row));
}

std::string TDlgScegliCarattere::Chiamante(const std::string& fontName) {
  Prepare(fontName);
  ShowModal();
  return ok_ ? SelectedCharacter() : std::string();
}

void TDlgScegliCarattere::BitBtnOkClick() {
  ok_ = true;
  // EndModal is valid only during ShowModal; outside it, the call just sets the flag.
  if (IsModal()) EndModal(wxID_OK);
}

void TDlgScegliCarattere::BitBtnExitClick() {
  ok_ = false;
  if (IsModal()) EndModal(wxID_CANCEL);
}

}  // namespace velmar
