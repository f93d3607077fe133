// The widget layer's in-memory image: a rectangle of 32-bit pixels with
// per-pixel alpha that can composite colours, other images and text onto
// itself, save itself as PNG, JPEG or BMP and travel through Boost
// serialization archives as its compressed picture bytes. The static
// picture widget shows one and the scrolled drawing surface draws one.
#pragma once

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/access.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/binary_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guilib/object.h"

namespace gui {

// One pixel: blue, green, red, alpha (255 opaque).
struct pixel_t {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  std::uint8_t alpha = 0;

  friend bool operator==(const pixel_t&, const pixel_t&) = default;
};

// Lays `source` over `destination` by its alpha, in integer arithmetic with
// truncating division (an opaque source over an opaque destination gives
// source * 255 / 256, so 255 becomes 254).
void blend_pixel(pixel_t& destination, const pixel_t& source);

// How draw_text writes: face name, size in pixels, alignment (2 right,
// 4 centred, anything else left) and colour.
struct text_style_t {
  static constexpr int align_right = 2;
  static constexpr int align_centre = 4;

  std::wstring face;
  int size = 0;
  int alignment = 0;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// The interface of an image; this base holds no pixels and does nothing.
// Rectangles are clipped to the images they fall on.
class image_t : public std::enable_shared_from_this<image_t> {
 public:
  virtual ~image_t() = default;

  virtual extent_t size() const { return {}; }
  virtual std::wstring name() const { return {}; }
  // The pixel at the point; null when there are no pixels. No bounds check:
  // the point must lie inside the image.
  virtual pixel_t* pixel(point_t at) { return nullptr; }
  virtual const pixel_t* pixel(point_t at) const { return nullptr; }
  // Writes the picture to the file; false when it cannot be written.
  virtual bool save(const std::wstring& path) { return false; }
  // Blends the colour over every pixel of the rectangle.
  virtual void fill(const pixel_t& colour, const rect_t& rect) {}
  virtual void fill_all(const pixel_t& colour) { fill(colour, whole()); }
  // Blends the source over this image, the whole source at `at`.
  virtual void blend_all(point_t at, const image_t& source) { blend(at, source, source.whole()); }
  // Blends the part `part` of the source over this image, its corner at `at`.
  virtual void blend(point_t at, const image_t& source, const rect_t& part) {}
  virtual void stretch_all(const rect_t& target, const image_t& source) {
    stretch(target, source, source.whole());
  }
  // Blends the part `part` of the source scaled onto `target`, corners onto
  // corners.
  virtual void stretch(const rect_t& target, const image_t& source, const rect_t& part) {}
  // Blends the text, rendered in the style, into the rectangle.
  virtual void draw_text(const std::wstring& text, const rect_t& rect, const text_style_t& style) {}

  // (0, 0, width, height).
  rect_t whole() const { return {0, 0, size().width, size().height}; }

 private:
  friend class boost::serialization::access;
  // The base part of the archive form: one name, written empty and ignored
  // when read.
  template <class Archive>
  void serialize(Archive& archive, unsigned /*version*/) {
    std::wstring name_;
    archive& boost::serialization::make_nvp("name_", name_);
  }
};

// An image with pixels and, once saved or loaded, its compressed picture
// bytes.
class image_comp_t : public image_t {
 public:
  // A width x height image of transparent black pixels (no pixels when the
  // area is 0).
  image_comp_t(extent_t size, std::wstring name);
  image_comp_t() : image_comp_t({0, 0}, {}) {}

  extent_t size() const override { return {width_, height_}; }
  std::wstring name() const override { return name_; }
  pixel_t* pixel(point_t at) override;
  const pixel_t* pixel(point_t at) const override;
  // Encodes the pixels the first time (JPEG for the extensions jpg and
  // jpeg, BMP for bmp, PNG otherwise) and keeps the bytes: every later save
  // writes the same bytes, whatever its extension.
  bool save(const std::wstring& path) override;
  void fill(const pixel_t& colour, const rect_t& rect) override;
  void blend(point_t at, const image_t& source, const rect_t& part) override;
  void stretch(const rect_t& target, const image_t& source, const rect_t& part) override;
  void draw_text(const std::wstring& text, const rect_t& rect, const text_style_t& style) override;

  // The compressed picture bytes; empty until saved or loaded.
  const std::vector<std::uint8_t>& compressed() const { return comp_; }

 private:
  friend class boost::serialization::access;

  // Makes the pixels from the compressed bytes when there are none yet.
  void decode();

  template <class Archive>
  void save(Archive& archive, unsigned /*version*/) const {
    using boost::serialization::make_nvp;
    archive << make_nvp("image_t", boost::serialization::base_object<image_t>(*this));
    archive << make_nvp("name_", name_);
    const int comp_size_ = static_cast<int>(comp_.size());
    archive << make_nvp("comp_size_", comp_size_);
    archive << make_nvp("comp", boost::serialization::make_binary_object(comp_.data(), comp_.size()));
  }

  template <class Archive>
  void load(Archive& archive, unsigned /*version*/) {
    using boost::serialization::make_nvp;
    archive >> make_nvp("image_t", boost::serialization::base_object<image_t>(*this));
    archive >> make_nvp("name_", name_);
    int comp_size_ = 0;
    archive >> make_nvp("comp_size_", comp_size_);
    if (comp_size_ < 0)
      throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
    comp_.assign(static_cast<std::size_t>(comp_size_), 0);
    archive >> make_nvp("comp", boost::serialization::make_binary_object(comp_.data(), comp_.size()));
    width_ = height_ = 0;
    pixels_.clear();
    decode();
  }

  BOOST_SERIALIZATION_SPLIT_MEMBER()

  std::wstring name_;
  int width_ = 0;
  int height_ = 0;
  std::vector<pixel_t> pixels_;  // rows top to bottom; empty for no pixels
  std::vector<std::uint8_t> comp_;
};

}  // namespace gui

// Polymorphic pointers to images travel under this key.
BOOST_CLASS_EXPORT_KEY2(gui::image_comp_t, "image_t")
