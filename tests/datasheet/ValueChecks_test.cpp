// The data sheet's rules without a window: the check of each kind on good and
// bad texts with its message, the key filter, which editor a row opens, and
// the choice lists' fixed entries, selection and collected-device query.
#include "platform/datasheet/ValueChecks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/datasheet/KeyFilter.h"

namespace {

// One row of the check table: `kind` is the raw variable kind as ParseVariableKind reads it,
// `text` is what the user typed, and the last three fields are the expected Store, Value and
// Message of the TCellCheck.
struct CheckCase {
  const char* kind;
  const char* text;
  // False with an empty message is a silent refusal, as for an empty "IT" text: nothing is stored
  // and no message is given.
  bool store;
  const char* value;
  const char* message;
};

// Limits are inclusive: 255 passes "IT:1:255" and 256 does not. An upper limit that is no number,
// as in "IT:-5:x", falls back to 2147483647. Hex limits are signed 32-bit values: 80000001 is
// -2147483647, so 80000000 lies one below the range. Numbers are stored as typed ("ff" stays lower
// case), while times are normalised: "7:05" becomes "07:05:00". An empty text is stored for "CH"
// but silently refused for "IT", "HX" and "TM".
const CheckCase kCheckCases[] = {
    {"IT:1:255", "0", false, "", "Value out of range. Expected '1' to '255'"},
    {"IT:1:255", "256", false, "", "Value out of range. Expected '1' to '255'"},
    {"IT:1:255", "255", true, "255", ""},
    {"IT", "", false, "", ""},
    {"IT", "12a", false, "", "'12a' is not a valid integer value"},
    {"IT", "-2147483647", true, "-2147483647", ""},
    {"IT:-5:x", "-6", false, "", "Value out of range. Expected '-5' to '2147483647'"},
    {"HX", "1G", false, "", "Illegal hex digit: 'G'"},
    {"HX", "ff", true, "ff", ""},
    {"HX", "7FFFFFFF", true, "7FFFFFFF", ""},
    {"HX", "", false, "", ""},
    {"HX", "80000000", false, "", "Value out of range. Expected '80000001' to '7FFFFFFF'"},
    // Nine digits would wrap to 0 in 32 bits: still out of range.
    {"HX", "100000000", false, "", "Value out of range. Expected '80000001' to '7FFFFFFF'"},
    {"TM", "07:30", true, "07:30:00", ""},
    {"TM", "23:59", true, "23:59:00", ""},
    {"TM", "7:05", true, "07:05:00", ""},
    {"TM", "", false, "", ""},
    // Checked at the end of the edit: a part of a time is no time.
    {"TM", "07", false, "", "Invalid time"},
    {"TM", "24", false, "", "Invalid time"},
    {"TM", "2599", false, "", "Invalid time"},
    {"TM", "12:5", false, "", "Invalid time"},
    {"TM", "24:00", false, "", "Invalid time"},
    {"TM", "12:60", false, "", "Invalid time"},
    {"TM", "1a:30", false, "", "Invalid time"},
    {"CH", "Door: 1", true, "Door: 1", ""},
    {"CH", "", true, "", ""},
    {"P:a=1", "1", false, "", ""},
    {"F:3", "x", false, "", ""},
};

TEST(DataSheetChecks, EachKindStoresGoodTextsAndRefusesBadOnesWithItsMessage) {
  for (const CheckCase& c : kCheckCases) {
    const TCellCheck check = CheckCellText(ParseVariableKind(c.kind), c.text);
    // The loop reports failures from the same few lines, so the kind and the quoted text identify
    // the failing row.
    const std::string where = std::string(c.kind) + " '" + c.text + "'";
    EXPECT_EQ(check.Store, c.store) << where;
    EXPECT_EQ(check.Value, c.value) << where;
    EXPECT_EQ(check.Message, c.message) << where;
  }
}

// Rows are filled by position, and the three adjacent flags would swap without a compile error:
// keep the order shift, alt, ctrl.
struct KeyCase {
  int key;
  bool shift, alt, ctrl;
  TAllowedKeys allowed;
  TKeyAction action;
};

constexpr auto D = TAllowedKeys::Digits;
constexpr auto H = TAllowedKeys::HexDigits;
constexpr auto A = TAllowedKeys::Any;

// Letters and digits stand for their own virtual key codes. Several rows pair neighbours across a
// border: 'F' and 'G' for hex, F3 and F4, the ";" key with and without Shift. Alt or Ctrl lets a
// key through before the set is consulted, so 'Z' passes under hex digits, and Ctrl+Escape passes
// instead of abandoning the edit.
const KeyCase kKeyCases[] = {
    {'5', false, false, false, D, TKeyAction::Pass},
    {'A', false, false, false, D, TKeyAction::Remove},
    {'A', false, false, false, H, TKeyAction::Pass},
    {'F', false, false, false, H, TKeyAction::Pass},
    {'G', false, false, false, H, TKeyAction::Remove},
    {0x60, false, false, false, D, TKeyAction::Pass},    // keypad 0
    {0x6D, false, false, false, D, TKeyAction::Pass},    // keypad minus
    {0x72, false, false, false, D, TKeyAction::Pass},    // F3
    {0x73, false, false, false, D, TKeyAction::Remove},  // F4
    {0xBA, false, false, false, D, TKeyAction::Remove},  // ";" key
    {0xBA, true, false, false, D, TKeyAction::Pass},     // ":" typed with Shift
    {'Z', false, true, false, H, TKeyAction::Pass},
    {'Z', false, false, true, H, TKeyAction::Pass},
    {'Z', false, false, false, A, TKeyAction::Pass},
    {kVkBack, false, false, false, D, TKeyAction::Pass},
    {kVkEnd, false, false, false, D, TKeyAction::Pass},
    {kVkHome, false, false, false, D, TKeyAction::Pass},
    {kVkLeft, false, false, false, H, TKeyAction::Pass},
    {kVkRight, false, false, false, H, TKeyAction::Pass},
    {kVkDelete, false, false, false, D, TKeyAction::Pass},
    {0x26, false, false, false, D, TKeyAction::Remove},  // Up
    {kVkReturn, false, false, false, A, TKeyAction::Accept},
    {kVkEscape, false, false, false, D, TKeyAction::Abandon},
    {kVkEscape, false, false, true, D, TKeyAction::Pass},
};

TEST(DataSheetKeyFilter, ActsOnlyWithoutModifiersAndKeepsToTheAllowedSet) {
  for (const KeyCase& c : kKeyCases)
    EXPECT_EQ(FilterDataSheetKey(c.key, c.shift, c.alt, c.ctrl, c.allowed), c.action)
        << "key 0x" << std::hex << c.key << " shift " << c.shift << " alt " << c.alt << " ctrl " << c.ctrl;
}

// Times share the digit set with integers, so that set has to let the Shift-typed ":" through, or
// "07:30" could not be entered.
TEST(DataSheetKeyFilter, KindsChooseTheirKeySets) {
  EXPECT_EQ(ParseVariableKind("IT").AllowedKeys, D);
  EXPECT_EQ(ParseVariableKind("TM").AllowedKeys, D);
  EXPECT_EQ(ParseVariableKind("HX").AllowedKeys, H);
  // A "U" row gets the hex key set although it opens a choice list: key set and editor are
  // separate decisions.
  EXPECT_EQ(ParseVariableKind("U:A").AllowedKeys, H);
  EXPECT_EQ(ParseVariableKind("CH").AllowedKeys, A);
  EXPECT_EQ(ParseVariableKind("P:a=1").AllowedKeys, A);
}

TEST(DataSheetEditors, EachKindOpensItsEditor) {
  struct Case {
    const char* kind;
    const char* name;
    TRowEditor editor;
  };
  // The name matters as well as the kind: a "CH" row opens a cell for "Description" but a line
  // editor for the "User name E.P." rows. The unrecognised kind "ZZ" opens no editor, and neither
  // does "F".
  const Case cases[] = {
      {"IT:1:9", "Address", TRowEditor::Cell},
      {"HX", "Mask", TRowEditor::Cell},
      {"TM", "Opens at", TRowEditor::Cell},
      {"CH", "Description", TRowEditor::Cell},
      {"CH", "User name E.P. display row 1", TRowEditor::Line},
      {"CH", "User name E.P. row 4", TRowEditor::Line},
      {"C:*,A,$$Address", "Linked to", TRowEditor::Choice},
      {"P:On=1,Off=0", "Mode", TRowEditor::Choice},
      {"U:A;B", "S/N or Id code", TRowEditor::Choice},
      {"F:3", "Codes", TRowEditor::None},
      {"ZZ", "Firmware", TRowEditor::None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RowEditorFor(ParseVariableKind(c.kind), c.name), c.editor) << c.kind << " " << c.name;
}

// Flattens the items to "Text=Value" strings, so one comparison covers texts, values and order,
// and a failure prints readably.
std::vector<std::string> Texts(const std::vector<TChoiceItem>& items) {
  std::vector<std::string> texts;
  for (const TChoiceItem& item : items) texts.push_back(item.Text + "=" + item.Value);
  return texts;
}

TEST(DataSheetChoices, NodeChoicesOpenWithNoneAndTheSpecialEntry) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Texts(NodeChoiceFixedItems(ParseVariableKind("C:*,A,p"))), V{"None=0"});
  // With "C!" there is no "None" entry, so the fixed part of the list is empty.
  EXPECT_EQ(Texts(NodeChoiceFixedItems(ParseVariableKind("C!*,A,p"))), V{});
  // After "C?" the fourth and fifth parts are the special entry's value and text: "5,Every door"
  // is added behind "None". The parentheses around V{...} are needed because the macro would split
  // its arguments at the comma inside the braces.
  EXPECT_EQ(Texts(NodeChoiceFixedItems(ParseVariableKind("C?*,A,p,5,Every door"))),
            (V{"None=0", "Every door=5"}));
  // A special entry with value 0 replaces "None" instead of following it, so the list does not
  // hold two entries with the same value.
  EXPECT_EQ(Texts(NodeChoiceFixedItems(ParseVariableKind("C?*,A,p,0,Nobody"))), V{"Nobody=0"});
  // A pick list gets no "None" entry and keeps the order of its kind string. "Odd" has no "=" and
  // so gets an empty value.
  EXPECT_EQ(Texts(PickListItems(ParseVariableKind("P:On=1,Off=0,Odd"))), (V{"On=1", "Off=0", "Odd="}));
}

