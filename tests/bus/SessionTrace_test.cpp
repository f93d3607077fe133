// The session trace: the text of its lines, recording at the clock's time,
// saving, the dump helpers, and the LON networks recording into it.
#include "corvida/bus/SessionTrace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FakeDataChannel.h"
#include "corvida/bus/networks/lon/LonNetwork.h"

namespace {

using Millis = GuiThreadServices::Millis;

std::string ReadFile(const std::filesystem::path& path) {
  // Binary mode leaves CR LF visible to the comparisons. A file that cannot be opened also reads
  // as an empty string, so callers check that Save succeeded first.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::filesystem::path TempFile(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("corvida-trace-" + std::to_string(::getpid()) + "-" + name);
}

TEST(SessionTraceLine, FollowsTheTraceFileFormat) {
  struct Case {
    // Times are written with at most six significant digits. From 100000 s on the fraction is
    // lost, so 100000.4 and 100000.2 give the same text, and 9876543 turns into 9.87654e+06.
    double time;
    std::uint8_t direction;
    std::string bytes;
    std::string line;
  } cases[] = {
      {0.125, details::kTraceWrite, std::string("\x82\x66\x00\x83\x66", 5), "0 0.125 write: 8266008366\r\n"},
      {0, details::kTraceRead, "", "0 0 read: \r\n"},
      {0.0078125, details::kTraceRead, "\x01", "0 0.0078125 read: 01\r\n"},
      {12.5, details::kTraceWrite, "\xff", "0 12.5 write: ff\r\n"},
      {100000.4, details::kTraceRead, "", "0 100000 read: \r\n"},
      {100000.2, details::kTraceRead, "", "0 100000 read: \r\n"},
      {9876543, details::kTraceRead, "", "0 9.87654e+06 read: \r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(details::FormatTraceLine({c.time, c.direction, c.bytes}), c.line) << c.line;
  }
}

TEST(SessionTrace, RecordsAtTheClockTimeAndSavesEveryEntry) {
  VirtualGuiThread gui;
  ScopedGuiThread scope(gui);
  gui.Advance(Millis(5000));  // the trace's start is not the clock's origin
  // Times count from the creation of the trace, so it must be created after the clock has been put
  // in place and moved.
  details::session_trace_t trace;

  auto file = TempFile("save.log");
  ASSERT_TRUE(trace.Save(file.string()));
  EXPECT_EQ(ReadFile(file), "");  // nothing traced yet: an empty file

  gui.Advance(Millis(125));
  trace.Append(details::kTraceWrite, std::string("\x82\x66\x00\x83\x66", 5));
  // 125 + 375 ms gives the 0.5 of the second line; entries carry the time since the start, not
  // since the previous entry.
  gui.Advance(Millis(375));
  trace.Append(details::kTraceRead, "ab");
  ASSERT_TRUE(trace.Save(file.string()));
  EXPECT_EQ(ReadFile(file), "0 0.125 write: 8266008366\r\n0 0.5 read: 6162\r\n");

  gui.Advance(Millis(500));
  trace.Append(details::kTraceRead, "");
  ASSERT_TRUE(trace.Save(file.string()));  // overwrites, with the new entry
  EXPECT_EQ(ReadFile(file), "0 0.125 write: 8266008366\r\n0 0.5 read: 6162\r\n0 1 read: \r\n");
  // Saving leaves the entries in the trace, which is why each later save writes the full session
  // again.
  EXPECT_EQ(trace.Entries().size(), 3u);
  std::filesystem::remove(file);

  // The parent folder does not exist. Save reports failure and does not create it.
  auto missing = TempFile("no-such-folder") / "trace.log";
  EXPECT_FALSE(trace.Save(missing.string()));
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(SessionTrace, TheSavedFileIsReadableByItsOwnerOnly) {
  VirtualGuiThread gui;
  ScopedGuiThread scope(gui);
  details::session_trace_t trace;
  trace.Append(details::kTraceWrite, "4711");
  namespace fs = std::filesystem;
  const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
  auto file = TempFile("private.log");
  ASSERT_TRUE(trace.Save(file.string()));
  // The mask compares just the read, write and execute bits of owner, group and others.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, ownerOnly);
  // An older file that anyone could read is narrowed when it is overwritten.
  fs::permissions(file, fs::perms::all);
  ASSERT_TRUE(trace.Save(file.string()));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, ownerOnly);
  // The clock has not moved since the trace was created, hence time 0. The characters "4711" are
  // recorded as their codes 34 37 31 31.
  EXPECT_EQ(ReadFile(file), "0 0 write: 34373131\r\n");
  fs::remove(file);
}

TEST(SessionTrace, LonNetworksRecordIntoTheProcessTrace) {
  InstallSessionTrace();
  // The trace is shared by the whole process and may already hold entries of other tests, so the
  // checks count from here.
  const std::size_t before = details::SessionTrace().Entries().size();
  FakeDataChannel channel;
  TLonNetwork network;
  network.SetDataChannel(&channel);
  channel.Connect();
  network.FindNodes();
  // A complete frame of six bytes, ending in the sum 0x21 + 1 + 2 = 0x24.
  channel.Deliver({0x82, '!', 0x01, 0x02, 0x83, static_cast<std::uint8_t>('!' + 1 + 2)});
  // Takes the recorder out again, so that networks in later tests do not add to the shared trace.
  SetSessionTraceRecorder({});

  std::vector<details::trace_data_t> entries = details::SessionTrace().Entries();
  // Exactly one write and one read: connecting the channel leaves no entry. The assertion also
  // guards the indexing below.
  ASSERT_EQ(entries.size(), before + 2);
  EXPECT_EQ(entries[before].direction, details::kTraceWrite);
  EXPECT_EQ(entries[before].bytes, std::string("\x82\x66\x00\x83\x66", 5));
  EXPECT_EQ(entries[before + 1].direction, details::kTraceRead);
  EXPECT_EQ(entries[before + 1].bytes.size(), 6u);
}

// The minimum counts digits without the sign, so -26 is padded to "-01a". It never cuts a longer
// number, zero still gets one digit when the minimum is 0, and the radix 99, beyond the digits 0
// to z, falls back to decimal.
TEST(FormatInRadix, WritesDigitsWithLeadingZeros) {
  struct Case {
    int value, minDigits, radix;
    const char* text;
  } cases[] = {
      {5, 2, 16, "05"}, {255, 2, 16, "ff"}, {256, 2, 16, "100"},  {0, 1, 16, "0"},   {0, 0, 10, "0"},
      {35, 1, 36, "z"}, {5, 4, 2, "0101"},  {-26, 3, 16, "-01a"}, {42, 1, 99, "42"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatInRadix(c.value, c.minDigits, c.radix), c.text) << c.text;
}

TEST(HexDump, WritesLowerCaseDigitsAndOptionallyTheText) {
  // The literal is split because "A1" would otherwise be read as part of the escape \x83. The
  // length is given because of the zero byte.
  const std::string bytes(
      "\x82\x66\x00\x83"
      "A1",
      6);
  EXPECT_EQ(HexDump(bytes, false), "826600834131");
  // In the text part, bytes that cannot be printed appear as dots: 82, 00 and 83 here, while 66 is
  // the letter f.
  EXPECT_EQ(HexDump(bytes, true), "826600834131(.f..A1)");
  EXPECT_EQ(HexDump("", true), "()");
}

}  // namespace
