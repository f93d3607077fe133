// The accelerator table of the toolkit back end: key combinations bound to
// command identifiers of a frame, installed on the frame by apply, so that
// pressing one sends the command as a menu item would.
#pragma once

#include <wx/accel.h>
#include <wx/weakref.h>

#include <vector>

#include "guilib/widgets.h"

namespace gui::wx {

class wx_accelerator_t : public accelerator_t {
 public:
  explicit wx_accelerator_t(wxWindow* frame) : frame_(frame) {}

  // Modifier 1 shift, 2 control, 3 alt, anything else none; key_delete
  // stands for the Delete key, every other key code is the toolkit's.
  void add(int modifier, int key, int command) override;
  // Installs all entries added so far, in their order, replacing the
  // frame's table; the table stays installed after this object is gone.
  void apply() override;

  const std::vector<wxAcceleratorEntry>& entries() const { return entries_; }

 private:
  std::vector<wxAcceleratorEntry> entries_;
  wxWeakRef<wxWindow> frame_;
};

}  // namespace gui::wx
