// The data sheet's variables and its edit cycle; the grid does the showing.
#include "platform/datasheet/DeviceData.h"

#include <memory>

#include "platform/datasheet/AccessLevel.h"
#include "platform/datasheet/DataSheetGrid.h"
#include "platform/datasheet/VariableKind.h"

// Holds one node's variables as objects of an inherited string list and runs their edit cycle
// against the grid. Names resolve through IndexOf, and GetVariable casts the list's object back to
// a variable. Value is the working text and OriginalValue the one to return to: BeginEdit takes
// the snapshot, CancelEdit restores it, and the commit methods compare the two and move it
// forward. PostEdit and CancelEdit drop the node but leave editing_ set; DetachGrid is what ends
// the editing state.
TDeviceData::TDeviceData(TDataSheetGrid* grid) : grid_(grid) {}

TDeviceData::TDeviceData() = default;

TDeviceData::~TDeviceData() { ClearVariables(); }

std::string TDeviceData::GetValueText(const std::string& name) {
  TDeviceVariable* variable = FindVariable(name);
  if (!variable) return "";
  std::string chosen;
  // The open choice editor is asked before the stored value, so a selection not yet accepted is
  // what the plug-in reads.
  if (grid_ && grid_->PendingChoice(*variable, chosen)) return chosen;
  if (ParseVariableKind(variable->Type).Kind == TVariableKind::Time) return TimeValueText(variable->Value);
  return variable->Value;
}

void TDeviceData::SetValue(const std::string& name, const std::string& value) {
  if (TDeviceVariable* variable = FindVariable(name)) variable->Value = value;
}

bool TDeviceData::CommitVariable(int index) {
  TDeviceVariable* variable = GetVariable(index);
  if (!variable) return false;
  bool changed = variable->Value != variable->OriginalValue;
  // Moving the snapshot makes a second commit return false and a later CancelEdit go back to the
  // committed value, not to the one before it.
  variable->OriginalValue = variable->Value;
  return changed;
}

bool TDeviceData::CommitVariableByName(const std::string& name) {
  int index = IndexOf(name);
  return index >= 0 && CommitVariable(index);
}

TDeviceVariable* TDeviceData::FindVariable(const std::string& name) {
  int index = IndexOf(name);
  return index >= 0 ? GetVariable(index) : nullptr;
}

TDeviceVariable* TDeviceData::GetVariable(int index) { return static_cast<TDeviceVariable*>(Objects(index)); }

void TDeviceData::ClearVariables() {
  // The variables must be freed while the list still holds their pointers; Clear then drops the
  // entries.
  for (int i = 0; i < Count(); ++i) delete GetVariable(i);
  Clear();
}

void TDeviceData::AddVariable(const std::string& name, const std::string& type, int maxLength,
                              std::uint8_t access, const std::string& value, const std::string& key) {
  auto variable = std::make_unique<TDeviceVariable>();
  variable->Name = name;
  variable->Type = type;
  variable->MaxLength = maxLength;
  variable->Access = access;
  variable->Value = value;
  variable->OriginalValue = value;
  variable->Key = key;
  // The unique_ptr keeps ownership until Add has returned, so an exception there does not leak the
  // variable.
  Add(name, variable.get());
  variable.release();
}

void TDeviceData::DeleteVariable(const std::string& name) {
  int index = IndexOf(name);
  if (index < 0) return;
  delete GetVariable(index);
  Delete(index);
}

void TDeviceData::BeginEdit() {
  if (!grid_ || editing_) return;
  if (!grid_->ShowEditing(*this)) return;
  int loginMode = grid_->LoginMode();
  for (int i = 0; i < Count(); ++i) {
    TDeviceVariable* variable = GetVariable(i);
    if (variable && IsShownEditing(variable->Access, loginMode)) variable->OriginalValue = variable->Value;
  }
  // Set last: when ShowEditing fails, the sheet stays out of editing and PostEdit and CancelEdit
  // do nothing.
  editing_ = true;
}

void TDeviceData::DetachGrid() {
  if (grid_) {
    grid_->EndRowEdit(*this);
    grid_->Detach(*this);
  }
  editing_ = false;
}

void TDeviceData::PostEdit() {
  if (!grid_ || !editing_) return;
  grid_->AcceptRowEdit(*this);
  node_ = nullptr;
}

void TDeviceData::CancelEdit() {
  if (!grid_ || !editing_) return;
  int loginMode = grid_->LoginMode();
  for (int i = 0; i < Count(); ++i) {
    TDeviceVariable* variable = GetVariable(i);
    if (variable && IsShownEditing(variable->Access, loginMode)) variable->Value = variable->OriginalValue;
  }
  // Values are restored first, so that the grid refreshes from the old texts.
  grid_->RefreshValues(*this);
  grid_->EndRowEdit(*this);
  node_ = nullptr;
}

void TDeviceData::ShowReadOnly(char filter) {
  if (grid_) grid_->ShowReadOnly(*this, filter);
}
