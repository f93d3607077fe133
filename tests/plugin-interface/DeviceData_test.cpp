// The data sheet's model: variables by name, values and commits, the edit
// cycle a plug-in drives against the grid seam, the access-level table and
// the reading of variable kind texts.
#include "plugin-interface/DeviceData.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/datasheet/DataSheetGrid.h"

namespace {

// A grid that records what the data sheet asks of it.
class FakeGrid : public TDataSheetGrid {
 public:
  // The access mode the sheet is told about; it decides which levels count as editable. Mode 1
  // leaves level 1 out, mode 2 lets it in.
  int loginMode = 1;
  // The answer of ShowEditing. False plays a grid that fails to build its editing view, after
  // which the sheet must not be in editing.
  bool canEdit = true;
  // The row whose choice is still open in the grid. PendingChoice compares addresses, so this must
  // point at a variable held by the sheet under test, not at a copy; null means no choice is
  // pending.
  const TDeviceVariable* choiceRow = nullptr;
  std::string choiceValue;
  // Calls in the order they arrive. The tests compare the whole list, so a missing, extra or
  // misplaced call fails.
  std::vector<std::string> calls;

  int LoginMode() const override { return loginMode; }
  void ShowReadOnly(TDeviceData&, char filter) override {
    // std::to_string takes the char as a number, so filter 2 is logged as "read-only 2" and not as
    // the character with code 2.
    calls.push_back("read-only " + std::to_string(filter));
  }
  bool ShowEditing(TDeviceData&) override {
    calls.push_back("editing");
    return canEdit;
  }
  void AcceptRowEdit(TDeviceData&) override { calls.push_back("accept"); }
  void EndRowEdit(TDeviceData&) override { calls.push_back("end row"); }
  void RefreshValues(TDeviceData&) override { calls.push_back("refresh"); }
  void Detach(TDeviceData&) override { calls.push_back("detach"); }
  // Leaves value untouched when it returns false, so the caller must look at the result before it
  // uses the text.
  bool PendingChoice(const TDeviceVariable& variable, std::string& value) const override {
    if (&variable != choiceRow) return false;
    value = choiceValue;
    return true;
  }
};

TEST(DeviceData, VariablesAreFoundByNameWithoutRegardToCaseFirstOneFirst) {
  TDeviceData data;
  // The arguments are name, kind text, maximum length, access level, value and key. Names may
  // repeat: the third variable differs from the first only in letter case, which sets up the
  // duplicate checks below.
  data.AddVariable("Description", "CH", 16, 0, "Door 1", "$$Description");
  data.AddVariable("Address", "IT:1:255", 3, 2, "12", "CfgAddr");
  data.AddVariable("description", "CH", 16, 0, "second", "");

  ASSERT_EQ(data.Count(), 3);
  EXPECT_EQ(data.Strings(1), "Address");
  TDeviceVariable* found = data.FindVariable("DESCRIPTION");
  ASSERT_NE(found, nullptr);
  // The same address as GetVariable(0): a lookup gives the stored variable itself, so a change
  // made through the pointer reaches the sheet.
  EXPECT_EQ(found, data.GetVariable(0));
  EXPECT_EQ(found->Value, "Door 1");
  EXPECT_EQ(found->OriginalValue, "Door 1");
  EXPECT_EQ(found->Key, "$$Description");
  EXPECT_EQ(data.GetVariable(1)->MaxLength, 3);
  EXPECT_EQ(data.GetVariable(1)->Access, 2);
  EXPECT_EQ(data.FindVariable("Nope"), nullptr);
  // With three variables the valid indexes are 0 to 2. A bad index throws, while an unknown name
  // gives null.
  EXPECT_THROW(data.GetVariable(3), std::out_of_range);

  data.DeleteVariable("description");  // the first of the two
  data.DeleteVariable("Nope");
  ASSERT_EQ(data.Count(), 2);
  // With the first match deleted, the later duplicate becomes the one found under that name.
  EXPECT_EQ(data.FindVariable("Description")->Value, "second");
  data.ClearVariables();
  EXPECT_EQ(data.Count(), 0);
  EXPECT_EQ(data.FindVariable("Address"), nullptr);
}

TEST(DeviceData, ACommitReportsAChangeOnceAndAbsentNamesChangeNothing) {
  TDeviceData data;
  data.AddVariable("A", "CH", 8, 0, "old", "");
  // SetValue finds the name without regard to case and changes Value alone. OriginalValue keeps
  // "old" until a commit, which is what lets the commit see a difference.
  data.SetValue("a", "new");
  data.SetValue("Nope", "x");
  EXPECT_EQ(data.GetVariable(0)->Value, "new");
  EXPECT_EQ(data.GetVariable(0)->OriginalValue, "old");
  // The first commit finds "new" against "old", reports the change and takes "new" over as the
  // original. The second then compares equal texts and reports nothing.
  EXPECT_TRUE(data.CommitVariable(0));
  EXPECT_FALSE(data.CommitVariable(0));
  EXPECT_EQ(data.GetVariable(0)->OriginalValue, "new");
  data.SetValue("A", "NEW");  // exact comparison: letter case counts
  EXPECT_TRUE(data.CommitVariableByName("A"));
  // An absent name counts as no change, unlike an index out of range, which throws.
  EXPECT_FALSE(data.CommitVariableByName("Nope"));
  EXPECT_THROW(data.CommitVariable(1), std::out_of_range);
  EXPECT_THROW(data.CommitVariable(-1), std::out_of_range);
}

TEST(DeviceData, ValueTextGivesTimesAsHoursAndMinutesAndThePendingChoiceFirst) {
  struct Case {
    const char* type;
    const char* value;
    const char* text;
  };
  // For TM the seconds go and a one-digit hour gets a leading zero: "7:05:00" gives "07:05". An
  // empty text gives "00:00", an empty hour gets one zero only (":30:00" gives "0:30"), and a text
  // without a colon still ends in one ("12:"). Other kinds pass unchanged, so the same "7:05:00"
  // under CH stays whole.
  const Case cases[] = {
      {"TM", "07:30:00", "07:30"}, {"TM", "7:05:00", "07:05"},   {"TM", "", "00:00"}, {"TM", "12", "12:"},
      {"TM", ":30:00", "0:30"},    {"CH", "7:05:00", "7:05:00"}, {"IT", "", ""},      {"XY", "any", "any"},
  };
  for (const Case& c : cases) {
    TDeviceData data;
    data.AddVariable("V", c.type, 8, 0, c.value, "");
    EXPECT_EQ(data.GetValueText("v"), c.text) << c.type << " " << c.value;
  }

  FakeGrid grid;
  // The grid is declared before the sheet and so outlives it; the sheet holds a pointer to it.
  TDeviceData data(&grid);
  data.AddVariable("Pick", "P:One=1,Two=2", 1, 0, "1", "");
  EXPECT_EQ(data.GetValueText("Pick"), "1");
  // From here the grid holds "2" for this row while the variable's Value is still "1".
  // GetValueText must prefer the grid's text, so a choice not yet stored is already seen.
  grid.choiceRow = data.GetVariable(0);
  grid.choiceValue = "2";
  EXPECT_EQ(data.GetValueText("Pick"), "2");
  EXPECT_EQ(data.GetValueText("Nope"), "");
}

// The sheet of the edit-cycle tests: one variable per access level 0 to 5.
void AddOnePerLevel(TDeviceData& data) {
  // The variables are added in level order, so a variable's index equals its access level and the
  // loops of the tests can use one number for both.
  for (int level = 0; level <= 5; ++level) {
    data.AddVariable("L" + std::to_string(level), "CH", 8, static_cast<std::uint8_t>(level), "v", "");
  }
}

TEST(DeviceData, EditingSnapshotsTheEditableRowsAndCancelGivesTheirValuesBack) {
  FakeGrid grid;
  grid.loginMode = 2;  // maintenance: level 1 is editable too
  TDeviceData data(&grid);
  AddOnePerLevel(data);
  // Written straight into Value, so OriginalValue is still "v". The two texts differ in all rows,
  // which shows afterwards exactly which rows BeginEdit took a snapshot of.
  for (int i = 0; i < data.Count(); ++i) data.GetVariable(i)->Value = "typed";  // not yet snapshot
  // The address of an int serves as the node: the test needs just a non-null pointer, to see that
  // ending the edit sets it back to null.
  int node = 0;
  data.SetNode(reinterpret_cast<TTreeNode*>(&node));

  data.BeginEdit();
  data.BeginEdit();  // already editing: nothing
  EXPECT_TRUE(data.Editing());
  EXPECT_EQ(grid.calls, (std::vector<std::string>{"editing"}));
  // BeginEdit copies Value to OriginalValue for the rows the editing view shows. In login mode 2
  // these are levels 0, 1 and 3; levels 2, 4 and 5 keep "v".
  const char* const snapshot[] = {"typed", "typed", "v", "typed", "v", "v"};  // levels 0, 1, 3
  for (int i = 0; i < 6; ++i) EXPECT_EQ(data.GetVariable(i)->OriginalValue, snapshot[i]) << "level " << i;

  for (int i = 0; i < 6; ++i) data.GetVariable(i)->Value = "edited";
  data.CancelEdit();
  // CancelEdit copies OriginalValue back in the same rows only. Levels 2, 4 and 5 stay "edited"
  // and do not fall back to "v", since they were not part of the edit.
  const char* const restored[] = {"typed", "typed", "edited", "typed", "edited", "edited"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(data.GetVariable(i)->Value, restored[i]) << "level " << i;
  EXPECT_EQ(data.Node(), nullptr);
  EXPECT_TRUE(data.Editing());  // until DetachGrid
  data.DetachGrid();
  EXPECT_FALSE(data.Editing());
  // One list covers the cycle from BeginEdit to DetachGrid. The values are refreshed before the
  // row edit is ended, the detach comes last, and the second BeginEdit has left no entry.
  EXPECT_EQ(grid.calls, (std::vector<std::string>{"editing", "refresh", "end row", "end row", "detach"}));

  // Outside editing, PostEdit and CancelEdit do nothing.
  grid.calls.clear();
  data.PostEdit();
  data.CancelEdit();
  EXPECT_TRUE(grid.calls.empty());
}

TEST(DeviceData, PostAcceptsTheRowEditAndTheCommitsFindTheChanges) {
  FakeGrid grid;
  TDeviceData data(&grid);
  AddOnePerLevel(data);
  int node = 0;
  data.SetNode(reinterpret_cast<TTreeNode*>(&node));
  data.BeginEdit();
  data.SetValue("L3", "changed");
  // PostEdit has the grid accept the row edit and lets go of the node, but commits nothing. Value
  // and OriginalValue of L3 still differ afterwards, and the loop below relies on that to find the
  // change.
  data.PostEdit();
  EXPECT_EQ(data.Node(), nullptr);
  std::vector<std::string> changed;
  // Each commit also resets the original, so a second pass over the variables would report
  // nothing: changes have to be collected in the same loop that commits them.
  for (int i = 0; i < data.Count(); ++i) {
    if (data.CommitVariable(i)) changed.push_back(data.GetVariable(i)->Name);
  }
  EXPECT_EQ(changed, std::vector<std::string>{"L3"});
  data.DetachGrid();
  EXPECT_EQ(grid.calls, (std::vector<std::string>{"editing", "accept", "end row", "detach"}));
}

TEST(DeviceData, AGridThatCannotBuildTheEditingViewLeavesTheSheetAsItWas) {
  FakeGrid grid;
  grid.canEdit = false;
  TDeviceData data(&grid);
  data.AddVariable("A", "CH", 8, 0, "v", "");
  data.SetValue("A", "typed");
  // ShowEditing is asked first and answers false. No snapshot may be taken then: the original
  // stays "v" although Value is already "typed", so the change can still be found by a commit.
  data.BeginEdit();
  EXPECT_FALSE(data.Editing());
  EXPECT_EQ(data.GetVariable(0)->OriginalValue, "v");
}

TEST(DeviceData, WithoutAGridTheViewsDoNothing) {
  TDeviceData data;
  AddOnePerLevel(data);
  data.SetValue("L0", "x");
  // A sheet without a grid must return from these calls without using the null pointer. "x" and
  // "v" at the end show that neither a snapshot nor a restore took place.
  data.ShowReadOnly(1);
  data.BeginEdit();
  EXPECT_FALSE(data.Editing());
  data.CancelEdit();
  data.PostEdit();
  data.DetachGrid();
  EXPECT_EQ(data.GetVariable(0)->Value, "x");
  EXPECT_EQ(data.GetVariable(0)->OriginalValue, "v");

  FakeGrid grid;
  TDeviceData shown(&grid);
  shown.ShowReadOnly(2);
  EXPECT_EQ(grid.calls, std::vector<std::string>{"read-only 2"});
}

TEST(AccessLevel, EachViewShowsTheLevelsOfItsTable) {
  // Per level 0..5 and login mode 1..3: shown in filter 1, filter 2, editing.
  struct Case {
    int level;
    int loginMode;
    bool filter1, filter2, editing;
    const char* letter;
  };
  // Level 1 is the one whose rows differ by login mode here: hidden in mode 1, editable but not in
  // the read-only filters in mode 2, and the reverse in mode 3. Level 4 is shown in none of the
  // three views even in mode 3. Level 6 lies past the known levels and must give false and an
  // empty letter.
  const Case cases[] = {
      {0, 1, true, true, true, ""},     {1, 1, false, false, false, "P"}, {1, 2, false, false, true, "P"},
      {1, 3, true, true, false, "P"},   {2, 1, true, false, false, "R"},  {3, 1, false, true, true, "W"},
      {4, 3, false, false, false, "H"}, {5, 2, true, false, false, "M"},  {6, 3, false, false, false, ""},
  };
  for (const Case& c : cases) {
    auto level = static_cast<std::uint8_t>(c.level);
    EXPECT_EQ(IsShownReadOnly(level, 1, c.loginMode), c.filter1) << c.level << "/" << c.loginMode;
    EXPECT_EQ(IsShownReadOnly(level, 2, c.loginMode), c.filter2) << c.level << "/" << c.loginMode;
    // Filter 0 shows every level of the table, including the hidden level 4 and the unknown level
    // 6.
    EXPECT_TRUE(IsShownReadOnly(level, 0, c.loginMode)) << c.level << "/" << c.loginMode;
    EXPECT_EQ(IsShownEditing(level, c.loginMode), c.editing) << c.level << "/" << c.loginMode;
    EXPECT_STREQ(AccessLetter(level), c.letter);
  }
}

TEST(VariableKind, KindTextsAreReadByTheirFirstCharacters) {
  struct Case {
    const char* type;
    TVariableKind kind;
    TAllowedKeys keys;
  };
  // The first two characters decide, and letter case counts: "ITX" is still an integer, but "it",
  // a lone "I" and "PX" fall back to ReadOnly. For C and P the second character is a mark and may
  // vary, as in "C!" and "P?".
  const Case cases[] = {
      {"IT", TVariableKind::Integer, TAllowedKeys::Digits},
      {"ITX", TVariableKind::Integer, TAllowedKeys::Digits},
      {"HX", TVariableKind::Hex, TAllowedKeys::HexDigits},
      {"TM", TVariableKind::Time, TAllowedKeys::Digits},
      {"CH", TVariableKind::Text, TAllowedKeys::Any},
      {"C:*,USER,$$PhysicalId", TVariableKind::NodeChoice, TAllowedKeys::Any},
      {"C!", TVariableKind::NodeChoice, TAllowedKeys::Any},
      {"P:a=1", TVariableKind::PickList, TAllowedKeys::Any},
      {"P?", TVariableKind::PickList, TAllowedKeys::Any},
      {"U:PLATE", TVariableKind::PhysicalId, TAllowedKeys::HexDigits},
      {"F:3", TVariableKind::Button, TAllowedKeys::Any},
      {"", TVariableKind::ReadOnly, TAllowedKeys::Any},
      {"I", TVariableKind::ReadOnly, TAllowedKeys::Any},
      {"it", TVariableKind::ReadOnly, TAllowedKeys::Any},
      {"X:1", TVariableKind::ReadOnly, TAllowedKeys::Any},
      {"PX", TVariableKind::ReadOnly, TAllowedKeys::Any},
  };
  for (const Case& c : cases) {
    TVariableKindInfo info = ParseVariableKind(c.type);
    EXPECT_EQ(info.Kind, c.kind) << '"' << c.type << '"';
    EXPECT_EQ(info.AllowedKeys, c.keys) << '"' << c.type << '"';
  }
}

TEST(VariableKind, NumbersCarryTheirBoundsOrTheDefaults) {
  struct Case {
    const char* type;
    int minimum, maximum;
  };
  // Each bound falls back by itself when it is missing or not a number: "IT::99" keeps the default
  // minimum with 99 as maximum, "IT:-5" takes -5 with the default maximum, and "IT:x:y" gets both
  // defaults.
  const Case cases[] = {
      {"IT:1:255", 1, 255},
      {"IT", kDefaultMinimum, kDefaultMaximum},
      {"IT::99", kDefaultMinimum, 99},
      {"IT:-5", -5, kDefaultMaximum},
      {"IT:x:y", kDefaultMinimum, kDefaultMaximum},
      {"HX", kDefaultMinimum, kDefaultMaximum},
  };
  for (const Case& c : cases) {
    TVariableKindInfo info = ParseVariableKind(c.type);
    EXPECT_EQ(info.Minimum, c.minimum) << c.type;
    EXPECT_EQ(info.Maximum, c.maximum) << c.type;
  }
}

TEST(VariableKind, ChoiceListsCarryTheirScopeClassesPropertyAndItems) {
  // After the mark, commas part the scope, the classes and the property; semicolons part the
  // classes. Classes keeps the text as written, while ClassList leaves out the blank entry between
  // the two semicolons.
  TVariableKindInfo plain = ParseVariableKind("C:..,PLATEVyr; ;Garvo,$$AddressVyr");
  EXPECT_EQ(plain.ChoiceMark, ':');
  EXPECT_EQ(plain.Scope, "..");
  EXPECT_EQ(plain.Classes, "PLATEVyr; ;Garvo");
  EXPECT_EQ(plain.ClassList, (std::vector<std::string>{"PLATEVyr", "Garvo"}));
  EXPECT_EQ(plain.Property, "$$AddressVyr");
  EXPECT_TRUE(plain.OffersNone);

  EXPECT_FALSE(ParseVariableKind("C!*,USER,$$AddressVyr").OffersNone);

  // Only the first four commas split this text. The remainder is the special text, so it may hold
  // commas itself: "All users, porter too" stays whole.
  TVariableKindInfo special = ParseVariableKind("C?MAIN,USER,$$AddressVyr,9999,All users, porter too");
  EXPECT_EQ(special.Scope, "MAIN");
  EXPECT_EQ(special.Property, "$$AddressVyr");
  EXPECT_EQ(special.SpecialValue, "9999");
  EXPECT_EQ(special.SpecialText, "All users, porter too");
  EXPECT_TRUE(special.OffersNone);
  // The "?" mark alone does not settle OffersNone: the text above with special value 9999 has it,
  // this one with special value 0 does not.
  EXPECT_FALSE(ParseVariableKind("C?*,USER,$$AddressVyr,0,Nobody").OffersNone);

  TVariableKindInfo pick = ParseVariableKind("P:Off=0,On=1,a=b=c,bare");
  ASSERT_EQ(pick.Items.size(), 4u);
  EXPECT_EQ(pick.Items[1].Label, "On");
  EXPECT_EQ(pick.Items[1].Value, "1");
  EXPECT_EQ(pick.Items[2].Label, "a");  // split at the first "="
  EXPECT_EQ(pick.Items[2].Value, "b=c");
  EXPECT_EQ(pick.Items[3].Label, "bare");
  EXPECT_EQ(pick.Items[3].Value, "");

  // For U the whole rest is the class list, without scope or property. The empty entry between the
  // semicolons is dropped from ClassList only.
  TVariableKindInfo device = ParseVariableKind("U:PLATEVyr;;USER");
  EXPECT_EQ(device.Classes, "PLATEVyr;;USER");
  EXPECT_EQ(device.ClassList, (std::vector<std::string>{"PLATEVyr", "USER"}));

  EXPECT_EQ(ParseVariableKind("F:3").ButtonNumber, 3);
  EXPECT_EQ(ParseVariableKind("F:x").ButtonNumber, 0);
}

}  // namespace
