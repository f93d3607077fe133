// Fuzz target: the escaped-frame parser, fed the input in pieces. Every body
// it delivers must come back unchanged when framed and parsed again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/protocol_layers.h"

namespace {

class collector_t : public net::channel_t {
 public:
  explicit collector_t(std::vector<net::packet_t>& into) : into_(into) {}
  void deliver(const net::packet_t& packet) override { into_.push_back(packet); }

 private:
  std::vector<net::packet_t>& into_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the size of the pieces (0: all at once).
  const std::size_t piece = data[0];
  ++data, --size;

  std::vector<net::packet_t> bodies;
  net::details::protocol_escaped_t framing;
  framing.set_upper(std::make_unique<collector_t>(bodies));
  for (std::size_t at = 0; at < size || at == 0;) {
    std::size_t n = piece == 0 ? size : std::min(piece, size - at);
    framing.receive(net::packet_t(data + at, data + at + n));
    at += n;
    if (n == 0) break;
  }

  for (const auto& body : bodies) {
    std::vector<net::packet_t> frames, again;
    net::details::protocol_escaped_t sender, parser;
    sender.set_lower(std::make_unique<collector_t>(frames));
    parser.set_upper(std::make_unique<collector_t>(again));
    sender.send(body);
    parser.receive(frames.at(0));
    if (again.size() != 1 || !(again[0] == body)) std::abort();
  }
  return 0;
}
