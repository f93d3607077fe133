// Label, text entry, separator line and progress bar.
#include "guilib/wx_basic_widgets.h"

#include <algorithm>

namespace gui::wx {

// Creates the native controls and hands each to its widget through set_native; later operations
// ask native() again, since the toolkit may have destroyed the control in the meantime. The
// progress bar pairs its gauge with a meter, which turns remaining amounts into a percentage and a
// time text and is updated even when the gauge is gone.
wx_label_t::wx_label_t(wxWindow* parent, const std::wstring& text) {
  set_native(new wxStaticText(parent, wxID_ANY, to_wx(text), wxDefaultPosition, wxDefaultSize,
                              wxST_NO_AUTORESIZE, "staticText"));
}

namespace {

// The tests run from the highest mode down, because fixed_pitch (3) would also pass the multi_line
// test (2) and lose its sideways scrolling.
long edit_style(int mode) {
  if (mode == wx_edit_t::password) return wxTE_PASSWORD;
  // Fixed-pitch text is laid out in columns (hex dumps): its lines scroll
  // sideways instead of wrapping.
  if (mode >= wx_edit_t::fixed_pitch) return wxTE_MULTILINE | wxTE_NOHIDESEL | wxHSCROLL | wxTE_DONTWRAP;
  if (mode >= wx_edit_t::multi_line) return wxTE_MULTILINE | wxTE_NOHIDESEL;
  return 0;
}

}  // namespace

// Modes from 2 up count as multi-line, in step with edit_style, so set_text fills them by
// appending.
wx_edit_t::wx_edit_t(wxWindow* parent, int mode) : multi_line_(mode > password) {
  auto* control = new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 edit_style(mode), wxDefaultValidator, "text");
  set_native(control);
  if (mode >= fixed_pitch) {
    const wxFont current = control->GetFont();
    // Any fixed-pitch face serves; size and style stay.
    control->SetFont(
        wxFont(current.GetPointSize(), wxFONTFAMILY_TELETYPE, current.GetStyle(), current.GetWeight()));
  }
}

void wx_edit_t::set_text(const std::wstring& text) {
  wxTextCtrl* control = native();
  if (control == nullptr) return;
  if (!multi_line_) {
    control->SetValue(to_wx(text));
    return;
  }
  control->Clear();
  control->AppendText(to_wx(text));
}

wx_line_t::wx_line_t(wxWindow* parent) {
  set_native(
      new wxStaticLine(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL, "staticLine"));
}

wx_progress_t::wx_progress_t(wxWindow* parent, progress_meter_t::clock_fn clock) : meter_(std::move(clock)) {
  set_native(new wxGauge(parent, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL,
                         wxDefaultValidator, "gauge"));
}

void wx_progress_t::set_remaining(int remaining, const std::wstring& prefix, aspect_text_t* sink) {
  // The meter is asked before the gauge is looked up, so the text below does not depend on the
  // control.
  const int percent = meter_.percent_done(remaining);
  // The gauge refuses values outside its range.
  if (wxGauge* gauge = native()) gauge->SetValue(std::clamp(percent, 0, 100));
  if (sink == nullptr) return;
  std::wstring text;
  // Without an estimate the sink keeps its earlier text.
  if (meter_.estimate(static_cast<unsigned>(remaining), text)) sink->set_text(prefix + text);
}

void wx_progress_t::pulse() {
  if (wxGauge* gauge = native()) gauge->Pulse();
  meter_.pulse();
}

void wx_progress_t::restart() {
  meter_.restart();
  if (wxGauge* gauge = native()) gauge->SetValue(0);
}

}  // namespace gui::wx
