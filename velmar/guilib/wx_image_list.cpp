// Image lists and derived pictures.
#include "guilib/wx_image_list.h"

#include <wx/bitmap.h>
#include <wx/log.h>

#include <vector>

#include "guilib/image_derivation.h"
#include "guilib/wx_facets.h"
#include "guilib/wx_image.h"
#include "stdext/paths.h"

namespace gui::wx {

namespace {

// The opacity of each pixel: the image's own alpha channel when it has one
// (so that changing the mask changes the image), else 0 for pixels of the
// image's mask colour and 255 for the others.
class opacity_mask_t {
 public:
  explicit opacity_mask_t(wxImage& image) {
    if (image.HasAlpha()) {
      // Borrowed from the image, so writes through data() change its opacity. The image must
      // outlive this object and must not be rescaled meanwhile, as that replaces the buffer.
      data_ = image.GetAlpha();
      return;
    }
    const std::size_t count = static_cast<std::size_t>(image.GetWidth()) * image.GetHeight();
    const unsigned char* rgb = image.GetData();
    const unsigned char r = image.GetMaskRed();
    const unsigned char g = image.GetMaskGreen();
    const unsigned char b = image.GetMaskBlue();
    // One byte per pixel, while the colours take three: pixel 5 is described by rgb bytes 15 to 17
    // and own_[5].
    own_.resize(count);
    for (std::size_t i = 0; i < count; ++i)
      own_[i] = (rgb[3 * i] == r && rgb[3 * i + 1] == g && rgb[3 * i + 2] == b) ? 0 : 255;
    data_ = own_.data();
  }
  unsigned char* data() { return data_; }

 private:
  // Points into the image or into own_, so a copy of this object would still point at the first
  // one's buffer.
  unsigned char* data_ = nullptr;
  std::vector<unsigned char> own_;
};

std::size_t pixel_count(const wxImage& image) {
  // The cast comes before the multiplication, so the product is computed in size_t and large
  // dimensions do not overflow int.
  return static_cast<std::size_t>(image.GetWidth()) * image.GetHeight();
}

}  // namespace

// The slash is added once here, because add() simply joins folder and name: "icons" and "ok.png"
// give "icons/ok.png". The private constructor receives a folder that already ends in it.
wx_image_list_t::wx_image_list_t(const std::wstring& folder, unsigned icon_size)
    : wxImageList(icon_size == 0 ? 16 : static_cast<int>(icon_size),
                  icon_size == 0 ? 16 : static_cast<int>(icon_size), true, 1),
      folder_(folder + L"/"),
      size_(icon_size == 0 ? 16 : static_cast<int>(icon_size)) {}

wx_image_list_t::wx_image_list_t(std::wstring folder, names_t names, int size)
    : wxImageList(size, size, true, 1), folder_(std::move(folder)), names_(std::move(names)), size_(size) {}

image_list_t* wx_image_list_t::clone() {
  auto* copy = new wx_image_list_t(folder_, names_, size_);
  // Copied in index order, so the indices in the copied names_ still match. A control owns the
  // list it is given, so a second control needs such a copy.
  for (int i = 0; i < GetImageCount(); ++i) copy->Add(GetBitmap(i));
  return copy;
}

int wx_image_list_t::find(const std::wstring& name) {
  const auto found = names_.find(name);
  return found == names_.end() ? -1 : found->second;
}

wxImage wx_image_list_t::load_picture(const std::wstring& path) const {
  ensure_image_handlers();
  // Silences the toolkit's messages while this object lives; a failed load shows only in the
  // invalid image returned.
  wxLogNull quiet;
  wxImage picture;
  bool loaded = false;
  if (path.find(L".png") != std::wstring::npos) {
    loaded = picture.LoadFile(to_wx(path), wxBITMAP_TYPE_PNG);
  } else {
    // An icon file holds several sizes: the second for 24, the third for 32.
    const int index = size_ == 24 ? 1 : size_ == 32 ? 2 : 0;
    loaded = picture.LoadFile(to_wx(path), wxBITMAP_TYPE_ICO, index);
  }
  if (!loaded || !picture.IsOk()) return wxImage();
  // A list holds pictures of one size, so a 48 x 48 file in a list of size 16 is scaled down to 16
  // x 16.
  if (picture.GetWidth() != size_ || picture.GetHeight() != size_) picture.Rescale(size_, size_);
  return picture;
}

int wx_image_list_t::store(const std::wstring& name, const wxImage& image) {
  // Add() appends, so the count before it is the new picture's index. The name is recorded only
  // after success, which leaves a failed one free to be tried again.
  const int index = GetImageCount();
  if (Add(wxBitmap(image, 32)) < 0) return -1;
  names_[name] = index;
  return index;
}

wxImage wx_image_list_t::image_at(int index) const {
  // Also catches the -1 of a failed add(), which image_of() passes on unchecked.
  if (index < 0 || index >= GetImageCount()) return wxImage();
  return GetBitmap(index).ConvertToImage();
}

wxImage wx_image_list_t::image_of(const std::wstring& name) {
  int index = find(name);
  if (index == -1) index = add(name);
  return image_at(index);
}

int wx_image_list_t::add(const std::wstring& name) {
  if (const int known = find(name); known != -1) return known;
  const std::wstring path = folder_ + name;
  if (!stdext::file_exists(path)) return -1;
  // A file that cannot be read as a picture gets no name and no index.
  const wxImage picture = load_picture(path);
  if (!picture.IsOk()) return -1;
  return store(name, picture);
}

int wx_image_list_t::add_derived(const std::wstring& base, const std::wstring& key, bool greyed) {
  // Keys share one map with file names, so a key equal to a loaded name returns that picture. In
  // an empty list the base gets index 0 and the derived picture 1; repeating the call returns 1 at
  // once.
  if (const int known = find(key); known != -1) return known;
  wxImage image = image_of(base);
  if (!image.IsOk()) return -1;
  // Built before the pixels change: without an alpha channel it compares colours, and greying
  // first would hide the mask colour.
  opacity_mask_t mask(image);
  if (greyed)
    details::grey_pixels(image.GetData(), mask.data(), pixel_count(image));
  else
    details::lighten_pixels(image.GetData(), mask.data(), pixel_count(image));
  return store(key, image);
}

int wx_image_list_t::add_overlay(const std::wstring& base, const std::wstring& overlay,
                                 const std::wstring& key, bool greyed) {
  if (const int known = find(key); known != -1) return known;
  // Falls back to the plain base, which is -1 if it is not in the list yet. Nothing is stored
  // under the key, so a later call tries again.
  if (!stdext::file_exists(folder_ + overlay)) return find(base);
  wxImage under = image_of(base);
  wxImage over = image_of(overlay);
  if (!under.IsOk() || !over.IsOk()) return find(base);
  // The pixel loop uses one count for both pictures, so their sizes must agree. Scaling precedes
  // the masks because it replaces the buffers they point to.
  if (over.GetSize() != under.GetSize()) over.Rescale(under.GetWidth(), under.GetHeight());
  opacity_mask_t under_mask(under);
  opacity_mask_t over_mask(over);
  // Only the base is greyed; the overlay keeps its colours.
  if (greyed) details::grey_pixels(under.GetData(), nullptr, pixel_count(under));
  details::overlay_pixels(under.GetData(), under_mask.data(), over.GetData(), over_mask.data(),
                          pixel_count(under));
  return store(key, under);
}

}  // namespace gui::wx
