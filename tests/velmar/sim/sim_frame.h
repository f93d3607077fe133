// The serial interface adapter's escaped frame, as the simulated adapter
// reads and writes it: 0x82, body, 0x83, checksum, where the checksum is the
// 8-bit sum of the body and every body or checksum byte equal to 0x1B, 0x82
// or 0x83 goes as 0x1B and the byte. Written here on its own, apart from the
// tool's framing layer, so that the two check each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmar_sim {

using bytes_t = std::vector<std::uint8_t>;

// The frame for a body.
bytes_t encode_frame(const bytes_t& body);
// The frame for a body with the checksum given (a frame damaged on the line
// carries the checksum of what was sent).
bytes_t encode_frame(const bytes_t& body, std::uint8_t checksum);
// The checksum of a body.
std::uint8_t frame_checksum(const bytes_t& body);

// Takes bytes in any pieces and gives out the bodies of the whole frames with
// a good checksum. Bytes outside frames are ignored.
class frame_decoder_t {
 public:
  std::vector<bytes_t> feed(const std::uint8_t* data, std::size_t count);

 private:
  bytes_t body_;
  std::uint8_t sum_ = 0;
  bool in_frame_ = false;
  bool escaped_ = false;
  bool end_seen_ = false;
};

}  // namespace velmar_sim
