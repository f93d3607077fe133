// The blocks editor of a line router: the blocks of one A/V line by their
// sources' descriptions, with a choice of the devices that can be added and
// the buttons Add, Remove and Exit; in view mode only the list and Exit.
// What it decides lives in TBlocksListModel; Exit in edit mode saves, and a
// list that cannot be written is reported and stays open.
#pragma once

#include <wx/dialog.h>

class wxBitmapButton;
class wxButton;
class wxChoice;
class wxListBox;
class TMainInterface;

namespace tolma {

class TBlocksListModel;

class TDlgEditBlocksList : public wxDialog {
 public:
  TDlgEditBlocksList(wxWindow* parent, TMainInterface& main, TBlocksListModel& model);

  // Fills the list, the choice and the buttons from the model.
  void Refresh();

  void BtnAddClick();
  void BtnRemoveClick();
  void BtnExitClick();

  wxListBox* StrGrdBlocks = nullptr;
  wxChoice* CmbBoxAddBlock = nullptr;
  wxButton* BtnAdd = nullptr;
  wxButton* BtnRemove = nullptr;
  wxButton* BtnExit = nullptr;

 private:
  TMainInterface& main_;
  TBlocksListModel& model_;
};

// The data-sheet button's dialog over `model`, shown modally and released;
// nothing without a running application.
void ShowBlocksEditor(TMainInterface& main, TBlocksListModel& model);

}  // namespace tolma
