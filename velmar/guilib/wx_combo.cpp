// Combo box.
#include "guilib/wx_combo.h"

namespace gui::wx {

// Builds the native combo box and routes its selection event to the stored change function. The
// event is bound under combo_id, so a box made with another identifier would never run it.
wxMyComboBox::wxMyComboBox(wxWindow* parent, wxWindowID id, bool read_only)
    : wxComboBox(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                 read_only ? wxCB_READONLY : wxCB_DROPDOWN, wxDefaultValidator, "comboBox") {
  Bind(wxEVT_COMBOBOX, &wxMyComboBox::on_selected, this, combo_id);
}

void wxMyComboBox::on_selected(wxCommandEvent& event) {
  const callback_fn handler = on_change_;  // the handler may replace itself
  if (handler) handler();
}

wx_combo_t::wx_combo_t(wxWindow* parent, bool read_only) {
  set_native(new wxMyComboBox(parent, combo_id, read_only));
}

}  // namespace gui::wx
