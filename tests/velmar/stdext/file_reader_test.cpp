// Firmware file readers: chunks of contiguous bytes, records of both
// formats, and files that are refused whole before any byte is handed out.
#include "stdext/file_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "stdext/text.h"

using namespace stdext;
using bytes_t = std::vector<std::uint8_t>;

namespace {

// Builds firmware texts record by record and checks what the Intel HEX and S-record readers make
// of them. The record builders work out the checksum, and two of them can spoil it on request, so
// a bad file differs from a sound one in a known way. read_all() drains a reader into chunks that
// the tests compare by start address and bytes. error_of() turns a refusal into its message, and
// an empty result means the text was taken.
std::string hex2(unsigned v) {
  static const char d[] = "0123456789ABCDEF";
  return {d[(v >> 4) & 15], d[v & 15]};
}

// One Intel HEX record with its checksum (or a wrong one).
std::string hex_record(unsigned type, unsigned address, const bytes_t& data, bool bad_sum = false) {
  // The checksum covers the length, both address bytes, the type and the data. An end record adds
  // up to 1, so its checksum is 0x100 - 1 = FF and the line is ":00000001FF".
  unsigned sum = data.size() + (address >> 8) + (address & 0xFF) + type;
  std::string line = ":" + hex2(data.size()) + hex2(address >> 8) + hex2(address) + hex2(type);
  for (auto b : data) line += hex2(b), sum += b;
  // The mask brings 0x100 back to 00 when the sum's low byte is 0, and keeps a spoiled checksum at
  // two digits.
  return line + hex2((0x100 - (sum & 0xFF) + (bad_sum ? 1 : 0)) & 0xFF) + "\n";
}

// One S-record with a 4-byte address field (any type digit).
std::string s_record(unsigned type, std::uint32_t address, const bytes_t& data, bool bad_sum = false) {
  // The count includes the 4 address bytes and the checksum byte, so 3 data bytes give 08.
  unsigned count = data.size() + 5;
  unsigned sum = count;
  std::string line = "S" + std::to_string(type) + hex2(count);
  for (int shift = 24; shift >= 0; shift -= 8)
    line += hex2(address >> shift), sum += (address >> shift) & 0xFF;
  for (auto b : data) line += hex2(b), sum += b;
  // S-records use the ones' complement: an S7 record at address 0 adds up to 5, its count alone,
  // and ends in FA.
  return line + hex2((0xFF - (sum & 0xFF) + (bad_sum ? 1 : 0)) & 0xFF) + "\n";
}

// One S-record of any type, with the address field its type carries (2
// bytes for S1 and S9, 3 for S2 and S8, 4 for S3 and S7).
std::string s_record_of(unsigned type, std::uint32_t address, const bytes_t& data) {
  // Any type not named here gets 4 address bytes, so this builder suits the data and end types S1
  // to S3 and S7 to S9, not S0 or S5.
  const unsigned address_bytes = type == 1 || type == 9 ? 2 : type == 2 || type == 8 ? 3 : 4;
  const unsigned count = data.size() + address_bytes + 1;
  unsigned sum = count;
  std::string line = "S" + std::to_string(type) + hex2(count);
  for (int shift = 8 * (address_bytes - 1); shift >= 0; shift -= 8)
    line += hex2(address >> shift), sum += (address >> shift) & 0xFF;
  for (auto b : data) line += hex2(b), sum += b;
  return line + hex2(0xFF - (sum & 0xFF)) + "\n";
}

// Values wrap after 0xFF, so counting(200, 0xFF) starts FF, 00, 01.
bytes_t counting(std::size_t n, std::uint8_t first = 0) {
  bytes_t b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
  return b;
}

struct chunk_t {
  std::uint32_t start;
  bytes_t bytes;
  bool operator==(const chunk_t&) const = default;
};

std::vector<chunk_t> read_all(file_reader_t& reader, std::size_t length = 11) {
  std::vector<chunk_t> chunks;
  for (;;) {
    // `length` must not exceed these 256 bytes, since the reader is told to fill up to `length`.
    std::uint8_t buffer[256];
    // Set afresh for each read, so a read that hands out bytes without setting the address shows
    // up as a wrong start.
    std::uint32_t start = 0xDEAD;
    std::size_t n = reader.read(buffer, length, start);
    if (n == 0) break;
    chunks.push_back({start, bytes_t(buffer, buffer + n)});
  }
  return chunks;
}

// Only std::runtime_error is turned into text; an exception of another type passes through and
// fails the test.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

std::string hex_error(const std::string& text) {
  // The reader is dropped without a read, so an error seen here was raised while the text was
  // being taken in.
  return error_of([&] { details::file_reader_intel_hex_t::from_text(text); });
}
std::string s37_error(const std::string& text) {
  return error_of([&] { details::file_reader_motorola_s37_t::from_text(text); });
}

}  // namespace

