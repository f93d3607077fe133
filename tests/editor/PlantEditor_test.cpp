// The plant editor's logic on the real host: drop rules and insertion, cut,
// copy and paste, remove, the generation of values from a pattern, and the
// refusal of tree changes while a bus operation runs. The device types come
// from the editor's test plug-in DllEditorTest, loaded by the real registry.
#include "corvida/editor/PlantEditor.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvida/plant/DataModules.h"
#include "corvida/plant/PlantMaintenance.h"
#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "platform/datasheet/DeviceData.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "tests/editor/EditorTestTypes.h"
#include "tests/support/host/HostHarness.h"

namespace {

// EditorType makes an entry for each class name the tests drop or drag. A new class must be added
// here before TypeIndex or Drop can find it, and "NoSuchType" has to stay out, because one test
// needs its lookup to fail.
THostHarnessOptions EditorOptions() {
  THostHarnessOptions options;
  options.Types = {EditorType("EdSite"), EditorType("EdUnit", 1100), EditorType("EdPanel", 1110),
                   EditorType("Garvo"), EditorType("USER")};
  return options;
}

// Answers the editor's dialogs from fields the test sets.
class TFakeUi : public TPlantEditorUi {
 public:
  // Kept as text, not as a number, so that a test can also answer with something that is no
  // number.
  std::string Copies = "1";
  // Answers of AskCopies before Copies, in order; nullopt cancels.
  std::deque<std::optional<std::string>> CopiesAnswers;
  std::vector<std::string> Values;  // answers of AskValue, in order
  int CopiesAsked = 0;
  std::vector<std::string> CopiesShown;  // the number each copies prompt opened with
  std::string CopiesTitle;               // the caption of the last copies prompt

  // The request is recorded before the answer is chosen, so a cancelled prompt counts in
  // CopiesAsked and CopiesShown too.
  bool AskCopies(const TCopiesRequest& request, TCopiesAnswer& answer) override {
    ++CopiesAsked;
    CopiesShown.push_back(request.Initial);
    CopiesTitle = request.Title;
    std::optional<std::string> typed = Copies;
    // A queued answer goes before Copies and is used up by its prompt. With {"abc", nullopt} the
    // first prompt returns "abc" and the second returns false, which is a cancel, and leaves
    // answer untouched.
    if (!CopiesAnswers.empty()) {
      typed = CopiesAnswers.front();
      CopiesAnswers.pop_front();
    }
    if (!typed) return false;
    answer.Count = *typed;
    return true;
  }
  // With no answer left this acts as a cancel and leaves value as it was. Each answer serves one
  // prompt, so a test has to queue as many as the editor will ask for.
  bool AskValue(const std::string&, std::string& value) override {
    if (Values.empty()) return false;
    value = Values.front();
    Values.erase(Values.begin());
    return true;
  }
};

// The tree as text: each node's text, its children in parentheses.
std::string Shape(TTreeNode* first) {
  std::string text;
  for (TTreeNode* node = first; node; node = node->GetNextSibling()) {
    if (!text.empty()) text += ",";
    text += node->Text();
    // Recursion starts at the first child and the loop walks its siblings, so passing the tree's
    // first node covers all top-level nodes as well. A root S with children A and B, where A holds
    // A1, gives "S(A(A1),B)"; a null node gives an empty string.
    if (node->HasChildren()) text += "(" + Shape(node->GetFirstChild()) + ")";
  }
  return text;
}

// Common ground for the editor tests: a host harness, the plant's data module, scripted dialogs
// and the editor working on all three. Tests change the tree through Add or the editor, then
// compare Shape and the recorded boxes.
class PlantEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(harness.Ready());
    module.TblDispositivi.Open();
  }

  // Puts a node in through the harness, not through the editor's drop, so no copies prompt is
  // involved. It uses EXPECT because gtest's ASSERT macros need a function that returns void;
  // after a failure the caller still gets the null pointer.
  TTreeNode* Add(const std::string& cls, TTreeNode* parent, const std::string& text) {
    TTreeNode* node = harness.Drop(cls, parent, text);
    EXPECT_NE(node, nullptr) << cls << " " << text;
    return node;
  }
  int TypeIndex(const std::string& cls) { return harness.Registry().IndexOf(cls); }
  // Selects `node` as a click in the window would.
  void Select(TTreeNode* node) { harness.Tree().Select(node); }
  // Copies the texts of the boxes recorded so far. A test that compares the whole list has to call
  // ClearRecord first if earlier steps opened boxes.
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : harness.Prompter().Boxes()) texts.push_back(box.text);
    return texts;
  }
  // Saves, then loads the plant again from Dispositivi.
  void Reload() {
    // Saving has to come first, or the load would bring back the plant without the latest edits.
    // After a reload the tests start again from GetFirstNode and do not use node pointers taken
    // before it.
    editor.SavePlant();
    editor.LoadPlant(harness.Shell().PlantCode());
  }

  // The order of these members matters: module and editor are built from harness, and editor also
  // from module and ui. C++ destroys them in reverse, so the editor goes before the things it was
  // given.
  THostHarness harness{EditorOptions()};
  // The plant code is read from the shell at each call instead of being copied here, so a test
  // that sets another code later is followed.
  TDatMdlPlant module{[this] { return harness.Shell().PlantCode(); }};
  TFakeUi ui;
  TPlantEditor editor{harness.Host(), module, ui};
};

