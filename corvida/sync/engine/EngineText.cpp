// The engine's hexadecimal conversions, checksum, value checks and packet
// reader.
#include "corvida/sync/engine/EngineText.h"

#include <cctype>

#include "platform/MessageBox.h"
#include "platform/Translation.h"

namespace engine {

namespace {

// A digit's value, or the character's upper-case letter value minus 55.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // The range is not checked: "G" gives 16 and a blank gives -23, so callers that need a byte mask
  // the result.
  return std::toupper(static_cast<unsigned char>(c)) - 55;
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Replaces the first "%s" of `format` with `value` (a packet from the bus is
// never handed to a printf-style function).
std::string FillIn(const std::string& format, const std::string& value) {
  std::string::size_type at = format.find("%s");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + value + format.substr(at + 2);
}

}  // namespace

std::string HexToBytes(const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (std::string::size_type i = 0; i + 1 < text.size(); i += 2) {
    // The mask folds what stray characters produce into one byte: "4G" is 4 * 16 + 16 = 80, or
    // 0x50.
    bytes.push_back(static_cast<char>((DigitValue(text[i]) * 16 + DigitValue(text[i + 1])) & 0xFF));
  }
  return bytes;
}

int HexDigitsToInt(const std::string& text) {
  // Four digits reach at most 65535 ("FFFF"). The sum is not masked, so a character below "0" can
  // make it negative.
  if (text.size() > 4) return 0;
  int value = 0;
  for (char c : text) value = value * 16 + DigitValue(c);
  return value;
}

int HexToNodeNumber(const std::string& text) {
  if (text.size() < 2) return 0;
  // "85" is 133, and without its top bit 5.
  return ((DigitValue(text[0]) * 16 + DigitValue(text[1])) & 0x7F);
}

std::string TextToHex(const std::string& text, int count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  if (count <= 0) return hex;
  hex.reserve(2 * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // The unsigned cast matters: a negative char shifted right would index before kDigits.
    unsigned char byte = i < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[i]) : 0;
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

std::string NumberToHex(long long value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex(static_cast<std::size_t>(digits > 0 ? digits : 0), '0');
  // Unsigned bits give a negative value its two's complement digits: -1 in 4 digits is "FFFF",
  // while 0x1234 in 2 digits keeps "34".
  unsigned long long bits = static_cast<unsigned long long>(value);
  for (int i = digits - 1; i >= 0; --i) {
    hex[static_cast<std::size_t>(i)] = kDigits[bits & 0x0F];
    bits >>= 4;
  }
  return hex;
}

std::string ReadZeroTerminated(const std::string& bytes, int start) {
  if (start < 1 || start > static_cast<int>(bytes.size())) return {};
  std::string::size_type from = static_cast<std::string::size_type>(start - 1);
  std::string::size_type end = bytes.find('\0', from);
  return bytes.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

std::string TabsToSpaces(const std::string& text) {
  std::string result = text;
  for (char& c : result) {
    if (c == '\t') c = ' ';
  }
  return result;
}

std::uint16_t CalcChecksum(const std::string& bytes) {
  std::uint16_t sum = 0;
  for (char c : bytes) sum = static_cast<std::uint16_t>(sum + static_cast<unsigned char>(c));
  // Bytes 01 and 02 sum to 3 and give 0xFFFD, so the sum plus the checksum is 0 modulo 65536. A
  // sum of 0 gives 0x10000, which the cast turns into 0.
  return static_cast<std::uint16_t>(0x10000 - sum);
}

bool IsNeuronId(const std::string& id) { return id.size() == 12 && IsHexText(id); }

bool IsHexText(const std::string& text) {
  if (text.size() % 2 != 0) return false;
  for (char c : text) {
    if (!IsHexDigit(c)) return false;
  }
  return true;
}

std::string UpperHex(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

int TPacketReader::Byte() {
  const int at = position_;
  // The position moves before the range check, so Position() counts bytes asked for, even missing
  // ones.
  position_ += 2;
  // Both digits must be present: in a packet of 5 characters the read at position 5 fails, as a
  // lone digit is no byte.
  if (at < 1 || at + 1 > static_cast<int>(packet_.size())) {
    if (!overRead_) {
      overRead_ = true;
      ShowMessage(FillIn(TranslateFormat("Attempt to read beyond the end of data packet:\n'%s'"), packet_));
    }
    return 0;
  }
  const std::string::size_type i = static_cast<std::string::size_type>(at - 1);
  return (DigitValue(packet_[i]) * 16 + DigitValue(packet_[i + 1])) & 0xFF;
}

int TPacketReader::Word() {
  // The high byte is read in its own statement because C++ leaves open which operand of + is
  // evaluated first, and each Byte() moves the position.
  int high = Byte();
  return high * 256 + Byte();
}

int TPacketReader::SignedWord() {
  int value = Word();
  // 0xFFFE is 65534 and becomes -2.
  return value >= 0x8000 ? value - 0x10000 : value;
}

std::string TPacketReader::Text(int count) {
  std::string text;
  // Bytes past the end come as zero characters, so the text keeps its `count` length; OverRead()
  // tells them from real zeros.
  for (int i = 0; i < count; ++i) text.push_back(static_cast<char>(Byte()));
  return text;
}

// Going through bytes makes the digits upper case whatever case the packet uses.
std::string TPacketReader::Hex(int count) { return TextToHex(Text(count), count); }

}  // namespace engine
