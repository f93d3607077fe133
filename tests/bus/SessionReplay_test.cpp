// The session replay channel: reading trace files (and refusing malformed
// ones by line), and playing a recorded session at a third of its recorded
// pace on virtual time, matched against what the program writes.
#include "corvida/bus/SessionReplay.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FakeDataChannel.h"
#include "corvida/bus/SessionTrace.h"
#include "corvida/bus/networks/lon/LonNetwork.h"
#include "platform/DebugOutput.h"

namespace {

using Millis = GuiThreadServices::Millis;
using details::message_t;

// A trace file written from `text`, removed at the end of the test.
struct TraceFile {
  std::filesystem::path path;
  explicit TraceFile(const std::string& text) {
    static int counter = 0;
    // The process id keeps test programs running at the same time apart, and the counter keeps the
    // files of one process apart.
    path = std::filesystem::temp_directory_path() /
           ("corvida-replay-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".log");
    // The temporary stream is closed at the end of this statement, so the whole text is in the
    // file before a channel opens it. Binary mode keeps the line ends exactly as the test wrote
    // them.
    std::ofstream(path, std::ios::binary) << text;
  }
  ~TraceFile() { std::filesystem::remove(path); }
};

std::string Hex(const Bytes& bytes) { return HexDump(std::string(bytes.begin(), bytes.end()), false); }

// Debug lines written while it lives.
struct DebugCapture {
  std::vector<std::string> lines;
  DebugCapture() {
    SetDebugOutputEnabled(true);
    // The sink holds a pointer to this object, so the destructor has to take it out before the
    // lines go away.
    SetDebugOutputSink([this](const std::string& text) { lines.push_back(text); });
  }
  ~DebugCapture() {
    SetDebugOutputSink({});
    SetDebugOutputEnabled(false);
  }
  bool Has(const std::string& text) const {
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

// Lines may end in CR LF, LF, CR or nothing, the first field may be any integer, hexadecimal
// digits may be of either case, and text in parentheses after the bytes is ignored. The loader
// already divides times by three: 1.5 becomes 0.5, and -0.75 becomes -0.25.
TEST(SessionTraceLoader, ReadsEntriesAndSkipsOtherLines) {
  const std::string text =
      "0 1.5 write: 82660083(.f..)\r\n"
      "\r\n"
      "a line of something else\n"
      "0 3 read: 8221\r"
      "7 0 read:\n"
      "0 -0.75 write: AbCd (text)\n"
      "0 6 read: 01";  // no line end after the last line
  std::vector<message_t> messages;
  std::string error;
  ASSERT_TRUE(details::ParseSessionTrace(text, messages, error)) << error;
  ASSERT_EQ(messages.size(), 5u);
  struct Expected {
    // Bytes that contain a zero need an explicit length, or the string would end at the zero.
    std::string bytes;
    double time;
    std::uint8_t kind;
  } expected[] = {
      {std::string("\x82\x66\x00\x83", 4), 0.5, details::kReplayWrite},
      {"\x82\x21", 1.0, details::kReplayRead},
      {"", 0.0, details::kReplayRead},
      {"\xab\xcd", -0.25, details::kReplayWrite},
      {"\x01", 2.0, details::kReplayRead},
  };
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i].bytes, expected[i].bytes) << i;
    EXPECT_DOUBLE_EQ(messages[i].time, expected[i].time) << i;
    EXPECT_EQ(messages[i].kind, expected[i].kind) << i;
  }
}

TEST(SessionTraceLoader, AMalformedEntryIsRefusedNamingItsLine) {
  const std::string good = "0 0.1 write: 8266\r\n0 0.2 read: 21\r\n";
  struct Case {
    std::string badLine;
    std::string problem;
  } cases[] = {
      {"0 abc read: 82", "the time \"abc\" is not a number"},
      {"x 1 read: 82", "the first field \"x\" is not an integer"},
      {"0 1 write: 8z", "the bytes \"8z\" are not hexadecimal digits"},
      {"0 1 write: 826", "the bytes \"826\" have an odd number of digits"},
      {"0 nan read:", "the time \"nan\" is not a number"},
      {"0 1e999 read: 00", "the time \"1e999\" is not a number"},
  };
  for (const Case& c : cases) {
    std::vector<message_t> messages;
    std::string error;
    EXPECT_FALSE(details::ParseSessionTrace(good + c.badLine + "\r\n" + good, messages, error)) << c.badLine;
    EXPECT_EQ(error, "Malformed session trace line 3: " + c.problem);
    // Two valid entries were read before the bad line, yet none of them is handed out: a trace is
    // loaded whole or not at all.
    EXPECT_TRUE(messages.empty());
  }
}

// The replay file named on the command line is read only when it is a
// regular file of bounded size: a pipe nobody writes would block the replay,
// a device such as /dev/zero would be read without end.
TEST(SessionTraceLoader, OnlyARegularFileOfBoundedSizeIsRead) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("corvida-replay-files-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string fifo = (folder / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string large = (folder / "large.log").string();
  { std::ofstream(large, std::ios::binary) << "0 0 write: aa\r\n"; }
  // One byte over the limit is enough to be refused. Resizing fills the file up with zeros, so the
  // test need not write all that data itself.
  std::filesystem::resize_file(large, details::kMaxSessionTraceSize + 1);
  const struct {
    std::string path;
    const char* says;
  } cases[] = {{fifo, "is not a file"},
               {"/dev/zero", "is not a file"},
               {folder.string(), "is not a file"},
               {large, "is larger than 64 MiB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<message_t> messages;
    std::string error;
    EXPECT_FALSE(details::LoadSessionTraceFile(c.path, messages, error));
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_TRUE(messages.empty());
  }
  std::filesystem::remove_all(folder);
}

// Text() must be readable by the parser that loads replay files. The clock stands at 0.3 s and
// then 3.3 s after the trace was created, which the parser turns into 0.1 and 1.1. The 256-byte
// entry shows that long messages stay on one line and come back complete.
TEST(SessionTraceLoader, ASavedTraceReadsBackAsRecorded) {
  VirtualGuiThread gui;
  ScopedGuiThread scope(gui);
  details::session_trace_t trace;
  gui.Advance(Millis(300));
  trace.Append(details::kTraceWrite, std::string("\x82\x66\x00\x83\x66", 5));
  gui.Advance(Millis(3000));
  trace.Append(details::kTraceRead, std::string(256, '\x1b'));
  std::vector<message_t> messages;
  std::string error;
  ASSERT_TRUE(details::ParseSessionTrace(trace.Text(), messages, error)) << error;
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].bytes, std::string("\x82\x66\x00\x83\x66", 5));
  EXPECT_EQ(messages[0].kind, details::kReplayWrite);
  EXPECT_DOUBLE_EQ(messages[0].time, 0.1);
  EXPECT_EQ(messages[1].bytes, std::string(256, '\x1b'));
  EXPECT_DOUBLE_EQ(messages[1].time, 1.1);
}