TEST_F(PlantEditorTest, DragOverOffersADropOnlyWhereTheTypeIsAccepted) {
  TTreeNode* site = Add("EdSite", nullptr, "Site");
  TTreeNode* panel = Add("EdPanel", site, "Panel");
  // A null target stands for the empty space of the tree, which means the top level. EdSite is
  // accepted there and nowhere else in the table, while EdUnit and EdPanel are accepted under a
  // site.
  struct Case {
    const char* type;
    TTreeNode* target;
    bool offered;
  } cases[] = {
      {"EdUnit", site, true},    {"EdUnit", panel, false}, {"EdUnit", nullptr, false},
      {"EdSite", nullptr, true}, {"EdSite", site, false},  {"EdPanel", site, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(editor.BeginTypeDrag(TypeIndex(c.type)));
    EXPECT_EQ(editor.DragOver(c.target), c.offered)
        << c.type << " over " << (c.target ? c.target->Text() : "space");
    // The target is remembered even when the drop is refused, so this check holds for the refused
    // rows of the table as well.
    EXPECT_EQ(editor.Drag().Target, c.target);
    editor.EndDrag();
    EXPECT_EQ(editor.Drag().Kind, ddkNone);
  }
}

// A drop released where it is refused changes nothing and says where the
// device can go: the top of the tree and the nodes that take it.
TEST_F(PlantEditorTest, ARefusedDropSaysWhereTheDeviceCanGo) {
  TTreeNode* site = Add("EdSite", nullptr, "Site");
  TTreeNode* panel = Add("EdPanel", site, "Panel");
  // The d is written as \x64 because a hex escape takes in all hex digits that follow it: "\xFCd"
  // would be read as one escape with the value FCD, too large for a char. The u after \xE4 is no
  // hex digit, so that escape ends by itself.
  Add("EdSite", nullptr, "H\xE4user S\xFC\x64");
  const std::string shape = Shape(harness.Tree().GetFirstNode());
  struct Case {
    const char* type;
    TTreeNode* target;
    std::string box;
  } const cases[] = {
      {"EdPanel", panel,
       "\"EdPanel device\" cannot go under \"Panel\".\nIt can go:\n- under \"Site\"\n- under \"H\xE4user "
       "S\xFC\x64\""},
      {"EdSite", site, "\"EdSite device\" cannot go under \"Site\".\nIt can go:\n- at the top of the tree"},
      {"USER", nullptr,
       "\"USER device\" cannot go at the top of the tree.\nIt can go:\n- under \"Site\"\n- "
       "under \"H\xE4user S\xFC\x64\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Cleared for each case so that the list compared below holds the box of this refusal alone.
    // Since exactly one box is expected, DragOver must stay silent and leave the message to
    // RefuseDrop.
    harness.Prompter().ClearRecord();
    ASSERT_TRUE(editor.BeginTypeDrag(TypeIndex(c.type)));
    ASSERT_FALSE(editor.DragOver(c.target));
    editor.RefuseDrop(c.target);
    editor.EndDrag();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box});
    EXPECT_EQ(Shape(harness.Tree().GetFirstNode()), shape);
  }
}

// A command that cannot apply is disabled, and the Delete key that cannot
// remove says why: "Replace device type" only for a physical device of the
// Zq bus, removal only in design (or on the physical plant in maintenance).
TEST_F(PlantEditorTest, ACommandThatCannotApplyIsDisabledOrSaysWhy) {
  TTreeNode* site = Add("EdSite", nullptr, "Site");
  TTreeNode* panel = Add("EdPanel", site, "Panel");
  // With nothing selected there is nothing to remove, and the reason is expected to be empty
  // instead of a message.
  Select(nullptr);
  EXPECT_FALSE(editor.MenuAvailability().ReplaceType);
  EXPECT_EQ(editor.RemoveRefusal(), "");
  Select(panel);
  EXPECT_FALSE(editor.MenuAvailability().ReplaceType) << "a LON device";
  const struct {
    std::uint8_t login;
    bool removes;
    std::string why;
  } modes[] = {
      {1, true, ""},
      {2, false, "In maintenance no device is removed: log in for design to remove it."},
      {3, false, "Devices are removed only when logged in for design."},
  };
  for (const auto& m : modes) {
    harness.Shell().Login = m.login;
    EXPECT_EQ(editor.MenuAvailability().Remove, m.removes) << int(m.login);
    EXPECT_EQ(editor.RemoveRefusal(), m.why) << int(m.login);
  }
  // Removal has to be allowed by the login again before the cut; otherwise the reason could come
  // from the login and not from the pending operation.
  harness.Shell().Login = 1;
  ASSERT_TRUE(editor.Cut());
  EXPECT_EQ(editor.RemoveRefusal(), "Finish or cancel the pending cut, copy or move first.");
}

