// The data sheet on a grid control: views, row editors, checks and buttons.
#include "corvida/shell/DataSheetView.h"

#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <typeinfo>
#include <utility>

#include "corvida/editor/datasheet/DataSheetChoices.h"
#include "corvida/plant/TreePersistence.h"
#include "corvida/shell/RowEditors.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/TextFunctions.h"
#include "platform/Translation.h"
#include "platform/datasheet/AccessLevel.h"
#include "platform/datasheet/DeviceData.h"
#include "platform/tree/TreeNodes.h"
#include "platform/wx/WxText.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"

namespace {

constexpr int kValueColumn = 2;
constexpr int kNameColumn = 1;
// The narrowest the choice editor gets over its cell.
constexpr int kChoiceMinWidth = 60;
// The room left on each side of a column caption.
constexpr int kLabelMargin = 8;

}  // namespace

TDataSheetView::TDataSheetView(wxWindow* parent, std::function<int()> loginMode)
    : wxGrid(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS),
      loginMode_(std::move(loginMode)) {
  // Column 0 holds the access letter, column 1 the variable's name, by which RowVariable finds the
  // variable again, and column 2 the display text. The single row stands in until a device is
  // shown.
  CreateGrid(1, 3);
  SetRowLabelSize(0);
  EnableEditing(false);
  EnableDragRowSize(false);
  SetToolTip(ToWx("Display selected device configuration"));
  // Only the value column opens an editor.
  for (int col : {0, kNameColumn}) {
    auto* attr = new wxGridCellAttr;
    attr->SetReadOnly();
    SetColAttr(col, attr);
  }
  WriteHeader();
  // Before any device is shown (an empty plant) the captions show whole too.
  FitColumnsToLabels();
  Bind(wxEVT_GRID_EDITOR_SHOWN, &TDataSheetView::OnEditorShown, this);
  Bind(wxEVT_GRID_EDITOR_HIDDEN, &TDataSheetView::OnEditorHidden, this);
  Bind(wxEVT_GRID_EDITOR_CREATED, &TDataSheetView::OnEditorCreated, this);
  Bind(wxEVT_GRID_CELL_CHANGING, &TDataSheetView::OnCellChanging, this);
  Bind(wxEVT_GRID_CELL_LEFT_CLICK, &TDataSheetView::OnCellLeftClick, this);
  // The hook sees a key before the focused control does, so FilterKey also rules the keys typed in
  // the text box or combo box lying over a cell.
  Bind(wxEVT_CHAR_HOOK, &TDataSheetView::OnCharHook, this);
  // A character typed on a cell opens its row's editor through the grid; the
  // editor this sheet opens instead of the grid's own then starts with it.
  Bind(wxEVT_CHAR, [this](wxKeyEvent& event) {
    const wxChar c = event.GetUnicodeKey();
    startingChar_ =
        !IsCellEditControlEnabled() && c >= 32 && c != WXK_DELETE && !event.HasModifiers() ? c : 0;
    event.Skip();
    // OnEditorShown takes the character while the key is being handled. If no editor opened, it is
    // dropped here so that an editor opened later by a click does not start with it.
    if (startingChar_ != 0) CallAfter([this] { startingChar_ = 0; });
  });
}

TDataSheetView::~TDataSheetView() = default;

void TDataSheetView::SetMainInterface(TMainInterface* main) { main_ = main; }

// Without a callback the login mode counts as 1.
int TDataSheetView::LoginMode() const { return loginMode_ ? loginMode_() : 1; }

// ---- Views ----------------------------------------------------------------------

void TDataSheetView::WriteHeader() {
  SetColLabelValue(0, wxString());
  SetColLabelValue(kNameColumn, ToWx(Translate("CHARACTERISTICS")));
  SetColLabelValue(kValueColumn, ToWx(Translate("VALUE")));
}

