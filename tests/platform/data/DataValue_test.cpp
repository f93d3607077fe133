// Value conversions, date-time numbers and filter expressions of the dataset
// layer, without a database.
#include "platform/data/DataValue.h"

#include <gtest/gtest.h>

#include "platform/data/Filter.h"

// Feeds tables of sample values to the value functions and compares the results. NormalizeValue
// brings a loose value into the form a field kind stores, and CompareValues orders values of mixed
// types. A filter works in two steps: Compile checks the text against the field list and throws
// EDatabaseError if it is malformed, then Matches evaluates it on a row whose values stand in
// field order. An empty TValue stands for null throughout.
TEST(DataValue, NormalizingFollowsTheFieldKind) {
  // The type of the input matters: the text "4.5" is refused for an Integer field, while the
  // number 4.5 is rounded to 5. A size of 4 cuts "abcdef" to "abcd", and 0 sets no limit.
  struct Case {
    TValue in;
    TFieldKind kind;
    int size;
    bool ok;
    TValue out;
  } cases[] = {
      {TValue("  42 "), TFieldKind::Integer, 0, true, TValue(42)},
      {TValue("4.5"), TFieldKind::Integer, 0, false, TValue()},
      {TValue(4.5), TFieldKind::Integer, 0, true, TValue(5)},
      {TValue(""), TFieldKind::Integer, 0, true, TValue()},
      {TValue("TRUE"), TFieldKind::Truth, 0, true, TValue(1)},
      {TValue("fa"), TFieldKind::Truth, 0, true, TValue(0)},
      {TValue("yes"), TFieldKind::Truth, 0, false, TValue()},
      {TValue(7), TFieldKind::Truth, 0, true, TValue(1)},
      {TValue("1e3"), TFieldKind::Number, 0, true, TValue(1000.0)},
      {TValue("abcdef"), TFieldKind::Text, 4, true, TValue("abcd")},
      {TValue(12), TFieldKind::Text, 0, true, TValue("12")},
      {TValue(""), TFieldKind::Text, 4, true, TValue()},
      {TValue("2023-01-05 7:00"), TFieldKind::Timestamp, 0, false, TValue()},
      {TValue("2023-01-05T07:08"), TFieldKind::Timestamp, 0, true, TValue("2023-01-05 07:08:00")},
      {TValue("2023-02-29"), TFieldKind::Timestamp, 0, false, TValue()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ValueToText(c.in, TFieldKind::Text) + " as " + FieldKindName(c.kind));
    TValue out;
    ASSERT_EQ(NormalizeValue(c.in, c.kind, c.size, out), c.ok);
    // A refused value leaves the output unspecified here, so it is compared only on success.
    if (c.ok) {
      EXPECT_EQ(out, c.out);
    }
  }
}

TEST(DataValue, DateTimeNumbersFollowTheProgramsEpoch) {
  EXPECT_EQ(EncodeDateTime(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDateTime(1900, 1, 1), 2.0);
  // Day 0 is 1899-12-30 and the fraction is the time of day, so noon adds 0.5.
  EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 1, 1, 12), 36526.5);
  EXPECT_EQ(DateTimeToText(EncodeDateTime(2024, 12, 31, 23, 59, 59)), "2024-12-31 23:59:59");
  TDateTime t = 0;
  ASSERT_TRUE(TextToDateTime("1999-03-04 05:06:07", t));
  EXPECT_EQ(DateTimeToText(t), "1999-03-04 05:06:07");
  EXPECT_FALSE(TextToDateTime("1999-13-04", t));
  EXPECT_EQ(ValueToText(TValue(1), TFieldKind::Truth), "True");
  EXPECT_EQ(ValueToText(TValue(0.1), TFieldKind::Number), "0.1");
}

TEST(DataValue, OrderingMatchesTheStore) {
  EXPECT_LT(CompareValues(TValue(), TValue(0)), 0);
  EXPECT_EQ(CompareValues(TValue(2), TValue(2.0)), 0);
  // Null sorts before numbers and numbers before text, so 99 precedes "1" whatever the digits say.
  EXPECT_LT(CompareValues(TValue(99), TValue("1")), 0);
  EXPECT_LT(CompareValues(TValue("Z"), TValue("a")), 0);
  EXPECT_LT(CompareValues(TValue("a"), TValue("\xE0")), 0);  // bytes compare unsigned
}

TEST(FilterExpression, EvaluatesOnRows) {
  const std::vector<TFieldDef> fields = {
      {"Code", TFieldKind::Integer, 0, false, {}},
      {"Name", TFieldKind::Text, 10, false, {}},
      {"Flag", TFieldKind::Truth, 0, false, {}},
  };
  const std::vector<TValue> row = {TValue(12), TValue("O'Neil"), TValue(1)};
  const std::vector<TValue> nulls = {TValue(), TValue(), TValue()};
  // A null compares like the blank of its kind: 0, '' or False. That is why NOT (Code = 12 OR Code
  // = 0) is false on the null row: Code = 0 holds there.
  struct Case {
    const char* text;
    bool onRow;
    bool onNulls;
  } cases[] = {
      {"Code = 12", true, false},
      {"code=12.0", true, false},
      {"Code <> 12", false, true},
      {"Code >= '12'", true, false},
      {"Name = 'O''Neil'", true, false},
      {"Name = ''", false, true},
      {"Name > 'N' AND Name < 'P'", true, false},
      {"Flag = True", true, false},
      {"Flag = False", false, true},
      {"[Name] <> 'x' or Code = 0", true, true},
      {"NOT (Code = 12 OR Code = 0)", false, false},
      {"12 = Code", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto filter = TFilterExpression::Compile(c.text, fields);
    EXPECT_EQ(filter->Matches(row), c.onRow);
    EXPECT_EQ(filter->Matches(nulls), c.onNulls);
  }
  // These must already fail in Compile, before a row is seen.
  for (const char* bad :
       {"", "Code", "Code = ", "Code = 1 AND", "(Code = 1", "Code = 'open", "Other = 1", "Code ! 1"})
    EXPECT_THROW(TFilterExpression::Compile(bad, fields), EDatabaseError) << bad;
  EXPECT_EQ(FilterQuote("O'Neil"), "'O''Neil'");
  EXPECT_TRUE(TFilterExpression::Compile("Name = " + FilterQuote("O'Neil"), fields)->Matches(row));
}
