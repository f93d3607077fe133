// What a data sheet (TDeviceData) asks of the grid that shows it. The plant
// editor implements it over its grid control, with the row editors and the
// display rules of each variable kind; the data sheet itself holds only the
// variables and the edit cycle, so that it runs without a window.
#pragma once

#include <string>

class TDeviceData;
class TDeviceVariable;

class TDataSheetGrid {
 public:
  virtual ~TDataSheetGrid() = default;

  // The login mode in force (1 design, 2 maintenance, 3 debug).
  virtual int LoginMode() const = 0;
  // Fills the grid with the read-only view of `data`: the header row, then one
  // row per variable that `filter` lets through (IsShownReadOnly).
  virtual void ShowReadOnly(TDeviceData& data, char filter) = 0;
  // Builds the editing view of `data` (its row editors, one row per variable
  // that IsShownEditing lets through, the grid's edit hooks). False when the
  // view could not be built; the grid has then reported why.
  virtual bool ShowEditing(TDeviceData& data) = 0;
  // Accepts the value of the row editor that is open, if any (a text typed in
  // the grid's own cell editor passes its check: a refusal shows its message
  // and keeps the value), and ends the row edit.
  virtual void AcceptRowEdit(TDeviceData& data) = 0;
  // Ends the row edit in progress, if any, without accepting it.
  virtual void EndRowEdit(TDeviceData& data) = 0;
  // Shows every row's value again (after values were restored).
  virtual void RefreshValues(TDeviceData& data) = 0;
  // Leaves the editing view: the grid's own cell editing off, the edit hooks
  // removed (button rows keep working).
  virtual void Detach(TDeviceData& data) = 0;
  // While the choice editor is open on `variable`'s row with an item
  // selected: true, with that item's stored value in `value`.
  virtual bool PendingChoice(const TDeviceVariable& variable, std::string& value) const = 0;
};
