// The manual identifier entry ("Add a device ..."): a device type, the
// identifier typed into a masked edit that follows the type, and a
// description. The Data collect window shows it again and again for a manual
// collect, or once with the identifier and type locked to edit a row's
// description; it checks and stores the values itself.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "corvida/shell/LocalizableForm.h"
#include "corvida/sync/identify/ManualEntry.h"

class TMainInterfaceImpl;
class TMaskedIdEdit;
class wxButton;
class wxComboBox;
class wxStaticText;
class wxTextCtrl;

class TDlgLoadIdAddId : public TLocalizableForm<wxDialog> {
 public:
  // `host` (outliving the dialog) gives the device types.
  TDlgLoadIdAddId(wxWindow* parent, TMainInterfaceImpl& host);
  ~TDlgLoadIdAddId() override;

  // Shows the dialog modally with `deviceType` preselected ("Brovo" when
  // empty) and answers wxID_OK or wxID_CANCEL.
  int Execute(const std::string& deviceType);

  // What the caller reads after OK: the type box's text (the program
  // identifier, blanks, the description), the identifier and the description.
  std::string TypeText() const;
  std::string IdText() const;
  std::string DescriptionText() const;
  // The identifier length of the chosen type (12 when none is chosen).
  std::size_t IdLength() const;
  // For editing a row: its identifier, type and description shown, the
  // identifier and type boxes locked.
  void ShowRow(const std::string& id, const std::string& programId, const std::string& description);
  // Empties the identifier and description boxes.
  void ClearBoxes();

  // Handlers: the type list filled and the preset type selected; a type
  // chosen gives the identifier box the type's mask; entering or clicking the
  // identifier box puts the caret on its first free position.
  void FormShow();
  void CmbBoxDeviceTypeChange();
  void EdtDeviceIdEnter();

  std::string PresetType;

  wxComboBox* CmbBoxDeviceType = nullptr;
  TMaskedIdEdit* EdtDeviceId = nullptr;
  wxTextCtrl* EdtDeviceDescription = nullptr;
  // Under the identifier box: why the last key or paste was not taken
  // (empty after one that was), wrapped to the box's width.
  wxStaticText* LblIdRefused = nullptr;
  std::string IdRefusal;
  wxButton* BitBtnOk = nullptr;
  wxButton* BitBtnAbort = nullptr;

 private:
  // The type chosen now; null when there is none.
  const TEntryType* SelectedType() const;

  TMainInterfaceImpl& host_;
  std::vector<TEntryType> types_;
  std::string lockedType_;  // the edited row's type while the boxes are locked
};

// The entry dialog while one exists; null otherwise.
extern TDlgLoadIdAddId* DlgLoadIdAddId;
