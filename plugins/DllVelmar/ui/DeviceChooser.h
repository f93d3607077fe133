// The source-device chooser: "Copy messages from" one of the plant's other
// door panels, for the display messages editor.
#pragma once
#include <wx/dialog.h>

#include <string>
#include <vector>

#include "plugins/DllVelmar/ui/MessagesLogic.h"

class wxChoice;
class TMainInterface;

namespace velmar {

class TDlgChiediDispositivo : public wxDialog {
 public:
  TDlgChiediDispositivo(wxWindow* parent, TMainInterface& main);

  // Stores the plant and the calling panel, fills the list and shows the
  // dialog modally; answers its modal result.
  int Execute(int plantCode, const std::string& physicalId);
  // Fills the list of the plant's other panels (what a showing does first).
  void Prepare(int plantCode, const std::string& physicalId);
  // The identifier of the chosen entry; "" when none is chosen.
  std::string GetSelectedId() const;

  wxChoice* ComboBox() const { return combo_; }

 private:
  TMainInterface& main_;
  wxChoice* combo_;
  std::vector<TPanelChoice> panels_;
};

}  // namespace velmar
