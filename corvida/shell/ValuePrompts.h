// The small value prompts the shell fills, shows modally and reads: a prompt
// for one text (TDlgChiediValore), the value-and-device dialog that asks how
// many copies, entry panels and calls to add and which derived device
// (TDlgChiediValoreEDispositivo), and a chooser of one device among a list
// (TDlgChiediDispositivo). Each form keeps its English texts and translates
// them when it is built. GUI thread only.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "corvida/shell/LocalizableForm.h"

class TTreeNode;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxPanel;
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

// The device types accepted under a node: (description, registry index).
using TAcceptedTypesSource = std::function<std::vector<std::pair<std::string, int>>(TTreeNode* parent)>;

// The value-and-device dialog in four layouts. Each Execute shows the dialog
// modally and returns its modal result (mrOk 1, mrCancel 2).
class TDlgChiediValoreEDispositivo : public TLocalizableForm<wxDialog> {
 public:
  // `acceptedTypes` fills the derived-device list of the wizard layouts; by
  // default the host's accepted device types of the template node.
  explicit TDlgChiediValoreEDispositivo(wxWindow* parent, TAcceptedTypesSource acceptedTypes = {});

  // Copies only (no block description); the caller sets LblPrompt and
  // EdtValore first and reads EdtValore afterwards.
  int ExecuteCopies();
  // Copies and the derived device; the caller also fills and reads
  // ChkBoxAddDerivate and CmbBoxAddDerivate.
  int ExecuteCopiesDerivate();
  // Copies with block description, calls with call code and description,
  // derived device. The list holds the types accepted under `templateNode`
  // and selects `derived` when it is a position in it, else the first (and
  // `derived` becomes 0). Only on OK are the outputs written: `copies` and
  // `calls` as numbers (0 when not a number; `calls` -1 when unticked), the
  // texts, and `derived` as the chosen type's registry index (-1 when
  // unticked). Throws std::invalid_argument for a null `templateNode`, and
  // std::runtime_error for an OK with "Add derivate" ticked and no type to
  // choose.
  int ExecuteGarvo(const std::string& copiesPrompt, int& copies, int& derived, TTreeNode* templateNode,
                   const std::string& derivedPrompt, std::string& callDescription, std::string& callCode,
                   int& calls, const std::string& callsPrompt, std::string& blockDescription);
  // Copies, entry panels, calls and derived device; as ExecuteGarvo, with
  // `entries` -1 when its box is unticked.
  int ExecuteZq(const std::string& copiesPrompt, int& copies, int& derived, TTreeNode* templateNode,
                const std::string& derivedPrompt, int& entries, const std::string& entriesPrompt, int& calls,
                const std::string& callsPrompt);

  // The check boxes' clicks: each enables what it governs.
  void ChkBoxAddDerivateClick();
  void ChkBoxAddUserClick();
  void ChkBoxAddEntryPanelClick();

  wxPanel* PnlAddCopies;
  wxStaticText* LblPrompt;
  wxTextCtrl* EdtValore;
  wxStaticText* LblBlockDescription;
  wxTextCtrl* EdtBlockDescription;
  wxPanel* PnlAddEntryPanel;
  wxCheckBox* ChkBoxAddEntryPanel;
  wxTextCtrl* EdtAddEntryPanel;
  wxPanel* PnlAddUser;
  wxCheckBox* ChkBoxAddUser;
  wxTextCtrl* EdtAddUser;
  wxStaticText* LblCallCode;
  wxTextCtrl* EdtCallCode;
  wxStaticText* LblCallDescription;
  wxTextCtrl* EdtCallDescription;
  wxPanel* PnlAddDerivate;
  wxCheckBox* ChkBoxAddDerivate;
  wxChoice* CmbBoxAddDerivate;
  wxButton* BitBtnOk;
  wxButton* BitBtnCancel;

 private:
  // Shows the panels of a layout (the others hidden and disabled), with the
  // block description or not, at `height` pixels; then runs modally.
  int Run(bool copies, bool block, bool entries, bool users, bool derived, int height);
  // Fills the derived list from the template node and selects `derived`.
  void FillDerived(TTreeNode* templateNode, int& derived);
  // The registry index of the chosen derived type, -1 when unticked.
  int ChosenDerived() const;

  TAcceptedTypesSource acceptedTypes_;
  std::vector<int> derivedIndexes_;  // parallel to CmbBoxAddDerivate's items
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

// The one prompt, value-and-device dialog and chooser while they exist; null
// otherwise. TDlgChiediValore::Ask sets and resets its own; the users of the
// other two set and reset theirs.
extern TDlgChiediValore* DlgChiediValore;
extern TDlgChiediValoreEDispositivo* DlgChiediValoreEDispositivo;
extern TDlgChiediDispositivo* DlgChiediDispositivo;
