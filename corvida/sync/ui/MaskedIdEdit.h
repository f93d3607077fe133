// The masked identifier edit of the manual entry: a text box that always
// shows its whole mask (fixed characters in place, empty positions as the
// mask's blank), takes a letter or a digit at each free position, and reads
// back the identifier the mask makes of it (TIdentifierMask). What it
// refuses (a character past the end, a prefix other than the fixed one, a
// paste that does not fit) it says through OnRefused, so that nothing typed
// is dropped unseen.
#pragma once

#include <wx/textctrl.h>

#include <functional>
#include <string>

#include "corvida/sync/identify/ManualEntry.h"

class TMaskedIdEdit : public wxTextCtrl {
 public:
  TMaskedIdEdit(wxWindow* parent, wxWindowID id, const std::string& mask = kNeuronIdMask);

  // Changes the mask; the identifier typed so far is kept when the new mask
  // takes it as it stands (a 12-position mask an 8-character identifier),
  // otherwise the box starts empty.
  void SetEditMask(const std::string& mask);
  const std::string& EditMask() const { return maskText_; }
  // The identifier (TIdentifierMask::Text), and putting one in.
  std::string ValueText() const { return mask_.Text(); }
  void SetValueText(const std::string& value);
  // Moves the caret to `position`.
  void PlaceCaret(std::size_t position);

  // One key as the key handler sees it: a character (its byte in the window
  // code page) is placed at the caret when a free position takes it, and
  // otherwise refused and named, Backspace and Delete empty positions, other
  // keys pass on. False when the key was refused.
  bool HandleKey(int keyCode);
  // Pastes `text` over the selection as TIdentifierMask::Paste does; false,
  // with the box unchanged, when it does not fit.
  bool PasteText(const std::string& text);

  // Told why a key or a paste was refused; told "" when a key was taken.
  std::function<void(const std::string& reason)> OnRefused;

 private:
  void Show(std::size_t cursor);
  void Selection(std::size_t& from, std::size_t& to) const;
  void Tell(const std::string& reason);

  std::string maskText_;
  TIdentifierMask mask_;
};
