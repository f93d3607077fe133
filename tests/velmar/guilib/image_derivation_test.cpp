// The colour rules of derived image-list pictures: greyed, lightened and
// overlaid pixels, with transparent pixels left alone.
#include "guilib/image_derivation.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using rgb_t = std::array<std::uint8_t, 3>;

struct single_case_t {
  rgb_t in;
  std::uint8_t mask;
  rgb_t greyed;
  rgb_t lightened;
};

TEST(ImageDerivation, GreyAndLightenFollowTheirRulesOnVisiblePixelsOnly) {
  const single_case_t cases[] = {
      {{255, 0, 0}, 255, {76, 76, 76}, {255, 127, 127}},
      {{0, 255, 0}, 255, {153, 153, 153}, {127, 255, 127}},
      {{0, 0, 255}, 255, {25, 25, 25}, {127, 127, 255}},
      {{0, 0, 0}, 1, {0, 0, 0}, {127, 127, 127}},
      {{255, 255, 255}, 255, {255, 255, 255}, {255, 255, 255}},
      {{10, 20, 30}, 0, {10, 20, 30}, {10, 20, 30}},  // transparent: kept
  };
  for (const single_case_t& c : cases) {
    rgb_t grey = c.in;
    rgb_t light = c.in;
    gui::details::grey_pixels(grey.data(), &c.mask, 1);
    gui::details::lighten_pixels(light.data(), &c.mask, 1);
    EXPECT_EQ(grey, c.greyed) << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]);
    EXPECT_EQ(light, c.lightened) << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]);
  }
}

TEST(ImageDerivation, GreyWithoutMaskTakesEveryPixel) {
  std::vector<std::uint8_t> rgb = {255, 0, 0, 10, 20, 30};
  gui::details::grey_pixels(rgb.data(), nullptr, 2);
  EXPECT_EQ(rgb, (std::vector<std::uint8_t>{76, 76, 76, 18, 18, 18}));
}

struct overlay_case_t {
  rgb_t base;
  std::uint8_t base_mask;
  rgb_t over;
  std::uint8_t over_mask;
  rgb_t result;
  std::uint8_t result_mask;
};

TEST(ImageDerivation, OverlayMixesByOpacity) {
  const overlay_case_t cases[] = {
      // An opaque overlay wins whatever lies under it.
      {{10, 20, 30}, 255, {200, 100, 50}, 255, {200, 100, 50}, 255},
      {{10, 20, 30}, 0, {200, 100, 50}, 255, {200, 100, 50}, 255},
      // A transparent overlay leaves the base as it was.
      {{10, 20, 30}, 255, {200, 100, 50}, 0, {10, 20, 30}, 255},
      {{10, 20, 30}, 77, {200, 100, 50}, 0, {10, 20, 30}, 77},
      // Both transparent: nothing changes.
      {{10, 20, 30}, 0, {200, 100, 50}, 0, {10, 20, 30}, 0},
      // Partly opaque: (base (A - o) + over o) / A with A = min(b + o, 255).
      {{100, 100, 100}, 255, {200, 0, 255}, 100, {139, 60, 160}, 255},
      {{100, 100, 100}, 50, {200, 0, 255}, 50, {150, 50, 177}, 100},
  };
  for (const overlay_case_t& c : cases) {
    rgb_t base = c.base;
    std::uint8_t base_mask = c.base_mask;
    gui::details::overlay_pixels(base.data(), &base_mask, c.over.data(), &c.over_mask, 1);
    EXPECT_EQ(base, c.result) << int(c.base_mask) << "/" << int(c.over_mask);
    EXPECT_EQ(base_mask, c.result_mask) << int(c.base_mask) << "/" << int(c.over_mask);
  }
}

}  // namespace