std::string TDataSheetView::DisplayText(TDeviceData& data, const TDeviceVariable& variable) {
  const TVariableKindInfo kind = ParseVariableKind(variable.Type);
  switch (kind.Kind) {
    case TVariableKind::Button:
      // The sheet turns editing on only after the view is built: ask the view.
      return Translate(editingView_ ? "(Click to edit ...)" : "(Click to display ...)");
    case TVariableKind::NodeChoice:
      if (!main_) return variable.Value;
      // "0" is the list's own "None": the row says so whether it was chosen
      // just now or stored before.
      if (kind.OffersNone && variable.Value == "0") return Translate("None");
      break;
    case TVariableKind::Time:
      return TimeValueText(variable.Value);
    case TVariableKind::Integer:
    case TVariableKind::Hex:
    case TVariableKind::Text:
      return variable.Value;
    case TVariableKind::PhysicalId:
      return variable.Value.find('$') != std::string::npos ? std::string() : variable.Value;
    case TVariableKind::ReadOnly:
      return {};
    case TVariableKind::PickList:
      if (!main_) {
        const std::vector<TChoiceItem> items = PickListItems(kind);
        for (const TChoiceItem& item : items)
          if (item.Value == variable.Value) return item.Text;
        return variable.Value;
      }
      break;
  }
  // Needs main_: the kinds that break out of the switch have returned earlier when it is null. A
  // further kind that breaks out has to do the same.
  return DataSheetDisplayText(*main_, data, variable);
}

void TDataSheetView::FillRows(TDeviceData& data, const std::function<bool(const TDeviceVariable&)>& shown,
                              bool withLetter) {
  // The callers have already pointed data_ at the new device, so a cell editor still open belongs
  // to the old rows. quietClose_ makes OnEditorHidden ignore this closing; otherwise the old text
  // could be stored in the new device. Whatever was typed is dropped.
  if (IsCellEditControlEnabled()) {
    quietClose_ = true;
    DisableCellEditControl();
    quietClose_ = false;
  }
  HideEditors();
  SetEditRow(-1);
  allowedKeys_ = TAllowedKeys::Any;
  Show();
  BeginBatch();
  ClearGrid();
  if (GetNumberRows() > 0) DeleteRows(0, GetNumberRows());
  WriteHeader();
  for (int i = 0; i < data.Count(); ++i) {
    TDeviceVariable* variable = data.GetVariable(i);
    // Skipped variables take no row, so a row number is not a variable index: if variable 1 is
    // skipped, variable 2 lands in row 1. Code that needs a row's variable goes through
    // RowVariable.
    if (!variable || !shown(*variable)) continue;
    AppendRows(1);
    const int row = GetNumberRows() - 1;
    SetCellValue(row, 0, withLetter ? ToWx(AccessLetter(variable->Access)) : wxString());
    SetCellValue(row, kNameColumn, ToWx(variable->Name));
    SetCellValue(row, kValueColumn, ToWx(DisplayText(data, *variable)));
  }
  // With nothing shown the grid keeps one empty row.
  if (GetNumberRows() == 0) AppendRows(1);
  AutoSizeColumns(false);
  FitColumnsToLabels();
  EndBatch();
}

void TDataSheetView::FitColumnsToLabels() {
  // The column sizing measures the cells only; the header's captions must
  // show whole too.
  wxClientDC dc(GetGridColLabelWindow());
  dc.SetFont(GetLabelFont());
  for (int col = 0; col < GetNumberCols(); ++col) {
    const wxString label = GetColLabelValue(col);
    if (label.empty()) continue;
    // Columns are widened here, not narrowed: a caption of 50 pixels needs 50 + 2 * 8 = 66, and a
    // column already 80 wide stays as it is.
    const int width = dc.GetTextExtent(label).GetWidth() + 2 * kLabelMargin;
    if (GetColSize(col) < width) SetColSize(col, width);
  }
}

void TDataSheetView::ShowReadOnly(TDeviceData& data, char filter) {
  data_ = &data;
  editingView_ = false;
  EnableEditing(false);
  const int loginMode = main_ ? main_->GetLoginMode() : LoginMode();
  FillRows(
      data, [&](const TDeviceVariable& v) { return IsShownReadOnly(v.Access, filter, loginMode); }, true);
  SetDefaultCellBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  ForceRefresh();
}

