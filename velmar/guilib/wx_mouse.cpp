// Mouse records and the mouse dispatcher.
#include "guilib/wx_mouse.h"

namespace gui::wx {

namespace {

const std::array<wxEventTypeTag<wxMouseEvent>, mouse_any> kind_events = {
    wxEVT_LEFT_DOWN,   wxEVT_LEFT_UP,      wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,
    wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DCLICK, wxEVT_MOTION,     wxEVT_MOUSEWHEEL,
};

}  // namespace

mouse_record_t mouse_record_of(const wxMouseEvent& event) {
  mouse_record_t record;
  record.x = event.GetX();
  record.y = event.GetY();
  if (event.LeftIsDown()) record.flags |= mouse_record_t::left_down;
  if (event.MiddleIsDown()) record.flags |= mouse_record_t::middle_down;
  if (event.RightIsDown()) record.flags |= mouse_record_t::right_down;
  if (event.ShiftDown()) record.flags |= mouse_record_t::shift_down;
  if (event.ControlDown()) record.flags |= mouse_record_t::control_down;
  record.wheel = event.GetWheelRotation();
  return record;
}

void aspect_mouse_imp_t::set_handler(aspect_mouse_t::mouse_fn handler, unsigned kind) {
  if (kind > mouse_any) return;
  handlers_[kind] = std::move(handler);
  if (kind == mouse_any || subscribed_[kind]) return;
  // One subscription per kind: a second would run the handlers twice for
  // the events that pass on.
  subscribed_[kind] = true;
  window_->Bind(kind_events[kind], [this, kind](wxMouseEvent& event) { dispatch(event, kind); });
}

void aspect_mouse_imp_t::dispatch(wxMouseEvent& event, unsigned kind) {
  // The toolkit still handles a left press (focus, for one).
  if (kind == mouse_left_down) event.Skip();
  if (!active_) return;
  mouse_record_t record = mouse_record_of(event);
  // Copies: a handler may replace handlers while it runs.
  if (const auto any = handlers_[mouse_any]) any(record, kind);
  if (const auto own = handlers_[kind]) own(record, kind);
}

}  // namespace gui::wx
