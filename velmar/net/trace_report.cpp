// The link between the protocol layers and the trace collector.
#include "net/trace_report.h"

#include <atomic>

namespace net {
namespace {
// Keeps three process-wide pointers that are read at the moment of use, so a report goes to
// whichever sink is installed then. They are atomic because the bus threads may load them while
// another thread installs new ones. Without a sink a report goes nowhere, and without dissectors
// the getters fall back to the null one.
std::atomic<trace_sink_t*> installed_sink{nullptr};
std::atomic<const dissector_t*> installed_frames{nullptr};
std::atomic<const dissector_t*> installed_logging{nullptr};
}  // namespace

namespace details {

const dissector_null_t& dissector_null_t::instance() {
  static const dissector_null_t null;
  return null;
}

const dissector_raw_t& dissector_raw_t::rs232() {
  static const dissector_raw_t raw(L"RS232");
  return raw;
}

}  // namespace details

trace_sink_t* set_trace_sink(trace_sink_t* sink) { return installed_sink.exchange(sink); }

void trace_report(const dissector_t& dissector, const packet_t& packet, packet_t* lower, int direction,
                  unsigned session) {
  // One load serves both the test and the call, so a sink removed in between cannot make the
  // pointer null here.
  if (trace_sink_t* sink = installed_sink.load()) sink->report(dissector, packet, lower, direction, session);
}

void trace_cut(const packet_t& whole, packet_t& part) {
  // Without a sink `part` keeps the sequence number it had.
  if (trace_sink_t* sink = installed_sink.load()) sink->cut(whole, part);
}

void set_stack_dissectors(const dissector_t* frames, const dissector_t* logging) {
  installed_frames.store(frames);
  installed_logging.store(logging);
}

const dissector_t& frames_dissector() {
  const dissector_t* d = installed_frames.load();
  return d ? *d : details::dissector_null_t::instance();
}

const dissector_t& logging_dissector() {
  const dissector_t* d = installed_logging.load();
  return d ? *d : details::dissector_null_t::instance();
}

}  // namespace net
