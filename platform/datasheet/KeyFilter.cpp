// The data sheet's key filter.
#include "platform/datasheet/KeyFilter.h"

namespace {

// Sorts a key-down into passing, accepting, abandoning or removal, without keeping state.
// FilterDataSheetKey settles modifiers and the editing keys itself and leaves the rest to
// KeyAllowed, which builds both restricted sets on IsDigitKey.
bool IsDigitKey(int key) { return (key >= '0' && key <= '9') || (key >= kVkNumpad0 && key <= 0x72); }

}  // namespace

bool KeyAllowed(int virtualKey, TAllowedKeys allowed) {
  switch (allowed) {
    case TAllowedKeys::Any:
      return true;
    case TAllowedKeys::Digits:
      return IsDigitKey(virtualKey);
    case TAllowedKeys::HexDigits:
      return IsDigitKey(virtualKey) || (virtualKey >= 'A' && virtualKey <= 'F');
  }
  return true;
}

TKeyAction FilterDataSheetKey(int virtualKey, bool shift, bool alt, bool ctrl, TAllowedKeys allowed) {
  // Tested first, so Enter or Escape with a modifier held passes too, instead of accepting or
  // abandoning.
  if (shift || alt || ctrl) return TKeyAction::Pass;
  switch (virtualKey) {
    case kVkBack:
    case kVkEnd:
    case kVkHome:
    case kVkLeft:
    case kVkRight:
    case kVkDelete:
      return TKeyAction::Pass;
    case kVkReturn:
      return TKeyAction::Accept;
    case kVkEscape:
      return TKeyAction::Abandon;
    default:
      break;
  }
  return KeyAllowed(virtualKey, allowed) ? TKeyAction::Pass : TKeyAction::Remove;
}