// The clock is declared before the scope that refers to it, because members are built in order of
// declaration and destroyed in reverse. Channels are local to the tests and so are gone before
// either of them.
class ReplayTest : public testing::Test {
 protected:
  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};

  // What reaches the receivers, with the virtual time of arrival.
  struct Arrival {
    std::string hex;
    long long at;
  };
  std::vector<Arrival> arrivals;

  void Listen(TDataChannel& channel) {
    channel.AddRxHandler([this](const std::uint8_t* data, int count) {
      // A call without data carries no bytes to build a string from, so it is not counted as an
      // arrival.
      if (data != nullptr)
        arrivals.push_back({HexDump(std::string(data, data + count), false), gui.Now().count()});
      return true;
    });
  }
};

TEST_F(ReplayTest, PlaysARecordedScanAtAThirdOfItsPaceThroughALonNetwork) {
  // The byte after 0x83 is the sum of those between 0x82 and 0x83: 0x66 + 0x00 = 0x66. This must
  // be exactly what FindNodes sends for the recording to match.
  const Bytes scan = {0x82, 0x66, 0x00, 0x83, 0x66};
  // After eight text bytes come the six bytes reported as the id 010203040506; the last byte, 9,
  // is reported as the node number.
  const Bytes found = Frame('f', {'P', 'R', 'O', 'G', 'R', 'A', 'M', '1', 1, 2, 3, 4, 5, 6, 4, 1, 9});
  const Bytes done = Frame('!', {0x01});
  TraceFile file("0 10 write: " + Hex(scan) + "\r\n0 13 read: " + Hex(found) + "\r\n0 16 read: " + Hex(done) +
                 "\r\n");
  details::serial_data_emulator_t channel(file.path.string());
  ASSERT_EQ(channel.LoadError(), "");
  EXPECT_TRUE(channel.IsEmulated());
  EXPECT_TRUE(channel.SetConfiguration(""));
  EXPECT_TRUE(channel.Connect());
  Listen(channel);
  // Declared after the channel, so that the network, which is given a pointer to it, is destroyed
  // first.
  TLonNetwork network;
  network.SetDataChannel(&channel);
  std::vector<std::string> events;
  network.OnNodeFound = [&](TNetwork*, const std::string&, const std::string&, const std::string& id, int,
                            int, int node) { events.push_back("found " + id + " " + std::to_string(node)); };
  network.OnNoMoreNodes = [&](TNetwork*, int count) { events.push_back("nomore " + std::to_string(count)); };

  gui.Advance(Millis(700));  // the program is idle for a while first
  // Delays count from the moment of the send, not from the start of the replay, so the idle 700 ms
  // must not shorten them. The first answer is due after (13 - 10) / 3 = 1 s, the second after (16
  // - 10) / 3 = 2 s.
  const long long sent = gui.Now().count();
  network.FindNodes();
  gui.Advance(Millis(5000));

  EXPECT_EQ(events, (std::vector<std::string>{"found 010203040506 9", "nomore 1"}));
  ASSERT_EQ(arrivals.size(), 2u);
  EXPECT_EQ(arrivals[0].at - sent, 1000);  // recorded 3 s after the write
  EXPECT_EQ(arrivals[1].at - sent, 2000);  // recorded 6 s after the write
  EXPECT_EQ(channel.PendingCount(), 0u);
}

