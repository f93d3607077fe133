// The data sheet's value checks and row-editor choice: which editor each
// variable kind opens, the check a typed text passes before it becomes a
// variable's value, with its message, and the choice lists' pure rules
// (fixed entries, item selection, collected-device texts and their query).
// Messages come back translated; showing them is the window's part.
#pragma once

#include <string>
#include <vector>

#include "platform/datasheet/VariableKind.h"

// The editor a row opens.
enum class TRowEditor {
  None,    // button rows and read-only rows
  Cell,    // the grid's own cell editor (numbers, time, text)
  Line,    // the line editor (the four user-name rows of kind "CH")
  Choice,  // the choice editor (node choice, fixed list, collected device)
};

// The editor a variable of kind `kind` named `name` opens: Line for a "CH"
// variable named Translate("User name E.P. display row 1"), Translate("User
// name E.P. row 2"), ... row 3 or row 4.
TRowEditor RowEditorFor(const TVariableKindInfo& kind, const std::string& name);

// Whether `name` is one of the four user-name captions (translated).
bool IsUserNameRow(const std::string& name);

// The outcome of checking a text typed in the grid's own cell editor.
struct TCellCheck {
  // Whether the variable's value becomes `Value`.
  bool Store = false;
  std::string Value;
  // The refusal to show in a plain message box; empty for none.
  std::string Message;
};

// Checks `text`, the whole text of the cell editor at the end of its edit
// (Enter, leaving the row or the sheet's Ok), for a variable of `kind`:
// - Integer: "" changes nothing; a text that is no integer is refused with
//   "'<text>' is not a valid integer value"; outside the kind's bounds,
//   "Value out of range. Expected '<min>' to '<max>'" (decimal); else stored.
// - Hex: "" changes nothing; the first character that is no hexadecimal
//   digit is refused with "Illegal hex digit: '<c>'"; a value outside the
//   bounds with the range message, the bounds as 32-bit hexadecimal of at
//   least four digits; else stored as typed. The value is not wrapped: a long
//   text is out of range, never a small number.
// - Time: "" changes nothing; hours (one or two digits, 0 to 23), ":" and
//   two digits of minutes (0 to 59) are stored as "HH:MM:00"; anything else,
//   a partly typed time included, is refused with "Invalid time".
// - Text: stored unchecked. Any other kind: nothing.
TCellCheck CheckCellText(const TVariableKindInfo& kind, const std::string& text);

// One item of a choice editor: the text shown and the value stored.
struct TChoiceItem {
  std::string Text;
  std::string Value;
};

// The fixed entries that open a node-choice list: Translate("None") with "0"
// when the kind offers it, then for "C?" its special text with its special value.
std::vector<TChoiceItem> NodeChoiceFixedItems(const TVariableKindInfo& kind);

// The items of a fixed list ("P:"): its labels and values in order.
std::vector<TChoiceItem> PickListItems(const TVariableKindInfo& kind);

// The index of the first item whose value equals `value` without regard to
// ASCII letter case; -1 when none.
int FindChoiceItem(const std::vector<TChoiceItem>& items, const std::string& value);

// A collected device's item text: its identifier, two blanks, its description.
std::string CollectedDeviceText(const std::string& id, const std::string& description);
// The description in a collected device's item text: what follows its first
// two blanks; "" when there are none.
std::string CollectedDeviceDescription(const std::string& itemText);

// The query listing the collected devices of a plant whose class is one of
// the non-blank entries of `classList`: identifier, description, class and
// number of each, ordered by identifier. Every outside text is a parameter:
// ":Plant" (the plant code), ":Collected" ("#") and ":Class0", ":Class1", ...
// (the classes in order, in `Classes`).
struct TCollectedDevicesQuery {
  std::string Sql;
  std::vector<std::string> Classes;
};
TCollectedDevicesQuery CollectedDevicesQuery(const std::vector<std::string>& classList);
