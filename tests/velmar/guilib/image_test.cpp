// The widget layer's image without a display: pixel blending, the clipping
// of fill, blend and stretch, saving, and the archive form.
#include "guilib/image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/archive/text_wiarchive.hpp>
#include <boost/archive/text_woarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/archive/xml_wiarchive.hpp>
#include <boost/archive/xml_woarchive.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "guilib/wx_image.h"

namespace {

using gui::image_comp_t;
using gui::pixel_t;

// Takes ints so that callers can pass computed channels such as x * 40, which braces alone would
// refuse as narrowing. The casts keep the low eight bits, so a value outside 0 to 255 wraps
// silently.
pixel_t bgra(int b, int g, int r, int a) {
  return {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r),
          static_cast<std::uint8_t>(a)};
}

TEST(Image, BlendPixelWeighsByAlphaInIntegers) {
  struct case_t {
    pixel_t destination, source, result;
  };
  // Each weight is divided by 256 and not 255, and the fraction is dropped, so even an opaque copy
  // loses a step: 200 * 255 / 256 = 199. Half over black is 255 * 128 / 256 = 127. Over a
  // transparent destination the colour is not scaled by the source alpha: 200 at alpha 128 also
  // becomes 199.
  const case_t cases[] = {
      // Opaque over opaque: source * 255 / 256.
      {bgra(10, 20, 30, 255), bgra(255, 255, 255, 255), bgra(254, 254, 254, 255)},
      // Transparent source: the destination scaled by 255 / 256.
      {bgra(100, 50, 0, 200), bgra(9, 9, 9, 0), bgra(99, 49, 0, 200)},
      // Over a transparent destination the source keeps its alpha.
      {bgra(0, 0, 0, 0), bgra(200, 100, 50, 128), bgra(199, 99, 49, 128)},
      {bgra(7, 7, 7, 0), bgra(200, 100, 50, 0), bgra(0, 0, 0, 0)},
      // Half over opaque black.
      {bgra(0, 0, 0, 255), bgra(255, 255, 255, 128), bgra(127, 127, 127, 255)},
  };
  for (const case_t& c : cases) {
    pixel_t d = c.destination;
    gui::blend_pixel(d, c.source);
    EXPECT_EQ(d, c.result) << int(c.source.alpha) << " over " << int(c.destination.alpha);
  }
}

TEST(Image, EmptyImageHasNoPixelsAndIgnoresDrawing) {
  // With no pixels there is nothing to point at, so pixel() gives null and callers must test for
  // it. Drawing must return early, and the size check shows that it does not enlarge the image
  // either.
  image_comp_t empty({0, 0}, L"none");
  image_comp_t source({2, 2}, L"");
  EXPECT_EQ(empty.pixel({0, 0}), nullptr);
  empty.fill_all(bgra(1, 2, 3, 255));
  empty.blend_all({0, 0}, source);
  empty.stretch_all({0, 0, 5, 5}, source);
  EXPECT_EQ(empty.size(), (gui::extent_t{0, 0}));
  EXPECT_EQ(empty.name(), L"none");
}

TEST(Image, NewImageIsTransparentBlack) {
  image_comp_t image({3, 2}, L"");
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(*image.pixel({x, y}), pixel_t{});
}

// Which pixels of a 4 x 4 image an opaque fill reached.
std::string reached(const image_comp_t& image) {
  // Gives the rows from top to bottom, each closed by a slash, with # where alpha is not zero. It
  // reads a fixed 4 x 4 area without checking for null, so smaller images must not be passed.
  std::string rows;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) rows += image.pixel({x, y})->alpha == 0 ? '.' : '#';
    rows += '/';
  }
  return rows;
}

TEST(Image, FillIsClippedToTheImage) {
  // The first rectangle covers columns and rows -2 to 1, so only 0 and 1 remain. The second starts
  // at column 3 and would run to 12, which leaves one column in rows 1 and 2. A width of zero
  // reaches nothing.
  const std::pair<gui::rect_t, std::string> cases[] = {
      {{-2, -2, 4, 4}, "##../##../..../..../"},
      {{3, 1, 10, 2}, "..../...#/...#/..../"},
      {{1, 1, 0, 3}, "..../..../..../..../"},
      {{-5, -5, 50, 50}, "####/####/####/####/"},
  };
  for (const auto& [rect, expected] : cases) {
    image_comp_t image({4, 4}, L"");
    image.fill(bgra(0, 0, 255, 255), rect);
    EXPECT_EQ(reached(image), expected) << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
  }
}