TEST(DataSheetChoices, SelectionIgnoresCaseAndTakesTheFirst) {
  // The first two values differ only in case. Looking up "0a" must give index 0 even though index
  // 1 matches exactly.
  const std::vector<TChoiceItem> items{{"one", "0A"}, {"two", "0a"}, {"three", "b"}};
  EXPECT_EQ(FindChoiceItem(items, "0a"), 0);
  EXPECT_EQ(FindChoiceItem(items, "B"), 2);
  EXPECT_EQ(FindChoiceItem(items, "c"), -1);
  EXPECT_EQ(FindChoiceItem({}, ""), -1);
}

TEST(DataSheetChoices, CollectedDevicesAreListedThroughParameters) {
  // The description contains the same two spaces that separate it from the identifier, so a split
  // at the last gap would return just "east".
  const std::string text = CollectedDeviceText("0011AABBCCDD", "Door  east");
  EXPECT_EQ(text, "0011AABBCCDD  Door  east");
  EXPECT_EQ(CollectedDeviceDescription(text), "Door  east");
  // Without a separator there is no description, and the identifier is not returned in its place.
  EXPECT_EQ(CollectedDeviceDescription("0011AABBCCDD"), "");

  // The first class carries a quote and an SQL word to show that class names stay out of the
  // statement. The blank one is dropped before numbering, so "RLY" becomes :Class1.
  const TCollectedDevicesQuery query = CollectedDevicesQuery({"PNL\"; DROP", " ", "RLY"});
  EXPECT_EQ(query.Classes, (std::vector<std::string>{"PNL\"; DROP", "RLY"}));
  EXPECT_EQ(query.Sql.find("DROP"), std::string::npos);
  // The search is literal, double spaces included: changing the spacing of the built statement
  // fails this test even if the query means the same.
  EXPECT_NE(query.Sql.find("DspProgramId=:Class0  OR DspProgramId=:Class1  )"), std::string::npos);
  // Two classes remain, so a third placeholder would have no value in Classes to go with it.
  EXPECT_EQ(query.Sql.find(":Class2"), std::string::npos);
  EXPECT_NE(query.Sql.find("ImpCodice=:Plant  AND DspStato=:Collected"), std::string::npos);
  EXPECT_NE(query.Sql.find("ORDER BY DspNeuronId"), std::string::npos);
}

}  // namespace
