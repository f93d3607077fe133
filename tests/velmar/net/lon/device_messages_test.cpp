// Device messages: the frames of the three builders and the fixed payloads,
// the send through the stack with its pause, and the refusal of a payload
// that does not fit.
#include "net/lon/device_messages.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "sim/test_files.h"

using namespace net::lon;
using bytes_t = std::vector<std::uint8_t>;

namespace {

// A stack that keeps what is sent to it.
class recording_stack_t : public net::protocol_t {
 public:
  // Copies the bytes, so they can be compared after the message that built the frame is gone.
  void send(const net::packet_t& packet) override { sent.emplace_back(packet.begin(), packet.end()); }
  std::vector<bytes_t> sent;
};

// Fills the record with an eight-byte program id, the neuron id A1 to A6 that the expected frames
// repeat, and three more bytes. The stack may be null as long as the message is only built and
// looked at.
device_address_t address_of(std::shared_ptr<net::protocol_t> stack) {
  device_address_t address;
  const std::uint8_t record[17] = {'V',  'e',  'l',  'm',  '0',  '1', '0', '0', 0xA1,
                                   0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 4,   3,   9};
  std::copy(std::begin(record), std::end(record), address.record.begin());
  address.stack = std::move(stack);
  return address;
}

// Turns a packet into a plain vector, so that it can be compared with the expected bytes and
// printed when they differ.
bytes_t bytes_of(const net::packet_t& packet) { return bytes_t(packet.begin(), packet.end()); }

}  // namespace

TEST(LonDeviceMessages, BuildersWrapThePayloadIntoTheirFrames) {
  const device_address_t address = address_of(nullptr);
  // A connection frame has a fixed size of 36 bytes: the command, the length 0x22 (34), four bytes
  // ending in the message code, six of neuron id and 24 of payload. Nine payload bytes leave 15 to
  // be filled with zeros.
  bytes_t connection9{0x63, 0x22, 0x01, 0x00, 0x01, 0xE0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5,
                      0xA6, 1,    2,    3,    4,    5,    6,    7,    8,    9};
  connection9.resize(36, 0x00);
  bytes_t connection_empty{0x63, 0x22, 0x01, 0x00, 0x01, 0x80, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
  connection_empty.resize(36, 0x00);
  // A plain command is its code and payload with nothing added. An explicit message gets a length
  // that counts all that follows it: 8 for Query Status (six id bytes, 0x01 and the code), and
  // 0x0F for Write Memory, with seven payload bytes more. A 16-bit value goes high byte first, so
  // 0x4000 becomes 40 00.
  const struct {
    const char* what;
    device_proxy_t message;
    bytes_t frame;
    unsigned pause;
  } cases[] = {
      {"empty command", make_command(address, 0x6B), {0x6B}, 0},
      {"Find code", make_command(address, command_find) << std::uint8_t{0x00}, {0x66, 0x00}, 0},
      {"welcome request",
       make_command(address, command_update) << std::uint8_t{1} << std::uint8_t{2},
       {0x75, 0x01, 0x02},
       0},
      {"Domain code",
       make_command(address, command_domain) << domain_code_data(0x22),
       {0x64, 0x04, 0xFF, 0x7F, 0x01, 0x22},
       0},
      {"connection message, 9 bytes",
       make_connection_message(address, 0xE0) << net::packet_t{1, 2, 3, 4, 5, 6, 7, 8, 9}, connection9, 300},
      {"connection message, no payload", make_connection_message(address, 0x80), connection_empty, 300},
      {"Query Status",
       make_explicit_message(address, explicit_query_status, 300),
       {0x65, 0x08, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0x01, 0x51},
       300},
      {"Write Memory",
       make_explicit_message(address, explicit_write_memory, 50)
           << std::uint8_t{0} << std::uint16_t{0x4000} << std::uint8_t{2} << std::uint8_t{0}
           << std::uint8_t{0xAA} << std::uint8_t{0xBB},
       {0x65, 0x0F, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0x01, 0x6E, 0x00, 0x40, 0x00, 0x02, 0x00, 0xAA, 0xBB},
       50},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bytes_of(c.message.frame()), c.frame) << c.what;
    // The pause belongs to the kind of message: none for a command, 300 ms for a connection
    // message, and for an explicit one whatever its builder was given.
    EXPECT_EQ(c.message.pause_ms(), c.pause) << c.what;
  }
}

TEST(LonDeviceMessages, FixedPayloads) {
  // The arguments are the domain byte, 3 and 9. The 9 comes out as 0x89, that is with its top bit
  // set, and the rest is padded with zeros to 16 bytes.
  EXPECT_EQ(bytes_of(update_domain_data(0x11, 3, 9)),
            (bytes_t{0x00, 0x11, 0, 0, 0, 0, 0, 0x03, 0x89, 0x01, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bytes_of(update_address_data()), (bytes_t{0x00, 0x80, 0x00, 0x61, 0x40, 0x01}));
  // Both answers keep the low five bits of the request code and add 0x20: 0x6E gives 0x0E and so
  // 0x2E, 0x51 gives 0x11 and so 0x31.
  EXPECT_EQ(success_response(explicit_write_memory), 0x2E);
  EXPECT_EQ(success_response(explicit_query_status), 0x31);
}

TEST(LonDeviceMessages, SendHandsTheFrameToTheStackThenPauses) {
  velmar_sim::virtual_time_t time;
  auto stack = std::make_shared<recording_stack_t>();
  const device_address_t address = address_of(stack);

  // The slept time is read through a static call and may already hold earlier sleeps, so only the
  // difference is checked.
  const auto before = velmar_sim::virtual_time_t::slept_ms();
  (make_explicit_message(address, explicit_set_node_mode, 300) << std::uint8_t{0x02}).send();
  (make_command(address, command_find) << std::uint8_t{0x00}).send();
  // All 300 ms come from the explicit message; the Find command adds no pause.
  EXPECT_EQ(velmar_sim::virtual_time_t::slept_ms() - before, 300u);
  ASSERT_EQ(stack->sent.size(), 2u);
  EXPECT_EQ(stack->sent[0], (bytes_t{0x65, 0x09, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0x01, 0x6C, 0x02}));
  EXPECT_EQ(stack->sent[1], (bytes_t{0x66, 0x00}));
}

TEST(LonDeviceMessages, APayloadThatDoesNotFitIsRefusedAndNothingIsSent) {
  velmar_sim::virtual_time_t time;
  auto stack = std::make_shared<recording_stack_t>();
  const device_address_t address = address_of(stack);

  device_proxy_t full = make_connection_message(address, message_description_preset);
  // The largest payload that fits. One character less would leave a byte of padding, one more is
  // the case refused below.
  full << std::string(23, 'x');  // 23 characters and the zero byte: exactly 24
  full.send();
  ASSERT_EQ(stack->sent.size(), 1u);
  EXPECT_EQ(stack->sent[0].size(), 36u);
  EXPECT_EQ(stack->sent[0][35], 0x00);

  device_proxy_t too_long = make_connection_message(address, message_description_preset);
  // 24 characters and the zero byte make 25, one over. Appending does not throw; the refusal comes
  // only at send, before the stack is given anything.
  too_long << std::string(24, 'x');
  EXPECT_THROW(too_long.send(), std::runtime_error);
  // Without a stack a message can still be built, but sending it is an error.
  device_proxy_t unconnected = make_command(address_of(nullptr), command_find);
  EXPECT_THROW(unconnected.send(), std::runtime_error);
  // Still the one frame from the payload that fitted: neither failed send left a partial frame
  // behind.
  EXPECT_EQ(stack->sent.size(), 1u);
}
