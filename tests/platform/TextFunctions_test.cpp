// The shared text functions, case tables first.
#include "platform/TextFunctions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The first separator splits the text, so "a;b;c" gives "a" and "b;c". Without a match, or with an
// empty separator, the whole text counts as before and nothing as after.
TEST(TextFunctions, ExtractBeforeAndAfter) {
  const struct {
    std::string text, separator, before, after;
  } cases[] = {
      {"PLANT;MAIN", ";", "PLANT", "MAIN"},
      {"PLANT", ";", "PLANT", ""},
      {"a;b;c", ";", "a", "b;c"},
      {"key=>value", "=>", "key", "value"},
      {";x", ";", "", "x"},
      {"x;", ";", "x", ""},
      {"", ";", "", ""},
      {"PLANT;MAIN", "", "PLANT;MAIN", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractBefore(c.text, c.separator), c.before) << c.text << " / " << c.separator;
    EXPECT_EQ(ExtractAfter(c.text, c.separator), c.after) << c.text << " / " << c.separator;
  }
}

// The flag chooses between the first match and every match. Inserted text is not searched again,
// which is why "aaa" with "a" replaced by "aa" ends at six letters. An empty pattern changes
// nothing.
TEST(TextFunctions, ReplaceText) {
  const struct {
    std::string text, pattern, replacement;
    bool all;
    std::string expected;
  } cases[] = {
      {"a.b.c", ".", "-", false, "a-b.c"},
      {"a.b.c", ".", "-", true, "a-b-c"},
      {"abc", ".", "-", true, "abc"},
      {"aaa", "a", "aa", true, "aaaaaa"},
      {"..", ".", "", true, ""},
      {"abc", "", "-", true, "abc"},
      {"", ".", "-", true, ""},
      {"x<>y<>", "<>", "", true, "xy"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceText(c.text, c.pattern, c.replacement, c.all), c.expected) << c.text;
  }
}

TEST(TextFunctions, JoinPathKeepsWindowsSeparators) {
  const struct {
    std::string folder, name, expected;
  } cases[] = {
      {"C:\\Data\\", "\\Plant.db", "C:\\Data\\Plant.db"},
      {"C:\\Data", "Plant.db", "C:\\Data\\Plant.db"},
      {"\\", "Plant.db", "\\\\Plant.db"},  // a one-character folder keeps its backslash
      {"\\", "\\Plant.db", "\\\\Plant.db"},
      {"C:\\Data", "\\", "C:\\Data\\\\"},  // a one-character name keeps its backslash
      {"", "x", "\\x"},
      {"C:\\Data\\\\", "x", "C:\\Data\\\\x"},  // only one final backslash is dropped
  };
  for (const auto& c : cases)
    EXPECT_EQ(JoinPath(c.folder, c.name), c.expected) << c.folder << " + " << c.name;
  // JoinPath works with backslashes whatever the platform; NativePath is the separate step that
  // turns them into slashes and leaves a slash path as it is.
  EXPECT_EQ(NativePath("C:\\Data\\Plant.db"), "C:/Data/Plant.db");
  EXPECT_EQ(NativePath("/home/x/Data"), "/home/x/Data");
}

// A half that is missing or not a number reads as 0. In "1:2:3" the second half is "2:3", which is
// no number, so b becomes 0.
TEST(TextFunctions, Pairs) {
  EXPECT_EQ(MakePair(10010, 3), "10010:3");
  EXPECT_EQ(MakePair(-1, 0), "-1:0");
  const struct {
    std::string text;
    int a, b;
  } cases[] = {{"10010:3", 10010, 3}, {"12", 12, 0}, {"x:3", 0, 3},   {"5:y", 5, 0},
               {":", 0, 0},           {"", 0, 0},    {"1:2:3", 1, 0}, {"-4:-5", -4, -5}};
  for (const auto& c : cases) {
    // Starting at 99 shows that both outputs are written even when the text holds no number.
    int a = 99, b = 99;
    SplitPair(c.text, a, b, ";");  // the separator argument is not read
    EXPECT_EQ(a, c.a) << c.text;
    EXPECT_EQ(b, c.b) << c.text;
  }
}

TEST(TextFunctions, Ranges) {
  EXPECT_TRUE(InRange(5, 5, 10));
  EXPECT_TRUE(InRange(10, 5, 10));
  EXPECT_FALSE(InRange(11, 5, 10));
  EXPECT_FALSE(InRange(4, 5, 10));
  // Touching ends are not treated alike: 3..5 overlaps 5..10 at its lower end, but 10..12 does not
  // overlap it at its upper end. The order of the two ranges therefore matters.
  const struct {
    int first1, last1, first2, last2;
    bool overlap;
  } cases[] = {
      {5, 10, 3, 5, true},  {5, 10, 10, 12, false}, {5, 10, 6, 8, true},  {5, 10, 5, 10, true},
      {5, 10, 4, 11, true}, {5, 10, 11, 12, false}, {5, 10, 1, 4, false}, {5, 10, 9, 12, true},
      {5, 10, 5, 12, true}, {5, 10, 4, 7, true},    {5, 5, 5, 7, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RangesOverlap(c.first1, c.last1, c.first2, c.last2), c.overlap)
        << c.first1 << ".." << c.last1 << " / " << c.first2 << ".." << c.last2;
  }
}