TEST_F(PlantEditorTest, DropInsertsStoresAndSelectsTheNewDevice) {
  TTreeNode* site = Add("EdSite", nullptr, "Site");
  ASSERT_TRUE(editor.BeginTypeDrag(TypeIndex("EdPanel")));
  editor.Drop(site);
  ASSERT_EQ(site->Count(), 1);
  EXPECT_EQ(site->GetFirstChild()->Text(), "EdPanel device");
  EXPECT_TRUE(site->GetFirstChild()->Selected());
  // The drop has already stored the device, so the plant does not count as modified. That is also
  // why the test can call LoadPlant next without SavePlant and still expect the panel.
  EXPECT_FALSE(harness.Shell().PlantModified());
  EXPECT_EQ(editor.Drag().Kind, ddkNone);

  editor.LoadPlant(harness.Shell().PlantCode());
  EXPECT_EQ(Shape(harness.Tree().GetFirstNode()), "Site(EdPanel device)");
}

TEST_F(PlantEditorTest, MoreCopiesThanThePlugInAcceptsAddsWhatFitsAndSaysHowMany) {
  TTreeNode* site = Add("EdSite", nullptr, "Site");
  // Five copies are asked for in one prompt, the plug-in takes three, and those three stay in the
  // tree; the drop is not undone because the rest did not fit.
  ui.Copies = "5";
  ASSERT_TRUE(editor.BeginTypeDrag(TypeIndex("EdUnit")));
  editor.Drop(site);
  EXPECT_EQ(ui.CopiesAsked, 1);
  EXPECT_EQ(site->Count(), 3);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Physical plant limits exeeded. Only 3 items added"});
}

// A count that is no number is refused with a message naming it and asked
// again, showing what was typed; the drop goes on with the number given
// then, and only Cancel gives it up.
TEST_F(PlantEditorTest, CopiesThatAreNoNumberAreAskedAgain) {
  TTreeNode* site = Add("EdSite", nullptr, "Site");
  ui.CopiesAnswers = {"abc", "", "2x", "2"};
  ASSERT_TRUE(editor.BeginTypeDrag(TypeIndex("EdUnit")));
  editor.Drop(site);
  EXPECT_EQ(site->Count(), 2);
  EXPECT_EQ(ui.CopiesTitle, "EdUnit device");  // the prompt says what is being added
  // The first prompt opens with "1" and each later one with the text just refused. The accepted
  // "2" is missing here because no prompt follows it.
  EXPECT_EQ(ui.CopiesShown, (std::vector<std::string>{"1", "abc", "", "2x"}));
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"'abc' is not a valid integer value", "'' is not a valid integer value",
                                      "'2x' is not a valid integer value"}));
  harness.Prompter().ClearRecord();

  ui.CopiesShown.clear();
  // One refused text, then a cancel: two prompts and one box, and the count under the site stays
  // at the 2 left by the first drop.
  ui.CopiesAnswers = {"abc", std::nullopt};
  ASSERT_TRUE(editor.BeginTypeDrag(TypeIndex("EdUnit")));
  editor.Drop(site);
  EXPECT_EQ(site->Count(), 2);
  EXPECT_EQ(ui.CopiesShown.size(), 2u);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"'abc' is not a valid integer value"});
  EXPECT_EQ(editor.Drag().Kind, ddkNone);
}