TEST(VelmarIntelHex, SixteenByteRecordsReadElevenAtATime) {
  std::string text = hex_record(0, 0x0000, counting(16, 0)) + hex_record(0, 0x0010, counting(16, 16)) +
                     hex_record(0, 0x0020, counting(16, 32)) + hex_record(1, 0, {});
  auto reader = details::file_reader_intel_hex_t::from_text(text);
  auto chunks = read_all(*reader);
  ASSERT_EQ(chunks.size(), 5u);
  // Chunks run across record borders: the second, at 0x0B, takes the last 5 bytes of the first
  // record and 6 of the next. Four chunks of 11 cover 44 of the 48 bytes, which leaves 4 at 0x2C.
  const std::uint32_t starts[] = {0x00, 0x0B, 0x16, 0x21, 0x2C};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(chunks[i].start, starts[i]);
    // Each data byte equals its address, so the start address is also the first value expected.
    EXPECT_EQ(chunks[i].bytes, counting(i < 4 ? 11 : 4, starts[i]));
  }
  std::uint8_t buffer[11];
  std::uint32_t start = 1;
  EXPECT_EQ(reader->read(buffer, 11, start), 0u);  // exhausted, and stays so
  EXPECT_EQ(reader->read(buffer, 0, start), 0u);
}

TEST(VelmarIntelHex, GapsAndSegmentsEndTheChunkWithoutLosingBytes) {
  std::string text = hex_record(0, 0x0000, counting(4, 0)) +     // short first record at address 0
                     hex_record(0, 0x0100, counting(3, 0x40)) +  // a gap
                     hex_record(0, 0x0103, counting(2, 0x43)) +  // continues
                     hex_record(0, 0x0050, counting(2, 0x90)) +  // goes back: overlapping order
                     hex_record(2, 0, {0x10, 0x00}) +            // segment 0x1000
                     hex_record(0, 0x0052, counting(2, 0x92)) +  // same offset run, new segment
                     hex_record(2, 0, {0x10, 0x00}) +            // same segment again
                     hex_record(0, 0x0054, counting(1, 0x94)) + hex_record(1, 0, {});
  auto reader = details::file_reader_intel_hex_t::from_text(text);
  // The record at 0x0103 follows 0x0100 + 3 and joins its chunk, while the step back to 0x0050
  // opens a new one. Segment 0x1000 counts in units of 16 bytes, so offset 0x0052 becomes 0x10052.
  // The byte at 0x10054 follows on directly, yet stands alone because the repeated segment record
  // ends the chunk.
  std::vector<chunk_t> expected = {{0x0000, counting(4, 0)},
                                   {0x0100, counting(5, 0x40)},
                                   {0x0050, counting(2, 0x90)},
                                   {0x10052, counting(2, 0x92)},
                                   {0x10054, counting(1, 0x94)}};
  EXPECT_EQ(read_all(*reader), expected);
}

TEST(VelmarIntelHex, SegmentContinuesTheRunOnlyWhenTheAddressDoes) {
  // Data up to 0xFFFF, then segment 0x1000 at offset 0: 0x10000 follows on.
  std::string text = hex_record(0, 0xFFFC, counting(4, 0)) + hex_record(2, 0, {0x10, 0x00}) +
                     hex_record(0, 0x0000, counting(4, 4)) + hex_record(1, 0, {});
  auto reader = details::file_reader_intel_hex_t::from_text(text);
  // The segment record ends the chunk even so; the next chunk starts at 0x10000.
  std::vector<chunk_t> expected = {{0xFFFC, counting(4, 0)}, {0x10000, counting(4, 4)}};
  EXPECT_EQ(read_all(*reader), expected);
}

