// Serial ports of the tool: the port interface and its POSIX implementation
// (termios), which also works on the pseudo-terminals of the tests. The line
// runs 8 data bits, no parity, one stop bit, no flow control, DTR off, at
// the baud rate of the index given to open:
//   1: 19200, 2: 38400, 3: 57600, 4: 115200, any other: 9600.
// Every open, close, read and write leaves a line on the debug output.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "net/packet.h"

namespace net {

class serial_port_t {
 public:
  serial_port_t() = default;
  serial_port_t(const serial_port_t&) = delete;
  serial_port_t& operator=(const serial_port_t&) = delete;
  virtual ~serial_port_t() = default;

  virtual bool is_open() const { return false; }
  // Opens and configures the port; true, or raises an error.
  virtual bool open(int baud_index) { return false; }
  // Closes the port; may be called any number of times.
  virtual void close() {}
  // Writes all bytes of the packet; raises an error when it cannot.
  virtual void write(const packet_t& packet) {}
  // Appends what the line brings (up to 256 bytes) to the packet; true when
  // bytes were appended. Returns 5 ms after the last byte of a burst, and
  // after about 276 ms on a silent line.
  virtual bool read(packet_t& packet) { return false; }
};

// The baud rate of a baud index (see above).
int baud_rate_of(int baud_index);

namespace posix {

class serial_port_imp_t : public serial_port_t {
 public:
  // `name` is a device path ("/dev/ttyUSB0"); a name without "/" is taken
  // inside /dev.
  explicit serial_port_imp_t(std::wstring name);
  ~serial_port_imp_t() override;

  const std::wstring& name() const { return name_; }

  bool is_open() const override { return fd_.load() >= 0; }
  // Opens the device for reading and writing, exclusively, and sets the
  // line. Fails with "Cannot open COM port." and a blank, or "Cannot get
  // COM port state" or "Cannot change COM port state" and ": ", followed by
  // the system's text and " (" + name + ")"; the port is then closed.
  bool open(int baud_index) override;
  void close() override;
  // A packet of exactly 64 bytes goes out with 0x0D appended. One write at
  // a time; a second waits for the first.
  void write(const packet_t& packet) override;
  bool read(packet_t& packet) override;

  // Read time-outs: the wait for the first byte on a silent line, and the
  // pause that ends a burst.
  static constexpr int read_total_timeout_ms = 256 * 1 + 20;
  static constexpr int read_interval_timeout_ms = 5;
  static constexpr std::size_t read_chunk = 256;

 private:
  [[noreturn]] void fail_and_close(const wchar_t* message, int error, const std::wstring& holder = {});

  std::wstring name_;
  std::atomic<int> fd_{-1};
  std::mutex write_mutex_;
};

}  // namespace posix
}  // namespace net
