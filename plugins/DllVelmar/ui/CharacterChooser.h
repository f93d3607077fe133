// The character chooser "Charset": the 256 characters of a device font in a
// 16 x 16 table, from which the installer picks one that the keyboard cannot
// type into a display message line.
#pragma once
#include <wx/dialog.h>

#include <string>

class wxGrid;
class TMainInterface;

namespace velmar {

class TDlgScegliCarattere : public wxDialog {
 public:
  TDlgScegliCarattere(wxWindow* parent, TMainInterface& main);

  // Shows the table modally in the device font `fontName` ("" is Ostrel437)
  // and answers the chosen character as a one-character text in the font's
  // code page, or "" unless the showing ended with "&Ok".
  std::string Chiamante(const std::string& fontName);

  // Fills the table for `fontName` and clears the OK flag (what a showing
  // does first).
  void Prepare(const std::string& fontName);
  // The character of the selected cell.
  std::string SelectedCharacter() const;
  // Whether the last showing ended with "&Ok".
  bool Ok() const { return ok_; }

  void BitBtnOkClick();
  void BitBtnExitClick();
  wxGrid* StrGrdCharSet() const { return grid_; }

 private:
  wxGrid* grid_;
  bool ok_ = false;
};

}  // namespace velmar