TEST_F(PlantEditorTest, ACollectedDeviceIdentifiesANodeOfItsClassOrAddsExactlyOne) {
  TTreeNode* site = Add("EdSite", nullptr, "Site");
  TTreeNode* panel = Add("EdPanel", site, "Panel");
  // The target has the same class as the dragged device, so the drop writes the identifier into
  // the existing panel and the site still has one child.
  ASSERT_TRUE(editor.StartDeviceDrag("EdPanel", "0123456789AB"));
  editor.Drop(panel);
  EXPECT_EQ(site->Count(), 1);
  EXPECT_EQ(harness.Host().GetData(panel, kMetaPhysicalId), "0123456789AB");

  // Elsewhere it adds one device carrying the identifier, never asking for copies.
  ui.Copies = "4";
  ASSERT_TRUE(editor.StartDeviceDrag("EdUnit", "00000000BEEF"));
  editor.Drop(site);
  EXPECT_EQ(ui.CopiesAsked, 0);
  ASSERT_EQ(site->Count(), 2);
  EXPECT_EQ(harness.Host().GetData(site->GetLastChild(), kMetaPhysicalId), "00000000BEEF");

  EXPECT_FALSE(editor.StartDeviceDrag("NoSuchType", "00000000CAFE"));
  EXPECT_EQ(editor.Drag().Kind, ddkNone);
}

// Adds the tree S(A(A1(A1x),A2),B) and stores it. The nodes are added in pre-order, and
// DamagedPlantTest relies on the resulting row numbers 1 to 6, so adding or moving a node here
// changes the rows its messages name.
class CopyPasteTest : public PlantEditorTest {
 protected:
  void SetUp() override {
    PlantEditorTest::SetUp();
    site = Add("EdSite", nullptr, "S");
    a = Add("EdUnit", site, "A");
    a1 = Add("EdUnit", a, "A1");
    Add("EdUnit", a1, "A1x");
    Add("EdUnit", a, "A2");
    b = Add("EdUnit", site, "B");
    editor.SavePlant();
  }
  TTreeNode* site = nullptr;
  TTreeNode* a = nullptr;
  TTreeNode* a1 = nullptr;
  TTreeNode* b = nullptr;
};

TEST_F(CopyPasteTest, APastedCopyHasTheSameShapeAndIsStored) {
  Select(a);
  ASSERT_TRUE(editor.Copy());
  Select(b);
  ASSERT_TRUE(editor.Paste());
  EXPECT_EQ(editor.Drag().Kind, ddkNone);
  // The whole branch of A appears again under B, with its children in the same order, and the
  // source stays where it was. The second comparison, after a reload, shows that the stored links
  // describe the same tree.
  const std::string expected = "S(A(A1(A1x),A2),B(A(A1(A1x),A2)))";
  EXPECT_EQ(Shape(harness.Tree().GetFirstNode()), expected);
  Reload();
  EXPECT_EQ(Shape(harness.Tree().GetFirstNode()), expected);
}

TEST_F(CopyPasteTest, ACopyIsNeverPastedIntoItselfAndStaysPending) {
  for (TTreeNode* target : {a, a1}) {
    Select(a);
    // The refused paste of the first round leaves the copy pending, so it is dropped by hand here
    // to let the second round start a new one.
    editor.Drag().Kind = ddkNone;
    ASSERT_TRUE(editor.Copy());
    Select(target);
    EXPECT_FALSE(editor.Paste()) << target->Text();
    EXPECT_EQ(editor.Drag().Kind, ddkCopy);
    EXPECT_FALSE(editor.DragOver(target));
  }
  EXPECT_EQ(Shape(harness.Tree().GetFirstNode()), "S(A(A1(A1x),A2),B)");
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Cannot paste here", "Cannot paste here"}));
}

TEST_F(CopyPasteTest, ARefusedCutStaysPendingAndAnAcceptingNodeTakesIt) {
  // The tree is now S(A(A1(A1x),A2),B,P),T. B is an EdUnit, which does not take a panel, while the
  // second site T does, so the same cut is first refused and then accepted.
  TTreeNode* panel = Add("EdPanel", site, "P");
  TTreeNode* site2 = Add("EdSite", nullptr, "T");
  Select(panel);
  ASSERT_TRUE(editor.Cut());
  EXPECT_FALSE(editor.MenuAvailability().CutCopy);
  Select(b);
  EXPECT_FALSE(editor.Paste());
  EXPECT_EQ(editor.Drag().Kind, ddkMove);
  EXPECT_TRUE(editor.MenuAvailability().Paste);
  Select(site2);
  EXPECT_TRUE(editor.Paste());
  Reload();
  EXPECT_EQ(Shape(harness.Tree().GetFirstNode()), "S(A(A1(A1x),A2),B),T(P)");
}

TEST_F(CopyPasteTest, ARefusedNodeDragLeavesAPendingCutAsItWas) {
  Select(a1);
  ASSERT_TRUE(editor.Cut());
  // The test plug-in refuses every node drag.
  EXPECT_FALSE(editor.BeginNodeDrag(b));
  EXPECT_EQ(editor.Drag().Kind, ddkMove);
  EXPECT_EQ(editor.Drag().Source, a1);
  EXPECT_EQ(editor.Drag().Description, "A1");
  Select(b);
  ASSERT_TRUE(editor.Paste());
  Reload();
  EXPECT_EQ(Shape(harness.Tree().GetFirstNode()), "S(A(A2),B(A1(A1x)))");
}

