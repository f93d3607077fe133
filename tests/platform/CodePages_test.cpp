// Code-page conversions, device fonts and the device-font display table.
#include "platform/CodePages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/Settings.h"

namespace {

// Checks conversions between code pages and UTF-8, the choice of the device font by a setting, and
// the display form of device text. Direct conversions run from a table, one test per row; the
// other tests call the functions with literal bytes. The window code page and the settings folder
// belong to the whole process, so the tests that change them put them back. In the UserDeviceFont
// tests the stored setting picks a font, the font picks the device code page, and that page
// decides how text is converted.
struct ConversionCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters, digits
  // or underscores.
  const char* name;
  // A std::string and not a character pointer, so that a row can hold a zero byte inside its text.
  std::string text;
  int from;
  int to;
  std::string expected;
};

class CodePageConversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(CodePageConversion, ConvertsAsExpected) {
  const ConversionCase& c = GetParam();
  EXPECT_EQ(ConvertCodePage(c.text, c.from, c.to), c.expected);
}

// Two kinds of failure are kept apart. A character the target page lacks becomes "?" and the rest
// is converted, while invalid UTF-8 or an unknown page gives the whole input back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, CodePageConversion,
    testing::Values(ConversionCase{"Empty", "", 1252, 437, ""},
                    ConversionCase{"AsciiUnchanged", "PLANT 12;A", 1252, 850, "PLANT 12;A"},
                    ConversionCase{"WesternTo437", "Caf\xE9 \xFC\xDF", 1252, 437, "Caf\x82 \x81\xE1"},
                    ConversionCase{"WesternTo850", "\xE9\xD8\xF5", 1252, 850, "\x82\x9D\xE4"},
                    ConversionCase{"WesternLettersMissingIn866", "Caf\xE9", 1252, 866, "Caf?"},
                    ConversionCase{"EuroMissingIn437And850", "\x80", 1252, 437, "?"},
                    ConversionCase{"EuroMissingIn850", "5\x80", 1252, 850, "5?"},
                    ConversionCase{"UndefinedWesternByteHasNoEqual", "\x81", 1252, 850, "?"},
                    ConversionCase{"CyrillicTo866", "\xC0\xC1\xE0\xFF", 1251, 866, "\x80\x81\xA0\xEF"},
                    ConversionCase{"CyrillicMissingIn437", "\xC0\xC1", 1251, 437, "??"},
                    ConversionCase{"Back437ToWestern", "Caf\x82 \x81\xE1", 437, 1252, "Caf\xE9 \xFC\xDF"},
                    ConversionCase{"Back850ToWestern", "\x82\x9D\xE4", 850, 1252, "\xE9\xD8\xF5"},
                    ConversionCase{"Back866ToCyrillic", "\x80\x81\xA0\xEF", 866, 1251, "\xC0\xC1\xE0\xFF"},
                    ConversionCase{"BoxDrawingMissingInWestern", "\xB0\xC4", 437, 1252, "??"},
                    ConversionCase{"ControlBytesKept", "\x18\x19", 437, 1252, "\x18\x19"},
                    ConversionCase{"Utf8ToWestern", "\xC3\xA9t\xC3\xA9", 65001, 1252, "\xE9t\xE9"},
                    ConversionCase{"InvalidUtf8ComesBackUnchanged", "a\xFF", 65001, 1252, "a\xFF"},
                    ConversionCase{"UnknownCodePageComesBackUnchanged", "\xE9", 1252, 12345, "\xE9"},
                    ConversionCase{"ZeroBytesKept", std::string("a\0b", 3), 1252, 437,
                                   std::string("a\0b", 3)}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

TEST(WindowBoundaryConversion, NeverGivesUp) {
  // A byte the western page leaves undefined keeps its number.
  EXPECT_EQ(CodePageToUtf8("A\x81\xE9", 1252), "A\xC2\x81\xC3\xA9");
  EXPECT_EQ(CodePageToUtf8("\xC0", 1251), "\xD0\x90");
  // An unknown page does not stop this conversion: the byte comes out as U+00E9, just as it would
  // from page 1252.
  EXPECT_EQ(CodePageToUtf8("\xE9", 4242), "\xC3\xA9");
  // Invalid UTF-8 and characters the page lacks become "?".
  EXPECT_EQ(Utf8ToCodePage("\xE2\x82\xAC x \xFF", 1252), "\x80 x ?");
  // The "?" stands for a character, not a byte: the two bytes C3 A9 are one letter that page 1251
  // lacks, and they give a single "?".
  EXPECT_EQ(Utf8ToCodePage("\xD0\x90\xC3\xA9", 1251), "\xC0?");
  EXPECT_EQ(Utf8ToCodePage("", 1252), "");
}

// Conversions reuse their converters: what one leaves behind (a text cut in
// the middle of a character, an unknown page) changes nothing in the next
// one, on this thread or on another converting at the same time.
TEST(WindowBoundaryConversion, EachConversionStartsClean) {
  auto convertAll = [] {
    std::vector<std::string> results;
    for (int round = 0; round < 50; ++round) {
      results.push_back(Utf8ToCodePage("\xD0\x90\xD0", 1251));
      // Starts with the byte that would complete the character cut off in the call before: D0
      // followed by 91 is a valid Cyrillic letter. A converter that kept the leftover D0 would not
      // give the expected "?" here.
      results.push_back(Utf8ToCodePage("\x91 \xC3\xA9", 1252));
      results.push_back(ConvertCodePage("\xE9", 1252, 12345));
      results.push_back(ConvertCodePage("Caf\xE9", 1252, 437));
      results.push_back(CodePageToUtf8("\xC0", 1251));
    }
    return results;
  };
  // One result for each call of a round, in the order of the calls above.
  const std::vector<std::string> once = {"\xC0?", "? \xE9", "\xE9", "Caf\x82", "\xD0\x90"};
  std::vector<std::string> expected;
  for (int round = 0; round < 50; ++round) expected.insert(expected.end(), once.begin(), once.end());
  std::vector<std::string> other;
  std::thread thread([&] { other = convertAll(); });
  // Runs while the other thread converts. A failed EXPECT goes on to the join, whereas an ASSERT
  // would return and destroy a running thread object, which ends the program. `other` is read only
  // after the join.
  EXPECT_EQ(convertAll(), expected);
  thread.join();
  EXPECT_EQ(other, expected);
}

TEST(WindowCodePage, DefaultsToWesternAndCanBeSet) {
  EXPECT_EQ(WindowCodePage(), 1252);
  SetWindowCodePage(1251);
  EXPECT_EQ(WindowCodePage(), 1251);
  // The page is process-wide, and later conversions or a repeated run expect the default.
  SetWindowCodePage(1252);
}

TEST(DeviceFonts, NamesAndCodePages) {
  EXPECT_EQ(DeviceFontName(0), "Ostrel437");
  EXPECT_EQ(DeviceFontName(1), "Ostrel866");
  EXPECT_EQ(DeviceFontName(2), "Ostrel850");
  EXPECT_EQ(FontCodePage("Ostrel437"), 437);
  EXPECT_EQ(FontCodePage("Ostrel866"), 866);
  EXPECT_EQ(FontCodePage("Ostrel850"), 850);
  EXPECT_EQ(FontCodePage("OstrelXYZ"), 850);
  EXPECT_EQ(FontCodePage(""), 850);
  EXPECT_EQ(WindowsCodePageForDevice(866), 1251);
  EXPECT_EQ(WindowsCodePageForDevice(437), 1252);
  EXPECT_EQ(WindowsCodePageForDevice(850), 1252);
}

TEST(DeviceFonts, DisplayLineLayout) {
  // The three arrays are read by the same index: code 2 gives a length of 15 and a count of 2, and
  // codes 0, 3 and 5 give zero for both.
  const int codes[] = {1, 2, 4, 0, 3, 5};
  const int lengths[] = {20, 15, 9, 0, 0, 0};
  const int counts[] = {4, 2, 1, 0, 0, 0};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(GetFontLineLength(codes[i]), lengths[i]) << codes[i];
    EXPECT_EQ(GetFontLineCount(codes[i]), counts[i]) << codes[i];
  }
}

