// Hexadecimal text conversions of the bus layers.
#include "corvida/bus/HexText.h"

namespace {

// Converts between raw bytes and hexadecimal text through two digit tables and one digit parser,
// DigitValue, on which HexToInt, and through it HexToStr, and IsHexBytes depend.
constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";

// The value of one hexadecimal digit, -1 for any other character.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string StrToHex(std::string_view data, int count) {
  std::string text;
  if (count <= 0) return text;
  text.reserve(static_cast<std::size_t>(count) * 2);
  for (int i = 0; i < count; ++i) {
    // The cast to an unsigned byte comes first because a plain char of 0x80 or above may be
    // negative, and shifting it would index outside the digit table.
    auto byte = static_cast<std::size_t>(i) < data.size() ? static_cast<std::uint8_t>(data[i]) : 0;
    text.push_back(kUpperDigits[byte >> 4]);
    text.push_back(kUpperDigits[byte & 0x0F]);
  }
  return text;
}

std::string HexToStr(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    // Bad digits are not rejected here: "G1" gives 16 x -1 + 1 = -15, and the mask turns that into
    // the byte 0xF1.
    bytes.push_back(static_cast<char>(HexToInt(text.substr(i, 2)) & 0xFF));
  }
  return bytes;
}

int HexToInt(std::string_view text) {
  if (text.size() < 2) return 0;
  return 16 * DigitValue(text[0]) + DigitValue(text[1]);
}

bool IsHexBytes(std::string_view text) {
  if (text.size() % 2 != 0) return false;
  for (char c : text) {
    if (DigitValue(c) < 0) return false;
  }
  return true;
}

std::string LowerHex(const std::uint8_t* data, std::size_t count) {
  std::string text;
  text.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    text.push_back(kLowerDigits[data[i] >> 4]);
    text.push_back(kLowerDigits[data[i] & 0x0F]);
  }
  return text;
}
