// Fuzz target: trace text files as the writer makes them always play back
// as the entries written. The input is read as entries: a head byte (bit 0
// the direction, bits 1-2 the top layer's dissector, bits 3-7 part of the
// time), a length byte, then that many packet bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "net/BusMessageTables.h"
#include "net/TraceTextFile.h"
#include "net/protocol_transports.h"

namespace {

net::trace_layer_t layer(const net::dissector_t& dissector, const net::packet_t& packet) {
  net::trace_layer_t made;
  made.packet = packet;
  made.dissector = &dissector;
  return made;
}

const net::dissector_t& top_dissector(int kind) {
  switch (kind) {
    case 0:
      return net::details::bus_message_dissector();
    case 1:
      return net::details::dissector_logger_t::instance();
    case 2:
      return net::details::dissector_raw_t::rs232();
    default:
      return net::details::dissector_null_t::instance();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<net::trace_entry_t> entries;
  const boost::gregorian::date day(2026, 3, 1);
  std::size_t pos = 0;
  while (pos < size) {
    std::uint8_t head = data[pos++];
    std::size_t length = pos < size ? data[pos++] : 0;
    length = std::min(length, size - pos);
    net::packet_t packet(data + pos, data + pos + length);
    pos += length;

    net::trace_entry_t entry;
    entry.direction = head & 1;
    long long micro =
        (static_cast<long long>(head >> 3) * 2654435761LL + static_cast<long long>(entries.size()) * 977) %
        (24LL * 3600 * 1000000);
    entry.time = net::trace_time_t(day, boost::posix_time::microseconds(micro));
    const net::dissector_t& top = top_dissector((head >> 1) & 3);
    if (entry.direction == 1)
      entry.layers = {layer(net::details::dissector_raw_t::rs232(), packet), layer(top, packet)};
    else
      entry.layers = {layer(top, packet), layer(net::details::dissector_raw_t::rs232(), packet)};
    entries.push_back(std::move(entry));
  }

  std::stringstream file;
  net::write_trace_entries(file, entries);
  auto records = net::details::read_trace_records(file);
  if (records.size() != entries.size()) std::abort();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    if (records[i].direction != (entry.direction == 1 ? 'w' : 'r')) std::abort();
    if (!(records[i].bytes == entry.layers.front().packet)) std::abort();
    double seconds = entry.time.time_of_day().total_microseconds() / 1e6;
    if (records[i].time < seconds - 1e-5 || records[i].time > seconds + 1e-5) std::abort();
  }
  return 0;
}
