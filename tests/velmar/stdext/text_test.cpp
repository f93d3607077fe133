// Text helpers: placeholders, number texts, hex digits, UTF-8, tokens and
// the debug-line buffer.
#include "stdext/text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "stdext/message.h"
#include "support/debug_capture.h"

using namespace stdext;

// Fixes the exact results of the text helpers, mostly as pairs of input and expected text.
// Formatting starts from a pattern, takes its arguments through operator% and gives the result
// with str(). The UTF-8 tests go both ways and expect 0xFFFF in place of each bad sequence. The
// last two tests go beyond plain text: one follows a message through a thrown exception, the other
// reads debug lines back through an installed sink.
TEST(VelmarFormatText, FillsPlaceholdersInOrder) {
  EXPECT_EQ((format_text_t(L"Cannot upgrade devices of type <%1> with file <%2>") % L"A" % L"B").str(),
            L"Cannot upgrade devices of type <A> with file <B>");
  EXPECT_EQ((format_text_t(L"%1 of %2") % L"3" % L"7").str(), L"3 of 7");
  EXPECT_EQ((format_text_t(L"%2 before %1") % L"first" % L"second").str(), L"second before first");
}

TEST(VelmarFormatText, AValueNamedTwiceFillsBothPlaces) {
  const struct {
    const wchar_t* text;
    const wchar_t* filled;
  } cases[] = {
      {L"adapter on %1; check that %1 is its port", L"adapter on COM3; check that COM3 is its port"},
      {L"%1 then %2 then %1", L"COM3 then x then COM3"},
      {L"%2: %1, %1%%1", L"x: COM3, COM3%%1"},
  };
  // Every case gets the same two arguments, also the first, which has no place for the second. In
  // %1%%1 the first %1 is filled, while the doubled percent shields the 1 after it, giving
  // COM3%%1.
  for (const auto& c : cases) EXPECT_EQ((format_text_t(c.text) % L"COM3" % L"x").str(), c.filled) << c.text;
}

TEST(VelmarFormatText, KeepsDoubledPercentAndDropsSurplusArguments) {
  // The doubled percent stays two characters; it is not reduced to one.
  EXPECT_EQ((format_text_t(L"100%% of %1") % L"x").str(), L"100%% of x");
  EXPECT_EQ((format_text_t(L"no placeholder") % L"x").str(), L"no placeholder");
  EXPECT_EQ((format_text_t(L"Found %1 devices") % L"2").str(), L"Found 2 devices");
}

TEST(VelmarFormatText, ArgumentTextIsNeverRenumbered) {
  // A file name with a percent sign stays as it was given.
  EXPECT_EQ((format_text_t(L"file <%1> type <%2>") % L"a%2b.nxe" % L"T").str(), L"file <a%2b.nxe> type <T>");
  // The argument looks like a placeholder itself. Filling it in again would never settle, so
  // inserted text must not be scanned.
  EXPECT_EQ((format_text_t(L"%1") % L"%1").str(), L"%1");
}

TEST(VelmarToText, DigitsInBase) {
  struct {
    unsigned long long value;
    int base, digits;
    const wchar_t* text;
  } cases[] = {{255, 16, 2, L"FF"},
               {5, 10, 3, L"005"},
               {0, 10, 0, L"0"},
               {10, 2, 0, L"1010"},
               {0xABCDEF, 16, 8, L"00ABCDEF"},
               {123456, 10, 2, L"123456"}};
  // The digit count is a minimum: 5 with 3 digits is padded to 005, while 123456 with 2 keeps all
  // six. Zero with a count of 0 still gives one digit.
  for (const auto& c : cases) EXPECT_EQ(to_text(c.value, c.base, c.digits), c.text) << c.value;
  // Bases 1 and 17 lie outside the range; 2 and 16 are accepted above.
  EXPECT_THROW(to_text(5, 1, 0), std::invalid_argument);
  EXPECT_THROW(to_text(5, 17, 0), std::invalid_argument);
}

TEST(VelmarHexValue, DigitsAndLetters) {
  EXPECT_EQ(hex_value(L'0'), 0);
  EXPECT_EQ(hex_value(L'9'), 9);
  EXPECT_EQ(hex_value(L'a'), 10);
  EXPECT_EQ(hex_value(L'F'), 15);
  EXPECT_EQ(hex_value(L'g'), -1);
  EXPECT_EQ(hex_value(' '), -1);
  // Where char is signed this value is negative, and it must still come back as no digit.
  EXPECT_EQ(hex_value('\xC3'), -1);
}

