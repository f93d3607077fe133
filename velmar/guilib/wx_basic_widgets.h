// The simplest widgets of the toolkit back end: the label, the text entry
// (single line, password, multi-line, fixed-pitch multi-line), the
// horizontal separator line and the progress bar with its remaining-time
// text. Each destroys its control when it is deleted, unless detached.
#pragma once

#include <wx/gauge.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "guilib/progress_meter.h"
#include "guilib/wx_facets.h"

namespace gui::wx {

class wx_label_t : public label_t,
                   public wx_aspect_text_t<wxStaticText>,
                   public wx_aspect_visible_t<wxStaticText>,
                   public wx_aspect_position_t<wxStaticText> {
 public:
  wx_label_t(wxWindow* parent, const std::wstring& text);
  ~wx_label_t() override { destroy_native(); }
  // Forgets the control without touching it.
  virtual void detach_native() { forget_native(); }
};

class wx_edit_t : public edit_t,
                  public wx_aspect_text_t<wxTextCtrl>,
                  public wx_aspect_focus_t<wxTextCtrl>,
                  public wx_aspect_selectable_t<wxTextCtrl>,
                  public wx_aspect_visible_t<wxTextCtrl>,
                  public wx_aspect_position_t<wxTextCtrl> {
 public:
  static constexpr int single_line = 0;
  static constexpr int password = 1;
  static constexpr int multi_line = 2;
  static constexpr int fixed_pitch = 3;

  wx_edit_t(wxWindow* parent, int mode);
  ~wx_edit_t() override { destroy_native(); }
  // A multi-line box is cleared and given the text by appending it, so the
  // caret ends after it and its last line is in view.
  void set_text(const std::wstring& text) override;
  virtual void detach_native() { forget_native(); }

 private:
  bool multi_line_;
};

class wx_line_t : public line_t,
                  public wx_aspect_visible_t<wxStaticLine>,
                  public wx_aspect_position_t<wxStaticLine> {
 public:
  explicit wx_line_t(wxWindow* parent);
  ~wx_line_t() override { destroy_native(); }
  virtual void detach_native() { forget_native(); }
};

class wx_progress_t : public progress_t,
                      public wx_aspect_visible_t<wxGauge>,
                      public wx_aspect_position_t<wxGauge> {
 public:
  // `clock` (seconds, monotonic) defaults to the steady clock.
  explicit wx_progress_t(wxWindow* parent, progress_meter_t::clock_fn clock = {});
  ~wx_progress_t() override { destroy_native(); }

  void set_remaining(int remaining, const std::wstring& prefix, aspect_text_t* sink) override;
  void pulse() override;
  void restart() override;
  virtual void detach_native() { forget_native(); }

  int maximum() const { return meter_.maximum(); }

 private:
  progress_meter_t meter_;
};

}  // namespace gui::wx
