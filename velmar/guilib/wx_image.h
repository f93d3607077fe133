// Where the widget layer's images meet the toolkit: the image handlers the
// layer reads and writes pictures with, the conversion of an image_t into a
// toolkit image, and the 1:1 copy of an image onto a drawing surface.
#pragma once

#include <wx/dc.h>
#include <wx/image.h>

#include "guilib/image.h"

namespace gui::wx {

// Registers the BMP, PNG, JPEG, ICO and GIF handlers that are not registered
// yet.
void ensure_image_handlers();

// A toolkit image of the same size with an alpha channel; invalid for an
// image without pixels.
wxImage to_wx_image(const image_t& image);

// Copies the part `source` of the image (clipped to it) unscaled onto the
// surface with its corner at `at`; alpha is not applied.
void draw_image_on(wxDC& dc, point_t at, const image_t& image, const rect_t& source);

}  // namespace gui::wx