bool TDataSheetView::CreateEditors() {
  // line_ is created last, so once it is set both combo boxes exist as well.
  if (line_) return true;
  try {
    // The editors are children of the window that draws the cells, which is why PlaceOverCell can
    // use the scrolled cell position directly.
    wxWindow* parent = GetGridWindow();
    listCombo_ = new wxComboBox(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                wxCB_DROPDOWN | wxCB_READONLY);
    editCombo_ = new wxComboBox(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                wxCB_DROPDOWN | wxTE_PROCESS_ENTER);
    line_ =
        new wxTextCtrl(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
  } catch (const std::exception& error) {
    ShowMessage(std::string(typeid(error).name()) + ": " + error.what());
    return false;
  }
  for (wxWindow* editor : {static_cast<wxWindow*>(listCombo_), static_cast<wxWindow*>(editCombo_),
                           static_cast<wxWindow*>(line_)}) {
    // Hidden and disabled together mean closed; ChoiceEditorOpen and LineEditorOpen test both
    // states.
    editor->Hide();
    editor->Disable();
    editor->Bind(wxEVT_KILL_FOCUS, &TDataSheetView::OnEditorKillFocus, this);
  }
  combo_ = listCombo_;
  return true;
}

bool TDataSheetView::ShowEditing(TDeviceData& data) {
  data_ = &data;
  if (!CreateEditors()) return false;
  // Set before FillRows, because DisplayText picks the wording of button rows from it.
  editingView_ = true;
  // While hooked_ is set, key filtering and row editors are active; Detach switches them off
  // again.
  hooked_ = true;
  EnableEditing(true);
  const int loginMode = LoginMode();
  FillRows(
      data, [&](const TDeviceVariable& v) { return IsShownEditing(v.Access, loginMode); }, false);
  SetDefaultCellBackgroundColour(*wxWHITE);
  ForceRefresh();
  return true;
}

// Rewrites the value column of the rows already there. Rows are neither added nor removed, and an
// open row edit stays open.
void TDataSheetView::RefreshValues(TDeviceData& data) {
  data_ = &data;
  for (int row = 0; row < GetNumberRows(); ++row)
    if (TDeviceVariable* variable = RowVariable(row))
      SetCellValue(row, kValueColumn, ToWx(DisplayText(data, *variable)));
}

void TDataSheetView::AcceptRowEdit(TDeviceData& data) {
  data_ = &data;
  AcceptPendingValue();
}

// Stores what the open editor holds and ends the row edit even when the value is refused; the
// result tells the caller whether it was. With no edit open it returns true. After a line or
// choice editor the FinishRowEdit below is a second call, which finds editRow_ at -1 and has no
// row left to write.
bool TDataSheetView::AcceptPendingValue() {
  refused_ = false;
  if (LineEditorOpen()) {
    AcceptLineEditor();
  } else if (ChoiceEditorOpen()) {
    AcceptChoiceEditor();
  } else if (editRow_ >= 0) {
    CheckCellEditor();
  }
  FinishRowEdit();
  return !refused_;
}

// Ends the edit without storing: text or a choice not yet accepted is lost, and the cell goes back
// to the variable's own value. AcceptRowEdit is the counterpart that stores.
void TDataSheetView::EndRowEdit(TDeviceData& data) {
  data_ = &data;
  FinishRowEdit();
}

void TDataSheetView::Detach(TDeviceData& data) {
  data_ = &data;
  FinishRowEdit();
  EnableEditing(false);
  hooked_ = false;
  editingView_ = false;
}

// Lets a caller see the selected entry before it is accepted. The variable is compared by address,
// so it must be the device's own object; a copy with the same name does not match.
bool TDataSheetView::PendingChoice(const TDeviceVariable& variable, std::string& value) const {
  if (!ChoiceEditorOpen() || editRow_ < 0 || !data_) return false;
  const int selected = combo_->GetSelection();
  if (selected < 0 || selected >= static_cast<int>(pickValues_.size())) return false;
  if (const_cast<TDataSheetView*>(this)->RowVariable(editRow_) != &variable) return false;
  value = pickValues_[selected];
  return true;
}

// ---- Row editors ----------------------------------------------------------------------

TDeviceVariable* TDataSheetView::RowVariable(int row) {
  if (!data_ || row < 0 || row >= GetNumberRows()) return nullptr;
  // The name in the cell is the only link from a row to its variable, so names have to be distinct
  // within a device for rows to be told apart.
  return data_->FindVariable(FromWx(GetCellValue(row, kNameColumn)));
}

bool TDataSheetView::ChoiceEditorOpen() const { return combo_ && combo_->IsShown() && combo_->IsEnabled(); }

bool TDataSheetView::LineEditorOpen() const { return line_ && line_->IsShown() && line_->IsEnabled(); }

// Makes a row the edited one and tells the caller which editor it uses. Line and choice editors
// are opened right here; for a cell editor only the starting state is noted, and the caller lets
// the grid open its own control.
TRowEditor TDataSheetView::PrepareRowEdit(int row) {
  if (!hooked_) return TRowEditor::None;
  TDeviceVariable* variable = RowVariable(row);
  if (!variable) return TRowEditor::None;
  const TVariableKindInfo kind = ParseVariableKind(variable->Type);
  const TRowEditor editor = RowEditorFor(kind, variable->Name);
  if (editor == TRowEditor::None) return editor;
  // Must come before SetEditRow: the accepting methods find their variable through editRow_ and
  // would write the old row's value into the new row.
  if (editRow_ >= 0 && editRow_ != row) AcceptPendingValue();
  SetEditRow(row);
  allowedKeys_ = kind.AllowedKeys;
  if (editor == TRowEditor::Line) OpenLineEditor(row, *variable);
  if (editor == TRowEditor::Choice) OpenChoiceEditor(row, *variable);
  if (editor == TRowEditor::Cell) {
    // OnEditorCreated compares against this text, so the grid filling its own control does not
    // count as typing.
    cellStartText_ = FromWx(GetCellValue(row, kValueColumn));
    cellTyped_ = false;
  }
  return editor;
}

bool TDataSheetView::OpenRowEditor(int row) {
  const TRowEditor editor = PrepareRowEdit(row);
  if (editor == TRowEditor::Cell) {
    // EnableCellEditControl raises the editor-shown event; the flag makes OnEditorShown let it
    // through instead of preparing the same row again.
    openingCell_ = true;
    SetGridCursor(row, kValueColumn);
    EnableCellEditControl();
    openingCell_ = false;
  }
  return editor != TRowEditor::None;
}

void TDataSheetView::PlaceOverCell(wxWindow* editor, int row, int minWidth) {
  const wxRect cell = CellToRect(row, kValueColumn);
  int x = 0;
  int y = 0;
  // CellToRect ignores scrolling. With the sheet scrolled down by 150 pixels, a cell at y = 400 is
  // really at 250 in the window.
  CalcScrolledPosition(cell.x, cell.y, &x, &y);
  // A control may need more height than the row has: with a cell of 18 and a best height of 24 it
  // gets 24 and covers part of the next row.
  const int height = std::max(cell.height, editor->GetBestSize().GetHeight());
  editor->SetSize(x, y, std::max(cell.width, minWidth), height);
}

void TDataSheetView::OpenLineEditor(int row, TDeviceVariable& variable) {
  // Starts from the stored value, not from the display text in the cell. ChangeValue raises no
  // text event.
  line_->ChangeValue(ToWx(variable.Value));
  PlaceOverCell(line_, row, 0);
  line_->Enable();
  line_->Show();
  line_->SetFocus();
}

void TDataSheetView::OpenChoiceEditor(int row, TDeviceVariable& variable) {
  const TVariableKindInfo kind = ParseVariableKind(variable.Type);
  std::vector<TChoiceItem> items;
  // A virtual identifier is shown as an empty text.
  std::string shown = variable.Value;
  if (kind.Kind == TVariableKind::PhysicalId && shown.find('$') != std::string::npos) shown.clear();
  try {
    switch (kind.Kind) {
      case TVariableKind::NodeChoice:
        items = main_ ? NodeChoiceItems(*main_, data_->Node(), kind) : NodeChoiceFixedItems(kind);
        break;
      case TVariableKind::PickList:
        items = PickListItems(kind);
        break;
      case TVariableKind::PhysicalId:
        if (main_) items = CollectedDeviceItems(*main_, kind);
        break;
      default:
        break;
    }
  } catch (const std::exception& error) {
    // A failed query leaves the list with what it has; the user learns why.
    ShowMessage(error.what(), {}, MsgIcon::Error, MsgButtons::Ok);
  }
  // An identifier may be typed as well as picked, so it gets the editable box; the other kinds
  // choose from a read-only list. combo_ must be switched before it is filled, as the later steps
  // and ChoiceEditorOpen go through it.
  combo_ = kind.Kind == TVariableKind::PhysicalId ? editCombo_ : listCombo_;
  pickValues_.clear();
  // Kept in the order of the items, so that the selected position in the box finds the value to
  // store, which may differ from the text shown.
  for (const TChoiceItem& item : items) pickValues_.push_back(item.Value);
  FillChoiceEditor(*combo_, items, variable.Value, shown);
  // Wide enough for its longest item, whatever the cell's width.
  int widest = 0;
  for (const TChoiceItem& item : items)
    widest = std::max(widest, combo_->GetTextExtent(ToWx(item.Text)).GetWidth());
  // If the longest item with the box's borders and arrow needs 165 pixels, the box gets 165 over a
  // cell of 90, while over a cell of 200 it fills the cell.
  PlaceOverCell(combo_, row, std::max(kChoiceMinWidth, combo_->GetSizeFromTextSize(widest).GetWidth()));
  combo_->Enable();
  combo_->Show();
  combo_->SetFocus();
}

void TDataSheetView::AcceptLineEditor() {
  if (!LineEditorOpen()) return;
  // Read first, since FinishRowEdit empties the control. The text is stored as typed, without the
  // check that cell editors go through.
  const std::string text = FromWx(line_->GetValue());
  if (TDeviceVariable* variable = RowVariable(editRow_)) {
    variable->Value = text;
    SetCellValue(editRow_, kValueColumn, ToWx(text));
  }
  FinishRowEdit();
}

void TDataSheetView::AcceptChoiceEditor() {
  if (!ChoiceEditorOpen()) return;
  TDeviceVariable* variable = RowVariable(editRow_);
  if (!variable) {
    FinishRowEdit();
    return;
  }
  const TVariableKindInfo kind = ParseVariableKind(variable->Type);
  const int selected = combo_->GetSelection();
  // The selection is -1 when the text was typed and not picked; the upper bound keeps the lookup
  // inside pickValues_.
  const bool chosen = selected >= 0 && selected < static_cast<int>(pickValues_.size());
  if (kind.Kind == TVariableKind::PhysicalId) {
    if (chosen) {
      const TChoiceItem item{FromWx(combo_->GetString(selected)), pickValues_[selected]};
      AcceptCollectedDevice(*data_, *variable, item, ReadIniString("DescriptionOnIdAssignement") == "1");
      // The description rows may have taken the device's description.
      RefreshValues(*data_);
    } else {
      std::string text = FromWx(combo_->GetValue());
      if (main_) {
        // A refusal is only noted for AcceptPendingValue to report. The edit still ends below, and
        // the cell then shows what the variable holds. Without main_ a typed identifier is not
        // stored.
        if (!AcceptTypedDeviceId(*main_, *variable, kind, text)) refused_ = true;
        combo_->ChangeValue(ToWx(text));
      }
    }
  } else {
    variable->Value = chosen ? pickValues_[selected] : FromWx(combo_->GetValue());
  }
  FinishRowEdit();
}

// Stores nothing, so a value that is wanted must be accepted before this call. pickValues_ is
// emptied along with the box it belongs to.
void TDataSheetView::HideEditors() {
  if (combo_ && combo_->IsShown()) {
    pickValues_.clear();
    combo_->Hide();
    combo_->Disable();
    combo_->Clear();
  }
  if (line_ && line_->IsShown()) {
    line_->Hide();
    line_->Disable();
    line_->ChangeValue(wxString());
  }
}

// Takes the sheet's tooltip away during a row edit. A filled hiddenHint_ means it is already put
// by, so moving from row to row does not overwrite it.
void TDataSheetView::SetEditRow(int row) {
  editRow_ = row;
  if (row >= 0 && hiddenHint_.empty() && GetToolTip() != nullptr) {
    hiddenHint_ = GetToolTipText();
    UnsetToolTip();
  } else if (row < 0 && !hiddenHint_.empty()) {
    // A tooltip set in the meantime stays, and the one put by is dropped.
    if (GetToolTip() == nullptr) SetToolTip(hiddenHint_);
    hiddenHint_.clear();
  }
}

// The common end of every row edit; it stores nothing itself. The cell is rewritten from the
// variable, which shows an accepted value in its display form and undoes an abandoned one.
void TDataSheetView::FinishRowEdit() {
  allowedKeys_ = TAllowedKeys::Any;
  const int row = editRow_;
  // Closing the grid's editor raises the hidden event; quietClose_ keeps OnEditorHidden from
  // starting a second end. When that handler is itself the caller, the flag is already set and
  // this step is skipped.
  if (IsCellEditControlEnabled() && !quietClose_) {
    quietClose_ = true;
    DisableCellEditControl();
    quietClose_ = false;
  }
  if (row >= 0 && data_)
    if (TDeviceVariable* variable = RowVariable(row))
      SetCellValue(row, kValueColumn, ToWx(DisplayText(*data_, *variable)));
  SetEditRow(-1);
  // Asked before HideEditors, after which both would report closed. The focus returns to the grid
  // only if one of the sheet's own editors was open.
  const bool hadEditor = ChoiceEditorOpen() || LineEditorOpen();
  HideEditors();
  if (hadEditor && row >= 0) {
    SetGridCursor(row, kValueColumn);
    SetFocus();
  }
}

void TDataSheetView::CellTextChanged(int row, const std::string& text) {
  if (row < 0) row = editRow_;
  TDeviceVariable* variable = RowVariable(row);
  if (!variable) return;
  // Message and Store are independent: a check can complain and still supply a value to store. A
  // message alone is enough to count as refused.
  const TCellCheck check = CheckCellText(ParseVariableKind(variable->Type), text);
  if (!check.Message.empty()) {
    refused_ = true;
    ShowMessage(check.Message, {}, MsgIcon::None, MsgButtons::Ok);
  }
  if (check.Store) variable->Value = check.Value;
}

void TDataSheetView::CheckCellEditor() {
  auto* control = dynamic_cast<wxTextCtrl*>(cellControl_);
  const int row = editRow_;
  // Text that was not touched is not checked, so opening and closing a cell leaves the variable
  // alone.
  if (!control || row < 0 || !cellTyped_) return;
  const std::string text = FromWx(control->GetValue());
  // Checked once: the message box below takes the focus from the editor,
  // which would end the edit a second time.
  cellTyped_ = false;
  if (IsCellEditControlEnabled() && !quietClose_) {
    quietClose_ = true;
    DisableCellEditControl();
    quietClose_ = false;
  }
  CellTextChanged(row, text);
}

// ---- Clicks and keys ----------------------------------------------------------------

void TDataSheetView::ClickCell(int row, int col) {
  if (hooked_ && editRow_ >= 0 && row != editRow_) {
    // Leaving the row: a line or choice editor accepts, the text typed in
    // the grid's own editor is checked.
    AcceptPendingValue();
  }
  if (row < 0 || col < 0 || !data_) return;
  TDeviceVariable* variable = RowVariable(row);
  TTreeNode* node = data_->Node();
  // A type of "F:12" is a button row that posts a click on the device's node with the number 12; a
  // suffix that is no number gives 0. This also works in the read-only view, as hooked_ is not
  // asked.
  if (variable && variable->Type.rfind("F:", 0) == 0 && node && node->ImageIndex() > 0) {
    HideEditors();
    // Keeps the grid from opening a cell editor for this click. The next click on an ordinary cell
    // turns editing on again below.
    EnableEditing(false);
    if (main_) {
      TShiftState shift = kDataSheetButtonShift;
      TNodeClickRecord record{node, mbRight, &shift, kDataSheetButtonMarker,
                              StrToIntDef(variable->Type.substr(2), 0)};
      main_->PostEventExtended(nullptr, evNodeClick, &record, node, 0);
    }
    return;
  }
  if (hooked_) EnableEditing(true);
}

// Returns true when the key may go on to the focused control and false when it is used up here.
bool TDataSheetView::FilterKey(int keyCode, bool shift, bool alt, bool ctrl) {
  switch (FilterDataSheetKey(VirtualKeyFromWx(keyCode), shift, alt, ctrl, allowedKeys_)) {
    case TKeyAction::Pass:
      return true;
    case TKeyAction::Accept:
      if (LineEditorOpen()) {
        AcceptLineEditor();
        return false;
      }
      if (ChoiceEditorOpen()) {
        AcceptChoiceEditor();
        return false;
      }
      // With the grid's own editor open the key goes on to the grid, which closes the editor;
      // OnEditorHidden then checks the text.
      return true;
    case TKeyAction::Abandon:
      // Without a row edit there is nothing to abandon and the key keeps its normal effect.
      // Otherwise the edit ends with its input dropped.
      if (editRow_ < 0) return true;
      FinishRowEdit();
      return false;
    case TKeyAction::Remove:
      break;
  }
  return false;
}

void TDataSheetView::OnCharHook(wxKeyEvent& event) {
  if (!hooked_ || FilterKey(event.GetKeyCode(), event.ShiftDown(), event.AltDown(), event.ControlDown()))
    event.Skip();
}

void TDataSheetView::OnCellLeftClick(wxGridEvent& event) {
  ClickCell(event.GetRow(), event.GetCol());
  event.Skip();
}

void TDataSheetView::OnEditorKillFocus(wxFocusEvent& event) {
  event.Skip();
  wxWindow* next = event.GetWindow();
  // Focus moving into a drop-down list (no window of ours) is not leaving.
  if (!next || next == event.GetEventObject()) return;
  // Deferred until the focus change is over. The edit may have ended by then, through a key or a
  // click on another row, so the open state is asked again; this also covers focus lost because
  // the editor was hidden.
  CallAfter([this] {
    if (LineEditorOpen()) AcceptLineEditor();
    if (ChoiceEditorOpen()) AcceptChoiceEditor();
  });
}

// ---- The grid's own cell editor ------------------------------------------------------

void TDataSheetView::OnEditorShown(wxGridEvent& event) {
  if (openingCell_) {
    event.Skip();
    return;
  }
  // Taken and cleared at once, so one keystroke can start one editor at most.
  const wxChar typed = startingChar_;
  startingChar_ = 0;
  const TRowEditor editor =
      hooked_ && event.GetCol() == kValueColumn ? PrepareRowEdit(event.GetRow()) : TRowEditor::None;
  if (editor == TRowEditor::Cell) {
    event.Skip();
    return;
  }
  // Covers two cases: a row that takes no editor, and a row whose line or choice editor
  // PrepareRowEdit has just opened in place of the grid's.
  event.Veto();
  // What was typed to open the row is its editor's first character, as the
  // grid's own editor would have it, when the row takes it.
  const int key = typed < 128 ? std::toupper(static_cast<int>(typed)) : static_cast<int>(typed);
  // Key codes name letters by their capital, so a typed 'a' (97) is tested as 'A' (65).
  // PrepareRowEdit has set the row's allowed keys by now; a character they exclude leaves the
  // opened editor with its stored value.
  if (typed == 0 || !FilterKey(key, false, false, false)) return;
  if (LineEditorOpen()) {
    // Replaces the stored value, with the caret behind the character so that further typing
    // follows it.
    line_->ChangeValue(wxString(typed));
    line_->SetInsertionPointEnd();
  } else if (ChoiceEditorOpen() && !combo_->HasFlag(wxCB_READONLY)) {
    combo_->ChangeValue(wxString(typed));
    combo_->SetInsertionPointEnd();
  }
}

void TDataSheetView::OnEditorCreated(wxGridEditorCreatedEvent& event) {
  cellControl_ = event.GetControl();
  if (auto* text = dynamic_cast<wxTextCtrl*>(cellControl_)) {
    // The value is checked when the edit ends, not at every keystroke.
    text->Bind(wxEVT_TEXT, [this, text](wxCommandEvent& changed) {
      changed.Skip();
      if (!hooked_ || editRow_ < 0 || !IsCellEditControlEnabled()) return;
      // Once set, the mark stays for this edit: typing back to the starting text still gets the
      // value checked.
      if (FromWx(text->GetValue()) != cellStartText_) cellTyped_ = true;
    });
  }
  event.Skip();
}

void TDataSheetView::OnCellChanging(wxGridEvent& event) {
  // The value is stored by the check at the end of the edit; the cell shows
  // the variable's display text, written when the row edit ends.
  event.Veto();
}

void TDataSheetView::OnEditorHidden(wxGridEvent& event) {
  event.Skip();
  // Leaves out closings the sheet makes itself, which handle the text on their own.
  if (quietClose_ || !hooked_ || editRow_ < 0) return;
  // The grid closes its editor (Enter, or the focus left it): its text is
  // checked, then the row edit ends.
  quietClose_ = true;
  refused_ = false;
  CheckCellEditor();
  FinishRowEdit();
  quietClose_ = false;
}
