// Buttons, check boxes and static pictures.
#include "guilib/wx_buttons.h"

#include <wx/log.h>

#include "guilib/wx_image.h"

namespace gui::wx {

// Button and check box controls bind their own click events and forward them to fire() of the
// widget that made them, through a plain pointer that must stay valid as long as the control.
// Pictures come from two helpers that return an empty bitmap on failure, so a control is still
// made when its picture cannot be had.
wxMyButton::wxMyButton(wxWindow* parent, wxWindowID id, const wxString& label, aspect_callback_t* handler)
    : wxButton(parent, id, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button"),
      handler_(handler) {
  Bind(wxEVT_BUTTON, &wxMyButton::on_click, this);
}

wxMyBitmapButton::wxMyBitmapButton(wxWindow* parent, wxWindowID id, const wxBitmap& bitmap,
                                   aspect_callback_t* handler)
    : wxBitmapButton(parent, id, bitmap, wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW, wxDefaultValidator,
                     "button"),
      handler_(handler) {
  Bind(wxEVT_BUTTON, &wxMyBitmapButton::on_click, this);
}

wxMyCheckBox::wxMyCheckBox(wxWindow* parent, wxWindowID id, const wxString& label, aspect_callback_t* handler)
    : wxCheckBox(parent, id, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "check"),
      handler_(handler) {
  // Only events carrying checkbox_id reach on_click, so the control must be made with that
  // identifier, as wx_checkbox_t does.
  Bind(wxEVT_CHECKBOX, &wxMyCheckBox::on_click, this, checkbox_id);
}

wxMyStaticBitmap::wxMyStaticBitmap(wxWindow* parent, wxWindowID id, const wxBitmap& bitmap)
    : wxGenericStaticBitmap(parent, id, bitmap, wxDefaultPosition, wxDefaultSize, 0, "staticBitmap"),
      mouse_(this) {}

wxBitmap load_png_bitmap(const std::wstring& path) {
  // LoadFile needs a registered PNG handler, so this comes first.
  ensure_image_handlers();
  // Silences the toolkit's log messages until the function returns, so an unreadable file shows no
  // error message.
  wxLogNull quiet;
  wxImage picture;
  if (!picture.LoadFile(to_wx(path), wxBITMAP_TYPE_PNG) || !picture.IsOk()) return wxBitmap();
  return wxBitmap(picture);
}

wxBitmap scaled_bitmap(const image_t& image, extent_t size) {
  wxImage picture = to_wx_image(image);
  // Rescale needs a valid picture and positive sides, so a size such as 0 by 16 ends here.
  if (!picture.IsOk() || size.width <= 0 || size.height <= 0) return wxBitmap();
  picture.Rescale(size.width, size.height, wxIMAGE_QUALITY_NORMAL);
  return wxBitmap(picture);
}

wx_button_t::wx_button_t(wxWindow* parent, const std::wstring& label) {
  set_native(new wxMyButton(parent, button_id, to_wx(label), this));
}

wx_bitmap_button_t::wx_bitmap_button_t(wxWindow* parent, const std::wstring& file, const std::wstring&) {
  set_native(new wxMyBitmapButton(parent, wxID_ANY, load_png_bitmap(file), this));
}

wx_checkbox_t::wx_checkbox_t(wxWindow* parent, const std::wstring& label) {
  set_native(new wxMyCheckBox(parent, checkbox_id, to_wx(label), this));
}

wx_bitmap_t::wx_bitmap_t(wxWindow* parent, const std::wstring& file) {
  set_native(new wxMyStaticBitmap(parent, wxID_ANY, load_png_bitmap(file)));
}

wx_bitmap_t::wx_bitmap_t(wxWindow* parent, const image_t& image, extent_t size) {
  set_native(new wxMyStaticBitmap(parent, wxID_ANY, scaled_bitmap(image, size)));
}

void wx_bitmap_t::refresh() {
  // False skips erasing the background before the repaint.
  if (wxMyStaticBitmap* control = native()) control->Refresh(false);
}

void wx_bitmap_t::set_image(const image_t& image, extent_t size) {
  // An image that cannot be scaled replaces the current picture with an empty one instead of
  // leaving it in place.
  if (wxMyStaticBitmap* control = native()) control->SetBitmap(scaled_bitmap(image, size));
}

}  // namespace gui::wx