TEST_F(ReplayTest, WritesAreMatchedInOrderAndEarlyReadsComeAtOnce) {
  // Send reports success for a wrong message too, so the debug lines are the only place where the
  // mismatch shows.
  DebugCapture debug;
  TraceFile file(
      "0 0 read: 01\r\n"  // before the first write: discarded by it
      "0 3 write: aa\r\n"
      "0 2.7 write: bb\r\n"  // two writes in a row
      "0 1.5 read: 02\r\n"   // recorded before its write: played at once
      "0 4.5 read: 03\r\n");
  details::serial_data_emulator_t channel(file.path.string());
  Listen(channel);
  EXPECT_EQ(channel.InputCount(), 1);

  const std::uint8_t wrong = 0xcc;
  // This send first drops the read "01" in front of the first write, then takes "aa" as its
  // counterpart although the bytes differ. The next entry is another write, so no read is started.
  EXPECT_TRUE(channel.Send(&wrong, 1));  // consumes "aa" all the same
  EXPECT_TRUE(debug.Has("EMULATOR: Discarding read message01"));
  EXPECT_TRUE(debug.Has("EMULATOR: Wrong message sent?cc, recorded = aa"));
  gui.Advance(Millis(3000));
  EXPECT_TRUE(arrivals.empty()) << "the second write waits for the next send";

  const std::uint8_t second = 0xbb;
  const long long sent = gui.Now().count();
  EXPECT_TRUE(channel.Send(&second, 1));
  // "02" was recorded 1.2 s before "bb", which would give a delay of -0.4 s. It counts as due now
  // and arrives without the clock moving.
  gui.Advance(Millis(0));
  ASSERT_EQ(arrivals.size(), 1u);
  EXPECT_EQ(arrivals[0].hex, "02");
  EXPECT_EQ(arrivals[0].at, sent);
  gui.Advance(Millis(1000));
  ASSERT_EQ(arrivals.size(), 2u);
  EXPECT_EQ(arrivals[1].at - sent, 600);  // (4.5 - 2.7) / 3 s

  EXPECT_FALSE(channel.Send(&second, 1));  // the recording is exhausted
}

