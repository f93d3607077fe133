// The scrolled drawing surface of the toolkit back end: a window with both
// scroll bars that the caller paints from images in its paint function, and
// that reports mouse and key input as small records. The window stays with
// its parent when the widget is deleted; from then on it paints nothing and
// reports no mouse input.
#pragma once

#include <wx/dc.h>
#include <wx/scrolwin.h>

#include "guilib/wx_facets.h"
#include "guilib/wx_mouse.h"

namespace gui::wx {

// The special key of a toolkit key code (see key_record_t); 0 for others.
std::uint16_t special_key_of(int key_code);

// The drawing side of the paint aspect: draws on the surface the window
// hands it while a paint function runs.
class aspect_paint_imp_t : public virtual aspect_paint_t {
 public:
  void draw_image(point_t at, const image_t& image, const rect_t& source) override;
  void draw_image_at(point_t at, const image_t& image) override;

  // Set by the window for the time its paint function runs.
  void set_dc(wxDC* dc) { dc_ = dc; }

 private:
  wxDC* dc_ = nullptr;
};

class wxMyScrollWindow : public wxScrolledWindow {
 public:
  wxMyScrollWindow(wxWindow* parent, aspect_paint_imp_t* owner);

  aspect_mouse_imp_t& mouse() { return mouse_; }
  void set_key_handler(aspect_key_event_t::key_fn handler);
  void set_paint_handler(aspect_paint_t::paint_fn handler);
  // The owner is gone: paint and mouse events do nothing from now on.
  void clear_owner();

 private:
  void on_size(wxSizeEvent& event);
  void on_scroll(wxScrollWinEvent& event);
  void on_key_down(wxKeyEvent& event);
  void on_paint(wxPaintEvent& event);

  aspect_paint_imp_t* owner_;
  aspect_mouse_imp_t mouse_;
  aspect_key_event_t::key_fn key_handler_;
  aspect_paint_t::paint_fn paint_handler_;
  bool key_bound_ = false;
  bool paint_bound_ = false;
};

template <class Native>
class wx_aspect_scrollable_t : public virtual aspect_scrollable_t, public virtual wx_native_t<Native> {
 public:
  point_t get_scroll_position() override {
    Native* w = this->native();
    if (w == nullptr) return {};
    const wxPoint start = w->GetViewStart();
    return {start.x, start.y};
  }
  void set_scroll(point_t position, extent_t area) override {
    Native* w = this->native();
    if (w == nullptr) return;
    w->SetScrollbars(1, 1, area.width, area.height, position.x, position.y, true);
    w->Refresh(false);
  }
};

class wx_scroll_t : public scroll_t,
                    public wx_aspect_mouse_t<wxMyScrollWindow>,
                    public aspect_paint_imp_t,
                    public wx_aspect_visible_t<wxMyScrollWindow>,
                    public wx_aspect_cursor_t<wxMyScrollWindow>,
                    public wx_aspect_position_t<wxMyScrollWindow>,
                    public wx_aspect_scrollable_t<wxMyScrollWindow>,
                    public wx_aspect_factory_t<wxMyScrollWindow> {
 public:
  explicit wx_scroll_t(wxWindow* parent);
  ~wx_scroll_t() override;

  void set_paint_handler(paint_fn handler) override;
  void invalidate_rect(const rect_t& rect) override;
  void invalidate() override;
  void set_key_handler(key_fn handler) override;
};

}  // namespace gui::wx
