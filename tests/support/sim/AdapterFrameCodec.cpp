// Encoding replies and parsing requests of the adapter frame.
#include "AdapterFrameCodec.h"

namespace sim {

namespace {

// Builds reply frames and takes request frames apart one byte at a time. Both directions sum
// command, length and data modulo 256 without the escape bytes or frame marks. Feed keeps its
// place in state_, escape_ and body_, so a frame may arrive in pieces of any size.
constexpr std::uint8_t kStart = 0x82;
constexpr std::uint8_t kEnd = 0x83;
constexpr std::uint8_t kEscape = 0x1B;
// Command and length bytes plus the most data that a one-byte length can announce.
constexpr std::size_t kMaxBody = 2 + 255;

bool NeedsEscape(std::uint8_t byte) { return byte == kStart || byte == kEnd || byte == kEscape; }

}  // namespace

// For 'A' with the single data byte 82 the frame is 82 41 01 1B 82 83 C4, where C4 is 41 + 01 +
// 82.
Bytes EncodeAdapterFrame(char command, const Bytes& data, bool badChecksum) {
  Bytes frame{kStart, static_cast<std::uint8_t>(command)};
  std::uint8_t sum = static_cast<std::uint8_t>(command);
  auto put = [&](std::uint8_t byte) {
    sum = static_cast<std::uint8_t>(sum + byte);
    if (NeedsEscape(byte)) frame.push_back(kEscape);
    frame.push_back(byte);
  };
  put(static_cast<std::uint8_t>(data.size()));
  for (std::uint8_t byte : data) put(byte);
  frame.push_back(kEnd);
  // Changed before the escape test, so a wrong checksum is still escaped correctly.
  if (badChecksum) sum = static_cast<std::uint8_t>(sum + 1);
  if (NeedsEscape(sum)) frame.push_back(kEscape);
  frame.push_back(sum);
  return frame;
}

std::optional<AdapterRequest> AdapterRequestParser::Feed(std::uint8_t byte) {
  if (state_ == State::Idle) {
    if (byte == kStart) {
      state_ = State::Body;
      escape_ = false;
      body_.clear();
    }
    return std::nullopt;
  }
  if (!escape_ && byte == kEscape) {
    escape_ = true;
    return std::nullopt;
  }
  const bool escaped = escape_;
  escape_ = false;
  if (state_ == State::Body) {
    if (!escaped && byte == kStart) {  // a frame cut short: start again
      ++dropped_;
      body_.clear();
      return std::nullopt;
    }
    if (!escaped && byte == kEnd) {
      state_ = State::Checksum;
      return std::nullopt;
    }
    if (body_.size() >= kMaxBody) {
      ++dropped_;
      state_ = State::Idle;
      return std::nullopt;
    }
    body_.push_back(byte);
    return std::nullopt;
  }
  // The checksum byte.
  state_ = State::Idle;
  std::uint8_t sum = 0;
  for (std::uint8_t b : body_) sum = static_cast<std::uint8_t>(sum + b);
  // The size test comes first because body_[1] exists only from two bytes on.
  if (body_.size() < 2 || sum != byte || body_[1] != body_.size() - 2) {
    ++dropped_;
    return std::nullopt;
  }
  return AdapterRequest{static_cast<char>(body_[0]), Bytes(body_.begin() + 2, body_.end())};
}

}  // namespace sim
