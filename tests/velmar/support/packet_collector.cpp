// A consumer for tests.
#include "support/packet_collector.h"

namespace velmar_test {

// Copies each delivered packet's bytes twice, into a list and into a queue. packets() returns the
// whole list, while next() takes from the queue and leaves the list as it was.
bytes_t bytes_of(const net::packet_t& packet) { return bytes_t(packet.begin(), packet.end()); }

void packet_collector_t::on_packet(const net::packet_t& packet) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    packets_.push_back(bytes_of(packet));
  }
  // Pushed after the list is updated, so a thread woken in next() already finds the packet in
  // packets().
  arrivals_.push(bytes_of(packet));
}

std::unique_ptr<net::channel_t> packet_collector_t::channel() {
  return std::make_unique<net::details::channel_mem_fun_t<packet_collector_t>>(
      this, &packet_collector_t::on_packet);
}

std::vector<bytes_t> packet_collector_t::packets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return packets_;
}

bool packet_collector_t::next(bytes_t& bytes) { return arrivals_.pop(bytes); }

}  // namespace velmar_test
