// Multiplexer, tracer and escaped framing of the bus stack.
#include "net/protocol_layers.h"

#include <atomic>
#include <utility>

#include "net/trace_report.h"

namespace net {
namespace details {

// ---- multiplexer ----

protocol_muxer_t::~protocol_muxer_t() {
  {
    std::lock_guard<std::recursive_mutex> lock(upper_mutex_);
    upper_.clear();
  }
  std::lock_guard<std::recursive_mutex> lock(lower_mutex_);
  lower_.reset();
}

void protocol_muxer_t::send(const packet_t& packet) {
  std::lock_guard<std::recursive_mutex> lock(lower_mutex_);
  if (lower_) lower_->deliver(packet);
}

void protocol_muxer_t::receive(const packet_t& packet) {
  std::lock_guard<std::recursive_mutex> lock(upper_mutex_);
  // A copy, so that a consumer may add another while it is being called.
  const std::vector<std::shared_ptr<channel_t>> consumers = upper_;
  for (const auto& channel : consumers) channel->deliver(packet);
}

void protocol_muxer_t::set_lower(std::unique_ptr<channel_t> channel) {
  std::shared_ptr<channel_t> previous;
  std::lock_guard<std::recursive_mutex> lock(lower_mutex_);
  previous = std::exchange(lower_, std::shared_ptr<channel_t>(std::move(channel)));
}

void protocol_muxer_t::set_upper(std::unique_ptr<channel_t> channel) {
  if (!channel) return;
  std::lock_guard<std::recursive_mutex> lock(upper_mutex_);
  upper_.push_back(std::shared_ptr<channel_t>(std::move(channel)));
}

// ---- tracer ----

namespace {
std::atomic<unsigned> session_counter{0};
}

protocol_tracer_t::protocol_tracer_t(const dissector_t& dissector)
    : dissector_(dissector), session_(++session_counter) {}

void protocol_tracer_t::send(const packet_t& packet) {
  packet_t copy = packet;
  trace_report(dissector_, packet, &copy, 1, session_);
  links()->deliver_down(copy);
}

void protocol_tracer_t::receive(const packet_t& packet) {
  packet_t copy = packet;
  trace_report(dissector_, packet, &copy, 0, session_);
  links()->deliver_up(copy);
}

// ---- escaped frame ----

namespace {
void append_escaped(packet_t& frame, std::uint8_t byte) {
  if (byte == protocol_escaped_t::escape_mark || byte == protocol_escaped_t::start_mark ||
      byte == protocol_escaped_t::end_mark)
    frame.push_back(protocol_escaped_t::escape_mark);
  frame.push_back(byte);
}
}  // namespace

void protocol_escaped_t::send(const packet_t& packet) {
  packet_t frame;
  frame.reserve(packet.size() + packet.size() / 4 + 4);
  frame.push_back(start_mark);
  std::uint8_t sum = 0;
  for (std::uint8_t byte : packet) {
    append_escaped(frame, byte);
    sum = static_cast<std::uint8_t>(sum + byte);
  }
  frame.push_back(end_mark);
  append_escaped(frame, sum);
  trace_report(dissector_null_t::instance(), packet, &frame, 1, 0);
  links()->deliver_down(frame);
}

void protocol_escaped_t::flush_outside(const packet_t& delivered, bool& cut_done) {
  if (outside_.empty()) return;
  if (outside_.size() > 1) {
    if (!cut_done) trace_cut(delivered, outside_);
    cut_done = true;
    trace_report(logging_dissector(), outside_, nullptr, 0, 0);
  }
  outside_.clear();
  outside_.renumber();
}

void protocol_escaped_t::receive(const packet_t& delivered) {
  // The first frame or text reported from this delivery is cut out of the
  // delivery's own report (which the layer below made), to tie the two
  // together; the later ones are entries of their own.
  bool cut_done = false;
  for (std::uint8_t byte : delivered) {
    if (!in_frame_) {
      if (byte != start_mark) {
        outside_.push_back(byte);
        continue;
      }
      flush_outside(delivered, cut_done);
      in_frame_ = true;
      sum_ = 0;
      escape_pending_ = end_mark_seen_ = false;
      frame_.clear();
      frame_.renumber();
      raw_.clear();
      raw_.push_back(byte);
      continue;
    }
    raw_.push_back(byte);
    if (!escape_pending_) {
      if (byte == escape_mark) {
        escape_pending_ = true;
        continue;
      }
      if (byte == start_mark) {  // the unfinished frame is dropped: a new one starts here
        sum_ = 0;
        end_mark_seen_ = false;
        frame_.clear();
        frame_.renumber();
        raw_.clear();
        raw_.push_back(byte);
        continue;
      }
      if (byte == end_mark) {
        end_mark_seen_ = true;
        continue;
      }
    }
    escape_pending_ = false;
    if (end_mark_seen_) {  // this byte is the checksum
      if (byte == sum_) {
        packet_t raw(raw_.begin(), raw_.end());
        packet_t frame = frame_;
        if (!cut_done) trace_cut(delivered, raw);
        cut_done = true;
        trace_report(dissector_null_t::instance(), raw, &frame, 0, 0);
        links()->deliver_up(frame);
      }
      in_frame_ = false;
      end_mark_seen_ = false;
      frame_.clear();
      frame_.renumber();
      raw_.clear();
      continue;
    }
    if (frame_.size() == longest_body) {
      // No frame is this long: what came is no frame, or one whose end mark
      // was lost. It goes, and the bytes up to the next start mark are
      // outside any frame.
      in_frame_ = false;
      end_mark_seen_ = false;
      frame_.clear();
      frame_.renumber();
      raw_.clear();
      outside_.push_back(byte);
      continue;
    }
    frame_.push_back(byte);
    sum_ = static_cast<std::uint8_t>(sum_ + byte);
  }
  if (!in_frame_) flush_outside(delivered, cut_done);
}

}  // namespace details
}  // namespace net
