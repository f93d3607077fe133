// LOGO.BIN, the logo the door panel is sent before the pages of message type
// 1: "LOGO.BIN" beside the program (the folder of the running executable).
// Needs nothing but the platform library.
#pragma once

#include <cstddef>
#include <string>

namespace velmar {

// The largest LOGO.BIN taken: its width and height bytes and a picture of
// at most 255 by 255 one-bit pixels.
inline constexpr std::size_t kMaxLogoBytes = 2 + (255 * 255 + 7) / 8;

// `folder` overrides the program's folder for the tests when not empty.
void SetLogoFolder(const std::string& folder);
// The path of "LOGO.BIN" in force.
std::string LogoFile();
// The logo file's bytes into `bytes`, or the built-in logo when the file
// opens but cannot be read whole. False when it cannot be opened or
// measured, or is larger than kMaxLogoBytes.
[[nodiscard]] bool LoadLogo(std::string& bytes);

}  // namespace velmar