TEST(VelmarIntelHex, RecordsLongerThanTheOriginalBufferAreReadWhole) {
  // 255 is the most data a record's one-byte length can state. The second record starts at 0x00FF,
  // right behind the first.
  std::string text = hex_record(0, 0x0000, counting(255)) + hex_record(0, 0x00FF, counting(200, 0xFF)) +
                     hex_record(1, 0, {});
  auto reader = details::file_reader_intel_hex_t::from_text(text);
  bytes_t all;
  // Joining the chunks leaves only the bytes and their order to be compared, not where the 64-byte
  // reads happen to split them.
  for (auto& c : read_all(*reader, 64)) all.insert(all.end(), c.bytes.begin(), c.bytes.end());
  bytes_t expected = counting(255);
  bytes_t more = counting(200, 0xFF);
  expected.insert(expected.end(), more.begin(), more.end());
  EXPECT_EQ(all, expected);
}

TEST(VelmarIntelHex, CrLfTabsAndTextAfterTheEndRecord) {
  std::string text = "\t" + hex_record(0, 0x10, {1, 2, 3});
  // Goes in just before the final line feed, so the record ends in CR LF.
  text.insert(text.size() - 1, "\r");
  // The trailing text has no record mark and would be refused if it were parsed, so success shows
  // that reading stops at the end record.
  text += hex_record(1, 0, {}) + "anything after the end is not read\n";
  auto reader = details::file_reader_intel_hex_t::from_text(text);
  EXPECT_EQ(read_all(*reader), (std::vector<chunk_t>{{0x10, {1, 2, 3}}}));
}

