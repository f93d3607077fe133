// The masked identifier edit; see MaskedIdEdit.h.
#include "corvida/sync/ui/MaskedIdEdit.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/utils.h>

#include "platform/wx/WxText.h"

// Keeps a text box in step with mask_: keys, pastes and cuts change the mask, and Show then
// rewrites the whole box from it and places the caret. The handlers take these events without
// skipping them, so the control does not edit its text by itself. Typed characters go through
// HandleKey and pasted text through PasteText, and both report the outcome through Tell.
TMaskedIdEdit::TMaskedIdEdit(wxWindow* parent, wxWindowID id, const std::string& mask)
    : wxTextCtrl(parent, id, wxEmptyString), maskText_(mask), mask_(mask) {
  Show(mask_.FirstInput());
  Bind(wxEVT_CHAR, [this](wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const wxChar typed = event.GetUnicodeKey();
    if (event.ControlDown() || event.AltDown() || event.CmdDown()) {
      event.Skip();
      return;
    }
    if (key == WXK_BACK || key == WXK_DELETE) {
      HandleKey(key);
      return;
    }
    if (typed == WXK_NONE || typed < 32) {
      event.Skip();
      return;
    }
    // Every character goes through the mask, one beyond ASCII too: refused,
    // it is named and dropped, never put in the box as it stands.
    const std::string character = FromWx(wxString(typed));
    // A character that converts to nothing is passed on as '?', since front() needs a non-empty
    // string. The cast keeps bytes from 0x80 up positive; a negative code would fall below
    // HandleKey's limit of 32 and be ignored.
    HandleKey(character.empty() ? '?' : static_cast<unsigned char>(character.front()));
  });
  Bind(wxEVT_TEXT_PASTE, [this](wxClipboardTextEvent&) {
    std::string text;
    if (wxTheClipboard->Open()) {
      wxTextDataObject data;
      if (wxTheClipboard->GetData(data)) text = FromWx(data.GetText());
      wxTheClipboard->Close();
    }
    PasteText(text);
  });
  Bind(wxEVT_TEXT_CUT, [this](wxClipboardTextEvent&) {
    std::size_t from = 0, to = 0;
    Selection(from, to);
    mask_.ClearRange(from, to);
    Show(from);
  });
}

void TMaskedIdEdit::SetEditMask(const std::string& mask) {
  const std::string value = mask_.Empty() ? std::string() : mask_.Text();
  maskText_ = mask;
  mask_ = TIdentifierMask(mask);
  // What was typed stays only where the new mask takes it as it stands:
  // another type's prefix never slips in front of it, nor is a character
  // dropped at its end.
  TIdentifierMask kept = mask_;
  // The paste is tried on a copy, so mask_ stays fresh when the value fails to fit or reads back
  // differently.
  std::size_t cursor = 0;
  if (kept.Paste(value, 0, 0, cursor) && kept.Text() == value) mask_ = kept;
  Show(mask_.FirstInput());
}

void TMaskedIdEdit::SetValueText(const std::string& value) {
  mask_.SetText(value);
  Show(mask_.FirstInput());
}

void TMaskedIdEdit::PlaceCaret(std::size_t position) { SetInsertionPoint(static_cast<long>(position)); }

void TMaskedIdEdit::Show(std::size_t cursor) {
  // ChangeValue, unlike SetValue, sends no text-changed event.
  ChangeValue(ToWx(mask_.EditText()));
  PlaceCaret(cursor);
}

void TMaskedIdEdit::Selection(std::size_t& from, std::size_t& to) const {
  long start = 0, end = 0;
  GetSelection(&start, &end);
  from = static_cast<std::size_t>(start);
  to = static_cast<std::size_t>(end);
}

bool TMaskedIdEdit::HandleKey(int keyCode) {
  std::size_t from = 0, to = 0;
  Selection(from, to);
  if (keyCode == WXK_BACK || keyCode == WXK_DELETE) {
    if (to > from) {
      mask_.ClearRange(from, to);
    } else if (keyCode == WXK_DELETE) {
      mask_.ClearRange(from, from + 1);
    } else if (!mask_.Backspace(from)) {
      return false;
    }
    Show(from);
    return true;
  }
  // Codes outside one byte change nothing, yet do not count as refused.
  if (keyCode < 32 || keyCode > 255) return true;
  std::size_t cursor = from;
  std::string why;
  if (!mask_.TypeChar(static_cast<char>(keyCode), cursor, &why)) {
    Tell(why);
    return false;
  }
  // The selection is cleared after the character is placed, so a refused key returns before this.
  // With 2 to 6 selected and the cursor now at 3, the range 3 to 6 is cleared and the new
  // character stays.
  if (to > cursor) mask_.ClearRange(cursor, to);
  Show(cursor);
  Tell("");
  return true;
}

bool TMaskedIdEdit::PasteText(const std::string& text) {
  std::size_t from = 0, to = 0;
  Selection(from, to);
  std::size_t cursor = from;
  std::string why;
  if (!mask_.Paste(text, from, to, cursor, &why)) {
    Tell(why);
    return false;
  }
  Show(cursor);
  Tell("");
  return true;
}

void TMaskedIdEdit::Tell(const std::string& reason) {
  if (!reason.empty()) wxBell();
  if (OnRefused) OnRefused(reason);
}
