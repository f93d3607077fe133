// A masked edit over wxTextCtrl: the text always shows the whole mask (literals
// in place, empty positions as the blank character), typing overwrites one
// position at a time and takes only what the position allows, and the value
// read and written is the mask's value (for the time mask "!90:00;0;_": four
// digits, hours then minutes, without the colon).
#pragma once

#include <wx/textctrl.h>

#include <string>

#include "corvida/shell/EditMask.h"

// The mask of the preferences' time edits.
inline constexpr char kTimeEditMask[] = "!90:00;0;_";

class TMaskedTimeEdit : public wxTextCtrl {
 public:
  TMaskedTimeEdit(wxWindow* parent, wxWindowID id, const std::string& mask = kTimeEditMask);

  // The value without the literals the mask does not keep ("0830" for
  // "08:30"); see TEditMask::Text.
  std::string ValueText() const { return mask_.Text(); }
  // Puts `value` into the mask (TEditMask::SetText) and shows it.
  void SetValueText(const std::string& value);
  // Whether every required position is filled.
  bool IsComplete() const { return mask_.IsComplete(); }

  // One key typed by the user, as the key handler sees it: a character is
  // placed at the cursor when its position takes it, Backspace and Delete
  // empty positions; the cursor keys, Tab, Enter and Escape pass on. True
  // when the key was used or passes on, false when it was refused.
  bool HandleKey(int keyCode);

 private:
  void OnChar(wxKeyEvent& event);
  void OnPaste(wxClipboardTextEvent& event);
  void Show(std::size_t cursor);
  // The selected range, or [cursor, cursor).
  void Selection(std::size_t& from, std::size_t& to) const;

  TEditMask mask_;
};
