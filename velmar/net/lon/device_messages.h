// Everything the tool sends to the serial interface adapter or, through it,
// to the device: the device address that names the target and the stack, the
// message object that collects a payload and sends the finished frame, the
// three builders that wrap a payload into an interface command, a connection
// message or an explicit (network-management) message, and the fixed
// payloads. Each frame is one interface frame body: command byte, length
// byte, data; the stack adds the escaped framing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "net/packet.h"
#include "net/protocol.h"

namespace net {
namespace lon {

// Interface commands of the adapter frame.
enum interface_command_e : std::uint8_t {
  command_no_more_nodes = 0x21,
  command_welcome = 0x23,
  command_write_connection = 0x63,
  command_domain = 0x64,
  command_explicit = 0x65,
  command_find = 0x66,
  command_update = 0x75,
};

// Application messages to and from the panel (inside connection messages
// and Update code frames).
enum message_code_e : std::uint8_t {
  message_description_request = 0x80,
  message_description_preset = 0x81,
  message_description_status = 0x82,
  message_configuration_request = 0x83,
  message_velm_configuration_preset = 0x90,
  message_velm_configuration_status = 0x91,
  message_tradesman_configuration_preset = 0x98,
  message_tradesman_configuration_status = 0x99,
  message_velmaro_configuration_preset = 0xE0,
};

// Network-management and diagnostic messages (explicit messages).
enum explicit_code_e : std::uint8_t {
  explicit_query_status = 0x51,
  explicit_update_domain = 0x63,
  explicit_update_address = 0x66,
  explicit_set_node_mode = 0x6C,
  explicit_read_memory = 0x6D,
  explicit_write_memory = 0x6E,
  explicit_checksum_recalculate = 0x6F,
};

// Node states as the node search and Query Status report them.
enum node_state_e : std::uint8_t {
  node_unconfigured = 0x02,
  node_applicationless = 0x03,
  node_configured = 0x04,          // configured and online
  node_configured_offline = 0x0C,  // configured, taken offline by Set Node Mode
};
// Where the node state stands in the data of a Query Status response: after
// five 16-bit counters and the reset cause.
constexpr std::size_t query_status_state_offset = 11;

// The code of a network-management response that reports success of the
// request with the given code, and the one that reports its failure.
constexpr std::uint8_t success_response(std::uint8_t request_code) {
  return static_cast<std::uint8_t>((request_code & 0x1F) | 0x20);
}
constexpr std::uint8_t failure_response(std::uint8_t request_code) {
  return static_cast<std::uint8_t>(request_code & 0x1F);
}

// The target of the messages: the 17-byte device record of the search
// (program id 0-7, neuron id 8-13, state, subnet, node) padded to 20 bytes,
// and the protocol stack to send through.
struct device_address_t {
  std::array<std::uint8_t, 20> record{};
  std::shared_ptr<protocol_t> stack;

  const std::uint8_t* neuron_id() const { return record.data() + 8; }
};

// A message to send: the payload that the caller appends, with what the
// builder needs to wrap it. send hands the finished frame to the stack and
// then pauses the sending thread for the message's pause, which paces the
// device.
class device_proxy_t : public packet_ostream_t {
 public:
  // Makes the frame from the code, the payload and the target neuron id.
  using builder_t = void (*)(packet_t& frame, std::uint8_t code, const packet_t& payload,
                             const std::uint8_t* neuron_id);

  device_proxy_t(const device_address_t& address, std::uint8_t code, builder_t builder, unsigned pause_ms);

  // Payload encoders (16-bit values high byte first, texts with a zero byte).
  device_proxy_t& operator<<(std::uint8_t value);
  device_proxy_t& operator<<(std::uint16_t value);
  device_proxy_t& operator<<(const std::string& text);
  device_proxy_t& operator<<(const packet_t& packet);

  // The frame as send would hand it to the stack. Raises an error when the
  // payload does not fit the message.
  packet_t frame() const;
  // Sends the frame through the stack, then pauses. Raises an error when the
  // payload does not fit or the address has no stack, and passes on the
  // stack's own errors (the serial port's); nothing is sent then.
  void send();

  unsigned pause_ms() const { return pause_ms_; }

 private:
  std::shared_ptr<protocol_t> stack_;
  std::uint8_t code_;
  std::array<std::uint8_t, 6> neuron_id_{};
  builder_t builder_;
  unsigned pause_ms_;
};

// An interface command: code, then the payload unchanged (the payload starts
// with the length byte). No pause.
device_proxy_t make_command(const device_address_t& address, std::uint8_t code);

// A connection message to the device: 0x63, 0x22, 0x01, 0x00, 0x01, message
// code, target neuron id, payload, zero bytes up to 36 bytes in all. At most
// 24 payload bytes fit. Pause 300 ms.
device_proxy_t make_connection_message(const device_address_t& address, std::uint8_t code);
constexpr std::size_t connection_payload_limit = 24;

// An explicit message: 0x65, payload length + 8, target neuron id, 0x01,
// code, payload. At most 247 payload bytes fit the length byte.
device_proxy_t make_explicit_message(const device_address_t& address, std::uint8_t code, unsigned pause_ms);

// Domain code data (command 0x64): length 4, subnet 255, node 127, domain
// length 1, the domain byte.
packet_t domain_code_data(std::uint8_t domain);

// Update Domain (explicit 0x63), 16 bytes: domain index 0, a 6-byte domain id
// whose first byte is given, subnet, node with bit 7 set, domain length 1,
// an authentication key of 6 zero bytes.
packet_t update_domain_data(std::uint8_t domain, std::uint8_t subnet, std::uint8_t node);

// Update Address (explicit 0x66), 6 bytes: address table index 0 and a fixed
// entry.
packet_t update_address_data();

}  // namespace lon
}  // namespace net
