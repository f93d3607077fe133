// Helpers of the data sheet's row editors at the window boundary.
#include "corvida/shell/RowEditors.h"

#include <wx/combobox.h>
#include <wx/defs.h>

#include "platform/datasheet/KeyFilter.h"
#include "platform/wx/WxText.h"

// Translates wx key codes into Windows virtual-key codes and loads choice items into a combo box,
// two independent helpers that keep no state. The key mapping first handles the ranges that can be
// computed, then goes through a switch for single keys, where most keypad variants share the
// result of their main-keyboard twin. The choice helper rebuilds the list and then looks up the
// current value in it.
int VirtualKeyFromWx(int keyCode) {
  if ((keyCode >= '0' && keyCode <= '9') || (keyCode >= 'A' && keyCode <= 'Z') || keyCode == ' ')
    return keyCode;
  // Lower case must be folded: 'a' is 97 (0x61), which as a virtual key is keypad 1, so it becomes
  // 65, the code of the A key.
  if (keyCode >= 'a' && keyCode <= 'z') return keyCode - 'a' + 'A';
  if (keyCode >= WXK_NUMPAD0 && keyCode <= WXK_NUMPAD9) return kVkNumpad0 + (keyCode - WXK_NUMPAD0);
  if (keyCode >= WXK_F1 && keyCode <= WXK_F24) return kVkF1 + (keyCode - WXK_F1);
  switch (keyCode) {
    case WXK_BACK:
      return kVkBack;
    case WXK_TAB:
    case WXK_NUMPAD_TAB:
      return 0x09;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      return kVkReturn;
    case WXK_ESCAPE:
      return kVkEscape;
    case WXK_END:
    case WXK_NUMPAD_END:
      return kVkEnd;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
      return kVkHome;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
      return kVkLeft;
    case WXK_UP:
    case WXK_NUMPAD_UP:
      return 0x26;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
      return kVkRight;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
      return 0x28;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
      return 0x21;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
      return 0x22;
    case WXK_INSERT:
    case WXK_NUMPAD_INSERT:
      return 0x2D;
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE:
      return kVkDelete;
    case WXK_NUMPAD_MULTIPLY:
      return 0x6A;
    case WXK_NUMPAD_ADD:
      return 0x6B;
    case WXK_NUMPAD_SEPARATOR:
      return 0x6C;
    case WXK_NUMPAD_SUBTRACT:
      return 0x6D;
    case WXK_NUMPAD_DECIMAL:
      return 0x6E;
    case WXK_NUMPAD_DIVIDE:
      return 0x6F;
    // Punctuation cannot pass through as its character code: '.' is 0x2E, the virtual key of
    // Delete, and '-' is 0x2D, that of Insert.
    case ';':
      return 0xBA;
    case '=':
      return 0xBB;
    case ',':
      return 0xBC;
    case '-':
      return 0xBD;
    case '.':
      return 0xBE;
    case '/':
      return 0xBF;
    case '`':
      return 0xC0;
    case '[':
      return 0xDB;
    case '\\':
      return 0xDC;
    case ']':
      return 0xDD;
    case '\'':
      return 0xDE;
    default:
      break;
  }
  return 0xFF;
}

void FillChoiceEditor(wxComboBox& combo, const std::vector<TChoiceItem>& items, const std::string& value,
                      const std::string& shown) {
  combo.Clear();
  for (const TChoiceItem& item : items) combo.Append(ToWx(item.Text));
  // The index found in `items` serves directly as the combo position, which holds because the
  // texts were appended in the same order.
  const int index = FindChoiceItem(items, value);
  if (index >= 0) {
    combo.SetSelection(index);
  } else {
    combo.SetSelection(wxNOT_FOUND);
    // ChangeValue sets the text without sending a text event, so filling the editor does not look
    // like typing.
    if (!combo.HasFlag(wxCB_READONLY)) combo.ChangeValue(ToWx(shown));
  }
}
