// Scrolled drawing surface.
#include "guilib/wx_scroll.h"

#include <wx/dcclient.h>

#include "guilib/wx_image.h"

namespace gui::wx {

// The arrows of the main block and of the number pad share 1 to 4, and the pad's digits count like
// its arrows, so WXK_UP and WXK_NUMPAD8 both give 1. Home, End and the page keys are told apart: 5
// to 8 on the pad, 9 to 12 on the main block.
std::uint16_t special_key_of(int code) {
  switch (code) {
    case WXK_UP:
    case WXK_NUMPAD_UP:
    case WXK_NUMPAD8:
      return 1;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
    case WXK_NUMPAD4:
      return 2;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
    case WXK_NUMPAD2:
      return 3;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
    case WXK_NUMPAD6:
      return 4;
    case WXK_NUMPAD_HOME:
    case WXK_NUMPAD_BEGIN:
    case WXK_NUMPAD7:
      return 5;
    case WXK_NUMPAD_PAGEUP:
    case WXK_NUMPAD9:
      return 6;
    case WXK_NUMPAD_END:
    case WXK_NUMPAD1:
      return 7;
    case WXK_NUMPAD_PAGEDOWN:
    case WXK_NUMPAD3:
      return 8;
    case WXK_HOME:
      return 9;
    case WXK_END:
      return 10;
    case WXK_PAGEUP:
      return 11;
    case WXK_PAGEDOWN:
      return 12;
    default:
      return 0;
  }
}

namespace {

const wxEventTypeTag<wxScrollWinEvent> scroll_events[] = {
    wxEVT_SCROLLWIN_TOP,        wxEVT_SCROLLWIN_BOTTOM,       wxEVT_SCROLLWIN_LINEUP,
    wxEVT_SCROLLWIN_LINEDOWN,   wxEVT_SCROLLWIN_PAGEUP,       wxEVT_SCROLLWIN_PAGEDOWN,
    wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE,
};

}  // namespace

// The surface is set only while on_paint runs the paint function; a call at any other time draws
// nothing.
void aspect_paint_imp_t::draw_image(point_t at, const image_t& image, const rect_t& source) {
  if (dc_ != nullptr) draw_image_on(*dc_, at, image, source);
}

void aspect_paint_imp_t::draw_image_at(point_t at, const image_t& image) {
  draw_image(at, image, image.whole());
}

wxMyScrollWindow::wxMyScrollWindow(wxWindow* parent, aspect_paint_imp_t* owner)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxVSCROLL | wxHSCROLL | wxSUNKEN_BORDER, "panel"),
      owner_(owner),
      mouse_(this) {
  Bind(wxEVT_SIZE, &wxMyScrollWindow::on_size, this);
  for (const wxEventTypeTag<wxScrollWinEvent>& type : scroll_events)
    Bind(type, &wxMyScrollWindow::on_scroll, this);
}

void wxMyScrollWindow::clear_owner() {
  owner_ = nullptr;
  mouse_.set_active(false);
}

void wxMyScrollWindow::set_key_handler(aspect_key_event_t::key_fn handler) {
  key_handler_ = std::move(handler);
  // The handler is read afresh at each key press, so a later call only has to replace the stored
  // function. The event is bound once, and an empty handler leaves it bound but runs nothing.
  if (key_bound_) return;
  key_bound_ = true;
  Bind(wxEVT_KEY_DOWN, &wxMyScrollWindow::on_key_down, this);
}

void wxMyScrollWindow::set_paint_handler(aspect_paint_t::paint_fn handler) {
  paint_handler_ = std::move(handler);
  if (paint_bound_) return;
  paint_bound_ = true;
  Bind(wxEVT_PAINT, &wxMyScrollWindow::on_paint, this);
}

void wxMyScrollWindow::on_size(wxSizeEvent& event) {
  SetBackgroundColour(*wxWHITE);
  Refresh(false);
}

void wxMyScrollWindow::on_scroll(wxScrollWinEvent& event) {
  // In Scroll, -1 leaves that direction where it is, so each bar moves only its own axis.
  if (event.GetOrientation() == wxHORIZONTAL)
    Scroll(event.GetPosition(), -1);
  else
    Scroll(-1, event.GetPosition());
  Refresh(false);
}

void wxMyScrollWindow::on_key_down(wxKeyEvent& event) {
  key_record_t record;
  record.code = static_cast<std::uint16_t>(event.GetKeyCode());
  // Looked up from the full key code, not from the copy narrowed to 16 bits. The A key gives code
  // 65 and special 0; the up arrow gives special 1.
  record.special = special_key_of(event.GetKeyCode());
  // A copy, so that the handler may replace itself while it runs.
  const aspect_key_event_t::key_fn handler = key_handler_;
  if (handler) handler(record);
}

void wxMyScrollWindow::on_paint(wxPaintEvent& event) {
  // Must be created even when nothing is drawn: on Windows the area otherwise stays invalid and
  // paint events keep coming.
  wxPaintDC dc(this);
  if (owner_ == nullptr) return;
  owner_->set_dc(&dc);
  const aspect_paint_t::paint_fn handler = paint_handler_;
  if (handler) handler(*owner_);
  // The device context is local to this call, so the owner must not keep its address.
  owner_->set_dc(nullptr);
}

wx_scroll_t::wx_scroll_t(wxWindow* parent) { set_native(new wxMyScrollWindow(parent, this)); }

wx_scroll_t::~wx_scroll_t() {
  // The window outlives the widget and holds a plain pointer to it, which has to be cleared before
  // the widget is gone.
  if (wxMyScrollWindow* window = native()) window->clear_owner();
  drop_factory();
}

void wx_scroll_t::set_paint_handler(paint_fn handler) {
  if (wxMyScrollWindow* window = native()) window->set_paint_handler(std::move(handler));
}

// Only marks the area, in window coordinates; the paint function runs at the next paint event.
// Passing false leaves the background unerased, which avoids flicker.
void wx_scroll_t::invalidate_rect(const rect_t& r) {
  if (wxMyScrollWindow* window = native()) window->RefreshRect(wxRect(r.x, r.y, r.width, r.height), false);
}

void wx_scroll_t::invalidate() {
  if (wxMyScrollWindow* window = native()) window->Refresh(false);
}

void wx_scroll_t::set_key_handler(key_fn handler) {
  if (wxMyScrollWindow* window = native()) window->set_key_handler(std::move(handler));
}

}  // namespace gui::wx
