// The trace text file: the blocks the writer makes, and a saved session
// read back by the replay's trace reader, including malformed lines and
// texts that would break a line.
#include "net/TraceTextFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "net/BusMessageTables.h"
#include "net/protocol_transports.h"
#include "stdext/text.h"

using namespace net;
using boost::posix_time::microseconds;

namespace {

const boost::gregorian::date day(2026, 3, 1);

trace_time_t at(int h, int m, int s, long micro = 0) {
  return trace_time_t(day, boost::posix_time::time_duration(h, m, s) + microseconds(micro));
}

trace_layer_t layer(const dissector_t& dissector, std::vector<std::uint8_t> bytes) {
  trace_layer_t made;
  made.packet = packet_t(bytes.data(), bytes.data() + bytes.size());
  made.dissector = &dissector;
  return made;
}

// A frame as the framing layer writes it: start mark, body, end mark, sum
// (no byte here needs escaping).
std::vector<std::uint8_t> framed(const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> frame{0x82};
  std::uint8_t sum = 0;
  for (auto b : body) {
    frame.push_back(b);
    sum = static_cast<std::uint8_t>(sum + b);
  }
  frame.push_back(0x83);
  frame.push_back(sum);
  return frame;
}

// A written entry as the bus layers report it: the wire side first.
trace_entry_t written(trace_time_t time, const std::vector<std::uint8_t>& body) {
  trace_entry_t entry;
  entry.time = time;
  entry.direction = 1;
  entry.session = 1;
  entry.layers = {layer(details::dissector_raw_t::rs232(), framed(body)),
                  layer(details::dissector_null_t::instance(), framed(body)),
                  layer(details::bus_message_dissector(), body)};
  return entry;
}

// A read entry: the top layer first, the raw delivery last.
trace_entry_t read(trace_time_t time, const std::vector<std::uint8_t>& body) {
  trace_entry_t entry;
  entry.time = time;
  entry.direction = 0;
  entry.session = 1;
  entry.layers = {layer(details::bus_message_dissector(), body),
                  layer(details::dissector_null_t::instance(), framed(body)),
                  layer(details::dissector_raw_t::rs232(), framed(body))};
  return entry;
}

std::string text_of(const std::vector<trace_entry_t>& entries) {
  std::ostringstream out;
  write_trace_entries(out, entries);
  return out.str();
}

double seconds_of_day(const trace_time_t& time) { return time.time_of_day().total_microseconds() / 1e6; }

}  // namespace

TEST(VelmarTraceTextFile, WrittenEntryBlock) {
  auto text = text_of({written(at(10, 15, 2, 31250),
                               {0x75, 0x0D, 1, 2, 3, 0xF9, 0, 0, 0xFF, 0x00, 0x05, 0x01, 0x00, 0x3C, 0x99})});
  EXPECT_EQ(text,
            "10:15:02.031250 Raw data (w) 82 75 0d 01 02 03 f9 00 00 ff 00 05 01 00 3c 99 83 5b \n"
            "    RS232: \n"
            "    Protocol selector:  Update code\n"
            "        Payload bytes: 13\n"
            "        Message ASK\n"
            "            Type:  ASK command\n"
            "                Command:  Door open\n"
            "                    Address: 5\n"
            "                    CRC = 0x3c\n"
            "            CRC 99\n"
            "\n");
}

TEST(VelmarTraceTextFile, ReadEntryBlockStartsWithTheWireSideBytes) {
  trace_entry_t entry;
  entry.time = at(10, 15, 2);
  entry.direction = 0;
  entry.layers = {layer(details::bus_message_dissector(), {0x66, 0x00}),
                  layer(details::dissector_raw_t::rs232(), framed({0x66, 0x00}))};
  EXPECT_EQ(text_of({entry}),
            "10:15:02 Raw data (r) 82 66 00 83 66 \n"
            "    RS232: \n"
            "    Protocol selector:  Find code\n"
            "\n");
}

TEST(VelmarTraceTextFile, LayersByKindOfDissector) {
  // Logging data shows its summary; an empty table-driven item list and an
  // unnamed layer write nothing; texts lose their markers and line ends.
  trace_entry_t entry;
  entry.time = at(1, 2, 3, 4);
  entry.direction = 0;
  entry.layers = {layer(details::bus_message_dissector(), {}),
                  layer(details::dissector_null_t::instance(), {1}),
                  layer(details::dissector_logger_t::instance(), {'b', 'o', 'o', 't', '\r', '\n', 'o', 'k'})};
  EXPECT_EQ(text_of({entry}),
            "01:02:03.000004 Raw data (r) 62 6f 6f 74 0d 0a 6f 6b \n"
            "    Logging data: bootok\n"
            "\n");
  EXPECT_EQ(text_of({}), "");
}

