// The blocks editor of a line router: the blocks of one A/V line by their
// sources' descriptions, with a choice of the devices that can be added and
// the buttons Add, Remove and Exit; in view mode only the list and Exit.
// What it decides lives in TBlocksListModel. Only Exit saves (in edit mode):
// a list that cannot be written is reported and stays open; the close box
// and Escape leave without writing anything.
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
// when it is left otherwise than by Exit, the model forgets its changes.
// Nothing without a running application.
void ShowBlocksEditor(TMainInterface& main, TBlocksListModel& model);

}  // namespace tolma
