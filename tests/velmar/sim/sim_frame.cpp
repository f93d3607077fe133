// The escaped frame of the simulated adapter.
#include "sim/sim_frame.h"

namespace velmar_sim {
namespace {

// Turns a body into an escaped serial frame and back. The encoder escapes body and checksum
// through one helper, so an unescaped mark in its output is a real frame mark. The decoder keeps
// its place in members between calls, so a frame may be split at any byte.
constexpr std::uint8_t start = 0x82;
constexpr std::uint8_t end = 0x83;
constexpr std::uint8_t escape = 0x1B;

void put(bytes_t& out, std::uint8_t byte) {
  if (byte == start || byte == end || byte == escape) out.push_back(escape);
  out.push_back(byte);
}

}  // namespace

std::uint8_t frame_checksum(const bytes_t& body) {
  std::uint8_t sum = 0;
  for (std::uint8_t byte : body) sum = static_cast<std::uint8_t>(sum + byte);
  return sum;
}

bytes_t encode_frame(const bytes_t& body, std::uint8_t checksum) {
  bytes_t out{start};
  for (std::uint8_t byte : body) put(out, byte);
  out.push_back(end);
  // The checksum can equal a mark too: the body 0x80 0x02 sums to 0x82, which goes out as 0x1B
  // 0x82.
  put(out, checksum);
  return out;
}

bytes_t encode_frame(const bytes_t& body) { return encode_frame(body, frame_checksum(body)); }

std::vector<bytes_t> frame_decoder_t::feed(const std::uint8_t* data, std::size_t count) {
  std::vector<bytes_t> frames;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t byte = data[i];
    if (!in_frame_) {
      if (byte == start) {
        in_frame_ = true;
        escaped_ = end_seen_ = false;
        sum_ = 0;
        body_.clear();
      }
      continue;
    }
    if (!escaped_) {
      if (byte == escape) {
        escaped_ = true;
        continue;
      }
      if (byte == start) {  // a new frame starts; the unfinished one is dropped
        end_seen_ = false;
        sum_ = 0;
        body_.clear();
        continue;
      }
      if (byte == end) {
        end_seen_ = true;
        continue;
      }
    }
    escaped_ = false;
    if (end_seen_) {
      // On a wrong sum the body is dropped without notice; either way the decoder then waits for
      // the next start mark.
      if (byte == sum_) frames.push_back(body_);
      in_frame_ = false;
      continue;
    }
    body_.push_back(byte);
    sum_ = static_cast<std::uint8_t>(sum_ + byte);
  }
  return frames;
}

}  // namespace velmar_sim
