// The upper layers of the bus stack: the multiplexer that lets several
// consumers share one link, the tracer that reports every bus message to the
// trace, and the framing layer that wraps each message in the serial
// interface adapter's escaped frame:
//   0x82, body (escaped), 0x83, checksum (escaped)
// where the checksum is the 8-bit sum of the unescaped body bytes and every
// body or checksum byte equal to 0x1B, 0x82 or 0x83 is sent as 0x1B and
// the byte itself.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "net/dissector.h"
#include "net/protocol.h"

namespace net {
namespace details {

// Several consumers above one link. Sends are serialised all the way down
// (mutex L); received packets go to every consumer in the order they were
// added (under mutex U). Both mutexes are recursive, so a consumer may send.
class protocol_muxer_t : public protocol_t {
 public:
  ~protocol_muxer_t() override;
  void send(const packet_t& packet) override;
  void receive(const packet_t& packet) override;
  void set_lower(std::unique_ptr<channel_t> channel) override;
  // Adds a consumer; none is ever replaced or removed.
  void set_upper(std::unique_ptr<channel_t> channel) override;

 private:
  std::recursive_mutex upper_mutex_;
  std::vector<std::shared_ptr<channel_t>> upper_;
  std::recursive_mutex lower_mutex_;
  std::shared_ptr<channel_t> lower_;
};

// Reports every packet it passes, with its dissector and session number.
class protocol_tracer_t : public protocol_base_t {
 public:
  // The dissector is not owned and must outlive the layer. The session
  // number is the next of the process (the first tracer has 1).
  explicit protocol_tracer_t(const dissector_t& dissector);
  void send(const packet_t& packet) override;
  void receive(const packet_t& packet) override;
  unsigned session() const { return session_; }

 private:
  const dissector_t& dissector_;
  unsigned session_;
};

// The escaped frame. Received bytes may come in any pieces: a frame split
// over deliveries is delivered once, complete; a frame with a wrong
// checksum is dropped; a start mark inside a frame drops the unfinished
// frame and starts a new one; a frame longer than the longest body is
// dropped, so that a stream that never ends a frame costs no memory past
// it; bytes outside frames are reported as logging
// data when there are at least two of them in a delivery. The body is not
// interpreted. Each frame received is reported with the raw bytes that made
// it (start mark to checksum, escapes included) as a trace entry of its
// own; the first frame or text reported from a delivery is cut out of the
// delivery's own report, so that no received byte is traced twice.
class protocol_escaped_t : public protocol_base_t {
 public:
  void send(const packet_t& packet) override;
  void receive(const packet_t& packet) override;
  // The bytes of memory the receive state holds (for a frame not yet whole
  // and the text outside frames).
  std::size_t held_bytes() const { return frame_.capacity() + raw_.capacity() + outside_.capacity(); }

  // The longest body the adapter's frames carry: command, length byte and
  // 255 data bytes. A frame that grows past it is dropped.
  static constexpr std::size_t longest_body = 2 + 255;
  static constexpr std::uint8_t start_mark = 0x82;
  static constexpr std::uint8_t end_mark = 0x83;
  static constexpr std::uint8_t escape_mark = 0x1B;

 private:
  // Reports the text outside frames gathered so far (when it is at least
  // two bytes) and empties it; `delivered` and `cut_done` as for a frame.
  void flush_outside(const packet_t& delivered, bool& cut_done);

  // Receive state; touched only by the thread that delivers from below.
  packet_t frame_;  // the unescaped body so far
  packet_t raw_;    // the frame's bytes as received, from its start mark on
  packet_t outside_;
  std::uint8_t sum_ = 0;
  bool in_frame_ = false;
  bool escape_pending_ = false;
  bool end_mark_seen_ = false;
};

}  // namespace details
}  // namespace net
