// The debug line logger and the debug output it writes to.
#include "platform/Logger.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/DebugOutput.h"

namespace {

// Turns debug output on and collects what is written, for one test.
class CapturedDebugOutput {
 public:
  // The old setting is read in the initializer, before the body turns output on, so the destructor
  // can put it back. The sink holds this object's address, so the object must stay where it is
  // while installed.
  CapturedDebugOutput() : wasEnabled_(DebugOutputEnabled()) {
    SetDebugOutputEnabled(true);
    SetDebugOutputSink([this](const std::string& text) { lines.push_back(text); });
  }
  ~CapturedDebugOutput() {
    // The sink goes before the members are destroyed, so no later output can reach a dead vector.
    SetDebugOutputSink(nullptr);
    SetDebugOutputEnabled(wasEnabled_);
  }
  std::vector<std::string> lines;

 private:
  bool wasEnabled_;
};

struct IntCase {
  std::int32_t value;
  int base;
  // Counts digits without the sign: -255 in base 16 with 4 gives "-00ff". Zero or a negative
  // number adds no padding.
  int minDigits;
  const char* expected;
};

// INT_MIN is the edge case: its magnitude, 2147483648, does not fit in 32 signed bits, so plain
// negation would overflow.
TEST(BufferStream, WritesIntegersInAnyBaseWithPadding) {
  const IntCase cases[] = {
      {0, 10, 0, "0"},
      {-5, 10, 0, "-5"},
      {255, 16, 4, "00ff"},
      {-255, 16, 4, "-00ff"},
      {123, 10, 2, "123"},
      {7, 10, 1, "7"},
      {7, 10, -3, "7"},
      {0, 10, 3, "000"},
      {5, 2, 8, "00000101"},
      {35, 36, 0, "z"},
      {INT_MIN, 10, 0, "-2147483648"},
      {INT_MIN, 16, 0, "-80000000"},
      {INT_MAX, 10, 0, "2147483647"},
      {-1, 2, 0, "-1"},
      {123, 0, 0, "123"},  // a base outside 2..36 is decimal
      {123, 1, 0, "123"},
      {123, 37, 0, "123"},
  };
  for (const IntCase& c : cases) {
    buffer_stream_t<512> stream;
    stream.write_int(c.value, c.base, c.minDigits);
    EXPECT_STREQ(stream.c_str(), c.expected) << c.value << " base " << c.base << " min " << c.minDigits;
    EXPECT_EQ(stream.length(), static_cast<std::int32_t>(std::string(c.expected).size()));
  }
}

TEST(BufferStream, ChainsTextsStringsAndDecimalIntegers) {
  buffer_stream_t<512> stream;
  stream << "Requested plant " << 42 << std::string(" of ") << -7;
  EXPECT_STREQ(stream.c_str(), "Requested plant 42 of -7");
  stream.clear();
  EXPECT_EQ(stream.length(), 0);
  EXPECT_STREQ(stream.c_str(), "");
  // A null text adds nothing and the chain carries on.
  stream << static_cast<const char*>(nullptr) << "x";
  EXPECT_STREQ(stream.c_str(), "x");
}

TEST(BufferStream, DropsWhatDoesNotFitAndStaysTerminated) {
  buffer_stream_t<512> stream;
  std::string six_hundred(600, 'a');
  // Cycling letters make a lost or shifted character visible, which 600 equal ones would hide.
  for (int i = 0; i < 600; ++i) six_hundred[i] = static_cast<char>('a' + i % 26);
  stream << six_hundred.c_str();
  EXPECT_EQ(stream.length(), 512);
  EXPECT_EQ(std::string(stream.c_str()), six_hundred.substr(0, 512));
  stream << 12345 << "more";
  EXPECT_EQ(stream.length(), 512);
  // The limit of 512 counts characters only; the terminator has a place of its own after them.
  EXPECT_EQ(stream.c_str()[512], '\0');

  // Padding and digits share the limit: only what fits is kept.
  buffer_stream_t<8> small;
  small << "abcdef";
  // Six characters leave room for two, so of "00ff" only the padding "00" is kept and the digits
  // are lost.
  small.write_int(255, 16, 4);
  EXPECT_STREQ(small.c_str(), "abcdef00");
  buffer_stream_t<8> tight;
  tight << "abcde";
  // Five characters leave room for three, which "-ff" fills exactly.
  tight.write_int(-255, 16, 0);
  EXPECT_STREQ(tight.c_str(), "abcde-ff");
}

// The line is written by the destructor, so the inner blocks decide when each one appears. A
// logger given no text still writes an empty line.
TEST(Logger, WritesItsLineOnceWhenDestroyed) {
  CapturedDebugOutput output;
  {
    logger_t<log_sink_ods_t> log;
    log << "IMPORT: " << 3 << " devices";
    EXPECT_TRUE(output.lines.empty());
  }
  { logger_t<log_sink_ods_t> empty; }
  // The temporary lives to the end of the full statement, so its line comes out after both texts
  // are in.
  logger_t<log_sink_ods_t>() << "temporary " << 1;
  {
    logger_t<log_sink_ods_t> longLine;
    longLine << std::string(600, 'x');
  }
  ASSERT_EQ(output.lines.size(), 4u);
  EXPECT_EQ(output.lines[0], "IMPORT: 3 devices");
  EXPECT_EQ(output.lines[1], "");
  EXPECT_EQ(output.lines[2], "temporary 1");
  EXPECT_EQ(output.lines[3], std::string(512, 'x'));
}

TEST(DebugOutput, WritesNothingWhileOff) {
  CapturedDebugOutput output;
  // The capture turned output on, so it is switched off here with the sink still in place; what is
  // written meanwhile is dropped, not held back until output is on again.
  SetDebugOutputEnabled(false);
  DebugOutput("hidden");
  {
    logger_t<log_sink_ods_t> log;
    log << "hidden too";
  }
  EXPECT_FALSE(DebugOutputEnabled());
  SetDebugOutputEnabled(true);
  DebugOutput("shown");
  // A null text comes out as an empty line.
  DebugOutput(nullptr);
  EXPECT_EQ(output.lines, (std::vector<std::string>{"shown", ""}));
}

// No sink is installed here, so the text goes to standard error. A newline is added only where the
// text does not end in one: "second\n" stays one line and "" becomes a bare newline.
TEST(DebugOutput, WritesEachCallAsOneLineOnStandardError) {
  bool wasEnabled = DebugOutputEnabled();
  SetDebugOutputEnabled(true);
  testing::internal::CaptureStderr();
  DebugOutput("first");
  DebugOutput("second\n");
  DebugOutput("");
  std::string written = testing::internal::GetCapturedStderr();
  SetDebugOutputEnabled(wasEnabled);
  EXPECT_EQ(written, "first\nsecond\n\n");
}

// Each thread repeats one letter, so a line holding two different letters, or not 300 long,
// betrays mixed output. Four threads with 200 calls each make the 800 lines expected at the end.
TEST(DebugOutput, LinesFromSeveralThreadsNeverInterleave) {
  bool wasEnabled = DebugOutputEnabled();
  SetDebugOutputEnabled(true);
  testing::internal::CaptureStderr();
  const std::string lines[] = {std::string(300, 'a'), std::string(300, 'b'), std::string(300, 'c'),
                               std::string(300, 'd')};
  std::vector<std::thread> threads;
  for (const std::string& line : lines) {
    threads.emplace_back([&line] {
      for (int i = 0; i < 200; ++i) DebugOutput(line.c_str());
    });
  }
  // All threads must finish before the capture is read, or late lines would be missing from the
  // count.
  for (std::thread& thread : threads) thread.join();
  std::string written = testing::internal::GetCapturedStderr();
  SetDebugOutputEnabled(wasEnabled);

  std::istringstream in(written);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    ASSERT_EQ(line.size(), 300u);
    EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos) << "interleaved line";
  }
  EXPECT_EQ(count, 800);
}

}  // namespace
