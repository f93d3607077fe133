// The string list with objects and the name-to-integer dictionary on it.
#include "platform/Dictionary.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/StringList.h"

namespace {

// Checks a list that keeps an object pointer beside each string, and a dictionary that gives an
// integer for a name. Both ignore case in lookups and answer with the first match, so the order of
// entries matters when names are equal.
TEST(StringList, KeepsOrderAndFindsWithoutRegardToCase) {
  TStringList list;
  int a = 1, b = 2;
  EXPECT_EQ(list.Add("Velmar", &a), 0);
  EXPECT_EQ(list.Add("Dronik"), 1);
  list.Insert(0, "Tolma", &b);
  // Index 3 equals the count at this point, so the insertion appends.
  list.Insert(3, "velmar");
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Strings(0), "Tolma");
  EXPECT_EQ(list.Objects(0), &b);
  EXPECT_EQ(list.Objects(1), &a);
  EXPECT_EQ(list.Objects(2), nullptr);
  EXPECT_EQ(list.IndexOf("VELMAR"), 1);  // the first of two equal names
  EXPECT_EQ(list.IndexOf("Garvo"), -1);

  // Tolma, Dronik and velmar remain, so the search now reaches the second spelling, moved from 3
  // to 2.
  list.Delete(1);
  EXPECT_EQ(list.IndexOf("velmar"), 2);
  list.SetString(0, "Norvik");
  list.SetObject(0, &a);
  EXPECT_EQ(list.Strings(0), "Norvik");
  EXPECT_EQ(list.Objects(0), &a);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(StringList, IndexOutsideTheListThrows) {
  TStringList list;
  list.Add("x");
  EXPECT_THROW(list.Strings(1), std::out_of_range);
  EXPECT_THROW(list.Objects(-1), std::out_of_range);
  EXPECT_THROW(list.Delete(1), std::out_of_range);
  // With one entry, index 1 would still append; 2 is the first position refused.
  EXPECT_THROW(list.Insert(2, "y"), std::out_of_range);
  EXPECT_EQ(list.Count(), 1);
}

TEST(Dictionary, FirstEntryWinsAndAbsentNameGivesMinusOne) {
  TDictionary dictionary;
  EXPECT_EQ(dictionary.GetValue("VELMAR"), -1);
  dictionary.AddValue("VELMAR", 3);
  dictionary.AddValue("$State: Exp $X", 7);
  dictionary.AddValue("velmar", 9);
  dictionary.AddValue("Negative", -5);
  EXPECT_EQ(dictionary.Count(), 4);
  EXPECT_EQ(dictionary.GetValue("Velmar"), 3);
  EXPECT_EQ(dictionary.GetValue("$state: exp $x"), 7);
  EXPECT_EQ(dictionary.GetValue("Negative"), -5);
  EXPECT_EQ(dictionary.GetValue("DRONIK"), -1);
  // Removing the entry with 3 uncovers the later equal name with 9.
  dictionary.Delete(0);
  EXPECT_EQ(dictionary.GetValue("VELMAR"), 9);
}

}  // namespace
