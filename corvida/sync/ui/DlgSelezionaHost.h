// The gateway host chooser: a sorted drop-down list of the plant's gateway
// cores, one line each ("name    IP:address"); the connection asks it which
// core to connect when there are several. Its lines come from HostList.h.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "corvida/shell/LocalizableForm.h"

class wxButton;
class wxComboBox;
class wxStaticText;

class TDlgSelezionaHost : public TLocalizableForm<wxDialog> {
 public:
  explicit TDlgSelezionaHost(wxWindow* parent);

  // Shows the hosts of `hostList` ("address name|...") modally; the address
  // of the chosen line on OK ("" when none was chosen), "" otherwise.
  std::string SelectHost(const std::string& hostList);

  // The two halves of SelectHost: the list filled (replacing its lines), and
  // the address of the line chosen now.
  void FillHosts(const std::string& hostList);
  std::string ChosenAddress() const;

  wxStaticText* Label1 = nullptr;
  wxComboBox* ComboBox = nullptr;
  wxButton* BtnOk = nullptr;
  wxButton* BtnCancel = nullptr;
};
