// Serial transport of the bus stack.
#include <atomic>

#include "net/protocol_transports.h"
#include "net/trace_report.h"

namespace net {
namespace details {

// What the reader thread shares with the layer. The thread holds it (and
// the layer's links) by itself, so that it never touches a layer that is
// gone: when the last reference to the layer is dropped on the reader
// thread itself, the thread is let go instead of joined, and ends at its
// next turn.
struct protocol_rs232_t::reader_t {
  explicit reader_t(std::unique_ptr<serial_port_t> p) : port(std::move(p)) {}
  std::unique_ptr<serial_port_t> port;
  std::atomic<bool> running{true};
};

protocol_rs232_t::protocol_rs232_t(std::unique_ptr<serial_port_t> port)
    : reader_(std::make_shared<reader_t>(std::move(port))) {
  thread_ = std::thread(&protocol_rs232_t::reader_loop, reader_, links());
}

protocol_rs232_t::~protocol_rs232_t() { stop(); }

void protocol_rs232_t::reader_loop(std::shared_ptr<reader_t> reader, std::shared_ptr<layer_links_t> links) {
  while (reader->running.load()) {
    packet_t packet;
    if (!reader->port->read(packet)) continue;
    trace_report(dissector_raw_t::rs232(), packet, &packet, 0, 0);
    links->deliver_up(packet);
  }
}

void protocol_rs232_t::send(const packet_t& packet) {
  packet_t bytes = packet;
  trace_report(dissector_raw_t::rs232(), packet, &bytes, 1, 0);
  reader_->port->write(bytes);
}

void protocol_rs232_t::stop() {
  reader_->running.store(false);
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

}  // namespace details
}  // namespace net
