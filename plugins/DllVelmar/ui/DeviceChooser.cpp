// The source-device chooser (see DeviceChooser.h).
#include "plugins/DllVelmar/ui/DeviceChooser.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "platform/wx/WxText.h"
#include "plugin-interface/MainInterface.h"

namespace velmar {

// Lets the installer pick another panel of the plant from a drop-down list. Execute refills the
// list through Prepare and returns the modal result; the buttons need no handlers, since wxDialog
// itself acts on wxID_OK and wxID_CANCEL. GetSelectedId then maps the selection to an identifier,
// whichever button was pressed, so the caller checks the modal result too.
TDlgChiediDispositivo::TDlgChiediDispositivo(wxWindow* parent, TMainInterface& main)
    : wxDialog(parent, wxID_ANY, ToWx(main.Translate("Copy messages"))), main_(main) {
  combo_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(260, -1));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_CANCEL, ToWx(main.Translate("&Cancel"))), 0, wxALL, 4);
  buttons->Add(new wxButton(this, wxID_OK, ToWx(main.Translate("&Ok"))), 0, wxALL, 4);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, ToWx(main.Translate("Copy messages from"))), 0, wxALL, 6);
  sizer->Add(combo_, 0, wxLEFT | wxRIGHT | wxEXPAND, 6);
  sizer->Add(buttons, 0, wxEXPAND | wxTOP, 6);
  SetSizerAndFit(sizer);
  Centre();
}

void TDlgChiediDispositivo::Prepare(int plantCode, const std::string& physicalId) {
  combo_->Clear();
  panels_ = OtherPanels(main_, plantCode, physicalId);
  // Entries are appended in the order of panels_, so a list index is also an index into panels_.
  for (const TPanelChoice& panel : panels_) combo_->Append(ToWx(panel.Description));
  combo_->SetFocus();
}

int TDlgChiediDispositivo::Execute(int plantCode, const std::string& physicalId) {
  Prepare(plantCode, physicalId);
  return ShowModal();
}

std::string TDlgChiediDispositivo::GetSelectedId() const {
  const int index = combo_->GetSelection();
  // With three panels, indexes 0 to 2 pass; no selection gives "".
  if (index == wxNOT_FOUND || index >= static_cast<int>(panels_.size())) return {};
  return panels_[static_cast<std::size_t>(index)].PhysicalId;
}

}  // namespace velmar
