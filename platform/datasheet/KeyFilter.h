// The data sheet's key filter: which keys reach a row editor. Keys are
// virtual-key codes (the window layer maps its own key codes onto them), so
// that the rule holds apart from any window system.
#pragma once

#include "platform/datasheet/VariableKind.h"

// Virtual-key codes the filter names.
inline constexpr int kVkBack = 0x08;
inline constexpr int kVkReturn = 0x0D;
inline constexpr int kVkEscape = 0x1B;
inline constexpr int kVkEnd = 0x23;
inline constexpr int kVkHome = 0x24;
inline constexpr int kVkLeft = 0x25;
inline constexpr int kVkRight = 0x27;
inline constexpr int kVkDelete = 0x2E;
inline constexpr int kVkNumpad0 = 0x60;  // 0x60-0x69 keypad digits, 0x6A-0x6F keypad operators
inline constexpr int kVkF1 = 0x70;       // F1 to F24 follow

// What the filter does with one key-down.
enum class TKeyAction {
  Pass,     // the key reaches the editor unchanged
  Accept,   // Enter: the line or choice editor accepts its value (the grid's own editor: nothing special)
  Abandon,  // Escape: the row edit ends without accepting
  Remove,   // the key is not allowed: what it would type is taken away again
};

// Whether `allowed` holds `virtualKey`: every key for Any; the digit keys
// 0x30-0x39 and 0x60-0x72 (keypad digits and operators, F1 to F3) for
// Digits; those and the letter keys A to F (0x41-0x46) for HexDigits.
bool KeyAllowed(int virtualKey, TAllowedKeys allowed);

// The filter's decision on a key-down. With Shift, Alt or Ctrl held every key
// passes. Backspace, End, Home, Left, Right and Delete always pass; Enter
// accepts; Escape abandons; any other key not in `allowed` is removed.
TKeyAction FilterDataSheetKey(int virtualKey, bool shift, bool alt, bool ctrl, TAllowedKeys allowed);
