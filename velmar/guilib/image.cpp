// Pixel compositing, encoding and decoding of image_comp_t, and the
// registration of its archive form.
#include "guilib/image.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <algorithm>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/archive/text_wiarchive.hpp>
#include <boost/archive/text_woarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/archive/xml_wiarchive.hpp>
#include <boost/archive/xml_woarchive.hpp>
#include <fstream>

#include "guilib/wx_image.h"
#include "stdext/paths.h"
#include "stdext/text.h"

// Composites colours, other images and text onto a pixel buffer and converts that buffer to and
// from compressed picture bytes and toolkit images. fill, blend, stretch and draw_text clip with
// intersect and pass each remaining pixel to blend_pixel; a null from pixel() marks an image
// without pixels. save fills comp_ from the pixels once, so drawing meant for the file must come
// before the first save; decode goes the other way after an archive is loaded. The registration
// stays below the archive headers, since Boost instantiates the serialization code for the
// archives included before it.
BOOST_CLASS_EXPORT_IMPLEMENT(gui::image_comp_t)

namespace gui {

rect_t intersect(const rect_t& a, const rect_t& b) {
  const int x = std::max(a.x, b.x);
  const int y = std::max(a.y, b.y);
  // The sizes are not raised to 0: spans 0..10 and 20..25 give x 20 and width -10, and loops over
  // the result then run zero times.
  return {x, y, std::min(a.x + a.width, b.x + b.width) - x, std::min(a.y + a.height, b.y + b.height) - y};
}

void blend_pixel(pixel_t& d, const pixel_t& s) {
  const int t = (255 - s.alpha) * d.alpha / 255;
  const int a = (t + s.alpha) % 256;
  // a is 0 only when both pixels are fully transparent; the numerator in mix is then 0 too, and
  // 256 just keeps the division defined.
  const int divisor = a == 0 ? 256 : 256 * a;
  auto mix = [&](int dc, int sc) {
    // Source 200 at alpha 128 over opaque black gives 200 * 128 * 255 / 65280 = 100. The cap
    // matters at low alphas: 255 over 255, both at alpha 1, comes to 507.
    return static_cast<std::uint8_t>(
        std::min(255, ((255 - s.alpha) * dc * d.alpha + sc * s.alpha * 255) / divisor));
  };
  d.blue = mix(d.blue, s.blue);
  d.green = mix(d.green, s.green);
  d.red = mix(d.red, s.red);
  // Written last because mix still reads the old d.alpha.
  d.alpha = static_cast<std::uint8_t>(a);
}

image_comp_t::image_comp_t(extent_t size, std::wstring name)
    : name_(std::move(name)), width_(std::max(0, size.width)), height_(std::max(0, size.height)) {
  if (width_ > 0 && height_ > 0) pixels_.assign(static_cast<std::size_t>(width_) * height_, pixel_t{});
}

pixel_t* image_comp_t::pixel(point_t at) {
  return pixels_.empty() ? nullptr : &pixels_[static_cast<std::size_t>(at.x + width_ * at.y)];
}

const pixel_t* image_comp_t::pixel(point_t at) const {
  return pixels_.empty() ? nullptr : &pixels_[static_cast<std::size_t>(at.x + width_ * at.y)];
}

void image_comp_t::fill(const pixel_t& colour, const rect_t& rect) {
  if (pixels_.empty()) return;
  const rect_t r = intersect(rect, whole());
  for (int y = r.y; y < r.y + r.height; ++y)
    for (int x = r.x; x < r.x + r.width; ++x) blend_pixel(*pixel({x, y}), colour);
}

void image_comp_t::blend(point_t at, const image_t& source, const rect_t& part) {
  if (pixels_.empty() || source.pixel({0, 0}) == nullptr) return;
  const rect_t from = intersect(part, source.whole());
  // A negative `at` is clipped here and made up for by x - at.x below: at.x = -3 starts reading at
  // source column from.x + 3.
  const rect_t to = intersect({at.x, at.y, from.width, from.height}, whole());
  for (int y = to.y; y < to.y + to.height; ++y)
    for (int x = to.x; x < to.x + to.width; ++x)
      blend_pixel(*pixel({x, y}), *source.pixel({from.x + x - at.x, from.y + y - at.y}));
}

void image_comp_t::stretch(const rect_t& target, const image_t& source, const rect_t& part) {
  if (target.width == part.width && target.height == part.height) {
    blend({target.x, target.y}, source, part);
    return;
  }
  if (pixels_.empty() || source.pixel({0, 0}) == nullptr) return;
  const rect_t from = intersect(part, source.whole());
  const rect_t to = intersect(target, whole());
  // The scale below divides by the target size less 1, so a side of 1 would divide by zero; empty
  // intersections end here too.
  if (from.width <= 1 || from.height <= 1 || to.width <= 1 || to.height <= 1) return;
  for (int j = 0; j < to.height; ++j)
    for (int i = 0; i < to.width; ++i) {
      // Truncation picks the lower source pixel, with first on first and last on last: 3 columns
      // onto 5 read 0, 0, 1, 1, 2.
      const point_t s{from.x + i * (from.width - 1) / (to.width - 1),
                      from.y + j * (from.height - 1) / (to.height - 1)};
      blend_pixel(*pixel({to.x + i, to.y + j}), *source.pixel(s));
    }
}

void image_comp_t::draw_text(const std::wstring& text, const rect_t& rect, const text_style_t& style) {
  if (rect.width < 2 || rect.height < 2 || style.size < 3 || pixels_.empty()) return;
  // The text is drawn white on black off screen, so the brightness of a rendered pixel tells how
  // much the glyph covers it.
  wxBitmap canvas(rect.width, rect.height, 24);
  {
    wxMemoryDC dc(canvas);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetTextForeground(*wxWHITE);
    // wxFontInfo takes points: 16 pixels become 12 points, the ratio at 96 dots per inch.
    dc.SetFont(wxFont(wxFontInfo(style.size * 3 / 4).FaceName(wxString(style.face))));
    const wxString shown(text);
    const int text_width = dc.GetTextExtent(shown).GetWidth();
    int x = 0;
    if (style.alignment == text_style_t::align_right) x = rect.width - text_width;
    if (style.alignment == text_style_t::align_centre) x = (rect.width - text_width) / 2;
    dc.DrawText(shown, x, 0);
  }
  // The inner block has ended, so the memory DC has released the bitmap before it is read.
  const wxImage rendered = canvas.ConvertToImage();
  // The rectangle is clipped to the image, as fill does.
  const rect_t r = intersect(rect, whole());
  for (int y = r.y; y < r.y + r.height; ++y)
    for (int x = r.x; x < r.x + r.width; ++x) {
      const int g = rendered.GetGreen(x - rect.x, y - rect.y);
      // Squaring weakens the glyph edges: brightness 128 gives alpha 128 * 128 / 255 = 64, while 0
      // and 255 stay as they are.
      blend_pixel(*pixel({x, y}),
                  {style.blue, style.green, style.red, static_cast<std::uint8_t>(g * g / 255)});
    }
}

bool image_comp_t::save(const std::wstring& path) {
  if (comp_.empty() && !pixels_.empty()) {
    wxImage picture(width_, height_, false);
    const bool with_alpha =
        std::any_of(pixels_.begin(), pixels_.end(), [](const pixel_t& p) { return p.alpha != 255; });
    if (with_alpha) picture.SetAlpha();
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        const pixel_t& p = *pixel({x, y});
        picture.SetRGB(x, y, p.red, p.green, p.blue);
        if (with_alpha) picture.SetAlpha(x, y, p.alpha);
      }
    const std::wstring extension = stdext::extension_of(path);
    wxBitmapType type = wxBITMAP_TYPE_PNG;
    if (extension == L"jpeg" || extension == L"jpg") type = wxBITMAP_TYPE_JPEG;
    if (extension == L"bmp") type = wxBITMAP_TYPE_BMP;
    wx::ensure_image_handlers();
    wxLogNull quiet;
    wxMemoryOutputStream encoded;
    if (picture.SaveFile(encoded, type)) {
      comp_.resize(encoded.GetSize());
      encoded.CopyTo(comp_.data(), comp_.size());
    }
  }
  // Nothing to write (no pixels, or the encoder failed) is a failure.
  if (comp_.empty()) return false;
  // Opened only once there are bytes to write, so a failed encoding leaves an existing file
  // untouched.
  std::ofstream out(stdext::to_utf8(path), std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(comp_.data()), static_cast<std::streamsize>(comp_.size()));
  return out.good();
}

