// The trace collector and the trace clock.
#include "net/TraceCollector.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <chrono>

#include "net/BusMessageTables.h"
#include "net/DissectorEngine.h"
#include "stdext/text.h"

namespace net {

trace_time_t hires_clock() {
  struct base_t {
    trace_time_t wall = boost::posix_time::microsec_clock::local_time();
    std::chrono::steady_clock::time_point counter = std::chrono::steady_clock::now();
  };
  // Wall time is read once, on the first call, and later times add the steady counter to it. Times
  // therefore never run backwards when the system clock is set, but they do not follow such a
  // change either.
  static const base_t base;
  auto elapsed =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - base.counter);
  return base.wall + boost::posix_time::microseconds(elapsed.count());
}

std::wstring trace_time_text(const trace_time_t& time) {
  boost::posix_time::time_duration day = time.time_of_day();
  std::wstring text = stdext::to_text(static_cast<unsigned>(day.hours()), 10, 2) + L":" +
                      stdext::to_text(static_cast<unsigned>(day.minutes()), 10, 2) + L":" +
                      stdext::to_text(static_cast<unsigned>(day.seconds()), 10, 2);
  // The remainder leaves the part below one second: 250 microseconds show as ".000250", and a
  // whole second gets no fraction.
  auto micro = static_cast<unsigned>(day.total_microseconds() % 1000000);
  if (micro != 0) text += L"." + stdext::to_text(micro, 10, 6);
  return text;
}

trace_hub_t::trace_hub_t(clock_fn clock) : clock_(std::move(clock)) {}

trace_hub_t& trace_hub_t::instance() {
  // The hub is never deleted, so the pointer handed to set_trace_sink stays valid until the
  // process ends. The dissectors are set before the sink.
  static trace_hub_t* const hub = [] {
    auto* made = new trace_hub_t;
    set_stack_dissectors(&details::bus_message_dissector(), &details::dissector_logger_t::instance());
    set_trace_sink(made);
    return made;
  }();
  return *hub;
}

void trace_hub_t::report(const dissector_t& dissector, const packet_t& packet, packet_t* lower, int direction,
                         unsigned session) {
  if (enabled_.load() == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // This must precede the copy below: entries are matched by the sequence of their first layer,
  // which may be a copy of lower.
  if (lower) lower->set_sequence(packet.sequence());
  trace_layer_t layer;
  layer.packet = lower && lower->size() > packet.size() ? *lower : packet;
  layer.dissector = &dissector;
  layer.lower = lower;

  for (trace_entry_t& entry : pending_) {
    if (entry.layers.empty() || entry.layers.front().packet.sequence() != packet.sequence()) continue;
    // If A was reported with lower B, a later report of B goes in front of A's layer. Without such
    // a link the layer goes to the end. The pointers are only compared, not followed.
    auto before = entry.layers.begin();
    while (before != entry.layers.end() && before->lower != &packet) ++before;
    entry.layers.insert(before, std::move(layer));
    if (entry.session == 0) entry.session = session;
    return;
  }

  trace_entry_t entry;
  entry.time = clock_();
  entry.layers.push_back(std::move(layer));
  entry.direction = direction;
  entry.session = session;
  pending_.push_back(std::move(entry));
}

void trace_hub_t::cut(const packet_t& whole, packet_t& part) {
  // Done even while tracing is off, so part carries the number of whole in either case.
  part.set_sequence(whole.sequence());
  if (enabled_.load() == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (trace_entry_t& entry : pending_) {
    if (entry.layers.empty() || entry.layers.front().packet.sequence() != whole.sequence()) continue;
    for (trace_layer_t& layer : entry.layers) {
      if (layer.lower != &whole) continue;
      layer.packet = part;
      // A later report of part now finds this layer, as one of whole would have before.
      layer.lower = &part;
    }
    return;
  }
}

void trace_hub_t::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.clear();
}

bool trace_hub_t::take_ripe(trace_entry_t& entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  const trace_time_t now = clock_();
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    // Layers with the same sequence can join an entry while it is pending. Its age counts from the
    // first report, and at exactly one second it still waits.
    if (now - it->time <= boost::posix_time::seconds(1)) continue;
    entry = std::move(*it);
    // Erasing invalidates the iterator, so each call hands out one entry at most; the caller
    // repeats until it gets false.
    pending_.erase(it);
    return true;
  }
  return false;
}

}  // namespace net
