// A trace sink for tests.
#include "support/trace_recorder.h"

namespace velmar_test {
namespace {

// Stores a copy of each trace report in a list that tests read back whole or filtered by dissector
// name. Construction registers two named dissectors and then the recorder itself as the sink;
// destruction undoes this in reverse. Reports are added and copied out under one mutex.
class named_dissector_t : public net::dissector_t {
 public:
  explicit named_dissector_t(std::wstring name) : name_(std::move(name)) {}
  std::wstring name() const override { return name_; }

 private:
  std::wstring name_;
};

// At namespace scope, so the registered pointers stay valid for as long as a recorder lives.
const named_dissector_t frames(L"Serial data");
const named_dissector_t logging(L"Logging data");

}  // namespace

trace_recorder_t::trace_recorder_t() {
  net::set_stack_dissectors(&frames, &logging);
  net::set_trace_sink(this);
}

trace_recorder_t::~trace_recorder_t() {
  net::set_trace_sink(nullptr);
  net::set_stack_dissectors(nullptr, nullptr);
}

void trace_recorder_t::report(const net::dissector_t& dissector, const net::packet_t& packet,
                              net::packet_t* lower, int direction, unsigned session) {
  // lower may be null. When present, it takes over the number, so both packets carry the same
  // sequence.
  if (lower) lower->set_sequence(packet.sequence());
  trace_report_record_t record;
  record.dissector = dissector.name();
  // The bytes are copied, so the record does not depend on the packet after the call.
  record.packet.assign(packet.begin(), packet.end());
  record.has_lower = lower != nullptr;
  if (lower) record.lower.assign(lower->begin(), lower->end());
  record.direction = direction;
  record.session = session;
  record.sequence = packet.sequence();
  std::lock_guard<std::mutex> lock(mutex_);
  reports_.push_back(std::move(record));
}

std::vector<trace_report_record_t> trace_recorder_t::reports() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reports_;
}

std::vector<trace_report_record_t> trace_recorder_t::reports_of(const std::wstring& dissector) const {
  std::vector<trace_report_record_t> found;
  // reports() hands over a copy, so the filter runs without holding the lock.
  for (auto& r : reports())
    if (r.dissector == dissector) found.push_back(r);
  return found;
}

}  // namespace velmar_test
