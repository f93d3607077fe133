// Accelerator table.
#include "guilib/wx_accelerator.h"

#include <wx/window.h>

namespace gui::wx {

// Collects key combinations as toolkit entries and hands the whole list to the frame in one table,
// so an added entry has no effect until apply runs.
void wx_accelerator_t::add(int modifier, int key, int command) {
  int flags = wxACCEL_NORMAL;
  if (modifier == modifier_shift) flags = wxACCEL_SHIFT;
  if (modifier == modifier_control) flags = wxACCEL_CTRL;
  if (modifier == modifier_alt) flags = wxACCEL_ALT;
  entries_.emplace_back(flags, key == key_delete ? WXK_DELETE : key, command);
}

void wx_accelerator_t::apply() {
  wxWindow* frame = frame_.get();
  // The weak reference turns null once the frame is destroyed.
  if (frame == nullptr) return;
  frame->SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries_.size()), entries_.data()));
}

}  // namespace gui::wx