// Each test gets an empty settings folder of its own.
class UserDeviceFont : public testing::Test {
 protected:
  void SetUp() override {
    // The variable must be set before the test runs, since a string cannot be built from a null
    // pointer. The value is copied because the setenv below may replace the text it points to.
    old_ = std::getenv("CORVIDA_CONFIG_DIR");
    dir_ = std::filesystem::path(old_) / testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir_);
    setenv("CORVIDA_CONFIG_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    // Restored first, or the next test would take this test's removed folder as its base.
    setenv("CORVIDA_CONFIG_DIR", old_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  std::string old_;
  std::filesystem::path dir_;
};

// A setting that is no number or lies outside 0 to 2 falls back to the first font. Only the font
// for page 866 has a charset of its own.
TEST_F(UserDeviceFont, ChosenBySettingWithFallbackToFirstFont) {
  const struct {
    const char* setting;
    const char* font;
    int charset;
  } cases[] = {{"", "Ostrel437", 1},  {"0", "Ostrel437", 1},  {"1", "Ostrel866", 204}, {"2", "Ostrel850", 1},
               {"3", "Ostrel437", 1}, {"-1", "Ostrel437", 1}, {"x", "Ostrel437", 1}};
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteIniString("UserNameFont", c.setting));
    EXPECT_EQ(GetUserNameFont(), c.font) << c.setting;
    EXPECT_EQ(GetUserNameCharset(), c.charset) << c.setting;
  }
}

