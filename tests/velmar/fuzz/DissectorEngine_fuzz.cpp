// Fuzz target: the table-driven and logging dissectors over arbitrary
// packets. Item ranges stay inside the packet, the tree is built from the
// items, and every item line stays one line that starts with a blank.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "net/BusMessageTables.h"
#include "net/DissectorEngine.h"

namespace {

using namespace net::details;

// Checks what the tree is given; handles are 1 + the item's index.
class checking_tree_t : public item_tree_t {
 public:
  explicit checking_tree_t(std::size_t size) : size_(size) {}
  item_t add_item(item_t parent, const std::wstring& text, const data_range_t& range) override {
    if (reinterpret_cast<std::uintptr_t>(parent) > count_) std::abort();
    if (range.begin > range.end && range.end != 0) std::abort();
    if (range.end > size_ || range.packet.size() != size_) std::abort();
    for (wchar_t c : text)
      if (c == summary_open || c == marker_close) std::abort();
    return reinterpret_cast<item_t>(++count_);
  }
  void expand_item(item_t item) override {
    if (!item || reinterpret_cast<std::uintptr_t>(item) > count_) std::abort();
  }

 private:
  std::size_t size_;
  std::uintptr_t count_ = 0;
};

void check(const dissector_itemed_t& dissector, const net::packet_t& packet) {
  dissected_items_t items;
  dissector.dissect(packet, items);
  for (const auto& item : items)
    if (item.begin > packet.size() || item.end > packet.size() || item.depth < 0) std::abort();
  std::uint32_t colour = 0xFFFFFF;
  dissector.summary(packet, &colour);
  checking_tree_t tree(packet.size());
  build_item_tree(dissector, packet, tree, nullptr);
  std::ostringstream out;
  write_items(dissector, packet, out);
  const std::string text = out.str();
  std::size_t lines = 0;
  for (std::size_t start = 0; start < text.size(); ++lines) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos || text[start] != ' ') std::abort();
    start = end + 1;
  }
  if (lines != items.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  net::packet_t packet(data, data + size);
  check(bus_message_dissector(), packet);
  check(dissector_logger_t::instance(), packet);
  return 0;
}
