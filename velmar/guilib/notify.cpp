// Notification window.
#include "guilib/notify.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/weakref.h>

#include "guilib/wx_facets.h"
#include "guilib/wx_factory.h"

namespace gui {
namespace details {

namespace {

// Runs one reusable notification window from a timer. notify finds or makes the window and hands
// it the text; show_text sizes it, resets tick_ and starts the timer if the window was hidden.
// Each timer event then calls step, which asks notify_step what to change and applies it. The
// stage depends on tick_ alone, so setting that to 0 restarts the cycle.
constexpr int notify_timer_id = 6;

// Becomes null by itself when the window is destroyed, for instance along with its parent, and
// notify then makes a new one.
wxWeakRef<MyNotifyWindow> the_window;

wxFont notify_font() {
  return wxFont(10, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, wxEmptyString,
                wxFONTENCODING_DEFAULT);
}

}  // namespace

notify_step_t notify_step(int c) {
  notify_step_t step;
  // Opacity climbs from 12 at step 1 to 243 at step 19 and is then left alone, while the rise goes
  // on to 39. Steps 40 to 59 change nothing and hold the window; the fade runs from 255 down to 6.
  if (c >= 1 && c <= 39) {
    const int alpha = c * 512 / 40;
    if (alpha < 255) step.alpha = alpha;
    step.rise = 40 * c / 40;
  } else if (c >= 60 && c <= 99) {
    step.alpha = (100 - c) * 255 / 40;
  } else if (c >= notify_last_step) {
    step.done = true;
  }
  return step;
}

// Leaves an equal margin all round: a text of 100 x 16 gets 124 x 40, 12 pixels on every side.
wxSize notify_window_size(int text_width, int text_height) { return {text_width - text_height + 40, 40}; }

MyNotifyWindow::MyNotifyWindow(wxWindow* parent)
    : wxTopLevelWindow(parent, wxID_ANY, "Hmmm", wxDefaultPosition, wxSize(240, 40),
                       wxBORDER_SIMPLE | wxTRANSPARENT_WINDOW | wxFRAME_TOOL_WINDOW, "frame"),
      timer_(this, notify_timer_id),
      screen_(wxGetDisplaySize()) {
  Bind(wxEVT_TIMER, &MyNotifyWindow::on_timer, this, notify_timer_id);
  Bind(wxEVT_PAINT, &MyNotifyWindow::on_paint, this);
}

void MyNotifyWindow::show_text(const std::wstring& text) {
  tick_ = 0;
  text_ = text;
  wxBitmap scratch(10, 10);
  wxMemoryDC dc(scratch);
  dc.SetFont(notify_font());
  const wxSize extent = dc.GetTextExtent(wx::to_wx(text));
  const wxSize size = notify_window_size(extent.x, extent.y);
  width_ = size.x;
  height_ = size.y;
  if (!IsShown()) {
    Show(true);
    timer_.Start(notify_period_ms, wxTIMER_CONTINUOUS);
  }
  Refresh();
}

void MyNotifyWindow::step() {
  const int c = tick_;
  const notify_step_t what = notify_step(c);
  // The window's opacity is set where the display can show it; elsewhere
  // the window keeps the same timing without fading.
  if (what.alpha >= 0 && CanSetTransparent()) SetTransparent(static_cast<wxByte>(what.alpha));
  if (what.rise >= 0) SetSize(screen_.x - width_ - 5, screen_.y - 5 - what.rise, width_, height_);
  if (what.done) {
    // The window is hidden, not destroyed, so the next show_text can start the timer again.
    timer_.Stop();
    Hide();
  }
  tick_ = c + 1;
}

void MyNotifyWindow::on_paint(wxPaintEvent& event) {
  wxPaintDC dc(this);
  dc.SetFont(notify_font());
  dc.SetTextForeground(*wxBLACK);
  const wxString shown = wx::to_wx(text_);
  const wxSize extent = dc.GetTextExtent(shown);
  dc.DrawText(shown, (width_ - extent.x) / 2, (height_ - extent.y) / 2);
}

MyNotifyWindow* notify_window() { return the_window.get(); }

}  // namespace details

void notify(widget_factory_t* factory, const std::wstring& text) {
  details::MyNotifyWindow* window = details::the_window.get();
  if (window == nullptr) {
    wxWindow* parent = nullptr;
    if (auto* own = dynamic_cast<wx::wx_widget_factory_base_t*>(factory)) parent = own->parent_window();
    window = new details::MyNotifyWindow(parent);
    details::the_window = window;
  }
  window->show_text(text);
}

}  // namespace gui