TEST_F(UserDeviceFont, DeviceConversionFollowsTheFont) {
  ASSERT_TRUE(WriteIniString("UserNameFont", "1"));
  EXPECT_EQ(ConvertToDeviceCodePage("\xC0\xE9"), "\x80\xA9");  // 1251 to 866
  EXPECT_EQ(ConvertFromDeviceCodePage("\x80\xA9"), "\xC0\xE9");
  ASSERT_TRUE(WriteIniString("UserNameFont", "0"));
  // The setting works from the next call on. Byte C0 is now read as a western letter that page 437
  // lacks, so it gives "?", while under setting "1" it was Cyrillic and had an equal.
  EXPECT_EQ(ConvertToDeviceCodePage("\xE9\xC0"), "\x82?");  // 1252 to 437
  EXPECT_EQ(ConvertFromDeviceCodePage("\x82"), "\xE9");
  ASSERT_TRUE(WriteIniString("UserNameFont", "2"));
  EXPECT_EQ(ConvertToDeviceCodePage("\xD8"), "\x9D");  // 1252 to 850
  EXPECT_EQ(ConvertToDeviceCodePage(""), "");
}

// Control bytes are shown as the device's glyphs here, where ConvertCodePage keeps them: 18
// becomes an up arrow. The explicit length of 6 keeps the final zero byte in the input, which then
// shows as a blank.
TEST(DeviceTextDisplay, ShowsTheDeviceGlyphs) {
  // Smiley, up and down arrows, delete glyph, filled square, blank for zero.
  EXPECT_EQ(DeviceTextToDisplayUtf8(std::string("\x01\x18\x19\x7F\xFE\x00", 6), 437),
            "\xE2\x98\xBA\xE2\x86\x91\xE2\x86\x93\xE2\x8C\x82\xE2\x96\xA0 ");
  EXPECT_EQ(DeviceTextToDisplayUtf8("Ab\x82", 437), "Ab\xC3\xA9");
  EXPECT_EQ(DeviceTextToDisplayUtf8("\x80\x18", 866), "\xD0\x90\xE2\x86\x91");
  EXPECT_EQ(DeviceTextToDisplayUtf8("\x9D\x03", 850), "\xC3\x98\xE2\x99\xA5");
  EXPECT_EQ(DeviceTextToDisplayUtf8("", 850), "");
}

}  // namespace
