// The notification window: one line of text in a small borderless window
// that rises from the bottom-right corner of the screen, holds, and fades
// away, about four seconds in all. One window serves the whole program.
#pragma once

#include <wx/timer.h>
#include <wx/toplevel.h>

#include <string>

#include "guilib/factory.h"

namespace gui {

// Shows the text in the notification window, making the window the first
// time (under the factory's window when the factory is one of this
// layer's). A text shown while another is up replaces it and starts the
// cycle again.
void notify(widget_factory_t* factory, const std::wstring& text);

namespace details {

// Period of the animation and its length in steps.
constexpr int notify_period_ms = 40;
constexpr int notify_last_step = 100;

// What animation step c does: set the window's opacity (when alpha >= 0),
// place the window `rise` pixels higher than its start (when rise >= 0),
// or hide the window and stop (when done).
struct notify_step_t {
  int alpha = -1;
  int rise = -1;
  bool done = false;
};
notify_step_t notify_step(int c);

// The window size for a text of that extent: (width - height + 40) x 40.
wxSize notify_window_size(int text_width, int text_height);

class MyNotifyWindow : public wxTopLevelWindow {
 public:
  explicit MyNotifyWindow(wxWindow* parent);

  // Starts the cycle with the text.
  void show_text(const std::wstring& text);
  // One animation step (the timer runs it every 40 ms).
  void step();

  int tick() const { return tick_; }
  const std::wstring& text() const { return text_; }
  wxSize window_size() const { return {width_, height_}; }
  bool animating() const { return timer_.IsRunning(); }

  // A hidden notification window does not keep the program running.
  bool ShouldPreventAppExit() const override { return false; }

 private:
  void on_timer(wxTimerEvent& event) { step(); }
  void on_paint(wxPaintEvent& event);

  std::wstring text_;
  int width_ = 0;
  int height_ = 0;
  int tick_ = 0;
  wxTimer timer_;
  wxSize screen_;
};

// The program's notification window; null before the first notify.
MyNotifyWindow* notify_window();

}  // namespace details
}  // namespace gui
