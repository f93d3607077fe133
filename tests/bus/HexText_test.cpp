// The hexadecimal text of bus payloads.
#include "corvida/bus/HexText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvida/bus/Network.h"

namespace {

// The std::string(text, 2) form matters because a literal read as a C string would end at its
// first zero byte. The count sets the output length: a shorter text is padded with 00, a longer
// one is cut.
TEST(HexText, StrToHexWritesUpperCaseDigitsAndPadsWithZeros) {
  EXPECT_EQ(StrToHex(std::string("\x0A\x1B", 2), 2), "0A1B");
  EXPECT_EQ(StrToHex(std::string("\xFF\x00", 2), 4), "FF000000");
  EXPECT_EQ(StrToHex("abc", 2), "6162");
  EXPECT_EQ(StrToHex("abc", 0), "");
  EXPECT_EQ(StrToHex("abc", -3), "");
  EXPECT_EQ(TNetwork::StrToHex("", 1), "00");
}

// A character that is no digit counts as -1, so "G0" gives -1 * 16 + 0 = -16, while a text shorter
// than two characters gives 0.
TEST(HexText, HexToIntReadsTheFirstTwoCharacters) {
  struct Case {
    const char* text;
    int value;
  };
  const std::vector<Case> cases = {
      {"ff", 255}, {"FF", 255}, {"0a", 10}, {"A0xyz", 160}, {"7", 0}, {"", 0}, {"G0", -16}, {"0G", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(HexToInt(c.text), c.value) << c.text;
  EXPECT_EQ(TNetwork::HexToInt("10"), 16);
}

TEST(HexText, HexToStrMakesBytesAndIgnoresAnOddDigit) {
  EXPECT_EQ(HexToStr("ABC"), "\xAB");
  EXPECT_EQ(HexToStr("0A1b"), std::string("\x0A\x1B", 2));
  EXPECT_EQ(HexToStr("00"), std::string(1, '\0'));
  EXPECT_EQ(HexToStr(""), "");
  EXPECT_EQ(TNetwork::HexToStr("4142"), "AB");
}

// The empty text passes, which lets messages without data go through the same check.
TEST(HexText, IsHexBytesAcceptsOnlyWholeBytesOfDigits) {
  EXPECT_TRUE(IsHexBytes(""));
  EXPECT_TRUE(IsHexBytes("0aFf"));
  EXPECT_FALSE(IsHexBytes("0aF"));
  EXPECT_FALSE(IsHexBytes("0g"));
  EXPECT_FALSE(IsHexBytes("0 "));
}

TEST(HexText, LowerHexIsTheTraceForm) {
  const std::uint8_t bytes[] = {0x82, 0x0A, 0xFF};
  EXPECT_EQ(LowerHex(bytes, 3), "820aff");
  EXPECT_EQ(LowerHex(bytes, 0), "");
}

}  // namespace
