// Mouse handling shared by the static picture and the scrolled drawing
// surface: the dispatcher that a control holds (one handler per mouse kind
// and one for every kind), the translation of toolkit mouse events into
// mouse records, and the mouse aspect over any control that holds a
// dispatcher.
#pragma once

#include <wx/event.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <array>

#include "guilib/wx_facets.h"

namespace gui::wx {

// The record of a toolkit mouse event: client position, button and
// modifier flags, wheel rotation.
mouse_record_t mouse_record_of(const wxMouseEvent& event);

// Holds the mouse handlers of one window and subscribes the window to the
// toolkit event of a kind when its handler is first stored.
class aspect_mouse_imp_t {
 public:
  explicit aspect_mouse_imp_t(wxWindow* window) : window_(window) {}

  // Stores the handler of the kind (0-7, or mouse_any for every kind);
  // larger kinds are ignored. Each kind's event is subscribed once.
  void set_handler(aspect_mouse_t::mouse_fn handler, unsigned kind);
  // While inactive, events reach no handler (but a left press still passes
  // on to the toolkit).
  void set_active(bool active) { active_ = active; }

 private:
  void dispatch(wxMouseEvent& event, unsigned kind);

  wxWindow* window_;
  bool active_ = true;
  std::array<aspect_mouse_t::mouse_fn, mouse_any + 1> handlers_;
  std::array<bool, mouse_any> subscribed_{};
};

// The mouse aspect over a control with a mouse() dispatcher.
template <class Native>
class wx_aspect_mouse_t : public virtual aspect_mouse_t, public virtual wx_native_t<Native> {
 public:
  void set_mouse_handler(mouse_fn handler, unsigned kind) override {
    if (Native* control = this->native()) control->mouse().set_handler(std::move(handler), kind);
  }
  // The pointer in screen pixels and the current buttons and modifiers.
  mouse_record_t get_mouse_state() override {
    const wxMouseState state = wxGetMouseState();
    mouse_record_t record;
    record.x = state.GetX();
    record.y = state.GetY();
    if (state.LeftIsDown()) record.flags |= mouse_record_t::left_down;
    if (state.MiddleIsDown()) record.flags |= mouse_record_t::middle_down;
    if (state.RightIsDown()) record.flags |= mouse_record_t::right_down;
    if (state.ShiftDown()) record.flags |= mouse_record_t::shift_down;
    if (state.ControlDown()) record.flags |= mouse_record_t::control_down;
    return record;
  }
};

}  // namespace gui::wx
