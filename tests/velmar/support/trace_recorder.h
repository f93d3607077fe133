// A trace sink for tests: records every report the protocol layers make and,
// like the trace collector, gives the lower packet the reported packet's
// sequence number. Installed for the life of the object, together with two
// named dissectors standing in for the frame and logging dissectors.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "net/trace_report.h"

namespace velmar_test {

struct trace_report_record_t {
  std::wstring dissector;  // its name ("" for the null dissector)
  std::vector<std::uint8_t> packet;
  bool has_lower = false;
  std::vector<std::uint8_t> lower;
  int direction = 0;
  unsigned session = 0;
  int sequence = 0;
};

class trace_recorder_t : public net::trace_sink_t {
 public:
  trace_recorder_t();
  ~trace_recorder_t() override;

  void report(const net::dissector_t& dissector, const net::packet_t& packet, net::packet_t* lower,
              int direction, unsigned session) override;

  std::vector<trace_report_record_t> reports() const;
  // The reports made with the named dissector.
  std::vector<trace_report_record_t> reports_of(const std::wstring& dissector) const;

 private:
  mutable std::mutex mutex_;
  std::vector<trace_report_record_t> reports_;
};

}  // namespace velmar_test
