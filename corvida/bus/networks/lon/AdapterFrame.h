// The adapter frame: how every request to the serial LON interface adapter
// and every reply from it travels, over any data channel. One TFenwa object
// (the framing context) belongs to each network: it encodes requests into
// frames and hands them to the network's transmit routine, and it parses
// received bytes into replies. All parser state lives in the object, so the
// bytes of two networks never mix.
//
// Frame: 0x82, command, length n, n data bytes, 0x83, checksum, where the
// checksum is (command + n + data) mod 256 and every 0x1B, 0x82 or 0x83 among
// length, data and checksum is sent as 0x1B followed by the byte.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>

inline constexpr std::uint8_t kFrameStart = 0x82;
inline constexpr std::uint8_t kFrameEnd = 0x83;
inline constexpr std::uint8_t kFrameEscape = 0x1B;
inline constexpr int kMaxRequestData = 62;  // data bytes of one request
inline constexpr int kMaxFrameBody = 64;    // command, length and 62 data bytes
inline constexpr int kMaxEncodedFrame = 2 + 2 * (kMaxRequestData + 1) + 1 + 2;
inline constexpr int kNeuronIdSize = 6;
inline constexpr int kProgramIdSize = 8;

// The last accepted reply: its command, its length byte and its data bytes
// (the first Length of them, at most 62; those the frame did not carry are
// zero). Fields are read by position, as laid out per command.
struct TFenwaReply {
  std::uint8_t Command = 0;
  std::uint8_t Length = 0;
  std::array<std::uint8_t, kMaxRequestData> Data{};

  // The data bytes [from, from + count) as a byte string, cut to the valid
  // bytes.
  std::string_view Bytes(int from, int count) const;
};

class TFenwa {
 public:
  // The transmit routine: gets the whole encoded frame once per request and
  // answers whether it went out. A request without one throws EBusError.
  using TTransmit = std::function<bool(const std::uint8_t* data, int count)>;

  explicit TFenwa(TTransmit transmit);

  // Request builders, one per adapter command. Each checks its arguments
  // (every integer must fit a byte, plus the limits below), encodes the frame
  // and transmits it. The answer is the transmit routine's, or false without
  // transmitting anything when an argument is out of range.
  bool RequestFindNodes();             // 'f', no data
  bool RequestMonitorFlag(int value);  // 'u' value; value 0 or 1
  bool RequestWelcome();               // 'u' 0x02
  bool RequestServicePin();            // 'k', no data
  bool RequestSwitch();                // 't', no data
  // 'c' a, b, c, bytes: c <= 15, 0 <= count <= 31.
  bool RequestWriteConnection(int a, int b, int c, const std::uint8_t* bytes, int count);
  // 'e' id (6 bytes), a, code, bytes: a <= 15, 0 <= count <= 34.
  bool RequestExplicit(const std::uint8_t* id, int a, int code, const std::uint8_t* bytes, int count);
  // 'd' subnet, node, count, domain: subnet 1-255, node 1-127, count one of
  // 0, 1, 3, 6.
  bool RequestDomain(int subnet, int node, int count, const std::uint8_t* domain);
  // 'x' id (6 bytes), a, b, c, d, e: a != 0xFF, d <= 1, e <= 15.
  bool RequestBindMulticast(const std::uint8_t* id, int a, int b, int c, int d, int e);

  // Consumes one received byte. Answers the command byte when this byte
  // completes an accepted reply (then in Reply()), else 0. A frame is dropped
  // (and counted) when its checksum is wrong, its body exceeds 64 bytes, its
  // command is unknown or its length byte is too short for the command's
  // layout. The length byte is not compared with the data bytes received:
  // the reply keeps the length byte, and data it names that never came read
  // as zero. An unescaped 0x82 inside a frame, even where the checksum is
  // expected, is an ordinary byte; bytes outside frames are ignored.
  char ParseFrameByte(std::uint8_t byte);

  const TFenwaReply& Reply() const { return reply_; }
  // Frames dropped since construction.
  std::uint64_t DroppedFrames() const { return dropped_; }
  // Forgets any partial frame (a new connection starts clean).
  void ResetParser();

 private:
  enum class ParseState : std::uint8_t { Idle, InBody, ExpectingChecksum };

  bool Send(std::uint8_t command, std::initializer_list<int> head, const std::uint8_t* bytes, int count);
  char Accept(std::uint8_t checksum);
  void StartFrame();
  void Drop();

  TTransmit transmit_;
  std::array<std::uint8_t, kMaxEncodedFrame> out_{};
  std::array<std::uint8_t, kMaxFrameBody> body_{};
  TFenwaReply reply_;
  ParseState state_ = ParseState::Idle;
  int count_ = 0;
  bool escape_ = false;
  std::uint8_t sum_ = 0;
  std::uint64_t dropped_ = 0;
};
