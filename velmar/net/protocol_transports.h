// The two transports at the bottom of the bus stack: the serial port, with
// a reader thread that passes whatever the line brings up the stack, and the
// trace replay, which plays a saved trace instead of a port: recorded reads
// go up with their recorded pacing, and each recorded write waits until the
// tool sends exactly those bytes.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "net/protocol.h"
#include "net/serial_port.h"

namespace net {
namespace details {

// The serial transport. Its reader thread starts with the layer and runs
// until stop or destruction, which wait for it (one read time-out at most);
// destruction then closes the port.
class protocol_rs232_t : public protocol_joinable_t {
 public:
  explicit protocol_rs232_t(std::unique_ptr<serial_port_t> port);
  ~protocol_rs232_t() override;

  // Reports the bytes (as "RS232") and writes them to the port; raises the
  // port's error when the write cannot be made.
  void send(const packet_t& packet) override;
  void stop() override;

 private:
  struct reader_t;
  static void reader_loop(std::shared_ptr<reader_t> reader, std::shared_ptr<layer_links_t> links);

  std::shared_ptr<reader_t> reader_;
  std::thread thread_;
};

// One record of a trace: the raw bytes of a read ('r', from the device) or
// a write ('w', to it), and the time in seconds as written in the file.
struct trace_record_t {
  packet_t bytes;
  char direction = 'r';
  double time = 0.0;
};

// Reads the records of a trace text file one at a time, as they are asked
// for. A record starts on a line whose first character is not a blank, TAB,
// CR or LF; it holds a time ("hh:mm:ss.ffffff" or "mm:ss.f" and the like),
// then "(r" or "(w", then bytes as pairs of hex digits separated by blanks.
// Other lines are passed over; malformed lines give fewer or odd records,
// never an error. A record keeps at most max_record_bytes bytes; the rest of
// its bytes are read and dropped.
class trace_record_reader_t {
 public:
  static constexpr std::size_t max_record_bytes = 65536;

  // The stream is not owned and must outlive the reader.
  explicit trace_record_reader_t(std::istream& in) : in_(in) {}
  // The next record; false at the end of the stream.
  bool next(trace_record_t& record);

 private:
  std::istream& in_;
};

// Every record of the stream.
std::vector<trace_record_t> read_trace_records(std::istream& in);

// The trace replay transport. It reads the trace as the replay goes, one
// record ahead at most, so that a trace of any length costs no more memory
// than its longest record.
class protocol_textdriven_t : public protocol_base_t {
 public:
  // Pauses the replay thread for a number of milliseconds.
  using pacer_t = std::function<void(unsigned ms)>;

  // Takes the trace and starts the replay thread. `speed` divides the
  // recorded delays; a speed below 1 is refused with an error. Without a
  // pacer the replay pauses for real, and a pause ends early when the layer
  // is destroyed.
  protocol_textdriven_t(std::unique_ptr<std::istream> trace, int speed, pacer_t pacer = {});
  ~protocol_textdriven_t() override;

  // Matches the packet against the recorded writes: records are dropped
  // from the front up to and including the first write with the same
  // bytes, which releases the replay to go on. A packet that matches no
  // remaining write reads the trace to its end, and the replay ends.
  void send(const packet_t& packet) override;
  // Links the layer above; the replay hands nothing up before it is linked,
  // so that the trace's first reads are not lost.
  void set_upper(std::unique_ptr<channel_t> channel) override;

  // The longest pause between two reads, in milliseconds, before the speed
  // divides it.
  static constexpr unsigned max_delay_ms = 10000;

 private:
  struct replay_t;
  static void replay_loop(std::shared_ptr<replay_t> replay, std::shared_ptr<layer_links_t> links);

  std::shared_ptr<replay_t> replay_;
  std::thread thread_;
};

}  // namespace details
}  // namespace net
