// Colour rules of the derived image-list pictures.
#include "guilib/image_derivation.h"

namespace gui::details {

// Recolours or merges packed RGB pixels in place, one pixel at a time, with the opacity mask
// deciding which pixels count and how much.
void grey_pixels(std::uint8_t* rgb, const std::uint8_t* mask, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, rgb += 3) {
    if (mask != nullptr && mask[i] == 0) continue;
    const auto v = static_cast<std::uint8_t>((3 * rgb[0] + 6 * rgb[1] + rgb[2]) / 10);
    rgb[0] = rgb[1] = rgb[2] = v;
  }
}

void lighten_pixels(std::uint8_t* rgb, const std::uint8_t* mask, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, rgb += 3) {
    // Unlike in grey_pixels, the mask may not be null here.
    if (mask[i] == 0) continue;
    for (int c = 0; c < 3; ++c) rgb[c] = static_cast<std::uint8_t>((rgb[c] + 255) / 2);
  }
}

void overlay_pixels(std::uint8_t* base_rgb, std::uint8_t* base_mask, const std::uint8_t* overlay_rgb,
                    const std::uint8_t* overlay_mask, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned over = overlay_mask[i];
    const unsigned sum = base_mask[i] + over;
    if (sum == 0) continue;
    const unsigned a = sum > 255 ? 255 : sum;
    base_mask[i] = static_cast<std::uint8_t>(a);
    for (int c = 0; c < 3; ++c) {
      std::uint8_t& b = base_rgb[3 * i + c];
      // over never exceeds a, so the unsigned a - over cannot wrap. Base 0 at opacity 255 under
      // 200 at 128 gives 200 * 128 / 255 = 100.
      b = static_cast<std::uint8_t>((b * (a - over) + overlay_rgb[3 * i + c] * over) / a);
    }
  }
}

}  // namespace gui::details
