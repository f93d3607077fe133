// The two-pane splitter and the animation of the toolkit back end. The
// splitter's panes are widgets made through its own factory; the animation
// plays from the moment it is made and has no window when its file cannot
// be loaded.
#pragma once

#include <wx/animate.h>
#include <wx/splitter.h>

#include "guilib/wx_facets.h"

namespace gui::wx {

class wx_splitter_t : public splitter_t,
                      public wx_aspect_visible_t<wxSplitterWindow>,
                      public wx_aspect_position_t<wxSplitterWindow>,
                      public wx_aspect_factory_t<wxSplitterWindow> {
 public:
  wx_splitter_t(wxWindow* parent, bool horizontal);
  ~wx_splitter_t() override;

  // Both widgets' windows must be children of the splitter (made through
  // its factory).
  void split(aspect_position_t* first, aspect_position_t* second) override;
  void set_sash_position(int pixels) override;
  // Resizes the splitter, keeping its position.
  virtual void set_size(extent_t size);

 private:
  bool horizontal_;
};

class wx_animation_t : public bitmap_t,
                       public wx_aspect_visible_t<wxAnimationCtrl>,
                       public wx_aspect_position_native_t<wxAnimationCtrl> {
 public:
  wx_animation_t(wxWindow* parent, const std::wstring& file);
  ~wx_animation_t() override { destroy_native(); }
  virtual void detach_native() { forget_native(); }
};

}  // namespace gui::wx
