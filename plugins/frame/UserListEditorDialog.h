// The user-list editor's windows: TDlgEditUserList, the list of the users
// linked to one device with Add, Remove and Exit, and
// TDlgEditUserListAddUser, the choice of users to add. They hold widgets and
// call TUserListLogic for everything they decide.
#pragma once
#include <wx/dialog.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plugins/frame/UserListLogic.h"

class wxButton;
class wxListCtrl;
class TMainInterface;

// A read-only list of users (address, call code, name) with several rows
// selectable; shared by both dialogs.
class TUserGrid {
 public:
  TUserGrid(wxWindow* parent, TMainInterface& main);
  wxListCtrl* Control() const { return list_; }
  // The title of the call-code column.
  void SetCodeCaption(const std::string& caption);
  // Shows `rows` and forgets the selection.
  void SetRows(std::vector<TUserListEntry> rows);
  const std::vector<TUserListEntry>& Rows() const { return rows_; }
  // The selected rows, in list order.
  std::vector<TUserListEntry> Selected() const;
  // Selects the row at `index` (tests and keyboard-free use).
  void Select(int index, bool selected = true);

 private:
  TMainInterface& main_;
  wxListCtrl* list_;
  std::vector<TUserListEntry> rows_;
};

// "Add users ...": the users that may be linked, Ok and Cancel.
class TDlgEditUserListAddUser : public wxDialog {
 public:
  TDlgEditUserListAddUser(wxWindow* parent, TMainInterface& main, const std::string& codeCaption);
  TUserGrid& Grid() { return *grid_; }

 private:
  std::unique_ptr<TUserGrid> grid_;
};

// "Edit user list": the device's links, Remove, Add and Exit.
class TDlgEditUserList : public wxDialog {
 public:
  TDlgEditUserList(wxWindow* parent, TMainInterface& main);
  ~TDlgEditUserList() override;

  // Stores the device, enables Add and Remove, shows the dialog modally.
  int ExecuteEdit(int plantCode, const std::string& physicalId, bool porterCode);
  // The same with Add and Remove disabled.
  int ExecuteView(int plantCode, const std::string& physicalId, bool porterCode);
  // True when a link was added or removed during the last showing.
  bool Modified() const { return logic_ && logic_->Modified(); }

  // Loads the device and fills the list without showing the dialog (what a
  // showing does first); `editable` enables Add and Remove.
  void Prepare(int plantCode, const std::string& physicalId, bool porterCode, bool editable);
  // The button handlers. `chooseUsers` is given the add dialog once its list
  // is filled, and answers whether to add its selection (by default the dialog
  // is shown modally and Ok answers true).
  void BtnAddClick();
  void BtnRemoveClick();
  std::function<bool(TDlgEditUserListAddUser&)> ChooseUsers;

  TUserGrid& Grid() { return *grid_; }
  wxButton* BtnAdd() const { return btnAdd_; }
  wxButton* BtnRemove() const { return btnRemove_; }

 private:
  void Reload();
  void ReportError(const std::exception& error);

  TMainInterface& main_;
  std::unique_ptr<TUserListLogic> logic_;
  std::unique_ptr<TUserGrid> grid_;
  wxButton* btnRemove_ = nullptr;
  wxButton* btnAdd_ = nullptr;
  wxButton* btnExit_ = nullptr;
};