TEST(VelmarTraceTextFile, SavedSessionPlaysBackAsTheRecordedReadsAndWrites) {
  // A welcome whose identity text holds a line end followed by what looks
  // like a head line: its item line must not become a record.
  std::vector<std::uint8_t> welcome = {0x23, 0x12, 'V', 'E', 'L', 'M', '\n', '0', '1', ':',
                                       '0',  '2',  ' ', '(', 'w', ')', ' ',  '4', '1', ' '};
  std::vector<std::uint8_t> long_body(150, 0x41);  // longer than a packet holds inline
  long_body[0] = 0x75;
  long_body[1] = 148;
  std::vector<trace_entry_t> session = {
      written(at(12, 0, 1, 250000), {0x66, 0x00}),
      read(at(12, 0, 1, 500000), welcome),
      written(at(12, 0, 2), long_body),
      read(at(23, 59, 59, 999999), {0x21, 0x00}),
  };
  auto file =
      std::filesystem::temp_directory_path() / ("velmar-trace-" + std::to_string(::getpid()) + ".txt");
  ASSERT_TRUE(save_trace_file(stdext::from_utf8(file.string()), session));
  std::ifstream in(file);
  auto records = details::read_trace_records(in);
  in.close();
  std::filesystem::remove(file);

  ASSERT_EQ(records.size(), session.size());
  for (std::size_t i = 0; i < session.size(); ++i) {
    const trace_entry_t& entry = session[i];
    const packet_t& wire = entry.direction == 1 ? entry.layers.front().packet : entry.layers.back().packet;
    EXPECT_EQ(records[i].direction, entry.direction == 1 ? 'w' : 'r') << i;
    EXPECT_NEAR(records[i].time, seconds_of_day(entry.time), 1e-6) << i;
    EXPECT_TRUE(records[i].bytes == wire) << i;
  }
}

TEST(VelmarTraceTextFile, MalformedHeadLineGivesAShortRecordAndLeavesTheOthers) {
  std::istringstream text(
      "12:00:01.250 Raw data (r) 82 75 00 83 75 \n"
      "    Protocol selector:  Update code\n"
      "\n"
      "12:00:02 Raw data (r) 82 7g 00 83 \n"  // a byte that is not hex ends the list
      "\n"
      "12:00:03 Raw data (w) 82 66 00 83 66 \n");
  auto records = details::read_trace_records(text);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].bytes, (packet_t{0x82, 0x75, 0x00, 0x83, 0x75}));
  EXPECT_DOUBLE_EQ(records[0].time, 43201.25);
  EXPECT_EQ(records[1].bytes, packet_t{0x82});
  EXPECT_EQ(records[1].direction, 'r');
  EXPECT_EQ(records[2].bytes, (packet_t{0x82, 0x66, 0x00, 0x83, 0x66}));
  EXPECT_EQ(records[2].direction, 'w');
  EXPECT_DOUBLE_EQ(records[2].time, 43203);
}

TEST(VelmarTraceTextFile, FileThatCannotBeOpenedIsSkipped) {
  auto missing = std::filesystem::temp_directory_path() / "velmar-no-such-folder" / "Diagnostic.txt";
  EXPECT_FALSE(save_trace_file(stdext::from_utf8(missing.string()), {written(at(1, 0, 0), {0x66, 0x00})}));
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// A save replaces the file by a whole new one renamed over it: a name linked
// to the old file keeps the old text, a symbolic link is replaced, not
// followed, and nothing of the writing is left beside the file.
TEST(VelmarTraceTextFile, ASaveReplacesTheFileWholeAndFollowsNoLink) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("velmar-save-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const auto write = [](const fs::path& path, const std::string& text) { std::ofstream(path) << text; };
  const auto read_all = [](const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  write(folder / "Diagnostic.txt", "old trace ÿ\n");
  fs::create_hard_link(folder / "Diagnostic.txt", folder / "kept.txt");
  write(folder / "elsewhere.txt", "not a trace\n");
  fs::create_symlink(folder / "elsewhere.txt", folder / "link.txt");
  const std::vector<trace_entry_t> session = {written(at(9, 30, 0), {0x66, 0x00})};

  for (const char* name : {"Diagnostic.txt", "link.txt"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(save_trace_file(stdext::from_utf8((folder / name).string()), session));
    std::ifstream in(folder / name);
    EXPECT_EQ(details::read_trace_records(in).size(), 1u);
    EXPECT_FALSE(fs::is_symlink(folder / name));
  }
  EXPECT_EQ(read_all(folder / "kept.txt"), "old trace ÿ\n");
  EXPECT_EQ(read_all(folder / "elsewhere.txt"), "not a trace\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Diagnostic.txt", "elsewhere.txt", "kept.txt", "link.txt"}));
  fs::remove_all(folder);
}