TEST_F(ReplayTest, SendingWhenOnlyReadsRemainDiscardsThem) {
  TraceFile file("0 0 write: aa\r\n0 30 read: 01\r\n0 31 read: 02\r\n");
  details::serial_data_emulator_t channel(file.path.string());
  Listen(channel);
  const std::uint8_t a = 0xaa;
  ASSERT_TRUE(channel.Send(&a, 1));
  // Both reads still count as pending, although only the first is under way, due after 30 / 3 = 10
  // s. The second is not started until the first has been played, which is why the next send can
  // still discard it.
  EXPECT_EQ(channel.PendingCount(), 2u);
  EXPECT_FALSE(channel.Send(&a, 1));  // "02" is discarded; "01" is already on its way
  EXPECT_EQ(channel.PendingCount(), 1u);
  // Long enough for both reads, the second being due at about 10.3 s, so a "02" that had not been
  // discarded would show up here.
  gui.Advance(Millis(20000));
  ASSERT_EQ(arrivals.size(), 1u);
  EXPECT_EQ(arrivals[0].hex, "01");
}

TEST_F(ReplayTest, NothingIsDeliveredAfterTheChannelIsGone) {
  TraceFile file("0 0 write: aa\r\n0 3 read: 01\r\n");
  auto channel = std::make_unique<details::serial_data_emulator_t>(file.path.string());
  // Registers the channel as the current replay channel, so that the test can see its destructor
  // withdraw the registration.
  details::SetReplayChannel(channel.get());
  int calls = 0;
  // Unlike Listen, this counts calls without data as well: no call of any kind may come from a
  // destroyed channel.
  channel->AddRxHandler([&calls](const std::uint8_t*, int) {
    ++calls;
    return true;
  });
  const std::uint8_t a = 0xaa;
  ASSERT_TRUE(channel->Send(&a, 1));
  // The read "01" is under way at this point, due 1 s after the send. Destroying the channel has
  // to cancel it, or the clock would later run a callback into freed memory.
  channel.reset();
  EXPECT_EQ(details::ReplayChannel(), nullptr);
  gui.Advance(Millis(5000));
  EXPECT_EQ(calls, 0);
}

TEST_F(ReplayTest, AnUnreadableOrMalformedFileGivesAnEmptyRecordingAndSaysWhy) {
  // The first line is a valid write of "aa", so a loader that kept what came before the error
  // would accept the send below.
  TraceFile malformed("0 0 write: aa\r\n0 1 read: 0g\r\n");
  const std::string missing = (std::filesystem::temp_directory_path() / "corvida-no-such-trace.log").string();
  for (const std::string& path : {malformed.path.string(), missing}) {
    details::serial_data_emulator_t channel(path);
    const std::uint8_t a = 0xaa;
    // A failed load does not stop the channel from connecting. Callers learn of it from LoadError,
    // or from the first send being refused.
    EXPECT_TRUE(channel.Connect());
    EXPECT_FALSE(channel.Send(&a, 1)) << path;
    EXPECT_NE(channel.LoadError().find(path), std::string::npos) << channel.LoadError();
  }
  // Checked apart from the loop because only the malformed file has a line to name; the message
  // carries the parser's line number and reason.
  details::serial_data_emulator_t channel(malformed.path.string());
  EXPECT_NE(channel.LoadError().find("line 2: the bytes \"0g\""), std::string::npos) << channel.LoadError();
}

}  // namespace