TEST_F(CopyPasteTest, TheDataSheetAndStatusFollowTheSelectionAfterPasteAndRemove) {
  TTreeNode* panel = Add("EdPanel", site, "P");
  TDeviceData& sheet = harness.Shell().DataSheet();
  // The lambda returns void, so ASSERT may be used in it; a failure leaves the lambda but not the
  // test. The sheet is checked by the presence of "Test value", which also catches a sheet still
  // filled from the node selected before.
  auto shows = [&](TTreeNode* node) {
    ASSERT_TRUE(node->Selected()) << node->Text();
    EXPECT_EQ(harness.Shell().GetStatusText(), harness.Host().GetNodePath(node));
    // Only a panel fills the sheet.
    EXPECT_EQ(sheet.FindVariable("Test value") != nullptr, node == panel) << node->Text();
  };
  editor.MouseDown(panel, mbLeft, 0, 1, 1);
  shows(panel);
  ASSERT_TRUE(editor.Copy());
  // While the copy is pending a press selects without a click.
  editor.MouseDown(site, mbLeft, 0, 1, 1);
  ASSERT_TRUE(site->Selected());
  // The status is emptied so that the check after the paste can pass only if the paste itself
  // writes the path of the selected site.
  harness.Shell().SetStatusText("");
  ASSERT_TRUE(editor.Paste());
  shows(site);

  // A keyboard move selects without a click.
  Select(panel);
  editor.FollowSelection();
  shows(panel);

  // The removed panel's neighbour takes the selection, the sheet and the status.
  harness.Prompter().QueueAnswer(mrYes);
  editor.Remove();
  ASSERT_NE(harness.Tree().Selected(), nullptr);
  // The children of the site were A, B, P and the pasted P. Removing the first P hands the
  // selection to its next sibling, the copy, which fills the sheet again.
  TTreeNode* copy = harness.Tree().Selected();
  EXPECT_EQ(copy, site->GetLastChild());  // the pasted copy, its next sibling
  EXPECT_NE(sheet.FindVariable("Test value"), nullptr);
  EXPECT_EQ(harness.Shell().GetStatusText(), harness.Host().GetNodePath(copy));

  // The whole tree gone: an empty sheet and no status.
  Select(harness.Tree().GetFirstNode());
  harness.Prompter().QueueAnswer(mrYes);
  editor.Remove();
  EXPECT_EQ(harness.Tree().Count(), 0);
  EXPECT_EQ(sheet.Count(), 0);
  EXPECT_EQ(sheet.Node(), nullptr);
  EXPECT_EQ(harness.Shell().GetStatusText(), "");
}

TEST_F(CopyPasteTest, AReorderTakesTheNextPressedSiblingAsItsPlace) {
  Select(b);
  ASSERT_TRUE(editor.StartReorder());
  EXPECT_EQ(editor.Drag().Kind, ddkReorder);
  EXPECT_FALSE(editor.DragOver(a1));  // not a sibling
  EXPECT_TRUE(editor.DragOver(a));
  // The press finishes the reorder instead of being a plain click: B takes the place of A, so the
  // order A,B becomes B,A, and A keeps its branch.
  editor.MouseDown(a, mbLeft, 0, 1, 1);
  EXPECT_EQ(editor.Drag().Kind, ddkNone);
  Reload();
  EXPECT_EQ(Shape(harness.Tree().GetFirstNode()), "S(B,A(A1(A1x),A2))");
}

TEST_F(CopyPasteTest, EscapeDropsAPendingCopy) {
  Select(a);
  ASSERT_TRUE(editor.Copy());
  editor.EscapePressed();
  EXPECT_EQ(editor.Drag().Kind, ddkNone);
  EXPECT_FALSE(editor.MenuAvailability().Paste);
  EXPECT_TRUE(editor.MenuAvailability().CutCopy);
}

TEST_F(CopyPasteTest, NothingChangesTheTreeWhileABusOperationRuns) {
  bool busy = true;
  editor.BusBusy = [&] { return busy; };
  Select(a);
  ASSERT_TRUE(editor.Copy());
  Select(b);
  EXPECT_FALSE(editor.Paste());
  // This answer must stay unused. It is still pending at the end, which shows that Remove gave up
  // before asking; without it an unchanged tree could also come from a question that was not
  // answered with yes.
  harness.Prompter().QueueAnswer(mrYes);
  editor.Remove();
  // A drag may still begin while the bus is busy, as the copy above could; the refusal comes at
  // DragOver, Drop, Paste and Remove, where the tree would change.
  ASSERT_TRUE(editor.BeginTypeDrag(TypeIndex("EdUnit")));
  EXPECT_FALSE(editor.DragOver(b));
  editor.Drop(b);
  EXPECT_EQ(Shape(harness.Tree().GetFirstNode()), "S(A(A1(A1x),A2),B)");
  EXPECT_EQ(harness.Prompter().PendingAnswers(), 1u);
}

