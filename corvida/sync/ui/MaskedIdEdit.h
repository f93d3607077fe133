// The masked identifier edit of the manual entry: a text box that always
// shows its whole mask (fixed characters in place, empty positions as the
// mask's blank), takes a letter or a digit at each free position, and reads
// back the identifier the mask makes of it (TIdentifierMask).
#pragma once

#include <wx/textctrl.h>

#include <string>

#include "corvida/sync/identify/ManualEntry.h"

class TMaskedIdEdit : public wxTextCtrl {
 public:
  TMaskedIdEdit(wxWindow* parent, wxWindowID id, const std::string& mask = kNeuronIdMask);

  // Changes the mask; the identifier typed so far is put into the new one.
  void SetEditMask(const std::string& mask);
  const std::string& EditMask() const { return maskText_; }
  // The identifier (TIdentifierMask::Text), and putting one in.
  std::string ValueText() const { return mask_.Text(); }
  void SetValueText(const std::string& value);
  // Moves the caret to `position`.
  void PlaceCaret(std::size_t position);

  // One key as the key handler sees it: a letter or digit is placed at the
  // caret when a free position takes it, Backspace and Delete empty
  // positions, other keys pass on. False when the key was refused.
  bool HandleKey(int keyCode);

 private:
  void Show(std::size_t cursor);
  void Selection(std::size_t& from, std::size_t& to) const;

  std::string maskText_;
  TIdentifierMask mask_;
};
