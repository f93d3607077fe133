// The colour rules behind the derived pictures of image lists: greyed and
// lightened copies and one picture laid over another. They work on plain
// pixel arrays (red, green, blue bytes, three per pixel) with an opacity
// mask (one byte per pixel, 0 transparent to 255 opaque), so they need no
// toolkit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gui::details {

// Every pixel whose mask byte is not 0 (every pixel when `mask` is null)
// becomes grey: v = (3 red + 6 green + blue) / 10.
void grey_pixels(std::uint8_t* rgb, const std::uint8_t* mask, std::size_t count);

// Every pixel whose mask byte is not 0 goes halfway to white: (c + 255) / 2.
void lighten_pixels(std::uint8_t* rgb, const std::uint8_t* mask, std::size_t count);

// Lays the overlay over the base pixel by pixel: with s = base opacity +
// overlay opacity, nothing where s is 0; else A = min(s, 255) becomes the
// base's opacity and each colour becomes (base (A - overlay opacity) +
// overlay * overlay opacity) / A.
void overlay_pixels(std::uint8_t* base_rgb, std::uint8_t* base_mask, const std::uint8_t* overlay_rgb,
                    const std::uint8_t* overlay_mask, std::size_t count);

}  // namespace gui::details