// A source whose pixel (x, y) has blue x and green y, opaque.
image_comp_t coordinates(int width, int height) {
  // The factor 40 keeps neighbouring pixels apart after rounding. It fits a byte up to coordinate
  // 6; at 7 the value 280 would wrap in bgra().
  image_comp_t source({width, height}, L"");
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) *source.pixel({x, y}) = bgra(x * 40, y * 40, 0, 255);
  return source;
}

TEST(Image, BlendPlacesTheClippedPartAtThePoint) {
  const image_comp_t source = coordinates(2, 2);
  image_comp_t image({4, 4}, L"");
  // Placed at the last pixel, the 2 x 2 source has room for its (0, 0) alone, whose blue is 0.
  image.blend({3, 3}, source, {0, 0, 2, 2});
  EXPECT_EQ(reached(image), "..../..../..../...#/");
  EXPECT_EQ(image.pixel({3, 3})->blue, 0);

  image_comp_t other({4, 4}, L"");
  // The source rectangle starts at (1, 1), and that pixel must land on the given point, not one
  // step further in. Its 40 arrives as 39 because of the division by 256.
  other.blend({0, 0}, source, {1, 1, 5, 5});  // only source (1, 1) lies inside
  EXPECT_EQ(reached(other), "#.../..../..../..../");
  EXPECT_EQ(other.pixel({0, 0})->blue, 40 * 255 / 256);
  EXPECT_EQ(other.pixel({0, 0})->green, 40 * 255 / 256);
}

TEST(Image, StretchMapsCornersOntoCorners) {
  const image_comp_t source = coordinates(2, 2);
  image_comp_t image({4, 4}, L"");
  // A target column x reads source column x * (2 - 1) / (4 - 1), rounded down. Columns 0 to 2
  // therefore read column 0, and column 3 reads column 1, whose blue 40 is blended to 39.
  image.stretch({0, 0, 4, 4}, source, {0, 0, 2, 2});
  EXPECT_EQ(reached(image), "####/####/####/####/");
  EXPECT_EQ(image.pixel({0, 0})->blue, 0);
  EXPECT_EQ(image.pixel({2, 0})->blue, 0);  // 2 * 1 / 3 = 0
  EXPECT_EQ(image.pixel({3, 0})->blue, 39);
  EXPECT_EQ(image.pixel({3, 3})->green, 39);

  // The same size is a plain blend; a one-pixel-wide source does nothing.
  image_comp_t same({4, 4}, L"");
  same.stretch({2, 2, 2, 2}, source, {0, 0, 2, 2});
  EXPECT_EQ(reached(same), "..../..../..##/..##/");
  image_comp_t thin({4, 4}, L"");
  // The source is opaque here, so untouched pixels prove that the call gave up, not that it drew
  // something invisible.
  thin.stretch({0, 0, 4, 4}, source, {1, 0, 1, 2});
  EXPECT_EQ(reached(thin), "..../..../..../..../");
}

class ImageFiles : public testing::Test {
 protected:
  void SetUp() override {
    // wxImage knows only BMP until other handlers are added, and these tests write PNG and JPEG as
    // well, so this has to come before the first save.
    gui::wx::ensure_image_handlers();
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::wstring path(const std::string& name) const { return (folder_ / name).wstring(); }
  std::string bytes(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The path is the same for every test of this fixture in one process, so TearDown must empty it,
  // or a file left by one test could satisfy another.
  std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / ("velmar-image-test-" + std::to_string(getpid()));
};

TEST_F(ImageFiles, CompressedBytesAreMadeOnceByTheFirstSave) {
  image_comp_t image = coordinates(3, 3);
  ASSERT_TRUE(image.save(path("first.png")));
  // The second save writes the bytes kept from the first, so a file ending in JPG holds a PNG. A
  // changed extension does not convert an image that is already compressed.
  ASSERT_TRUE(image.save(path("second.JPG")));
  EXPECT_EQ(bytes("first.png").substr(1, 3), "PNG");
  EXPECT_EQ(bytes("second.JPG"), bytes("first.png"));
}

TEST_F(ImageFiles, FirstSaveChoosesTheFormatByExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"a.bmp", "BM"}, {"b.jpeg", "\xFF\xD8"}, {"c.jpg", "\xFF\xD8"}, {"d.png", "\x89P"}, {"e", "\x89P"},
  };
  for (const auto& [name, magic] : cases) {
    // A new image is needed for each name, since the first save fixes the format. A name without
    // an extension gets PNG.
    image_comp_t image = coordinates(3, 3);
    ASSERT_TRUE(image.save(path(name))) << name;
    EXPECT_EQ(bytes(name).substr(0, 2), magic) << name;
  }
}

