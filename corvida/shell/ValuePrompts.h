// The small value prompts the shell fills, shows modally and reads: a prompt
// for one text (TDlgChiediValore) and a chooser of one device among a list
// (TDlgChiediDispositivo). Each form keeps its English texts and translates
// them when it is built. GUI thread only.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "corvida/shell/LocalizableForm.h"

class wxButton;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

// A modal prompt for one text. The caller sets the prompt and the starting
// value, shows the form modally and, on wxID_OK, reads the value.
class TDlgChiediValore : public TLocalizableForm<wxDialog> {
 public:
  explicit TDlgChiediValore(wxWindow* parent);

  // The label above the edit and the edit's text (code-page byte strings).
  void SetPrompt(const std::string& prompt);
  void SetValue(const std::string& value);
  std::string Value() const;

  // Shows the form modally with `caption` (translated by the caller), `prompt`
  // and `value` as the starting text; on OK `value` receives the text typed and
  // the result is true. Cancel leaves `value` as it was.
  static bool Ask(wxWindow* parent, const std::string& caption, const std::string& prompt,
                  std::string& value);

  wxStaticText* LblPrompt;
  wxTextCtrl* EdtValore;
  wxButton* BitBtn1;
  wxButton* BitBtn2;
};

// A modal chooser of one device: the caller fills the items and selects one;
// on wxID_OK it reads the selected index.
class TDlgChiediDispositivo : public TLocalizableForm<wxDialog> {
 public:
  explicit TDlgChiediDispositivo(wxWindow* parent);

  // Replaces the items (code-page byte strings); selects `selected` when it is
  // an index of the list, else the first item.
  void SetItems(const std::vector<std::string>& items, int selected = 0);
  // The selected index; -1 when nothing is selected.
  int Selected() const;

  wxStaticText* Label1;
  wxChoice* ComboBox;
};

// The one prompt and chooser while they exist; null otherwise.
extern TDlgChiediValore* DlgChiediValore;
extern TDlgChiediDispositivo* DlgChiediDispositivo;