TEST(VelmarIntelHex, BadFilesAreRefusedWhole) {
  const std::string good = hex_record(0, 0, counting(16));
  const std::string end = hex_record(1, 0, {});
  // The sound record is 44 characters with its line feed; 20 of them end in the middle of its
  // sixth data byte.
  std::string truncated = good.substr(0, 20);
  // Dropping 5 characters removes the line feed, the checksum and the last data byte, so the
  // reader meets the new line feed where that byte should be.
  std::string short_line = good.substr(0, good.size() - 5) + "\n" + end;
  const std::string no_end = "No end record in HEX file (the file is incomplete)";
  struct {
    std::string text;
    std::string error;
  } cases[] = {
      // Cut at a line end: every record read is sound, but the image is not whole.
      {good + hex_record(0, 0x10, counting(16)), no_end},
      {good + hex_record(0, 0x10, counting(16)) + "\r\n\t\n", no_end},
      {good + hex_record(2, 0, {0x10, 0x00}), no_end},
      {"", no_end},
      {good + hex_record(0, 0x10, {1, 2}, true) + end, "Invalid CRC in HEX file (line 2)"},
      {good + hex_record(5, 0, {0, 0, 0, 0}) + end, "Unknown type in HEX file (line 2)"},
      {good + hex_record(3, 0, {0, 0, 0, 0}) + end, "Unknown type in HEX file (line 2)"},
      {good + ";comment\n" + end, "Invalid HEX file (line 2)"},
      {good + " " + end, "Invalid HEX file (line 2)"},
      {truncated, "Invalid HEX file (line 1)"},
      {short_line, "Invalid char in file: \n (line 1)"},
      {":10000000zz\n", "Invalid char in file: z (line 1)"},
      {good + hex_record(2, 0, {0x10}) + end, "Invalid record length in HEX file (line 2)"},
      {good + hex_record(2, 0, {0x10, 0, 0}) + end, "Invalid record length in HEX file (line 2)"},
      {good + hex_record(4, 0, {0x10}) + end, "Invalid record length in HEX file (line 2)"},
      {good + hex_record(1, 0, {0}), "Invalid record length in HEX file (line 2)"},
      {hex_record(0, 0xFFF8, counting(16)) + end, "Invalid address in HEX file (line 1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex_error(c.text), c.error) << c.text;
}

TEST(VelmarSRecord, DataRecordsReadInPieces) {
  std::string text = "S00F000068656C6C6F20202020200000\n";  // a header with a 2-byte address
  text = "S0030000FC\n" + s_record(3, 0x00020000, counting(32)) + s_record(7, 0x00020000, {});
  auto reader = details::file_reader_motorola_s37_t::from_text(text);
  // The S0 header yields no chunk. The 32 data bytes come out as 11, 11 and 10, with the starts
  // 0x0B apart.
  std::vector<chunk_t> expected = {
      {0x20000, counting(11)}, {0x2000B, counting(11, 11)}, {0x20016, counting(10, 22)}};
  EXPECT_EQ(read_all(*reader), expected);
}

TEST(VelmarSRecord, S1AndS2DataRecordsAreReadLikeS3AndTheOthersPassedOver) {
  // Written out by hand, so this case does not rest on the builders above. The count 0x13 is 19: 2
  // address bytes, 16 data bytes and the checksum.
  const std::string s1 = "S1130000285F245F2212226A000424290008237C2A\n";  // 16 bytes at 0x0000
  const std::string s5 = "S5030001FB\n";                                  // record count, 2-byte field
  const bytes_t first{0x28, 0x5F, 0x24, 0x5F, 0x22, 0x12, 0x22, 0x6A,
                      0x00, 0x04, 0x24, 0x29, 0x00, 0x08, 0x23, 0x7C};
  // A change of record type does not end a chunk: 0xFFFE plus 2 bytes reaches 0x10000, where the
  // S2 record goes on, and the S3 record follows at 0x10001, so all 4 bytes come in one read. In
  // the first case the 16 bytes end at 0x0010, so the data at 0x0100 must start a chunk of its
  // own.
  const struct {
    const char* what;
    std::string text;
    std::vector<chunk_t> chunks;
  } cases[] = {
      {"S1 beside S3, a record count between",
       s1 + s5 + s_record(3, 0x100, {7, 8}) + s_record(7, 0, {}),
       {{0x0000, bytes_t(first.begin(), first.begin() + 11)},
        {0x000B, bytes_t(first.begin() + 11, first.end())},
        {0x0100, {7, 8}}}},
      {"S1 only, ended by S9",
       s_record_of(1, 0x0010, {1, 2, 3}) + s_record_of(9, 0x0010, {}),
       {{0x0010, {1, 2, 3}}}},
      {"S2 only, ended by S8",
       s_record_of(2, 0x012345, {4, 5}) + s_record_of(8, 0, {}),
       {{0x012345, {4, 5}}}},
      {"S1, S2 and S3 continuing one another",
       s_record_of(1, 0xFFFE, {1, 2}) + s_record_of(2, 0x010000, {3}) + s_record(3, 0x10001, {4}) +
           s_record(7, 0, {}),
       {{0xFFFE, {1, 2, 3, 4}}}},
  };
  for (const auto& c : cases) {
    auto reader = details::file_reader_motorola_s37_t::from_text(c.text);
    EXPECT_EQ(read_all(*reader), c.chunks) << c.what;
  }
}

TEST(VelmarSRecord, BadFilesAreRefusedWhole) {
  const std::string good = s_record(3, 0x1000, counting(8));
  const std::string end = s_record(7, 0, {});
  const std::string no_end = "No end record in S37 file (the file is incomplete)";
  // The count must leave room for the address and the checksum: at least 5 for S3 and 3 for S1, so
  // counts of 4 and 2 are refused, as is an S5 count of 0. Eight bytes from 0xFFFFFFFC would pass
  // the last 32-bit address. The last case loses the line feed, the checksum and half a data byte,
  // so the line feed stands in for a hex digit.
  struct {
    std::string text;
    std::string error;
  } cases[] = {
      {good + s_record(3, 0x1008, counting(8)), no_end},
      {"S0030000FC\n" + good + "\n", no_end},
      {"", no_end},
      {good + s_record(3, 0x1008, {1}, true) + end, "Invalid CRC in S37 file (line 2)"},
      {good + ":00000001FF\n", "Invalid S37 file (line 2)"},
      {good + "S3", "Invalid S37 file (line 2)"},
      {good + "Sx05", "Invalid char in file: x (line 2)"},
      {good + "S30400000000FB\n" + end, "Invalid record length in S37 file (line 2)"},
      {good + "S1020000FD\n" + end, "Invalid record length in S37 file (line 2)"},
      {good + "S500FF\n" + end, "Invalid record length in S37 file (line 2)"},
      {s_record(3, 0xFFFFFFFC, counting(8)) + end, "Invalid address in S37 file (line 1)"},
      {good.substr(0, good.size() - 4) + "\n" + end, "Invalid char in file: \n (line 1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(s37_error(c.text), c.error) << c.text;
  // The highest addresses that fit are accepted.
  auto top = details::file_reader_motorola_s37_t::from_text(s_record(3, 0xFFFFFFFC, counting(4)) + end);
  // The last byte lands on 0xFFFFFFFF. The end address is 0x100000000, which 32 bits would turn
  // into 0, so the range check has to hold without that wrap.
  EXPECT_EQ(read_all(*top), (std::vector<chunk_t>{{0xFFFFFFFC, counting(4)}}));
}

TEST(VelmarFileReader, ChosenByExtensionAndOpenedFromFile) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("velmar-readers-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Each temporary stream closes at the end of its statement, so the files are complete before a
  // reader opens them. The capital extension checks that S37 is recognised whatever its case, and
  // .nxe that it is read as Intel HEX.
  std::ofstream(dir / "IMAGE.S37") << s_record(3, 0x10, {1, 2, 3}) << s_record(7, 0, {});
  std::ofstream(dir / "image.nxe") << hex_record(0, 0x20, {4, 5}) << hex_record(1, 0, {});
  std::ofstream(dir / "bad.hex") << hex_record(0, 0x20, {4, 5}, true);
  std::wstring folder = from_utf8(dir.string()) + L"/";

  auto s37 = make_file_reader(folder + L"IMAGE.S37");
  EXPECT_TRUE(s37->is_open());
  EXPECT_EQ(s37->percent(), 0.0L);
  EXPECT_EQ(read_all(*s37), (std::vector<chunk_t>{{0x10, {1, 2, 3}}}));
  EXPECT_GT(s37->percent(), 90.0L);

  auto hex = make_file_reader(folder + L"image.nxe");
  EXPECT_EQ(read_all(*hex), (std::vector<chunk_t>{{0x20, {4, 5}}}));

  for (const wchar_t* unreadable : {L"missing.hex", L""}) {  // no file, and the folder itself
    // A file that cannot be opened does not throw: the caller gets a closed reader with no data
    // and has to ask is_open().
    auto missing = make_file_reader(folder + unreadable);
    EXPECT_FALSE(missing->is_open());
    EXPECT_TRUE(read_all(*missing).empty());
    EXPECT_EQ(missing->percent(), 0.0L);
  }

  // Unlike a missing file, one that opens but holds a bad record throws while the reader is being
  // made.
  EXPECT_THROW(make_file_reader(folder + L"bad.hex"), std::runtime_error);
  std::filesystem::remove_all(dir);
}

TEST(VelmarFileReader, PercentFollowsTheRecordsHandedOut) {
  std::string text;
  // The records are contiguous and as long as the reads below, so each read hands out 16 bytes
  // until the data ends.
  for (unsigned i = 0; i < 4; ++i) text += hex_record(0, i * 16, counting(16));
  text += hex_record(1, 0, {});
  auto reader = details::file_reader_intel_hex_t::from_text(text);
  long double last = reader->percent();
  EXPECT_EQ(last, 0.0L);
  std::uint8_t buffer[16];
  std::uint32_t start;
  while (reader->read(buffer, 16, start) != 0) {
    // Progress may stand still between reads but must not go back.
    EXPECT_GE(reader->percent(), last);
    last = reader->percent();
  }
  // The end record is taken by the read that returns 0.
  EXPECT_GT(reader->percent(), 95.0L);
  EXPECT_LE(reader->percent(), 100.0L);
}

TEST(VelmarFileReader, AnImageForA64KBMemoryIsTakenWholeOrRefusedByItsLine) {
  image_limits_t memory;
  // The end is exclusive: 0xFFFF is the last address taken and 0x10000 the first refused.
  memory.memory_end = 0x10000;
  memory.max_bytes = 0x10000;
  memory.max_file_size = 1 << 20;
  const std::string end = hex_record(1, 0, {});
  // Overlapping records: each counts, so a file cannot make the upgrade
  // write more than the memory holds.
  std::string overlapping;
  // 257 records make 257 * 255 = 65535 bytes, which still fit; the 258th brings 65790 and is the
  // line named. The text is about 135 KB, well under the file limit of 1 MB, so it is the byte
  // count that refuses it.
  for (int i = 0; i < 258; ++i) overlapping += hex_record(0, 0, counting(255));
  // A segment is multiplied by 16 and a linear address shifted up 16 bits: 0x0800 with offset
  // 0x100 is 0x8100, inside, while linear 0001 with offset 0x10 is 0x10010. Segment 0x0FFF with
  // offset 8 starts inside at 0xFFF8, and its ninth byte is the first one outside, so the message
  // names 0x10000 rather than the record's start. It also names the address record that moved the
  // data there, and its line.
  struct {
    const char* what;
    std::string text;
    std::string error;  // empty: taken
  } cases[] = {
      {"extended linear address 0", hex_record(4, 0, {0, 0}) + hex_record(0, 0x10, {1}) + end, ""},
      {"extended segment address inside", hex_record(2, 0, {0x08, 0}) + hex_record(0, 0x100, {1}) + end, ""},
      {"data up to the last address", hex_record(0, 0xFFF0, counting(16)) + end, ""},
      {"extended linear address past the memory",
       hex_record(0, 0, {1}) + hex_record(4, 0, {0, 1}) + hex_record(0, 0x10, {1}) + end,
       "Data outside the device memory at address 10010, placed there by the extended linear address record "
       "0001 of line 2 (line 3)"},
      {"extended segment address past the memory",
       hex_record(2, 0, {0x10, 0x00}) + hex_record(0, 0, {1}) + end,
       "Data outside the device memory at address 10000, placed there by the extended segment address record "
       "1000 of line 1 (line 2)"},
      {"segment and offset running past the memory",
       hex_record(2, 0, {0x0F, 0xFF}) + hex_record(0, 0x0008, counting(16)) + end,
       "Data outside the device memory at address 10000, placed there by the extended segment address record "
       "0FFF of line 1 (line 2)"},
      {"overlapping records past the memory's size", overlapping + end,
       "More data than the 65536 bytes the device memory holds (line 258)"},
  };
  for (const auto& c : cases) {
    const std::string error = error_of([&] { details::file_reader_intel_hex_t::from_text(c.text, memory); });
    EXPECT_EQ(error, c.error) << c.what;
  }
  // An S-record carries its full address, so the message has no other record to name.
  EXPECT_EQ(error_of([&] {
              details::file_reader_motorola_s37_t::from_text(s_record(3, 0x10000, {1}) + s_record(7, 0, {}),
                                                             memory);
            }),
            "Data outside the device memory at address 10000 (line 1)");
  // Eight bytes from 0xFFF8 end exactly at 0x10000, the exclusive end, and are taken.
  EXPECT_EQ(error_of([&] {
              details::file_reader_motorola_s37_t::from_text(
                  s_record_of(1, 0xFFF8, counting(8)) + s_record_of(9, 0, {}), memory);
            }),
            "");

  // A file longer than any image for the memory is refused before it is
  // read: from a file and from text alike.
  image_limits_t small = memory;
  // The text below is 44 + 44 + 12 = 100 bytes and otherwise sound, so only this limit can refuse
  // it.
  small.max_file_size = 64;
  const std::string text = hex_record(0, 0, counting(16)) + hex_record(0, 0x10, counting(16)) + end;
  const std::string too_long =
      "The file is larger than a firmware image for the device can be (more than 64 bytes)";
  EXPECT_EQ(error_of([&] { details::file_reader_intel_hex_t::from_text(text, small); }), too_long);
  auto file = std::filesystem::temp_directory_path() / ("velmar-long-" + std::to_string(getpid()) + ".hex");
  std::ofstream(file) << text;
  // Goes through make_file_reader() to show that the limits passed to it reach the file route with
  // the same message.
  EXPECT_EQ(error_of([&] { make_file_reader(from_utf8(file.string()), small); }), too_long);
  std::filesystem::remove(file);
}