TEST(VelmarUtf8, EncodesEachWidth) {
  EXPECT_EQ(to_utf8(L"A"), "A");
  // 0xE9 is 11101001 in binary: its top bits 00011 go into 110xxxxx as C3, its low six 101001 into
  // 10xxxxxx as A9.
  EXPECT_EQ(to_utf8(std::wstring(1, 0xE9)), "\xC3\xA9");
  EXPECT_EQ(to_utf8(std::wstring(1, 0x20AC)), "\xE2\x82\xAC");
  // A single wchar_t holds this value because wchar_t has 32 bits on Linux.
  EXPECT_EQ(to_utf8(std::wstring(1, 0x1F600)), "\xF0\x9F\x98\x80");
}

TEST(VelmarUtf8, RoundTrips) {
  std::wstring text = L"Porta d'ingresso ";
  text += static_cast<wchar_t>(0xE8);
  text += static_cast<wchar_t>(0x0416);
  // 0xFFFE must survive the round trip, although its neighbour 0xFFFF is what decoding gives for
  // bad input.
  text += static_cast<wchar_t>(0xFFFE);
  text += static_cast<wchar_t>(0x10348);
  EXPECT_EQ(from_utf8(to_utf8(text)), text);
}

TEST(VelmarUtf8, BadAndCutSequencesNeverReadPastTheText) {
  EXPECT_EQ(from_utf8("\x80"), std::wstring(1, 0xFFFF));
  EXPECT_EQ(from_utf8("a\xFF"
                      "b"),
            L"a" + std::wstring(1, 0xFFFF) + L"b");
  // Cut short by the end of the text or by its terminating 0.
  EXPECT_EQ(from_utf8("ab\xE2\x82"), L"ab" + std::wstring(1, 0xFFFF));
  // The explicit length keeps the embedded 0 in the string. C3 expects a second byte but meets
  // that 0, so it gives one mark and the text ends there, without yz.
  EXPECT_EQ(from_utf8(std::string("x\xC3\0yz", 5)), L"x" + std::wstring(1, 0xFFFF));
  EXPECT_EQ(from_utf8(std::string("ok\0ignored", 10)), L"ok");
  // A buffer that ends exactly on a lead byte: nothing beyond it is touched.
  std::string cut = "\xF0";
  EXPECT_EQ(from_utf8(cut), std::wstring(1, 0xFFFF));
}

TEST(VelmarStrings, LowerTrimAndTokens) {
  EXPECT_EQ(to_lower_ascii(L"Firmware/IMAGE.NXE"), L"firmware/image.nxe");
  EXPECT_EQ(trim_blanks("  a b  "), "a b");
  // Blanks here are spaces: the tab in front stays.
  EXPECT_EQ(trim_blanks("\tx "), "\tx");
  EXPECT_EQ(trim_blanks("   "), "");

  std::istringstream in("\ta b,c");
  // Characters of the second argument end a token and come back as tokens of their own; those of
  // the third are dropped. The space is in neither, so it stays inside "a b".
  EXPECT_EQ(read_token(in, ",;", "\t\r\n"), "a b");
  EXPECT_EQ(read_token(in, ",;", "\t\r\n"), ",");
  EXPECT_EQ(read_token(in, ",;", "\t\r\n"), "c");
  // An empty token together with eof tells the caller that the input is used up.
  EXPECT_EQ(read_token(in, ",;", "\t\r\n"), "");
  EXPECT_TRUE(in.eof());

  std::istringstream lines("x\r\n;y");
  EXPECT_EQ(read_token(lines, ",;", "\t\r\n"), "x");
  EXPECT_EQ(read_token(lines, ",;", "\t\r\n"), ";");
  EXPECT_EQ(read_token(lines, ",;", "\t\r\n"), "y");
}

TEST(VelmarErrors, RaiseCarriesUtf8AndSystemTextHasNoLineEnd) {
  try {
    raise_error(L"Read timed out " + std::wstring(1, 0xE9));
    // Reached when nothing was thrown; without it a silent return would pass the test.
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Read timed out \xC3\xA9");
    EXPECT_EQ(from_utf8(e.what()), L"Read timed out " + std::wstring(1, 0xE9));
  }
  std::wstring text = system_error_text(2);
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text.back(), L'\n');
}

TEST(VelmarDebugLine, SendsWholeLinesAndStopsAtItsCapacity) {
  // Must exist before the first line is written, as its constructor installs the sink.
  velmar_test::debug_capture_t capture;
  debug_line_t() << L"Written " << 5 << L" bytes " << -12 << L'\n';
  debug_line_t line;
  line << std::wstring(2000, L'x') << L'\n';
  // The second debug line object is still alive here, so its text must have been sent during the
  // writes, not at destruction.
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], L"Written 5 bytes -12\n");
  // The 2000 characters are cut to the capacity, and the newline no longer fits, so the line
  // arrives without one.
  EXPECT_EQ(lines[1], std::wstring(debug_line_t::capacity, L'x'));
}
