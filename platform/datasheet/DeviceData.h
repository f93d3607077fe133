// The data sheet's model: the configuration variables of one plant-tree node
// as its plug-in describes them (caption, kind, access level, value), and the
// edit cycle the plug-in drives (BeginEdit, PostEdit or CancelEdit, then
// DetachGrid). The host keeps one instance bound to the plant editor's grid;
// plug-ins reach it through TMainInterface::GetDeviceData and call its
// virtual operations, whose order is part of the plug-in contract.
#pragma once

#include <cstdint>
#include <string>

#include "platform/StringList.h"

class TTreeNode;
class TDataSheetGrid;

// One configuration variable.
class TDeviceVariable {
 public:
  // Caption shown in the grid; also the variable's name between the host and
  // the plug-in (SetData is called with it).
  std::string Name;
  // The kind text that selects editor and display (VariableKind.h).
  std::string Type;
  // Maximum length of the value as the plug-in gives it; not applied by the editors.
  int MaxLength = 0;
  // Access level 0 to 5 (AccessLevel.h).
  std::uint8_t Access = 0;
  std::string Value;
  // The value at the last snapshot or commit.
  std::string OriginalValue;
  // The plug-in's own key for the variable; stored, never used here.
  std::string Key;
};

// The number of operations of TDeviceData's table: its 14 virtual operations
// and its two constructors, which hold places 8 and 9 of that order (C++
// constructors take no table slot).
inline constexpr int kDeviceDataOperationCount = 16;
inline constexpr int kDeviceDataVirtualCount = 14;

// The variables of one node, in the order they were added: a string list
// whose texts are the names and whose objects are the variables it owns.
// Names compare without regard to letter case; a name added twice keeps both
// variables and every lookup finds the first. The list operations are
// reachable read-only, so that no variable can leave the list unfreed.
class TDeviceData : private TStringList {
 public:
  using TStringList::Count;
  using TStringList::IndexOf;
  using TStringList::Strings;

  // 1. The value of the named variable as the plug-in should read it; "" when
  // there is none. While the grid's choice editor is open on that variable's
  // row with an item selected, that item's stored value; a "TM" variable's
  // value as hours ":" minutes (TimeValueText); any other: `Value` unchanged.
  virtual std::string GetValueText(const std::string& name);
  // 2. Sets `Value` of the named variable (not `OriginalValue`); nothing when absent.
  virtual void SetValue(const std::string& name, const std::string& value);
  // 3. Whether the variable at `index` changed since the last snapshot or
  // commit (`Value` differs from `OriginalValue`, exact comparison); then
  // `OriginalValue` := `Value`. False when the entry holds no variable;
  // throws std::out_of_range for an index outside the list.
  virtual bool CommitVariable(int index);
  // 4. As CommitVariable for the named variable; false when absent.
  virtual bool CommitVariableByName(const std::string& name);
  // 5. The named variable; null when absent.
  virtual TDeviceVariable* FindVariable(const std::string& name);
  // 6. The variable at `index`; throws std::out_of_range outside the list.
  virtual TDeviceVariable* GetVariable(int index);
  // 7. Frees every variable and empties the list.
  virtual void ClearVariables();
  // 8. A data sheet shown by `grid` (not owned; null for none): empty, not
  // editing, no node.
  explicit TDeviceData(TDataSheetGrid* grid);
  // 9. A data sheet without a grid (display rules only).
  TDeviceData();
  // 10. Appends a variable; `Value` and `OriginalValue` both := `value`.
  virtual void AddVariable(const std::string& name, const std::string& type, int maxLength,
                           std::uint8_t access, const std::string& value, const std::string& key);
  // 11. Frees and removes the named variable; nothing when absent.
  virtual void DeleteVariable(const std::string& name);
  // 12. Shows the editing view and snapshots (`OriginalValue` := `Value`)
  // every variable it shows. Nothing without a grid, while editing, or when
  // the grid cannot build the view.
  virtual void BeginEdit();
  // 13. Ends any row edit and leaves the editing view; not editing afterwards.
  virtual void DetachGrid();
  // 14. Accepts the row edit in progress; the sheet no longer has a node.
  // Only with a grid while editing.
  virtual void PostEdit();
  // 15. Gives every variable of the editing view its `OriginalValue` back,
  // shows the values again and ends the row edit; the sheet no longer has a
  // node. Only with a grid while editing.
  virtual void CancelEdit();
  // 16. Shows the read-only view with `filter` (IsShownReadOnly). Nothing without a grid.
  virtual void ShowReadOnly(char filter);

  // Frees every variable.
  ~TDeviceData() override;
  TDeviceData(const TDeviceData&) = delete;
  TDeviceData& operator=(const TDeviceData&) = delete;

  // The grid that shows the sheet; null for none.
  TDataSheetGrid* Grid() const { return grid_; }
  // The node whose variables are held (TMainInterface::GetDeviceData binds
  // it; PostEdit and CancelEdit clear it).
  TTreeNode* Node() const { return node_; }
  void SetNode(TTreeNode* node) { node_ = node; }
  // True between BeginEdit and DetachGrid.
  bool Editing() const { return editing_; }

 private:
  TDataSheetGrid* grid_ = nullptr;
  TTreeNode* node_ = nullptr;
  bool editing_ = false;
};