void image_comp_t::decode() {
  if (!pixels_.empty() || comp_.empty()) return;
  wx::ensure_image_handlers();
  wxLogNull quiet;
  wxMemoryInputStream in(comp_.data(), comp_.size());
  wxImage picture;
  // On bytes that no handler can read, the image keeps the 0 x 0 size load gave it, while comp_
  // stays and can still be saved.
  if (!picture.LoadFile(in, wxBITMAP_TYPE_ANY)) return;
  width_ = picture.GetWidth();
  height_ = picture.GetHeight();
  pixels_.assign(static_cast<std::size_t>(width_) * height_, pixel_t{});
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      pixel_t& p = *pixel({x, y});
      p.red = picture.GetRed(x, y);
      p.green = picture.GetGreen(x, y);
      p.blue = picture.GetBlue(x, y);
      p.alpha = picture.HasAlpha() ? picture.GetAlpha(x, y) : 255;
    }
}

namespace wx {

// Each handler is looked up first, so repeated calls do not register it twice; wxImage owns the
// handlers it is given and deletes them.
void ensure_image_handlers() {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP)) wxImage::AddHandler(new wxBMPHandler);
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
  if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO)) wxImage::AddHandler(new wxICOHandler);
  if (!wxImage::FindHandler(wxBITMAP_TYPE_GIF)) wxImage::AddHandler(new wxGIFHandler);
}

wxImage to_wx_image(const image_t& image) {
  const extent_t size = image.size();
  if (size.width <= 0 || size.height <= 0 || image.pixel({0, 0}) == nullptr) return wxImage();
  wxImage picture(size.width, size.height, false);
  picture.SetAlpha();
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      const pixel_t& p = *image.pixel({x, y});
      picture.SetRGB(x, y, p.red, p.green, p.blue);
      picture.SetAlpha(x, y, p.alpha);
    }
  return picture;
}

// Draws opaquely: alpha is not copied, so a transparent pixel shows its stored colour. The corner
// of the clipped part lands on `at`.
void draw_image_on(wxDC& dc, point_t at, const image_t& image, const rect_t& source) {
  if (image.pixel({0, 0}) == nullptr) return;
  const rect_t r = intersect(source, image.whole());
  if (r.width <= 0 || r.height <= 0) return;
  wxImage part(r.width, r.height, false);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      const pixel_t& p = *image.pixel({r.x + x, r.y + y});
      part.SetRGB(x, y, p.red, p.green, p.blue);
    }
  dc.DrawBitmap(wxBitmap(part), at.x, at.y, false);
}

}  // namespace wx
}  // namespace gui
