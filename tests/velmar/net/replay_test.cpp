// The trace replay transport: reading trace files, pacing the recorded
// reads on the replay's own clock, matching the tool's sends against the
// recorded writes, and its place at the bottom of the stack.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "net/protocol_transports.h"
#include "net/stack.h"
#include "stdext/cmd_line.h"
#include "stdext/text.h"
#include "support/packet_collector.h"

using namespace net;
using velmar_test::bytes_t;

namespace {

// Records the pauses the replay asks for, instead of pausing. With `gate`
// the first pause lasts until the test opens the gate (once its consumer
// is attached).
struct pace_log_t {
  std::mutex mutex;
  std::vector<unsigned> delays;
  net::timed_queue_t<int> gate;
  bool gated = false;
  net::details::protocol_textdriven_t::pacer_t pacer() {
    return [this](unsigned ms) {
      int open;
      if (gated && delays.empty()) gate.pop(open);
      std::lock_guard<std::mutex> lock(mutex);
      delays.push_back(ms);
    };
  }
  std::vector<unsigned> taken() {
    std::lock_guard<std::mutex> lock(mutex);
    return delays;
  }
};

std::unique_ptr<std::istream> trace_of(const std::string& text) {
  return std::make_unique<std::istringstream>(text);
}

// A stream of a text that hands its characters out one at a time and
// counts how many it has handed out.
class counting_stream_t : public std::istream {
 public:
  explicit counting_stream_t(std::string text) : std::istream(&buffer_), buffer_(std::move(text), read_) {}
  const std::atomic<std::size_t>& read() const { return read_; }

 private:
  class buffer_t : public std::streambuf {
   public:
    buffer_t(std::string text, std::atomic<std::size_t>& read) : text_(std::move(text)), read_(read) {}

   protected:
    // One character at a time: the next one is made readable only when
    // the one before has been taken.
    int_type underflow() override {
      const std::size_t position = gptr() == nullptr ? 0 : static_cast<std::size_t>(gptr() - text_.data());
      if (position >= text_.size()) return traits_type::eof();
      char* base = text_.data();
      setg(base, base + position, base + position + 1);
      read_ = position + 1;
      return traits_type::to_int_type(base[position]);
    }

   private:
    std::string text_;
    std::atomic<std::size_t>& read_;
  };
  std::atomic<std::size_t> read_{0};
  buffer_t buffer_;
};

std::vector<net::details::trace_record_t> records_of(const std::string& text) {
  std::istringstream in(text);
  return net::details::read_trace_records(in);
}

}  // namespace

TEST(VelmarTraceFile, ReadsHeadLinesAndPassesOverTheRest) {
  auto records = records_of("12:00:01.250 (r) 82 75 00 83 75\n");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].direction, 'r');
  EXPECT_DOUBLE_EQ(records[0].time, 43201.25);
  EXPECT_EQ(velmar_test::bytes_of(records[0].bytes), (bytes_t{0x82, 0x75, 0x00, 0x83, 0x75}));

  // The layout the trace window saves: head line, indented layer lines, an
  // empty line; CR LF line ends are read as well.
  const std::string saved =
      "10:15:02.031250 Raw data (w) 82 66 00 83 66 \r\n"
      "    RS232: \r\n"
      "    Protocol selector:  Find code\r\n"
      "        Payload bytes: 0\r\n"
      "\r\n"
      "10:15:02 Raw data (r) 82 21 00 83 21 \r\n"
      "\r\n";
  records = records_of(saved);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].direction, 'w');
  EXPECT_DOUBLE_EQ(records[0].time, 10 * 3600 + 15 * 60 + 2.03125);
  EXPECT_EQ(velmar_test::bytes_of(records[0].bytes), (bytes_t{0x82, 0x66, 0x00, 0x83, 0x66}));
  EXPECT_EQ(records[1].direction, 'r');
  EXPECT_DOUBLE_EQ(records[1].time, 10 * 3600 + 15 * 60 + 2);
  EXPECT_EQ(records[1].bytes.size(), 5u);
}

