// Dissectors: each packet that a protocol layer reports to the trace travels
// with the dissector of its layer, which names the layer's protocol and sums
// the packet up in one line. This is the interface; the two trivial
// dissectors of the protocol stack are here too.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "net/packet.h"

namespace net {

class dissector_t {
 public:
  dissector_t() = default;
  dissector_t(const dissector_t&) = delete;
  dissector_t& operator=(const dissector_t&) = delete;
  virtual ~dissector_t() = default;

  // The protocol name for the trace; a layer whose dissector has an empty
  // name (and is not itemed) is left out of the trace tree and file.
  virtual std::wstring name() const { return {}; }
  // One line on the packet; may set *colour (0xRRGGBB) for its row. The
  // base returns an empty text and leaves the colour as it is.
  virtual std::wstring summary(const packet_t& packet, std::uint32_t* colour) const { return {}; }
};

namespace details {

// The dissector of layers that leave no mark in the trace: empty name.
class dissector_null_t : public dissector_t {
 public:
  // The one instance of the process.
  static const dissector_null_t& instance();
};

// A dissector that only names its layer ("RS232" for the serial port).
class dissector_raw_t : public dissector_t {
 public:
  explicit dissector_raw_t(std::wstring name) : name_(std::move(name)) {}
  std::wstring name() const override { return name_; }
  // The one instance of the process, named "RS232".
  static const dissector_raw_t& rs232();

 private:
  std::wstring name_;
};

}  // namespace details
}  // namespace net
