// The trace window's byte pane: the hex dump text and the text positions of
// a byte range, without a display.
#include <gtest/gtest.h>

#include "net/ui/window_diagnostic.h"

namespace {

net::packet_t bytes_from(unsigned first, std::size_t count) {
  net::packet_t p;
  for (std::size_t i = 0; i < count; ++i) p.push_back(static_cast<std::uint8_t>(first + i));
  return p;
}

}  // namespace

TEST(HexDump, LinesOfSixteenWithPaddedLastLine) {
  struct case_t {
    net::packet_t bytes;
    std::wstring text;
  };
  const std::wstring full = L"0000  30 31 32 33 34 35 36 37 38 39 3a 3b 3c 3d 3e 3f   0123456789:;<=>?\n";
  const case_t cases[] = {
      {{}, L""},
      {{0x41, 0x00, 0x7f}, L"0000  41 00 7f " + std::wstring(41, L' ') + L"A.."},
      {bytes_from(0x30, 16), full},
      {bytes_from(0x30, 20), full + L"0010  40 41 42 43 " + std::wstring(38, L' ') + L"@ABC"},
  };
  for (const auto& c : cases) EXPECT_EQ(net::hex_dump_text(c.bytes), c.text);

  // The characters of a short last line start in the column of the full ones.
  const std::wstring text = net::hex_dump_text(bytes_from(0x30, 20));
  const std::size_t second = text.find(L'\n') + 1;
  EXPECT_EQ(text.find(L'0'), 0u);
  EXPECT_EQ(text.find(L"0123"), 56u);
  EXPECT_EQ(text.find(L"@ABC") - second, 56u);
}

TEST(HexDump, SelectionCoversTheRangesDigits) {
  struct case_t {
    unsigned begin, end;
    long stride;
    std::pair<long, long> positions;
  };
  const case_t cases[] = {
      {2, 5, 74, {12, 20}},
      {2, 5, 73, {12, 20}},
      {0, 16, 74, {6, 74 + 5}},
      {17, 33, 73, {73 + 9, 146 + 8}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(net::hex_dump_selection(c.begin, c.end, c.stride), c.positions) << c.begin << "-" << c.end;
}
