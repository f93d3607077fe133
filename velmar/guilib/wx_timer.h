// The repeating timer and the mouse cursor of the toolkit back end. A timer
// runs its callback on the GUI thread at every expiry from its first start
// until it is destroyed; a cursor holds a toolkit cursor made from a picture
// file of the program's "Graphics/menu" folder.
#pragma once

#include <wx/cursor.h>
#include <wx/timer.h>

#include "guilib/widgets.h"

namespace gui::wx {

class wx_timer_t : public wxTimer, public timer_t {
 public:
  wx_timer_t() = default;
  ~wx_timer_t() override;

  void set_callback(callback_fn callback) override { tick_ = std::move(callback); }
  // A timer is only run by its expiries: fire does nothing.
  int fire() override { return 0; }
  // Starts repeating at that interval; a running timer takes the new one.
  void start_timer(int milliseconds) override;
  void restart_timer() override;

  void Notify() override;

 private:
  callback_fn tick_;
};

class wx_cursor_t : public cursor_t {
 public:
  explicit wx_cursor_t(const wxCursor& cursor) : cursor_(cursor) {}
  const wxCursor& cursor() const { return cursor_; }

 private:
  wxCursor cursor_;
};

}  // namespace gui::wx
