// Helpers of the data sheet's row editors at the window boundary: the
// mapping of wx key codes onto the virtual-key codes the key filter knows,
// and filling a choice editor with its items.
#pragma once

#include <string>
#include <vector>

#include "platform/datasheet/ValueChecks.h"

class wxComboBox;

// The virtual-key code of the wx key code of a key-down: letters and digits
// as themselves, keypad keys, function keys, editing and cursor keys as their
// virtual keys, the punctuation keys as theirs (never as a cursor or editing
// key); 0xFF for a key the filter has no name for.
int VirtualKeyFromWx(int keyCode);

// Replaces the items of `combo` with the texts of `items` and selects the
// first whose value equals `value` without regard to case. When none does,
// nothing is selected and an editable combo shows `shown` as its text.
void FillChoiceEditor(wxComboBox& combo, const std::vector<TChoiceItem>& items, const std::string& value,
                      const std::string& shown);