TEST(VelmarTraceFile, OddLinesGiveOddRecordsButNeverFail) {
  struct {
    const char* text;
    std::size_t records;
    std::size_t bytes_in_last;
  } cases[] = {
      {"", 0, 0},
      {"01:02:03.5", 0, 0},                      // the time runs into the end
      {"01:02:03.5 no direction here\n", 0, 0},  // so does the search for "(r" or "(w"
      {"1.0 (r) 01 02\n", 1, 2},
      {"1.0 (r) 01 02", 1, 1},               // a byte needs a character after it
      {"1.0 (w) 01 2\n2.0 (r) 03\n", 2, 1},  // a lone digit ends the list
      {"1.0 (r)\n", 1, 0},                   // a record without bytes is kept
      {"1.0\n(r) 0a 0B\n", 1, 2},            // the direction may be on a later line
      {"  indented (r) 01\n\t(w) 02\n", 0, 0},
  };
  for (const auto& c : cases) {
    auto records = records_of(c.text);
    EXPECT_EQ(records.size(), c.records) << c.text;
    if (!records.empty()) {
      EXPECT_EQ(records.back().bytes.size(), c.bytes_in_last) << c.text;
    }
  }
  EXPECT_DOUBLE_EQ(records_of("01:02:03.5 (r) 00\n")[0].time, 3723.5);
}

TEST(VelmarReplay, ReadsFollowTheRecordedPacingAndWaitForTheRecordedWrites) {
  auto trace = std::make_unique<std::istringstream>(
      "00:10.0 (w) 82 75 01 02 83 78\n"
      "00:10.5 (r) 82 23 00 83 23\n"
      "00:13.0 (r) 82 21 00 83 21\n"
      "00:13.00005 (r) 0d 0a\n"
      "00:14.0 (w) 82 66 00 83 66\n"
      "00:14.2 (r) 82 21 00 83 21\n");
  pace_log_t pace;
  velmar_test::packet_collector_t consumer;
  net::details::protocol_textdriven_t replay(std::move(trace), 2, pace.pacer());
  replay.set_upper(consumer.channel());

  std::atomic<int> sends{0};
  bytes_t got;
  replay.send(packet_t{0x82, 0x75, 0x01, 0x02, 0x83, 0x78});
  ++sends;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(consumer.next(got));
  EXPECT_EQ(got, (bytes_t{0x0d, 0x0a}));
  const int sends_before_last = sends.load();
  replay.send(packet_t{0x82, 0x66, 0x00, 0x83, 0x66});
  ++sends;
  ASSERT_TRUE(consumer.next(got));
  EXPECT_EQ(got, (bytes_t{0x82, 0x21, 0x00, 0x83, 0x21}));
  EXPECT_EQ(sends_before_last, 1);
  EXPECT_EQ(consumer.packets().size(), 4u);
  // Half of 500 ms and of 2500 ms; nothing for reads 50 µs apart; the last
  // read is timed from the write it answers.
  EXPECT_EQ(pace.taken(), (std::vector<unsigned>{250, 1250, 100}));
}

TEST(VelmarReplay, TheFirstReadWaitsAtMostTenSecondsDividedByTheSpeed) {
  for (int speed : {1, 4}) {
    pace_log_t pace;
    pace.gated = true;
    velmar_test::packet_collector_t consumer;
    net::details::protocol_textdriven_t replay(trace_of("12:00:00 (r) 01\n12:00:30 (r) 02\n"), speed,
                                               pace.pacer());
    replay.set_upper(consumer.channel());
    pace.gate.push(1);
    bytes_t got;
    ASSERT_TRUE(consumer.next(got));
    ASSERT_TRUE(consumer.next(got));
    EXPECT_EQ(pace.taken(), (std::vector<unsigned>{10000u / speed, 10000u / speed}));
  }
}

TEST(VelmarReplay, ASendMatchingNoRecordedWriteEndsTheReplay) {
  pace_log_t pace;
  velmar_test::packet_collector_t consumer;
  {
    net::details::protocol_textdriven_t replay(
        trace_of("1.0 (w) 01 02\n1.5 (r) 03 04\n2.0 (w) 05\n2.5 (r) 06\n"), 1, pace.pacer());
    replay.set_upper(consumer.channel());
    replay.send(packet_t{0x01, 0x02, 0x03});  // same start, other size
  }                                           // joins the replay thread, which found the list empty
  EXPECT_TRUE(consumer.packets().empty());
}

