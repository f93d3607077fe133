// The programming engine's text and byte primitives: hexadecimal
// conversions, the record checksum, value checks and the reader that walks a
// device message given as hexadecimal text (positions are 1-based).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace engine {

// ---- Conversions --------------------------------------------------------------

// The bytes written by a text of even length, two characters a byte, high
// digit first. A decimal digit counts its value, any other character its
// upper-case letter value minus 55 ("A" = 10 ... "F" = 15), so a character
// that is no hexadecimal digit gives a meaningless byte, never an error. A
// trailing odd character is ignored.
std::string HexToBytes(const std::string& text);
// The value of a text of at most 4 such digits, most significant first; 0
// for an empty text or one of more than 4 characters.
int HexDigitsToInt(const std::string& text);
// Two digits read as a byte with its top bit cleared: 0 to 127.
int HexToNodeNumber(const std::string& text);
// Exactly 2 x `count` upper-case digits: the first `count` bytes of `text`,
// "00" for each position past its end. A count of 0 or below gives "".
std::string TextToHex(const std::string& text, int count);
// `value` as `digits` upper-case hexadecimal digits, keeping its low
// 4 x `digits` bits.
std::string NumberToHex(long long value, int digits);
// The characters of `bytes` from the 1-based `start` up to, not including,
// the first zero byte or the end; "" when `start` lies outside the bytes.
std::string ReadZeroTerminated(const std::string& bytes, int start);
// The text with every tab turned into a blank; the length is kept.
std::string TabsToSpaces(const std::string& text);
// The two's complement of the 16-bit sum of the bytes; 0 for no bytes. Zero
// bytes added to a record do not change it.
std::uint16_t CalcChecksum(const std::string& bytes);

// ---- Value checks -------------------------------------------------------------

// True when `id` is a Neuron identifier: exactly 12 hexadecimal digits
// (either case).
bool IsNeuronId(const std::string& id);
// True when `text` is hexadecimal bytes: an even number of hexadecimal
// digits (either case); the empty text qualifies.
bool IsHexText(const std::string& text);
// `text` in upper case (hexadecimal texts travel in upper case).
std::string UpperHex(const std::string& text);

// ---- Reading device messages --------------------------------------------------

// Walks a device message given as hexadecimal text from position 1, two
// characters a byte, as the packet readers of the service object do. A read
// past the end yields 0 and still moves on; the first such read of a message
// shows the over-read message with the packet text (once per message, so
// that one short message cannot raise a box per missing byte).
class TPacketReader {
 public:
  explicit TPacketReader(std::string packet) : packet_(std::move(packet)) {}

  int Byte();
  // Two bytes, high byte first: 0 to 65535.
  int Word();
  // Word taken as a signed 16-bit number: -32768 to 32767.
  int SignedWord();
  // `count` bytes as a text of `count` characters.
  std::string Text(int count);
  // `count` bytes as hexadecimal text (2 x count digits, upper case).
  std::string Hex(int count);

  // The 1-based position of the next character to read.
  int Position() const { return position_; }
  // True when some read went past the end of the packet.
  bool OverRead() const { return overRead_; }

 private:
  std::string packet_;
  int position_ = 1;
  bool overRead_ = false;
};

}  // namespace engine