TEST_F(CopyPasteTest, RemoveAsksPerNodeAndTheFirstNodeEmptiesThePlant) {
  Select(a1);
  harness.Prompter().QueueAnswer(mrYes);
  editor.Remove();
  // Each box names what it deletes.
  EXPECT_EQ(harness.Prompter().LastBox().text, "Delete ?\n\nA1");
  Reload();
  EXPECT_EQ(Shape(harness.Tree().GetFirstNode()), "S(A(A2),B)");

  Select(harness.Tree().GetFirstNode());
  harness.Prompter().QueueAnswer(mrYes);
  editor.Remove();
  EXPECT_EQ(harness.Prompter().LastBox().text, "Delete current project ?\n\nTest plant (Number 1)");
  Reload();
  EXPECT_EQ(harness.Tree().Count(), 0);
}

// ---- A damaged plant --------------------------------------------------------------------

// Every row of a table, in row order, as text.
std::string TableRows(const std::string& table) {
  // The fixed row order makes two snapshots comparable as plain text. The table name is joined
  // into the statement, so callers pass literal names.
  TQuery rows("SELECT * FROM " + table + " ORDER BY rowid", kPlantDatabaseName);
  rows.Open();
  std::string text;
  for (; !rows.Eof(); rows.Next()) {
    // The separator after each field keeps neighbouring values apart: "1" and "23" give "1|23|",
    // which differs from "12" and "3".
    for (int i = 0; i < rows.FieldCount(); ++i) text += rows.Fields(i).AsString() + "|";
    text += "\n";
  }
  return text;
}

struct TDamage {
  const char* name;
  const char* sql;       // what damaged the stored tree
  const char* reported;  // the first damaged row the box names
};

// gtest finds this function through the namespace of TDamage, so the two must stay together.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const TDamage& damage, std::ostream* out) { *out << damage.name; }

// The stored tree of plant 1, numbered S 1, A 2, A1 3, A1x 4, A2 5, B 6, damaged
// as a probe found plants damaged. It opens read-only, naming the row; edited
// and closed, it has lost no stored row, neither of the tree nor of its
// devices' data (the plant check, which deletes rows, does not run on it).
class DamagedPlantTest : public CopyPasteTest, public testing::WithParamInterface<TDamage> {};

TEST_P(DamagedPlantTest, OpensReadOnlyNamingTheRowAndLosesNoStoredRow) {
  const TDamage& damage = GetParam();
  // The damage is done after the fixture has saved the plant and before the snapshots are taken,
  // so the final comparison is with the damaged rows: opening must neither lose nor repair them.
  harness.Execute(damage.sql);
  const std::string devices = TableRows("Dispositivi");
  const std::string data = TableRows("TestDevice");
  // An empty snapshot would make the last comparison pass without proving anything, so the device
  // table must hold rows at this point.
  ASSERT_NE(data, "");
  editor.ClearTree();
  harness.Prompter().ClearRecord();

  editor.Open();
  EXPECT_TRUE(editor.ReadOnly());
  ASSERT_FALSE(harness.Prompter().Boxes().empty());
  const std::string& box = harness.Prompter().Boxes().front().text;
  // A search with rfind from position 0 can match only at the start, so this checks that the text
  // begins with the heading.
  EXPECT_EQ(box.rfind("Internal error: plant structure corrupted\n\n", 0), 0u) << box;
  EXPECT_NE(box.find(damage.reported), std::string::npos) << box;
  EXPECT_NE(box.find("read-only"), std::string::npos) << box;

  // Every command that would store the tree is refused.
  harness.Prompter().ClearRecord();
  // Some damage can leave no node to show, so the edit depends on there being one. The changed
  // text gives the refused commands below something they would write if they stored the tree.
  if (TTreeNode* first = harness.Tree().GetFirstNode()) {
    Select(first->GetFirstChild() ? first->GetFirstChild() : first);
    first->SetText("Renamed");
  }
  // The menu offers no change, and the Delete key says why.
  const TEditorMenu menu = editor.MenuAvailability();
  EXPECT_FALSE(menu.Remove || menu.CutCopy || menu.Reorder || menu.Recompute || menu.ReplaceType);
  if (harness.Tree().Selected()) {
    EXPECT_NE(editor.RemoveRefusal().find("read-only"), std::string::npos);
  }
  editor.Remove();
  EXPECT_FALSE(editor.DeleteAllTree());
  EXPECT_FALSE(editor.Customize());
  editor.RecomputePlant();
  EXPECT_FALSE(editor.SavePlant());
  // The refusals are silent: the commands return or do nothing without opening a box, as the
  // read-only state was already announced on opening.
  EXPECT_TRUE(harness.Prompter().Boxes().empty());
  editor.ClearTree();

  EXPECT_EQ(TableRows("Dispositivi"), devices);
  EXPECT_EQ(TableRows("TestDevice"), data);
}

