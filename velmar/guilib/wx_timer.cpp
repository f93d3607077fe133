// Timer and cursor.
#include "guilib/wx_timer.h"

#include <wx/image.h>
#include <wx/log.h>

#include "guilib/wx_facets.h"
#include "guilib/wx_image.h"
#include "stdext/paths.h"

namespace gui::wx {

wx_timer_t::~wx_timer_t() {
  Stop();
  tick_ = nullptr;
}

void wx_timer_t::start_timer(int milliseconds) { Start(milliseconds, wxTIMER_CONTINUOUS); }

void wx_timer_t::restart_timer() {
  // Never started: there is no interval to start again with.
  if (GetInterval() > 0) Start(-1, wxTIMER_CONTINUOUS);
}

void wx_timer_t::Notify() {
  const callback_fn tick = tick_;  // the tick may replace the callback
  if (tick) tick();
}

cursor_t* create_cursor(const std::wstring& name, point_t hot_spot) {
  try {
    const std::wstring path = stdext::program_path(L"Graphics/menu/" + name);
    ensure_image_handlers();
    wxLogNull quiet;
    wxImage picture;
    // A picture that cannot be read makes no cursor.
    if (!picture.LoadFile(to_wx(path), wxBITMAP_TYPE_PNG) || !picture.IsOk()) return nullptr;
    picture.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, hot_spot.x);
    picture.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, hot_spot.y);
    const wxCursor cursor(picture);
    if (!cursor.IsOk()) return nullptr;
    return new wx_cursor_t(cursor);
  } catch (...) {
    return nullptr;
  }
}

bool is_wx_cursor(const cursor_t* cursor) { return dynamic_cast<const wx_cursor_t*>(cursor) != nullptr; }

void apply_cursor(wxWindow* window, cursor_t* cursor) {
  if (auto* wx_cursor = dynamic_cast<wx_cursor_t*>(cursor); window != nullptr && wx_cursor != nullptr)
    window->SetCursor(wx_cursor->cursor());
}

}  // namespace gui::wx
