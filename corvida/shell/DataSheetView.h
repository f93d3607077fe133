// The plant editor's data sheet on a grid control: the read-only and the
// editing views of a TDeviceData, the row editors each variable kind opens
// (the grid's own cell editor, a line editor and a choice editor), their value
// checks and key filter, and the button rows that open a plug-in's dialog.
#pragma once

#include <wx/grid.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/datasheet/DataSheetGrid.h"
#include "platform/datasheet/KeyFilter.h"
#include "platform/datasheet/ValueChecks.h"

class TMainInterface;
class TTreeNode;
class wxComboBox;
class wxTextCtrl;

// Rows are counted as the grid counts them: the header is the column labels,
// so row 0 is the first variable's row. One TDeviceData at a time is bound to
// the view (`TDeviceData(TDataSheetGrid*)`); it must not outlive the view.
class TDataSheetView : public wxGrid, public TDataSheetGrid {
 public:
  // A data sheet grid on `parent` (three columns, the header row) that asks
  // `loginMode` for the login mode in force (1 design, 2 maintenance, 3 debug).
  TDataSheetView(wxWindow* parent, std::function<int()> loginMode);
  ~TDataSheetView() override;

  // The host services the sheet uses for display texts, node choices, the
  // collected devices of "U:" rows, the login mode of the read-only view and
  // the button events (not owned; null until set: then node choices find nothing, "U:"
  // lists are empty and button rows post nothing).
  void SetMainInterface(TMainInterface* main);
  TMainInterface* MainInterface() const { return main_; }

  // ---- TDataSheetGrid ----
  int LoginMode() const override;
  void ShowReadOnly(TDeviceData& data, char filter) override;
  bool ShowEditing(TDeviceData& data) override;
  void AcceptRowEdit(TDeviceData& data) override;
  void EndRowEdit(TDeviceData& data) override;
  void RefreshValues(TDeviceData& data) override;
  void Detach(TDeviceData& data) override;
  bool PendingChoice(const TDeviceVariable& variable, std::string& value) const override;

  // ---- State, for the editor window and tests ----
  // The data sheet last shown here; null before the first view.
  TDeviceData* Data() const { return data_; }
  // True while the editing view is in place (between ShowEditing and Detach).
  bool InEditingView() const { return editingView_; }
  // The grid row being edited; -1 when none.
  int EditRow() const { return editRow_; }
  // The choice editor and the line editor; null before the first editing view.
  wxComboBox* ChoiceEditor() const { return combo_; }
  wxTextCtrl* LineEditor() const { return line_; }
  // Whether the choice or the line editor is open on a row.
  bool ChoiceEditorOpen() const;
  bool LineEditorOpen() const;

  // Opens the row editor of data row `row` as a double click on its value
  // does: the line or choice editor, or the grid's own cell editor. False when
  // the row's kind has no editor or the view is not editing.
  bool OpenRowEditor(int row);
  // Runs the check of the kind of `row` (the edit row when -1) on `text` as
  // the end of an edit in the grid's own cell editor does: the value is
  // stored, or the refusal message shown and the value kept.
  void CellTextChanged(int row, const std::string& text);
  // Ends the row edit in progress accepting its value, as leaving the row
  // does: the line or choice editor's value is taken, the text typed in the
  // grid's own cell editor checked. False when the value was refused (its
  // message shown, the variable's value kept); true when none was open.
  bool AcceptPendingValue();
  // The mouse-down handling on cell (`row`, `col`): leaving a row ends its
  // edit accepting its value (AcceptPendingValue); a button row of a node of known type posts evNodeClick
  // with the button marker to that node; other rows, while editing, turn the
  // grid's cell editing back on.
  void ClickCell(int row, int col);
  // The key filter on a key-down with wx key code `keyCode` and the modifier
  // state; true when the key may reach the editor (the caller skips the event).
  bool FilterKey(int keyCode, bool shift, bool alt, bool ctrl);

 private:
  void WriteHeader();
  // Widens every column whose caption the cells' sizing left too narrow.
  void FitColumnsToLabels();
  void FillRows(TDeviceData& data, const std::function<bool(const TDeviceVariable&)>& shown, bool withLetter);
  std::string DisplayText(TDeviceData& data, const TDeviceVariable& variable);
  TDeviceVariable* RowVariable(int row);
  bool CreateEditors();
  // Sets up the row edit of `row` and opens its line or choice editor; the
  // grid's own cell editor is left to the caller. The editor the row uses.
  TRowEditor PrepareRowEdit(int row);
  void OpenLineEditor(int row, TDeviceVariable& variable);
  void OpenChoiceEditor(int row, TDeviceVariable& variable);
  void AcceptLineEditor();
  void AcceptChoiceEditor();
  // Closes the grid's own cell editor and checks the text typed in it, when
  // it was changed.
  void CheckCellEditor();
  void FinishRowEdit();
  // Sets the row being edited (-1: none). While one is, the sheet's hint is
  // off: the toolkit would show it over the row's editor and the rows below.
  void SetEditRow(int row);
  void HideEditors();
  void PlaceOverCell(wxWindow* editor, int row, int minWidth);
  void OnEditorShown(wxGridEvent& event);
  void OnEditorHidden(wxGridEvent& event);
  void OnEditorCreated(wxGridEditorCreatedEvent& event);
  void OnCellChanging(wxGridEvent& event);
  void OnCellLeftClick(wxGridEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnEditorKillFocus(wxFocusEvent& event);

  std::function<int()> loginMode_;
  TMainInterface* main_ = nullptr;
  TDeviceData* data_ = nullptr;
  bool editingView_ = false;
  bool hooked_ = false;
  int editRow_ = -1;
  // The hint taken off while a row is edited.
  wxString hiddenHint_;
  TAllowedKeys allowedKeys_ = TAllowedKeys::Any;
  // The choice editor in use (one of the two below), drop-down list or editable.
  wxComboBox* combo_ = nullptr;
  wxComboBox* listCombo_ = nullptr;
  wxComboBox* editCombo_ = nullptr;
  wxTextCtrl* line_ = nullptr;
  // The grid's own cell editor's control, once created.
  wxWindow* cellControl_ = nullptr;
  // The stored values of the open choice editor's items, in item order.
  std::vector<std::string> pickValues_;
  // While the sheet itself closes the grid's own cell editor.
  bool quietClose_ = false;
  // While OpenRowEditor shows the grid's own cell editor.
  bool openingCell_ = false;
  // The character typed on a cell that opens its row's editor: the first
  // character of what the installer types there.
  wxChar startingChar_ = 0;
  // The cell editor's text when it opened, and whether it changed since.
  std::string cellStartText_;
  bool cellTyped_ = false;
  // Whether the last value accepted was refused.
  bool refused_ = false;
};
