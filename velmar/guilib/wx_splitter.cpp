// Splitter and animation.
#include "guilib/wx_splitter.h"

#include <wx/log.h>

#include <algorithm>

namespace gui::wx {

wx_splitter_t::wx_splitter_t(wxWindow* parent, bool horizontal) : horizontal_(horizontal) {
  auto* splitter =
      new wxSplitterWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "splitter");
  // The first pane takes every change of the splitter's size.
  splitter->SetSashGravity(1.0);
  set_native(splitter);
}

// Unlike the scrolled surface, the splitter window is destroyed together with its widget.
wx_splitter_t::~wx_splitter_t() {
  drop_factory();
  destroy_native();
}

// Horizontal means one pane above the other, otherwise they stand side by side. A sash position of
// 0 starts in the middle. The toolkit refuses to split a window that is already split.
void wx_splitter_t::split(aspect_position_t* first, aspect_position_t* second) {
  wxSplitterWindow* splitter = native();
  if (splitter == nullptr || first == nullptr || second == nullptr) return;
  wxWindow* top = first->native_window();
  wxWindow* bottom = second->native_window();
  if (top == nullptr || bottom == nullptr) return;
  if (horizontal_)
    splitter->SplitHorizontally(top, bottom, 0);
  else
    splitter->SplitVertically(top, bottom, 0);
}

void wx_splitter_t::set_sash_position(int pixels) {
  wxSplitterWindow* splitter = native();
  if (splitter == nullptr) return;
  const wxSize client = splitter->GetClientSize();
  // The sash moves along the height of a horizontal split and the width of a vertical one. In a
  // client area 300 high, a request for 400 becomes 300; negative values pass unchanged to the
  // toolkit, which measures them from the far edge.
  const int extent = horizontal_ ? client.y : client.x;
  splitter->SetSashPosition(std::min(extent, pixels), true);
}

void wx_splitter_t::set_size(extent_t size) {
  if (wxSplitterWindow* splitter = native()) splitter->SetSize(size.width, size.height);
}

wx_animation_t::wx_animation_t(wxWindow* parent, const std::wstring& file) {
  // A file that cannot be loaded leaves the widget without a control.
  wxLogNull quiet;
  wxAnimation animation;
  // Loading comes before the control is made, so a failure leaves no empty window in the parent.
  if (!animation.LoadFile(to_wx(file), wxANIMATION_TYPE_ANY) || !animation.IsOk()) return;
  auto* control = new wxAnimationCtrl(parent, wxID_ANY, animation, wxDefaultPosition, wxDefaultSize,
                                      wxBORDER_NONE, "animationctrl");
  control->Play();
  set_native(control);
}

}  // namespace gui::wx