TEST(VelmarReplay, ASpeedBelowOneIsRefused) {
  for (int speed : {0, -2}) {
    try {
      net::details::protocol_textdriven_t replay(trace_of("1.0 (r) 01\n"), speed);
      FAIL() << speed;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "The replay speed must be at least 1");
    }
  }
}

TEST(VelmarReplay, DestructionEndsAWaitAtAWriteAndALongPause) {
  { net::details::protocol_textdriven_t replay(trace_of("1.0 (w) 01\n2.0 (r) 02\n"), 1); }
  // A real 10 s pause, cut short.
  { net::details::protocol_textdriven_t replay(trace_of("12:00:00 (r) 01\n"), 1); }
}

TEST(VelmarReplay, TheEmulateParameterPutsTheReplayUnderTheStack) {
  auto file = std::filesystem::temp_directory_path() / ("velmar-replay-" + std::to_string(getpid()) + ".txt");
  std::ofstream(file) << "00:00:01 Raw data (w) 82 75 01 02 83 78 \n    RS232: \n\n"
                      << "00:00:01.001 Raw data (r) 82 23 02 10 20 83 55 \n\n";
  cmd_line_emulate.parse(stdext::from_utf8(file.string()));
  cmd_line_emulate_speed.parse(L"1000");
  {
    velmar_test::packet_collector_t consumer;
    auto stack = make_stack(L"/dev/velmar-no-such-port");  // the port is not opened
    stack->set_upper(consumer.channel());
    stack->send(packet_t{0x75, 0x01, 0x02});
    bytes_t welcome;
    ASSERT_TRUE(consumer.next(welcome));
    EXPECT_EQ(welcome, (bytes_t{0x23, 0x02, 0x10, 0x20}));
  }
  cmd_line_emulate_speed.parse(L"0");
  EXPECT_THROW(make_transport(L"unused"), std::runtime_error);
  cmd_line_emulate_speed.parse(L"1");
  // A trace file that cannot be opened: the serial port is used instead.
  cmd_line_emulate.parse(stdext::from_utf8((file.parent_path() / "velmar-missing.txt").string()));
  EXPECT_THROW(make_transport(L"/dev/velmar-no-such-port"), std::runtime_error);
  cmd_line_emulate.parse(L"");
  std::filesystem::remove(file);
}

// The replay starts once a layer above takes what it replays: a busy machine
// that links the layer a moment after the replay was made loses no read.
TEST(VelmarReplay, NothingIsReplayedBeforeALayerAboveTakesIt) {
  net::timed_queue_t<int> paced(std::chrono::milliseconds(200));
  velmar_test::packet_collector_t consumer;
  net::details::protocol_textdriven_t replay(trace_of("1.0 (r) 01\n"), 1,
                                             [&paced](unsigned) { paced.push(1); });
  int step = 0;
  EXPECT_FALSE(paced.pop(step)) << "the replay went on with no layer above";
  replay.set_upper(consumer.channel());
  bytes_t got;
  ASSERT_TRUE(consumer.next(got));
  EXPECT_EQ(got, bytes_t{0x01});
}

TEST(VelmarReplay, TheTraceIsReadAsTheReplayGoes) {
  // Two reads, then a write the tool never sends, then a long tail: the
  // replay waits at the write having read little more than it.
  std::string text = "1.0 (r) 01\n1.1 (r) 02\n1.2 (w) 03\n";
  const std::size_t head = text.size();
  for (int i = 0; i < 5000; ++i) text += "2.0 (r) 82 75 0A 01 00 01 82 05 01 82 1B 67 89 41 00 83 00\n";
  auto stream = std::make_unique<counting_stream_t>(text);
  const std::atomic<std::size_t>& read = stream->read();
  pace_log_t pace;
  velmar_test::packet_collector_t consumer;
  net::details::protocol_textdriven_t replay(std::move(stream), 1, pace.pacer());
  replay.set_upper(consumer.channel());
  bytes_t got;
  ASSERT_TRUE(consumer.next(got));
  ASSERT_TRUE(consumer.next(got));
  EXPECT_EQ(got, bytes_t{0x02});
  EXPECT_LE(read.load(), head + 80) << "of " << text.size();
}
