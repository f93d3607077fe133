// The trace collector: where the protocol layers, on their own threads,
// report the packets they pass, and where the trace window takes them. The
// reports that different layers make about one packet (same sequence
// number) are merged into one time-stamped entry, held until it is more
// than a second old. Until the window is first opened, and once it has
// been destroyed (collector disabled), reports are dropped at once.
#pragma once

#include <atomic>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "net/dissector.h"
#include "net/packet.h"
#include "net/trace_report.h"

namespace net {

// Date and time of day, to the microsecond.
using trace_time_t = boost::posix_time::ptime;

// The trace's clock: the local date and time taken at its first use plus
// the time elapsed since on a monotonic counter, so it never steps back
// while the process runs and does not follow later changes of the system
// clock. Safe to call from any thread.
trace_time_t hires_clock();

// The time of day as "hh:mm:ss", followed by "." and six digits of
// microseconds when they are not 0 ("10:15:02", "10:15:02.031250").
std::wstring trace_time_text(const trace_time_t& time);

// One layer's view of a traced packet.
struct trace_layer_t {
  packet_t packet;                         // a copy of the bytes the layer reported
  const dissector_t* dissector = nullptr;  // the layer's (lives as long as the process)
  // Identity of the packet the layer handed on or took from (the report's
  // lower packet); it only orders later reports and is never dereferenced.
  const void* lower = nullptr;
};

// One traced packet. For a written packet the layers run from the wire side
// (first) to the top layer (last); for a read one from the top to the wire.
struct trace_entry_t {
  trace_time_t time;
  std::vector<trace_layer_t> layers;
  int direction = 0;     // 1 written (towards the device), 0 read
  unsigned session = 0;  // the tracer's session number, 0 when none reported one
};

class trace_hub_t : public trace_sink_t {
 public:
  using clock_fn = std::function<trace_time_t()>;

  // A collector, disabled, on the given clock (tests use one of their own).
  explicit trace_hub_t(clock_fn clock = hires_clock);

  // The collector of the process, made on first use and never destroyed.
  // Making it installs it as the protocol layers' trace sink and installs
  // the bus message dissector and the logging dissector for the stacks
  // built afterwards; the program calls this once at start-up.
  static trace_hub_t& instance();

  // While enabled, merges the report into the pending entry whose first
  // layer has the packet's sequence number, or starts a new entry stamped
  // now. `lower` (may be null) takes the packet's sequence number. The new
  // layer holds a copy of the longer of packet and lower and goes just
  // before the entry's layer whose lower packet is this packet, or last.
  void report(const dissector_t& dissector, const packet_t& packet, packet_t* lower, int direction,
              unsigned session) override;

  // Gives `part` the sequence number of `whole`; while enabled, the layer
  // of the pending entry of `whole` that handed `whole` on (its lower
  // packet) then holds a copy of `part` instead and counts as having handed
  // on `part`, so that the report about `part` goes just before it.
  void cut(const packet_t& whole, packet_t& part) override;

  // Drops every pending entry.
  void clear();
  // Moves out the first pending entry (in order of arrival) that is more
  // than one second old; false when there is none.
  bool take_ripe(trace_entry_t& entry);

  // The trace window enables the collector while it exists, closed or not;
  // disabling does not drop what is pending (the window clears it after).
  void set_enabled(bool enabled) { enabled_.exchange(enabled ? 1 : 0); }
  bool enabled() const { return enabled_.load() != 0; }

 private:
  clock_fn clock_;
  std::atomic<int> enabled_{0};
  mutable std::mutex mutex_;
  std::list<trace_entry_t> pending_;
};

}  // namespace net
