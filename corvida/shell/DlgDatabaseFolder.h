// The database folder chooser ("Chose the Database's path"): the user picks the
// folder of the plant database, in select mode (switch to it, or copy the
// current database into it) or in create mode (fill it with the empty
// database from "ZeroDB.tar" beside the program). The rules live in
// TDatabaseFolderChooser; this is its window.
#pragma once

#include <string>

#include "corvida/shell/DatabaseFolderChooser.h"
#include "corvida/shell/LocalizableForm.h"

class wxButton;
class wxGenericDirCtrl;
class wxPanel;

class TDlgScegliDB : public TLocalizableForm<wxDialog> {
 public:
  // `archive`: the empty-database archive; "ZeroDB.tar" in the program's
  // folder when empty.
  TDlgScegliDB(wxWindow* parent, TDatabaseFolderActions actions, const std::string& archive = {});

  // Shows the dialog modally in the current mode, starting at the setting
  // "DirectoryDB". In select mode the result is wxID_OK when the database was
  // switched to the chosen folder.
  int ShowModal() override;
  // Runs the dialog in create mode. The result is a MsgResult-style modal
  // result: mrOk (1) when a new database was restored into the chosen folder
  // and opened, kCreateRestoreFailed (3) when the restore failed, mrCancel (2)
  // when the user left.
  int CreateDatabase();
  // Places the buttons (and shows "&New folder" only in create mode).
  void ArrangeButtons();
  // The folder chosen in the directory list.
  std::string ChosenFolder() const;
  // Moves the directory list to `folder` (nothing when it does not exist).
  void SetChosenFolder(const std::string& folder);

  // The buttons' handlers.
  void OkClick();
  void NewFolderClick();

  TDatabaseFolderChooser& Chooser() { return chooser_; }

  wxGenericDirCtrl* DirListBox;
  wxPanel* PnlButtons;
  wxButton* BitBtnOk;
  wxButton* BitBtnAbort;
  wxButton* BitBtnNewFolder;

 private:
  TDatabaseFolderChooser chooser_;
  std::string archive_;
  bool createMode_ = false;
};