// DanglingLink points A at row 99 although there are six rows, and Cycle leads from A1x, row 4,
// back to the root. The names become part of the gtest test names, so they must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Probes, DamagedPlantTest,
    testing::Values(TDamage{"DanglingLink",
                            "UPDATE Dispositivi SET DspCdcFratello = 99 WHERE DspDescrizione = 'A'",
                            "row 2 \"A\" links to row 99, which is missing"},
                    TDamage{"Cycle", "UPDATE Dispositivi SET DspCdcFiglio = 1 WHERE DspDescrizione = 'A1x'",
                            "row 4 \"A1x\" links back to row 1"},
                    TDamage{"TextLink",
                            "UPDATE Dispositivi SET DspCdcFratello = 'next' WHERE DspDescrizione = 'A'",
                            "row 2 \"A\": "},
                    TDamage{"MissingColumn", "ALTER TABLE Dispositivi DROP COLUMN DspCdcFratello",
                            "The table Dispositivi.DB has no column DspCdcFratello"}),
    [](const testing::TestParamInfo<TDamage>& info) { return std::string(info.param.name); });

TEST(PlantEditorPattern, PreparePatternSetsTheCounter) {
  // A plain "12" stays as it is with counter 0, while a number after text becomes "#+" and sets
  // the counter, 12 for "Apartment 12". A text without a number gets "#+" appended, one that
  // already has a # is kept, and both start at 1. "0" is treated like a text and becomes "0#+".
  struct Case {
    const char* entered;
    const char* pattern;
    int counter;
  } cases[] = {
      {"12", "12", 0},       {"Apartment 12", "Apartment #+", 12},
      {"Flat", "Flat#+", 1}, {"Apt #+", "Apt #+", 1},
      {"B##", "B##", 1},     {"0", "0#+", 1},
      {"", "#+", 1},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a call that leaves the counter unset fails.
    int counter = -1;
    EXPECT_EQ(PreparePattern(c.entered, counter), c.pattern) << c.entered;
    EXPECT_EQ(counter, c.counter) << c.entered;
  }
}

TEST_F(PlantEditorTest, GenerationFillsEveryUserOfTheBranchInPreOrder) {
  TTreeNode* site = Add("EdSite", nullptr, "Site");
  TTreeNode* block1 = Add("Garvo", site, "Block 1");
  TTreeNode* block2 = Add("Garvo", site, "Block 2");
  std::vector<TTreeNode*> users = {Add("USER", block1, "u"), Add("USER", block1, "u"),
                                   Add("USER", block2, "u")};
  // Block 1 holds two users and Block 2 one. "12" counts on across the blocks to 14; "#.#" numbers
  // the block and then the user within it, 1.1, 1.2 and 2.1; "B##" gives both users of Block 1 the
  // same B1 and the one in Block 2 B2.
  struct Case {
    const char* entered;
    std::vector<std::string> texts;
  } cases[] = {
      {"12", {"12", "13", "14"}},
      {"Apt #+", {"Apt 1", "Apt 2", "Apt 3"}},
      {"Apartment 12", {"Apartment 12", "Apartment 13", "Apartment 14"}},
      {"B##", {"B1", "B1", "B2"}},
      {"#.#", {"1.1", "1.2", "2.1"}},
  };
  for (const Case& c : cases) {
    ui.Values = {c.entered};
    Select(site);
    editor.GenerateValues("USER", "User description prefix", kMetaDescription);
    std::vector<std::string> texts;
    for (TTreeNode* user : users) texts.push_back(user->Text());
    EXPECT_EQ(texts, c.texts) << c.entered;
  }
  // The values are stored with the plant.
  editor.LoadPlant(harness.Shell().PlantCode());
  EXPECT_EQ(Shape(harness.Tree().GetFirstNode()), "Site(Block 1(1.1,1.2),Block 2(2.1))");
}

