// The edit mask behind the masked time edit: what each position takes, what
// the user sees and the value read and written.
#include "corvida/shell/EditMask.h"

#include <gtest/gtest.h>

#include "corvida/shell/MaskedTimeEdit.h"

namespace {

// Types `keys` one by one from the start of an empty time mask.
struct TypingCase {
  std::string keys;
  std::string shown;
  std::string value;
  std::string rejected;  // the keys refused, in order
};

TEST(TimeEditMask, TypingAcceptsDigitsAndRefusesEverythingElse) {
  const TypingCase cases[] = {
      {"0830", "08:30", "0830", ""},
      {"1", "1_:__", "1   ", ""},       // empty positions read as blanks
      {"08:30", "08:30", "0830", ":"},  // the colon is in place already
      {"a1b2c3d4", "12:34", "1234", "abcd"},
      {" 830", "_8:30", "830", ""},  // a blank fits the optional hour digit
      {"0 ", "0_:__", "0   ", " "},  // but not a required one
      {"123456", "12:34", "1234", "56"},
      {"-+.,/x", "__:__", "", "-+.,/x"},
      {"\xE9"
       "9",
       "9_:__", "9   ", "\xE9"},
  };
  for (const auto& c : cases) {
    TEditMask mask(kTimeEditMask);
    std::size_t cursor = 0;
    std::string rejected;
    for (char key : c.keys)
      if (!mask.TypeChar(key, cursor)) rejected += key;
    EXPECT_EQ(mask.EditText(), c.shown) << c.keys;
    EXPECT_EQ(mask.Text(), c.value) << c.keys;
    EXPECT_EQ(rejected, c.rejected) << c.keys;
  }
}

TEST(TimeEditMask, TypingAtTheColonSkipsItAndBackspaceEmptiesPositions) {
  TEditMask mask(kTimeEditMask);
  mask.SetText("0830");
  std::size_t cursor = 2;  // on the colon
  EXPECT_TRUE(mask.TypeChar('4', cursor));
  EXPECT_EQ(mask.EditText(), "08:40");
  EXPECT_EQ(cursor, 4u);
  cursor = 3;  // right after the colon
  EXPECT_TRUE(mask.Backspace(cursor));
  EXPECT_EQ(cursor, 1u);  // steps over the colon
  EXPECT_EQ(mask.EditText(), "0_:40");
  EXPECT_FALSE(mask.IsComplete());
  cursor = 0;
  EXPECT_TRUE(mask.Backspace(cursor = 1));
  EXPECT_FALSE(mask.Backspace(cursor));  // at the start
  mask.ClearRange(0, 5);
  EXPECT_EQ(mask.EditText(), "__:__");
  EXPECT_EQ(mask.Text(), "");
  cursor = 5;
  EXPECT_FALSE(mask.TypeChar('1', cursor));  // past the end
}

struct ValueCase {
  std::string stored;
  std::string shown;
  std::string value;
};

TEST(TimeEditMask, StoredValuesFillTheMaskFromTheRight) {
  const ValueCase cases[] = {
      {"0000", "00:00", "0000"}, {"0830", "08:30", "0830"},  {"830", "_8:30", "830"},
      {"", "__:__", ""},         {"12345", "12:34", "1234"}, {"08:30", "08:30", "0830"},
      {"ab12", "__:12", "12"},   {" 830", "_8:30", "830"},
  };
  for (const auto& c : cases) {
    TEditMask mask(kTimeEditMask);
    mask.SetText(c.stored);
    EXPECT_EQ(mask.EditText(), c.shown) << c.stored;
    EXPECT_EQ(mask.Text(), c.value) << c.stored;
  }
}

TEST(EditMask, MaskThatKeepsLiteralsAndOptionalFields) {
  TEditMask date("!99/99/0000;1;_");
  EXPECT_EQ(date.Length(), 10u);
  EXPECT_EQ(date.EditText(), "__/__/____");
  date.SetText("24/12/2026");
  EXPECT_EQ(date.EditText(), "24/12/2026");
  EXPECT_EQ(date.Text(), "24/12/2026");
  EXPECT_TRUE(date.IsComplete());

  TEditMask plain("00-00");  // no fields after the picture: literals kept, "_" blank
  EXPECT_EQ(plain.EditText(), "__-__");
  plain.SetText("12");
  EXPECT_EQ(plain.EditText(), "12-__");  // without "!" from the left
  EXPECT_FALSE(plain.IsComplete());

  TEditMask escaped("\\0#0;0;*");
  EXPECT_EQ(escaped.EditText(), "0#*");
  EXPECT_FALSE(escaped.IsInput(0));
  EXPECT_TRUE(escaped.IsInput(2));
}

}  // namespace
