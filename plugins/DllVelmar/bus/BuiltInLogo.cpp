// The door panel's built-in logo.
#include "plugins/DllVelmar/bus/BuiltInLogo.h"

namespace velmar {

const std::string& BuiltInLogo() {
  // A bell inside a frame, drawn row by row on a 91 x 32 grid (12 bytes a
  // row, the last 5 bits of each row unused, 364 bytes in all after the size).
  static const std::string logo = [] {
    std::string bytes = {static_cast<char>(91), static_cast<char>(32)};
    std::string picture(364, '\0');
    auto set = [&picture](int x, int y) {
      const int bit = y * 91 + x;
      picture[static_cast<std::size_t>(bit / 8)] |= static_cast<char>(0x80 >> (bit % 8));
    };
    for (int x = 0; x < 91; ++x) set(x, 0), set(x, 31);
    for (int y = 0; y < 32; ++y) set(0, y), set(90, y);
    for (int y = 6; y < 24; ++y) {
      const int half = 4 + (y - 6) / 2;
      for (int x = 45 - half; x <= 45 + half; ++x) set(x, y);
    }
    for (int x = 40; x <= 50; ++x) set(x, 24);
    for (int x = 44; x <= 46; ++x) set(x, 26), set(x, 4);
    return bytes + picture;
  }();
  return logo;
}

}  // namespace velmar
