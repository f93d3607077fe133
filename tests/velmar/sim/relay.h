// A fault-injecting relay between the tool and a simulated bus, within the
// process: it stands at the bottom of the tool's stack in place of the
// serial transport, hands each frame the tool sends to the simulated
// adapter and panel, and delivers their answers back up at once, on the
// sending thread. So every answer is there before the tool looks for it,
// and a tool that waits for nothing more than it was sent runs without
// waiting at all (with a reply wait of 0).
//
// Faults are played at given messages, one or several in a run: the k-th
// frame the adapter sends back (its reply to a request) lost, repeated at
// once, repeated late (a copy that comes after the tool's next frame left,
// before that frame's own answer), replaced by a reply to another request,
// refused, corrupted on the line or cut short; or, at the k-th frame the
// tool sends, the frame lost on its way, refused by the panel without being
// taken, the panel starting again (a reset), or the installer pressing
// Cancel as it goes out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/lon/device_handler.h"
#include "sim/simulated_bus.h"

namespace velmar_sim {

enum class fault_e {
  none,
  reply_lost,
  reply_repeated,
  reply_repeated_late,
  reply_for_another_request,
  reply_refused,
  reply_corrupted,
  reply_short,
  request_lost,
  request_refused,
  panel_reset,
  cancel,
  tool_killed,
};

// What the relay throws to stop the tool dead at a frame, as a kill does:
// it is no std::exception, so no handler of the tool takes it.
struct tool_killed_t {};

// The name of a fault, for the reports of a sweep.
const char* fault_name(fault_e fault);
// True for the faults counted over the replies, false for those counted
// over the tool's frames.
bool fault_on_reply(fault_e fault);

struct fault_t {
  fault_e kind = fault_e::none;
  int at = 0;       // 1-based: the reply frame, or the tool's frame
  int late_by = 1;  // a late copy comes after this many more of the tool's frames
};

class relay_t {
 public:
  relay_t(adapter_setup_t adapter = {}, panel_setup_t panel = {});

  // Plays the fault (or the faults, each counted on its own) from now on;
  // the counts start again.
  void set_fault(fault_t fault) { set_faults({fault}); }
  void set_faults(std::vector<fault_t> faults);
  // What a Cancel calls (the device handler's cancel).
  void set_cancel(std::function<void()> cancel) { cancel_ = std::move(cancel); }
  // Runs `action` once the tool's frame `at` (counted as the faults are)
  // is answered: how a test changes the world at a given moment of a run.
  // Setting the faults again drops it.
  void set_action(int at, std::function<void()> action) { action_ = {at, std::move(action)}; }

  // The transport maker to give the device handler.
  net::lon::device_handler_t::transport_maker_t transport_maker();

  // The frames the tool sent and the frames sent back since the fault was
  // set.
  int requests() const { return requests_; }
  int replies() const { return replies_; }
  // Whether every fault could be played on the message it was set for: a
  // refusal needs a network-management success response there (or, for a
  // request refused, a network-management request).
  bool fault_played() const;
  // The tool's frame bodies and the replies, in order, since the fault was
  // set.
  const std::vector<bytes_t>& request_log() const { return request_log_; }
  // The number of the last of the tool's frames since the fault was set
  // for which `match` holds; 0 when none.
  int last_request(const std::function<bool(const bytes_t&)>& match) const;
  const std::vector<bytes_t>& reply_log() const { return reply_log_; }
  // For each reply frame the bus sent (before any fault), the number of the
  // tool's frame it answered.
  const std::vector<int>& answered() const { return answered_; }

  simulated_bus_t& bus() { return bus_; }
  const simulated_bus_t& bus() const { return bus_; }

  // A line that takes time, for the benchmarks: each frame the tool sends
  // and each frame sent back costs its bytes (10 bits each) at
  // `serial_baud` on the adapter's line, and an explicit message or reply
  // its bytes (8 bits each, with `channel_overhead` bytes of its packet) at
  // `channel_bps` on the panel's channel. Off (0) by default.
  void set_line(double serial_baud, double channel_bps, double channel_overhead);
  // The line time so far (ms), and the time each of the tool's frames left
  // on a clock of the tool's pauses (virtual_time_t) and the line time.
  double line_ms() const { return line_ms_; }
  const std::vector<double>& request_times() const { return request_times_; }

  // Carries the raw bytes of the tool's frames to the bus and hands each
  // answer's raw bytes to `deliver`.
  void carry(const std::uint8_t* data, std::size_t count, const std::function<void(const bytes_t&)>& deliver);

 private:
  // The reply after the fault (empty when lost); false when the fault does
  // not apply to this reply.
  bool fault_reply(const fault_t& fault, const bytes_t& body, std::vector<bytes_t>& out);
  // True when a fault of the kind is set at the message `at` (marked played).
  bool fault_at(fault_e kind, int at);

  simulated_bus_t bus_;
  frame_decoder_t decoder_;
  std::vector<fault_t> faults_;
  std::vector<bool> played_;
  // Copies held back, each with the number of the tool's frames still to
  // leave before it goes out.
  std::vector<std::pair<int, bytes_t>> late_;
  std::function<void()> cancel_;
  std::pair<int, std::function<void()>> action_;
  int requests_ = 0;
  int replies_ = 0;
  std::vector<bytes_t> request_log_;
  std::vector<bytes_t> reply_log_;
  std::vector<int> answered_;
  double serial_baud_ = 0, channel_bps_ = 0, channel_overhead_ = 0;
  double line_ms_ = 0;
  std::vector<double> request_times_;
  // The line time of one frame body.
  double frame_ms(const bytes_t& body) const;
};

}  // namespace velmar_sim
