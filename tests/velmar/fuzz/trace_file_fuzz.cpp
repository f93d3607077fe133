// Fuzz target: the reader of trace text files that the replay plays back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "net/protocol_transports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  auto records = net::details::read_trace_records(in);
  std::size_t bytes = 0;
  for (const auto& record : records) {
    if (record.direction != 'r' && record.direction != 'w') std::abort();
    bytes += record.bytes.size();
  }
  if (bytes > size / 2) std::abort();
  return 0;
}