TEST_F(ImageFiles, SaveFailsWithoutWritingWhereNoFileCanBeMade) {
  image_comp_t image = coordinates(2, 2);
  // Saving does not create folders, so a missing one makes it return false.
  EXPECT_FALSE(image.save(path("missing-folder/x.png")));
  image_comp_t empty({0, 0}, L"");
  EXPECT_FALSE(empty.save(path("empty.png")));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "empty.png"));
}

template <class Out, class In, class Text>
void round_trip(const std::shared_ptr<gui::image_t>& original, std::shared_ptr<gui::image_t>& loaded,
                Text& text) {
  std::basic_ostringstream<typename Text::value_type> out;
  {
    // The inner block ends the archive before the text is read: an XML archive writes its closing
    // tags in its destructor, and without them the text could not be loaded.
    Out archive(out);
    // The pointer is to the base class, so the archive also has to record which derived class it
    // holds. The name given by make_nvp is what XML archives need for their element.
    archive << boost::serialization::make_nvp("image", original);
  }
  text = out.str();
  std::basic_istringstream<typename Text::value_type> in(text);
  In archive(in);
  archive >> boost::serialization::make_nvp("image", loaded);
}

TEST_F(ImageFiles, ArchivesCarryTheCompressedPictureUnderItsKey) {
  auto original = std::make_shared<image_comp_t>(gui::extent_t{3, 2}, L"picture");
  original->blend_all({0, 0}, coordinates(3, 2));
  *original->pixel({0, 0}) = bgra(1, 2, 3, 100);
  // Saved as PNG, which loses nothing, so the pixel with alpha 100 can be compared exactly after
  // loading. JPEG would drop the alpha and shift the colours.
  ASSERT_TRUE(original->save(path("stored.png")));

  std::shared_ptr<gui::image_t> from_text;
  std::shared_ptr<gui::image_t> from_xml;
  std::string text;
  std::string xml;
  round_trip<boost::archive::text_oarchive, boost::archive::text_iarchive>(original, from_text, text);
  round_trip<boost::archive::xml_oarchive, boost::archive::xml_iarchive>(original, from_xml, xml);
  // The class key in the archive is how a reader finds the type to create, so changing it would
  // make stored archives unreadable.
  EXPECT_NE(text.find("image_t"), std::string::npos);
  EXPECT_NE(xml.find("<comp_size_>"), std::string::npos);
  std::vector<std::shared_ptr<gui::image_t>> loaded_images = {from_text, from_xml};
  std::wstring wide_text;
  std::wstring wide_xml;
  // The empty slot is added first because round_trip loads straight into the reference it is
  // given. The vector does not grow during that call, so the reference stays valid.
  loaded_images.emplace_back();
  round_trip<boost::archive::text_woarchive, boost::archive::text_wiarchive>(original, loaded_images.back(),
                                                                             wide_text);
  loaded_images.emplace_back();
  round_trip<boost::archive::xml_woarchive, boost::archive::xml_wiarchive>(original, loaded_images.back(),
                                                                           wide_xml);
  EXPECT_NE(wide_text.find(L"image_t"), std::wstring::npos);
  EXPECT_NE(wide_xml.find(L"<comp_size_>"), std::wstring::npos);

  for (const auto& loaded : loaded_images) {
    // The loaded pointer has the base type; the cast shows that the derived class was restored
    // behind it.
    auto* image = dynamic_cast<image_comp_t*>(loaded.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), (gui::extent_t{3, 2}));
    EXPECT_EQ(image->name(), L"picture");
    EXPECT_EQ(image->compressed(), original->compressed());
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(*image->pixel({x, y}), *original->pixel({x, y})) << x << "," << y;
    // The stored bytes are written again, whatever the extension.
    ASSERT_TRUE(image->save(path("again.bmp")));
    EXPECT_EQ(bytes("again.bmp"), bytes("stored.png"));
  }
}

}  // namespace
