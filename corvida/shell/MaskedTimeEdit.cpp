// The masked edit control.
#include "corvida/shell/MaskedTimeEdit.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "platform/wx/WxText.h"

// The mask object holds the real content and the control only displays it: the handlers bound here
// change mask_ and then call Show, which rewrites the whole text. Text put into the control
// directly would not reach mask_ and would be lost at the next Show.
TMaskedTimeEdit::TMaskedTimeEdit(wxWindow* parent, wxWindowID id, const std::string& mask)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0), mask_(mask) {
  SetMaxLength(static_cast<unsigned long>(mask_.Length()));
  ChangeValue(ToWx(mask_.EditText()));
  Bind(wxEVT_CHAR, &TMaskedTimeEdit::OnChar, this);
  Bind(wxEVT_TEXT_PASTE, &TMaskedTimeEdit::OnPaste, this);
  Bind(wxEVT_TEXT_CUT, [this](wxClipboardTextEvent&) {
    std::size_t from = 0, to = 0;
    Selection(from, to);
    mask_.ClearRange(from, to);
    Show(from);
  });
}

void TMaskedTimeEdit::SetValueText(const std::string& value) {
  mask_.SetText(value);
  Show(0);
}

void TMaskedTimeEdit::Show(std::size_t cursor) {
  // ChangeValue, unlike SetValue, sends no text-changed event. This Show sets text and cursor; it
  // does not concern the window's visibility.
  ChangeValue(ToWx(mask_.EditText()));
  SetInsertionPoint(static_cast<long>(cursor));
}

void TMaskedTimeEdit::Selection(std::size_t& from, std::size_t& to) const {
  long start = 0, end = 0;
  GetSelection(&start, &end);
  from = static_cast<std::size_t>(start);
  to = static_cast<std::size_t>(end);
}

bool TMaskedTimeEdit::HandleKey(int keyCode) {
  std::size_t from = 0, to = 0;
  Selection(from, to);
  switch (keyCode) {
    case WXK_BACK:
      if (to > from) {
        mask_.ClearRange(from, to);
      } else if (!mask_.Backspace(from)) {
        return false;
      }
      Show(from);
      return true;
    case WXK_DELETE:
      // Without a selection this empties the one position after the cursor, and the cursor stays
      // where it is.
      mask_.ClearRange(from, to > from ? to : from + 1);
      Show(from);
      return true;
    default:
      break;
  }
  if (keyCode < 32 || keyCode > 126) return true;  // navigation and control keys pass on
  std::size_t cursor = from;
  if (!mask_.TypeChar(static_cast<char>(keyCode), cursor)) return false;
  // The typed character replaces the first selected position, so only a longer selection leaves
  // something to clear: from 0 to 1 clears nothing more, from 0 to 2 clears the rest.
  if (to > from + 1) mask_.ClearRange(cursor, to);
  Show(cursor);
  return true;
}

void TMaskedTimeEdit::OnChar(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (event.ControlDown() || event.AltDown() || event.CmdDown()) {
    event.Skip();  // clipboard shortcuts arrive as their own events
    return;
  }
  if (key == WXK_BACK || key == WXK_DELETE || (key >= 32 && key <= 126)) {
    // Returning without Skip keeps wxTextCtrl from inserting the character itself, which would
    // bypass the mask.
    HandleKey(key);  // a refused key is dropped
    return;
  }
  event.Skip();
}

void TMaskedTimeEdit::OnPaste(wxClipboardTextEvent&) {
  std::string text;
  if (wxTheClipboard->Open()) {
    wxTextDataObject data;
    if (wxTheClipboard->GetData(data)) text = FromWx(data.GetText());
    wxTheClipboard->Close();
  }
  std::size_t from = 0, to = 0;
  Selection(from, to);
  std::size_t cursor = from;
  // Pasting starts at the beginning of the selection and overwrites position by position until the
  // mask is full.
  for (char c : text) {
    if (cursor >= mask_.Length()) break;
    mask_.TypeChar(c, cursor);  // characters the mask refuses (a typed colon) are skipped
  }
  Show(cursor);
}
