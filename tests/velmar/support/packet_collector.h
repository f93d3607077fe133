// A consumer for tests: collects the packets delivered to it, for checking
// in order or for waiting on from another thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "net/channel.h"
#include "net/timed_queue.h"

namespace velmar_test {

using bytes_t = std::vector<std::uint8_t>;

class packet_collector_t {
 public:
  void on_packet(const net::packet_t& packet);
  // A channel that delivers to this collector (which must outlive it).
  std::unique_ptr<net::channel_t> channel();

  std::vector<bytes_t> packets() const;
  // The next packet delivered, waiting up to the queue's 5000 ms; false when
  // none came.
  bool next(bytes_t& bytes);

 private:
  mutable std::mutex mutex_;
  std::vector<bytes_t> packets_;
  net::timed_queue_t<bytes_t> arrivals_;
};

bytes_t bytes_of(const net::packet_t& packet);

}  // namespace velmar_test
