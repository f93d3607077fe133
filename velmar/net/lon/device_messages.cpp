// Device messages and their builders.
#include "net/lon/device_messages.h"

#include <algorithm>

#include "stdext/message.h"
#include "stdext/sleep.h"

namespace net {
namespace lon {
namespace {

// Six header bytes, six neuron id bytes and connection_payload_limit (24) make 36, so the two
// constants must change together.
constexpr std::size_t connection_frame_size = 36;
// The length byte also counts the neuron id (6), the 0x01 and the code, hence the 8 taken off.
constexpr std::size_t explicit_payload_limit = 255 - 8;

// Adds no length byte of its own; the neuron id is unnamed because it is taken only to match
// builder_t.
void build_command(packet_t& frame, std::uint8_t code, const packet_t& payload, const std::uint8_t*) {
  frame.push_back(code);
  frame.append(payload);
}

void build_connection(packet_t& frame, std::uint8_t code, const packet_t& payload,
                      const std::uint8_t* neuron_id) {
  // Without this check a longer payload would pass the padding loop untouched and give a frame of
  // more than 36 bytes.
  if (payload.size() > connection_payload_limit)
    stdext::raise_error(stdext::translate(L"Message too long for the device"));
  for (std::uint8_t byte : {std::uint8_t{command_write_connection}, std::uint8_t{0x22}, std::uint8_t{0x01},
                            std::uint8_t{0x00}, std::uint8_t{0x01}, code})
    frame.push_back(byte);
  frame.append(neuron_id, neuron_id + 6);
  frame.append(payload);
  while (frame.size() < connection_frame_size) frame.push_back(0);
}

void build_explicit(packet_t& frame, std::uint8_t code, const packet_t& payload,
                    const std::uint8_t* neuron_id) {
  if (payload.size() > explicit_payload_limit)
    stdext::raise_error(stdext::translate(L"Message too long for the device"));
  frame.push_back(command_explicit);
  // The 16 bytes of update_domain_data, for example, give 24 here; the limit above keeps the sum
  // from wrapping.
  frame.push_back(static_cast<std::uint8_t>(payload.size() + 8));
  frame.append(neuron_id, neuron_id + 6);
  frame.push_back(0x01);
  frame.push_back(code);
  frame.append(payload);
}

}  // namespace

// Copies the neuron id and shares the stack, so later changes to the address do not reach this
// message.
device_proxy_t::device_proxy_t(const device_address_t& address, std::uint8_t code, builder_t builder,
                               unsigned pause_ms)
    : stack_(address.stack), code_(code), builder_(builder), pause_ms_(pause_ms) {
  std::copy_n(address.neuron_id(), neuron_id_.size(), neuron_id_.begin());
}

// Each of these overloads returns the derived type, so that a chain of << can still end in send().
device_proxy_t& device_proxy_t::operator<<(std::uint8_t value) {
  packet_ostream_t::operator<<(value);
  return *this;
}

device_proxy_t& device_proxy_t::operator<<(std::uint16_t value) {
  packet_ostream_t::operator<<(value);
  return *this;
}

device_proxy_t& device_proxy_t::operator<<(const std::string& text) {
  packet_ostream_t::operator<<(text);
  return *this;
}

device_proxy_t& device_proxy_t::operator<<(const packet_t& packet) {
  packet_ostream_t::operator<<(packet);
  return *this;
}

// Builds afresh from the collected payload, which stays as it is, so repeated calls give equal
// frames.
packet_t device_proxy_t::frame() const {
  packet_t frame;
  builder_(frame, code_, *this, neuron_id_.data());
  return frame;
}

void device_proxy_t::send() {
  // Built before the stack is looked at: a payload that is too long is reported even when there is
  // no connection.
  packet_t built = frame();
  if (!stack_) stdext::raise_error(stdext::translate(L"Not connected"));
  stack_->send(built);
  if (pause_ms_ != 0) stdext::sleep_ms(pause_ms_);
}

device_proxy_t make_command(const device_address_t& address, std::uint8_t code) {
  return device_proxy_t(address, code, build_command, 0);
}

device_proxy_t make_connection_message(const device_address_t& address, std::uint8_t code) {
  return device_proxy_t(address, code, build_connection, 300);
}

device_proxy_t make_explicit_message(const device_address_t& address, std::uint8_t code, unsigned pause_ms) {
  return device_proxy_t(address, code, build_explicit, pause_ms);
}

// The leading 4 counts the bytes after it, since build_command adds no length.
packet_t domain_code_data(std::uint8_t domain) { return packet_t{0x04, 0xFF, 0x7F, 0x01, domain}; }

packet_t update_domain_data(std::uint8_t domain, std::uint8_t subnet, std::uint8_t node) {
  packet_ostream_t data;
  data << std::uint8_t{0x00} << domain;
  for (int i = 0; i < 5; ++i) data << std::uint8_t{0x00};
  // Node 5 goes out as 0x85; the cast brings the int result of | back to one byte.
  data << subnet << static_cast<std::uint8_t>(node | 0x80) << std::uint8_t{0x01};
  for (int i = 0; i < 6; ++i) data << std::uint8_t{0x00};
  return data;
}

packet_t update_address_data() { return packet_t{0x00, 0x80, 0x00, 0x61, 0x40, 0x01}; }

}  // namespace lon
}  // namespace net
