// The serial port and the serial transport over a pseudo-terminal pair:
// line settings, the 64-byte rule, the reader thread and the debug lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <string>

#include "net/protocol_layers.h"
#include "net/protocol_transports.h"
#include "net/serial_port.h"
#include "net/stack.h"
#include "stdext/message.h"
#include "stdext/text.h"
#include "support/debug_capture.h"
#include "support/packet_collector.h"
#include "support/pseudo_terminal.h"
#include "support/trace_recorder.h"

using namespace net;
using velmar_test::bytes_t;

namespace {

// Plays the device at one end of a pseudo-terminal pair while the code under test holds the other
// end. The port tests call open, read, write and close directly and compare exact bytes, debug
// lines and exception texts. The transport tests, except where make_stack does it for them, open a
// port first and then move it into protocol_rs232_t, which owns it from there on. Frames then
// reach the consumer given to set_upper on the transport's reader thread, so results are taken
// through a queue or collector, or from the trace once the stack is gone.
bytes_t counting(std::size_t n) {
  bytes_t b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i);
  return b;
}

packet_t packet_of(const bytes_t& b) { return packet_t(b.data(), b.data() + b.size()); }

}  // namespace

TEST(VelmarSerialPort, OpensATerminalRawAndWritesWithTheSixtyFourByteRule) {
  velmar_test::pseudo_terminal_t line;
  posix::serial_port_imp_t port(line.device_name());
  EXPECT_FALSE(port.is_open());
  EXPECT_TRUE(port.open(4));
  EXPECT_TRUE(port.is_open());

  // The sizes lie just below, on and just above the limit. Only the 64-byte write gains a trailing
  // 0x0D, so 65 bytes are expected for it, while 63 and 65 go out as they are.
  for (std::size_t size : {63u, 64u, 65u}) {
    port.write(packet_of(counting(size)));
    bytes_t expected = counting(size);
    if (size == 64) expected.push_back(0x0D);
    EXPECT_EQ(line.read(expected.size()), expected) << size;
  }
  // Bytes the line brings, control characters included, arrive unchanged.
  bytes_t raw = {0x82, 0x03, 0x0D, 0x0A, 0x11, 0x13, 0x7F, 0x00, 0xFF};
  // A terminal left in its usual cooked mode would act on several of these: 0x03 raises an
  // interrupt, 0x0D becomes 0x0A, 0x11 and 0x13 are flow control and 0x7F erases.
  line.write(raw);
  // One read may bring only part of the nine bytes, so they are gathered until the count is
  // reached.
  packet_t got;
  while (got.size() < raw.size()) port.read(got);
  EXPECT_EQ(velmar_test::bytes_of(got), raw);
}

TEST(VelmarSerialPort, OpenFailuresNameThePortAndCloseIsRepeatable) {
  velmar_test::debug_capture_t debug;
  posix::serial_port_imp_t missing(L"/dev/velmar-no-such-port");
  try {
    missing.open(4);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(stdext::from_utf8(e.what()),
              L"Cannot open COM port. " + stdext::system_error_text(ENOENT) + L" (/dev/velmar-no-such-port)");
  }
  EXPECT_FALSE(missing.is_open());

  // /dev/null can be opened but is no terminal, so this failure comes one step later than the one
  // above, when the line settings are asked for, and carries ENOTTY.
  posix::serial_port_imp_t not_a_tty(L"/dev/null");
  try {
    not_a_tty.open(4);
    ADD_FAILURE() << "/dev/null taken as a serial port";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(stdext::from_utf8(e.what()),
              L"Cannot get COM port state: " + stdext::system_error_text(ENOTTY) + L" (/dev/null)");
  }
  EXPECT_FALSE(not_a_tty.is_open());

  velmar_test::pseudo_terminal_t line;
  {
    posix::serial_port_imp_t port(line.device_name());
    port.open(1);
    port.close();
    port.close();
  }  // and once more by the destructor
  // Each close writes its line even when the port is already closed: two calls and the destructor
  // make three, against a single opening.
  EXPECT_EQ(debug.count(L"Port " + line.device_name() + L" closed.\n"), 3u);
  EXPECT_EQ(debug.count(L"Opened port " + line.device_name() + L"\n"), 1u);
}

// A port held by another opening (the tool's own, or Corvida's, which takes
// the same lock) is refused, naming the program that holds it.
TEST(VelmarSerialPort, ASecondOpenOfAHeldPortIsRefused) {
  velmar_test::pseudo_terminal_t line;
  posix::serial_port_imp_t first(line.device_name());
  first.open(4);
  posix::serial_port_imp_t second(line.device_name());
  std::string self;
  // The holder is this very process, so the expected name and number are its own. getline drops
  // the newline that ends /proc/self/comm.
  std::getline(std::ifstream("/proc/self/comm"), self);
  try {
    second.open(4);
    ADD_FAILURE() << "a held port was opened twice";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(stdext::from_utf8(e.what()),
              L"Cannot open COM port. " + stdext::system_error_text(EBUSY) + L" (" + line.device_name() +
                  L"), held by " + stdext::from_utf8(self) + L", process " + std::to_wstring(::getpid()));
  }
  // Closing gives up the lock, and the object whose open has just failed must be able to try
  // again.
  first.close();
  EXPECT_TRUE(second.open(4));
}

