// The bus monitor's decoders: one incoming device message (hexadecimal text)
// becomes one line of the monitor's log. Vyr messages (codes 0 to 43) are
// named and laid out by a table of forms, Zq packets (codes 0xF9 and 0xFA)
// are checked, classed and named by a template table, the identification
// code and every other code take fixed forms. Nothing is rejected: missing
// fields read as 0. The decoders reach the monitor only through
// TMonitorSink, so they run without a window or a database. GUI thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace monitor {

// What the decoders need of the monitor.
class TMonitorSink {
 public:
  virtual ~TMonitorSink() = default;
  // The text that names system address `address` in a line: "0 (broadcast) ",
  // "1200 (Hall) " for a device of the open plant, else the number alone.
  virtual std::string AddressName(int address) = 0;
  // Appends one line; `subSecond` is a Zq packet's sub-second word (units of
  // 1/65536 s) or -1 for none.
  virtual void LogMessage(int subSecond, const std::string& text) = 0;
};

// The class marks that open every logged text.
constexpr char kMarkLon = ' ';
constexpr char kMarkZqUp = 'U';
constexpr char kMarkZqDown = 'D';
constexpr char kMarkRepeatUp = 'u';
constexpr char kMarkRepeatDown = 'd';
constexpr char kMarkErrorUp = '+';
constexpr char kMarkErrorDown = '-';

// Field `byte` of a message text, `digits` hexadecimal digits long, read as
// an unsigned number: digits beyond the end of the text are left out (a
// field wholly beyond it reads 0) and a character that is not a hexadecimal
// digit counts as 0.
unsigned ReadHexField(const std::string& hex, std::size_t byte, std::size_t digits);

// The decoders with the one piece of state they keep: the last accepted Zq
// packet, against which repetitions are recognised. The program keeps one.
class TMonitorDecoder {
 public:
  static constexpr int kMaxZqPacket = 32;
  static constexpr int kMinZqPacket = 9;

  explicit TMonitorDecoder(TMonitorSink& sink) : sink_(sink) {}

  // Decodes and logs one device message (codes 0xF9 and 0xFA go to
  // DecodeZqPacket). The names and fixed words of Vyr lines are translated.
  // A telephone configuration status (0x9B) is logged without the bytes of
  // the device password it carries.
  void DecodeBusMessage(const std::string& hex);
  // Decodes and logs one Zq packet carried by a device message; raw mode
  // (the bytes and the checksum verdict in the line) when the setting
  // "DisplayRawData" is "YES".
  void DecodeZqPacket(const std::string& hex);
  // The same with raw mode given.
  void DecodeZqPacket(const std::string& hex, bool raw);

  // Forgets the last packet: no packet counts as a repetition of it.
  void ForgetLastPacket() { lastLength_ = 0; }

 private:
  TMonitorSink& sink_;
  std::array<std::uint8_t, kMaxZqPacket> last_{};
  int lastLength_ = 0;
};

// Expands a Zq template for the packet `bytes`: "$NM" the name of the
// address in bytes 4-5, "$AD" that address in decimal, "$Dn" byte n + 3 in
// decimal and "$Xn" as two upper-case hex digits (n from 0 to 5); any other
// "$" token becomes "{illegal token '$..'}"; a "$" with fewer than two
// characters after it stays as it is. Exposed for the tests.
std::string ExpandZqTemplate(const char* text, const std::uint8_t* bytes, TMonitorSink& sink);

}  // namespace monitor
