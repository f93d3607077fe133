// The adapter frame as the simulated adapter sees it: the program's requests
// parsed, the replies encoded (0x82, command, n, data, 0x83, checksum, with
// 0x1B before every 0x1B, 0x82 or 0x83 among length, data and checksum).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;

// One request of the program: its command byte and its data bytes.
struct AdapterRequest {
  char command = 0;
  Bytes data;
};

// The encoded reply frame for `command` with `data` (at most 255 bytes);
// with `badChecksum`, a checksum one above the right one.
Bytes EncodeAdapterFrame(char command, const Bytes& data, bool badChecksum = false);

// Parses the program's bytes into requests. A frame whose checksum or length
// does not match its bytes is dropped and counted; an unescaped 0x82 inside
// a frame starts a new one; bytes outside frames are ignored.
class AdapterRequestParser {
 public:
  // Consumes one byte; answers the request it completes, if any.
  std::optional<AdapterRequest> Feed(std::uint8_t byte);
  std::uint64_t DroppedFrames() const { return dropped_; }

 private:
  enum class State { Idle, Body, Checksum };
  State state_ = State::Idle;
  bool escape_ = false;
  Bytes body_;
  std::uint64_t dropped_ = 0;
};

}  // namespace sim