TEST(VelmarSerialTransport, CarriesFramesBothWaysThroughTheStack) {
  velmar_test::trace_recorder_t trace;
  velmar_test::pseudo_terminal_t line;
  auto port = std::make_unique<posix::serial_port_imp_t>(line.device_name());
  port->open(4);
  auto stack = assemble_stack(std::make_shared<details::protocol_rs232_t>(std::move(port)));
  velmar_test::packet_collector_t consumer;
  stack->set_upper(consumer.channel());

  stack->send(packet_t{0x75, 0x01, 0x02});
  // The body is wrapped in 0x82 and 0x83 and followed by the sum of its bytes: 0x75 + 0x01 + 0x02
  // = 0x78.
  EXPECT_EQ(line.read(6), (bytes_t{0x82, 0x75, 0x01, 0x02, 0x83, 0x78}));

  // The welcome frame, written in two pieces with noise before it.
  line.write({'h', 'i', 0x82, 0x23, 0x02});
  // The checksum covers the body from both pieces, 0x23 + 0x02 + 0x10 + 0x20 = 0x55; the letters
  // before 0x82 belong to no frame and must not count.
  line.write({0x10, 0x20, 0x83, 0x55});
  bytes_t body;
  ASSERT_TRUE(consumer.next(body));
  EXPECT_EQ(body, (bytes_t{0x23, 0x02, 0x10, 0x20}));

  stack.reset();  // stops the reader thread and closes the port
  auto raw = trace.reports_of(L"RS232");
  // The received bytes may be reported in one piece or several, so only the first report, the sent
  // frame, and the direction of the last one are fixed.
  ASSERT_GE(raw.size(), 2u);
  EXPECT_EQ(raw[0].direction, 1);
  EXPECT_EQ(raw[0].packet, (bytes_t{0x82, 0x75, 0x01, 0x02, 0x83, 0x78}));
  EXPECT_EQ(raw.back().direction, 0);
}

TEST(VelmarSerialTransport, StopsOnASilentLineAndAfterTheDeviceHangsUp) {
  velmar_test::pseudo_terminal_t line;
  {
    auto port = std::make_unique<posix::serial_port_imp_t>(line.device_name());
    port->open(4);
    details::protocol_rs232_t transport(std::move(port));
    transport.stop();
    // Stopping twice must be harmless, as the destructor follows at the end of the block as well.
    transport.stop();
  }
  // Held by pointer so that the device end can be destroyed while the transport is still running.
  auto gone = std::make_unique<velmar_test::pseudo_terminal_t>();
  auto port = std::make_unique<posix::serial_port_imp_t>(gone->device_name());
  port->open(4);
  details::protocol_rs232_t transport(std::move(port));
  gone.reset();  // the other side vanishes: reads fail, the loop goes on paced
  transport.stop();
}

TEST(VelmarSerialTransport, TheStackMayBeReleasedFromItsOwnReaderThread) {
  velmar_test::pseudo_terminal_t line;
  auto port = std::make_unique<posix::serial_port_imp_t>(line.device_name());
  port->open(4);
  auto stack = assemble_stack(std::make_shared<details::protocol_rs232_t>(std::move(port)));

  // A consumer that drops the last reference to the stack when a frame comes.
  struct releaser_t : channel_t {
    // Points at the test's own shared_ptr, so resetting it inside deliver releases the stack on
    // the reader thread. A thread cannot join itself, which makes this a different path from a
    // release by the test's thread.
    std::shared_ptr<protocol_t>* stack;
    timed_queue_t<int>* done;
    void deliver(const packet_t&) override {
      stack->reset();
      done->push(1);
    }
  };
  timed_queue_t<int> done;
  auto releaser = std::make_unique<releaser_t>();
  releaser->stack = &stack;
  releaser->done = &done;
  stack->set_upper(std::move(releaser));
  line.write({0x82, 0x21, 0x00, 0x83, 0x21});
  int value = 0;
  EXPECT_TRUE(done.pop(value));
}

TEST(VelmarSerialTransport, MakeStackOpensTheNamedPort) {
  velmar_test::pseudo_terminal_t line;
  velmar_test::packet_collector_t consumer;
  auto stack = make_stack(line.device_name());
  stack->set_upper(consumer.channel());
  stack->send(packet_t{0x66, 0x00});
  EXPECT_EQ(line.read(5), (bytes_t{0x82, 0x66, 0x00, 0x83, 0x66}));
  // No port is handed in here, so the failed open inside make_stack has to reach the caller as an
  // exception.
  EXPECT_THROW(make_stack(L"/dev/velmar-no-such-port"), std::runtime_error);
}
