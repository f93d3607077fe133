// The trace text file writer.
#include "net/TraceTextFile.h"

#include <sstream>

#include "net/DissectorEngine.h"
#include "stdext/message.h"
#include "stdext/text.h"
#include "stdext/whole_file.h"

namespace net {
namespace {

// Turns trace entries into text blocks: a head line with the wire-side bytes, the layers from the
// wire side up, and an empty line. The text of all entries is built in memory first and handed
// over in one piece, so no file is touched while dissectors are still summing up packets.
void write_head_line(std::ostream& out, const trace_entry_t& entry, const packet_t* head) {
  static const char hex[] = "0123456789abcdef";
  out << details::to_line_text(trace_time_text(entry.time)) << ' '
      << details::to_line_text(stdext::translate(L"Raw data")) << (entry.direction == 1 ? " (w) " : " (r) ");
  if (head)
    for (std::uint8_t byte : *head) out << hex[byte >> 4] << hex[byte & 0x0F] << ' ';
  out << '\n';
}

void write_layer(std::ostream& out, const trace_layer_t& layer) {
  if (!layer.dissector) return;
  // Tested before the name, so a table-driven dissector with an empty name still writes its items.
  if (auto* tabled = dynamic_cast<const details::dissector_tabled_t*>(layer.dissector)) {
    details::write_items(*tabled, layer.packet, out);
    return;
  }
  std::wstring name = layer.dissector->name();
  if (name.empty()) return;
  out << "    " << details::to_line_text(name) << ": "
      << details::to_line_text(layer.dissector->summary(layer.packet, nullptr)) << '\n';
}

}  // namespace

void write_trace_entry(std::ostream& out, const trace_entry_t& entry) {
  const bool written = entry.direction == 1;
  const auto& layers = entry.layers;
  // Layers are stored wire side first only for a written entry, hence the two ends. Without layers
  // there is no head packet, and the head line ends after its direction mark.
  const packet_t* head = layers.empty() ? nullptr : written ? &layers.front().packet : &layers.back().packet;
  write_head_line(out, entry, head);
  if (written)
    for (auto it = layers.begin(); it != layers.end(); ++it) write_layer(out, *it);
  else
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) write_layer(out, *it);
  out << '\n';
}

void write_trace_entries(std::ostream& out, const std::vector<trace_entry_t>& entries) {
  for (const auto& entry : entries) write_trace_entry(out, entry);
}

bool save_trace_file(const std::wstring& file_name, const std::vector<trace_entry_t>& entries) {
  std::ostringstream out;
  write_trace_entries(out, entries);
  // write_whole_file reports success as 0, which becomes true here.
  return stdext::write_whole_file(stdext::to_utf8(file_name), out.str()) == 0;
}

}  // namespace net