TEST(PlantEditorDisplay, DisplayStateFollowsThePlugInsAnswers) {
  // The shown letter depends on the flags as well as on the stored one: "I" on a physical device
  // shows "M" when it is identified and "V" when it is not. A gateway that is not physical also
  // reaches "M" if identified.
  struct Case {
    const char* stored;
    bool physical, gateway, identified;
    const char* shown;
  } cases[] = {
      {"C", false, false, false, "?"}, {"M", false, false, false, "X"}, {"I", true, false, true, "M"},
      {"V", false, true, true, "M"},   {"X", true, false, true, "X"},   {"#", true, false, false, "?"},
      {"I", true, false, false, "V"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayStateLetter(c.stored, c.physical, c.gateway, c.identified), c.shown) << c.stored;
  }
  // In these pairs a multiple of 1000 is not indented, another multiple of 100 is indented once,
  // and the rest twice: 3000 gives 0, 1100 gives 1 and 2350 gives 2.
  const std::pair<int, int> indents[] = {{2350, 2}, {3000, 0}, {1100, 1}, {1110, 2}, {1000, 0}};
  for (const auto& [order, indent] : indents) EXPECT_EQ(TypeListIndent(order), indent) << order;
}

TEST_F(PlantEditorTest, CustomizeOkWritesTheChangedValueAndARefusalKeepsTheEditOpen) {
  TTreeNode* site = Add("EdSite", nullptr, "Site");
  TTreeNode* panel = Add("EdPanel", site, "Panel");
  editor.SavePlant();
  Select(panel);
  ASSERT_TRUE(editor.Customize());
  EXPECT_TRUE(harness.Shell().Customizing());
  // One edit at a time: a second call is refused while the first is open.
  EXPECT_FALSE(editor.Customize());
  TDeviceData& sheet = harness.Shell().DataSheet();
  // The test plug-in turns this name down. EndCustomize then returns false and the edit stays
  // open, so the corrected values below go into the same edit without another Customize.
  sheet.SetValue("Test name", "refuse");
  EXPECT_FALSE(editor.EndCustomize(true, true));
  EXPECT_TRUE(harness.Shell().Customizing());

  sheet.SetValue("Test name", "Front door");
  sheet.SetValue("Test value", "42");
  EXPECT_TRUE(editor.EndCustomize(true, true));
  EXPECT_FALSE(harness.Shell().Customizing());
  EXPECT_EQ(harness.Host().GetData(panel, "Test value"), "42");
  EXPECT_EQ(harness.Host().GetData(panel, "Test name"), "Front door");
}

TEST_F(PlantEditorTest, APressPostsTheClickTwiceOnANewNodeOnceOnTheSelectedAndNoneWhilePending) {
  TTreeNode* site = Add("EdSite", nullptr, "Site");
  TTreeNode* panel = Add("EdPanel", site, "Panel");
  harness.Shell().Login = 3;  // every delivery is traced
  int clicks = 0;
  SetDebugOutputEnabled(true);
  SetDebugOutputSink([&](const std::string& line) {
    if (line.find("evNodeClick") != std::string::npos) ++clicks;
  });
  // The panel is not selected yet, so this press posts two clicks. The next press on it adds one,
  // making 3, and the press on the site during the pending copy adds none but still moves the
  // selection. The right button counts like the left.
  editor.MouseDown(panel, mbRight, 0, 7, 7);
  EXPECT_EQ(clicks, 2);
  editor.MouseDown(panel, mbLeft, 0, 7, 7);
  EXPECT_EQ(clicks, 3);
  ASSERT_TRUE(editor.Copy());
  editor.MouseDown(site, mbLeft, 0, 7, 7);
  EXPECT_EQ(clicks, 3);
  EXPECT_TRUE(site->Selected());
  // The sink holds a reference to the local counter and is set through a free function, not on the
  // fixture, so it has to be taken out before the test returns.
  SetDebugOutputSink(nullptr);
  harness.Shell().Login = 1;
}

TEST_F(PlantEditorTest, ThePhysicalPlantShowsItsRealDevicesSortedUnderOneRoot) {
  // Zeta is inserted before Alpha so that the expected order can only come from sorting. The third
  // row has a $ in its identifier and must not appear in the tree.
  const char* rows[][3] = {{"Zeta", "EdPanel", "00000000000A"},
                           {"Alpha", "EdUnit", "00000000000B"},
                           {"Virtual", "EdUnit", "000000$00001"}};
  for (const auto& row : rows) {
    harness.Execute(
        "INSERT INTO Dispositivi (ImpCodice, DspDescrizione, DspProgramId, DspNeuronId, DspStato) "
        "VALUES (0, :text, :cls, :id, '#')",
        {row[0], row[1], row[2]});
  }
  // Set before Open, which then loads the rows stored above with ImpCodice 0 instead of the
  // harness's own plant.
  harness.Shell().Code = 0;
  editor.Open();
  EXPECT_EQ(Shape(harness.Tree().GetFirstNode()), "Plant layout (details)(Alpha,Zeta)");
  EXPECT_FALSE(editor.BeginNodeDrag(harness.Tree().GetFirstNode()->GetFirstChild()));
}

}  // namespace