TEST(TextFunctions, FixedWidthFields) {
  EXPECT_EQ(FitToWidth("abc", 5), "abc  ");
  EXPECT_EQ(FitToWidth("abcdef", 3), "abc");
  EXPECT_EQ(FitToWidth("abc", 3), "abc");
  EXPECT_EQ(FitToWidth("", 2), "  ");
  EXPECT_EQ(FitToWidth("abc", 0), "");
  EXPECT_EQ(FitToWidth("abc", -1), "");

  // The field index counts from 0, so index 2 at width 3 starts at character 6. "abcdefg" has just
  // "g" left there, and the field is filled up with spaces.
  EXPECT_EQ(GetFixedField("abcdefghi", 1, 3), "def");
  EXPECT_EQ(GetFixedField("abcdefghi", 2, 3), "ghi");
  EXPECT_EQ(GetFixedField("abcdefg", 2, 3), "g  ");
  EXPECT_EQ(GetFixedField("abc", 5, 3), "   ");

  // The numbers are index, field count and width. The result has count times width characters:
  // shorter text is padded and longer text cut, here to 9.
  EXPECT_EQ(SetFixedField("abcdef", "x", 1, 3, 3), "abcx     ");
  EXPECT_EQ(SetFixedField("abcdefghijkl", "xyzw", 0, 3, 3), "xyzdefghi");
  // Count 4 and width 5 give 20 characters: three blank fields, then "line" padded to 5.
  EXPECT_EQ(SetFixedField("", "line", 3, 4, 5), std::string(15, ' ') + "line ");
  EXPECT_EQ(SetFixedField("abc", "x", 3, 3, 1), "abc");  // index outside the fields
  EXPECT_EQ(SetFixedField("abc", "x", -1, 3, 1), "abc");
}

// A backslash and two hex digits become one byte, so "\41" gives "A". If two characters follow but
// are not both hex digits, just the backslash is dropped.
TEST(TextFunctions, DecodeEscapes) {
  const struct {
    std::string text, expected;
  } cases[] = {
      {"ab\\41cd", "abAcd"}, {"\\4a\\4A", "JJ"}, {"x\\n", "x\\n"},  // one character after the backslash: kept
      {"x\\", "x\\"},        {"\\\\41", "\\41"},  // escaped backslash, then the digits read normally
      {"\\q12", "q12"},      {"\\g1x", "g1x"},   {"\\00", std::string(1, '\0')},
      {"\\FF", "\xFF"},      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeEscapes(c.text), c.expected) << c.text;
}

// A character that is no hex digit counts as digit 0 and does not end the reading: "1G" is 1 * 16
// + 0 = 16. Longer input keeps its low 32 bits, so "100000001" gives 1.
TEST(TextFunctions, HexTextToInt) {
  const struct {
    std::string text;
    int value;
  } cases[] = {{"", 0},
               {"0", 0},
               {"1F", 31},
               {"ff", 255},
               {"1G", 16},
               {"G", 0},
               {"7FFFFFFF", 0x7FFFFFFF},
               {"FFFFFFFF", -1},
               {"100000001", 1}};
  for (const auto& c : cases) EXPECT_EQ(HexTextToInt(c.text), c.value) << c.text;
}

TEST(TextFunctions, KeySets) {
  std::string digits = DigitKeySet();
  // Ten digits plus the codes from 0x60 to 0x72, which are 19 values, make 29.
  ASSERT_EQ(digits.size(), 29u);
  EXPECT_EQ(digits.substr(0, 10), "0123456789");
  EXPECT_EQ(digits[10], '\x60');
  EXPECT_EQ(digits[28], '\x72');
  EXPECT_EQ(HexKeySet(), digits + "ABCDEF");
}

// Leading spaces are accepted but trailing ones are not, and "$" or "0x" marks hexadecimal. A
// value outside the int range is refused, not wrapped.
TEST(TextFunctions, IntegerReading) {
  const struct {
    std::string text;
    bool ok;
    int value;
  } cases[] = {
      {"42", true, 42},
      {"  -7", true, -7},
      {"+3", true, 3},
      {"$1A", true, 26},
      {"0x10", true, 16},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"", false, 0},
      {"  ", false, 0},
      {"12 ", false, 0},
      {"1.5", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"abc", false, 0},
  };
  for (const auto& c : cases) {
    // A refused text must leave the variable alone, so 1234 has to survive; StrToIntDef returns
    // its default instead.
    int value = 1234;
    EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 1234) << c.text;
    EXPECT_EQ(StrToIntDef(c.text, -99), c.ok ? c.value : -99) << c.text;
  }
}

TEST(TextFunctions, SameTextIgnoresAsciiCase) {
  EXPECT_TRUE(SameText("Environment", "ENVIRONMENT"));
  EXPECT_TRUE(SameText("", ""));
  EXPECT_FALSE(SameText("abc", "abd"));
  EXPECT_FALSE(SameText("abc", "ab"));
}

}  // namespace
