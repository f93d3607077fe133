// Buttons, picture buttons, check boxes and static pictures of the toolkit
// back end, with the control subclasses that deliver their clicks and mouse
// events to the widget. Every one destroys its control when it is deleted,
// so no click reaches a widget that is gone.
#pragma once

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/generic/statbmpg.h>

#include "guilib/image.h"
#include "guilib/wx_facets.h"
#include "guilib/wx_mouse.h"

namespace gui::wx {

// Window identifiers the controls are made with.
constexpr int button_id = 5000;
constexpr int checkbox_id = 5001;

// A button that runs fire() of its widget's callback aspect on a click.
class wxMyButton : public wxButton {
 public:
  wxMyButton(wxWindow* parent, wxWindowID id, const wxString& label, aspect_callback_t* handler);

 private:
  void on_click(wxCommandEvent& event) { handler_->fire(); }
  aspect_callback_t* handler_;
};

class wxMyBitmapButton : public wxBitmapButton {
 public:
  wxMyBitmapButton(wxWindow* parent, wxWindowID id, const wxBitmap& bitmap, aspect_callback_t* handler);

 private:
  void on_click(wxCommandEvent& event) { handler_->fire(); }
  aspect_callback_t* handler_;
};

class wxMyCheckBox : public wxCheckBox {
 public:
  wxMyCheckBox(wxWindow* parent, wxWindowID id, const wxString& label, aspect_callback_t* handler);

 private:
  void on_click(wxCommandEvent& event) { handler_->fire(); }
  aspect_callback_t* handler_;
};

// A picture that reports mouse events. Drawn by the toolkit's generic
// picture control, which receives mouse events on every platform.
class wxMyStaticBitmap : public wxGenericStaticBitmap {
 public:
  wxMyStaticBitmap(wxWindow* parent, wxWindowID id, const wxBitmap& bitmap);
  aspect_mouse_imp_t& mouse() { return mouse_; }

 private:
  aspect_mouse_imp_t mouse_;
};

// A PNG picture file as a bitmap; an empty bitmap when it cannot be read.
wxBitmap load_png_bitmap(const std::wstring& path);

// The image as a bitmap of exactly `size` pixels (proportions not kept);
// empty for an image without pixels or an empty size.
wxBitmap scaled_bitmap(const image_t& image, extent_t size);

class wx_button_t : public button_t,
                    public wx_aspect_text_t<wxMyButton>,
                    public wx_aspect_focus_t<wxMyButton>,
                    public wx_aspect_visible_t<wxMyButton>,
                    public wx_aspect_position_t<wxMyButton>,
                    public wx_aspect_callback_t<wxMyButton> {
 public:
  wx_button_t(wxWindow* parent, const std::wstring& label);
  ~wx_button_t() override { destroy_native(); }
};

class wx_bitmap_button_t : public button_t,
                           public wx_aspect_text_t<wxMyBitmapButton>,
                           public wx_aspect_focus_t<wxMyBitmapButton>,
                           public wx_aspect_visible_t<wxMyBitmapButton>,
                           public wx_aspect_position_t<wxMyBitmapButton>,
                           public wx_aspect_callback_t<wxMyBitmapButton> {
 public:
  // `unused` changes nothing.
  wx_bitmap_button_t(wxWindow* parent, const std::wstring& file, const std::wstring& unused);
  ~wx_bitmap_button_t() override { destroy_native(); }
};

class wx_checkbox_t : public checkbox_t,
                      public wx_aspect_text_t<wxMyCheckBox>,
                      public wx_aspect_visible_t<wxMyCheckBox>,
                      public wx_aspect_checkbox_t<wxMyCheckBox>,
                      public wx_aspect_callback_t<wxMyCheckBox>,
                      public wx_aspect_position_t<wxMyCheckBox> {
 public:
  wx_checkbox_t(wxWindow* parent, const std::wstring& label);
  ~wx_checkbox_t() override { destroy_native(); }
};

class wx_bitmap_t : public bitmap_t,
                    public wx_aspect_mouse_t<wxMyStaticBitmap>,
                    public wx_aspect_visible_t<wxMyStaticBitmap>,
                    public wx_aspect_position_t<wxMyStaticBitmap> {
 public:
  // From a PNG file (empty when it cannot be read).
  wx_bitmap_t(wxWindow* parent, const std::wstring& file);
  // From an image scaled to `size`.
  wx_bitmap_t(wxWindow* parent, const image_t& image, extent_t size);
  ~wx_bitmap_t() override { destroy_native(); }

  void refresh() override;
  void set_image(const image_t& image, extent_t size) override;
  virtual void detach_native() { forget_native(); }
};

}  // namespace gui::wx
