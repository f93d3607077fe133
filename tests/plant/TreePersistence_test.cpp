// Tree storage in Dispositivi on a plant database made from the delivered
// ZeroDB.tar: save and reload, reuse of collected rows, damaged plants whose
// links are missing or loop, the all-or-nothing save; and the search
// callbacks, display texts and identifier check, with a fake host that
// answers each node's parameters from a table.
#include "corvida/plant/TreePersistence.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZeroDbFixture.h"
#include "corvida/plant/AddressAllocation.h"
#include "corvida/plant/DataModules.h"
#include "platform/MessageBox.h"
#include "platform/data/DataSet.h"
#include "platform/datasheet/DeviceData.h"
#include "platform/tree/TreeNodes.h"
#include "platform/tree/WalkTree.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "tests/support/StubMainInterface.h"

namespace {

// The host as the searches see it: the tree, parameters from a table, the
// current plant and the plant database's names.
class TFakeMain : public TStubMain {
 public:
  // Borrowed, not owned: SetUp points it at the fixture's tree. While it is null, GetRootNode
  // answers null instead of failing.
  TTreeNodes* Tree = nullptr;
  std::map<TTreeNode*, std::map<std::string, std::string>> Parameters;
  int PlantCode = 1;

  TTreeNode* GetRootNode() override { return Tree ? Tree->GetFirstNode() : nullptr; }
  TTreeNode* GetParent(TTreeNode* node) override { return node ? node->Parent() : nullptr; }
  // Looks up with find, not operator[], so asking for a parameter adds no entry to the table. An
  // unknown node and an unknown name both read as an empty string; the "Missing" case of the
  // display texts relies on that.
  std::string GetData(TTreeNode* node, const std::string& name) override {
    auto found = Parameters.find(node);
    if (found == Parameters.end()) return {};
    auto value = found->second.find(name);
    return value == found->second.end() ? std::string() : value->second;
  }
  int GetPlantCode() override { return PlantCode; }
  std::string GetDatabaseName() override { return kPlantDatabaseName; }
  std::string GetSessionName() override { return kPlantSessionName; }
};

// The node must carry a record, since the pointer is dereferenced unchecked; Describe tests Data()
// first for that reason.
const TTreeNodeDeviceData& RecordOf(TTreeNode* node) {
  return *static_cast<TTreeNodeDeviceData*>(node->Data());
}

// One line per node in pre-order: level, text and record.
std::vector<std::string> Describe(TTreeNodes& tree) {
  std::vector<std::string> lines;
  for (TTreeNode* node : tree) {
    std::string line = std::to_string(node->Level()) + " " + node->Text();
    // A node without a record gives just level and text, so a reload that dropped or added a
    // record shows up as a different line.
    if (node->Data()) {
      const TTreeNodeDeviceData& record = RecordOf(node);
      // The four numbers are joined without separators: a record that is no LON device and holds
      // zeros in all four ends in "0000-".
      line += " " + record.ProgramId + " " + record.PhysicalId + " " + record.State + " " +
              std::to_string(record.Subnet) + std::to_string(record.Node) + std::to_string(record.Address) +
              std::to_string(record.AddressLoaded) + (record.IsLon ? "L" : "-");
    }
    lines.push_back(line);
  }
  return lines;
}

// Texts alone do not show nesting: a child and a following sibling give the same list. Tests that
// use this check Parent() separately where the shape matters.
std::vector<std::string> Texts(TTreeNodes& tree) {
  std::vector<std::string> texts;
  for (TTreeNode* node : tree) texts.push_back(node->Text());
  return texts;
}

class TreePersistenceTest : public ZeroDbTest {
 protected:
  TreePersistenceTest() : ZeroDbTest("tree") {}

  void SetUp() override {
    // An ASSERT that fails inside the base SetUp leaves that function only; the wrapper makes this
    // one stop too, before a table is made on a database that is not there.
    ASSERT_NO_FATAL_FAILURE(ZeroDbTest::SetUp());
    // The table is left closed here. The save and load tests hand it over like that, and the name
    // with its ".DB" is the one the missing-column message quotes.
    table = std::make_unique<TTable>("Dispositivi.DB", kPlantDatabaseName);
    prompter.SetDefaultAnswer(mrOk);
    // The host sees the tree that Add builds, not the reloaded one, so searches run on nodes whose
    // records and parameters the test has set.
    main.Tree = &tree;
  }
  // Records go first, while the nodes that point to them still exist. The table is destroyed
  // before the base class tears down the database it stands on.
  void TearDown() override {
    FreeAll(tree);
    FreeAll(loaded);
    table.reset();
    ZeroDbTest::TearDown();
  }

  static void FreeAll(TTreeNodes& nodes) {
    // FreeNodeData covers the subtree of its start node and not that node's siblings, so each
    // top-level node needs its own call. It also resets the pointers to null, which is why a test
    // may call FreeAll itself and TearDown may call it again.
    for (TTreeNode* root = nodes.GetFirstNode(); root; root = root->GetNextSibling()) FreeNodeData(root);
  }

  // A node with a record: class `programId`, the next virtual identifier of
  // plant 1, state "V".
  TTreeNode* Add(TTreeNode* parent, const std::string& text, const std::string& programId = "Velmar") {
    // The node gets a plain pointer; FreeAll is what releases the record, so a test must call it
    // before it clears or refills a tree.
    auto* record = new TTreeNodeDeviceData;
    record->ProgramId = programId;
    // Counting starts at 1, so the first node of a test gets "000001$00001". The counter is not
    // reset when a test clears the tree, so later nodes do not repeat earlier identifiers.
    record->PhysicalId = FormatVirtualId(1, ++sequence_);
    record->State = "V";
    return tree.AddChild(parent, text, record);
  }

  // A Dispositivi row of the test's own; a missing number or link is null.
  void Insert(int plant, std::optional<int> number, const std::string& text, const std::string& state,
              std::optional<int> child = {}, std::optional<int> sibling = {},
              const std::string& neuronId = "") {
    TQuery insert(
        "INSERT INTO Dispositivi (ImpCodice, DspCodice, DspDescrizione, DspProgramId, DspNeuronId, DspStato, "
        "DspCdcFiglio, DspCdcFratello) VALUES (:plant, :number, :text, 'Velmar', :id, :state, :child, "
        ":sibling)",
        kPlantDatabaseName);
    insert.ParamByName("plant").SetAsInteger(plant);
    // Clear stores null, not 0. The difference matters to the tests: null is "no link" or "no
    // number" and Rows prints it as "-", while 0 would print as a number.
    auto setOptional = [&](const char* name, std::optional<int> value) {
      if (value)
        insert.ParamByName(name).SetAsInteger(*value);
      else
        insert.ParamByName(name).Clear();
    };
    setOptional("number", number);
    insert.ParamByName("text").SetAsString(text);
    if (neuronId.empty())
      insert.ParamByName("id").Clear();
    else
      insert.ParamByName("id").SetAsString(neuronId);
    insert.ParamByName("state").SetAsString(state);
    setOptional("child", child);
    setOptional("sibling", sibling);
    insert.ExecSQL();
  }

  // The plant's rows as "number text state child sibling [id]", ordered by
  // number (rows without one first).
  std::vector<std::string> Rows(int plant, bool withIds = false) {
    // The rowid breaks ties between rows of the same number, so the expected lists do not depend
    // on the order in which the database happens to return them.
    TQuery query(
        "SELECT DspCodice, DspDescrizione, DspStato, DspCdcFiglio, DspCdcFratello, DspNeuronId FROM "
        "Dispositivi "
        "WHERE ImpCodice = :plant ORDER BY DspCodice, rowid",
        kPlantDatabaseName);
    query.ParamByName("plant").SetAsInteger(plant);
    query.Open();
    std::vector<std::string> rows;
    for (; !query.Eof(); query.Next()) {
      std::string row;
      // The first five columns make the line; the sixth, the identifier, is added on request only.
      // A node numbered 2 with child 3 and sibling 5 reads "2 A X 3 5".
      for (int i = 0; i < 5; ++i)
        row += (i ? " " : "") + (query.Fields(i).IsNull() ? "-" : query.Fields(i).AsString());
      if (withIds) row += " " + query.Fields(5).AsString();
      rows.push_back(row);
    }
    return rows;
  }

  // The statement must contain the parameter :plant. No matching row gives an empty string, the
  // same as an empty value.
  std::string Scalar(const std::string& sql, int plant) {
    TQuery query(sql, kPlantDatabaseName);
    query.ParamByName("plant").SetAsInteger(plant);
    query.Open();
    return query.Eof() ? std::string() : query.Fields(0).AsString();
  }

  ScriptedPrompter prompter;
  std::unique_ptr<TTable> table;
  // Holds what the test builds and saves; the next one receives what is read back, so both exist
  // at once and can be compared line by line.
  TTreeNodes tree;
  TTreeNodes loaded;
  TFakeMain main;

 private:
  int sequence_ = 0;
};

// ---- Save and load -----------------------------------------------------------------------

TEST_F(TreePersistenceTest, TheExampleTreeIsStoredInPreOrderWithItsLinksAndLoadsBack) {
  TTreeNode* r = Add(nullptr, "R", "PLANT");
  TTreeNode* a = Add(r, "A");
  Add(a, "B");
  Add(a, "C", "USER");
  Add(r, "D");
  // One node gets a real identifier and its own class and state, so the round trip would show a
  // save or load that put the defaults of Add in their place.
  auto* real = static_cast<TTreeNodeDeviceData*>(a->Data());
  real->ProgramId = "Garvo";
  real->PhysicalId = "00A1B2C3D4E5";
  real->State = "X";

  SavePlantTree(1, *table, tree);

  // Traced: R is 1 and its first child A is 2. A's children B and C take 3 and 4, so A's sibling D
  // is 5. B links to C by its sibling field; C and D end their chains with null.
  EXPECT_EQ(Rows(1),
            (std::vector<std::string>{"1 R V 2 -", "2 A X 3 5", "3 B V - 4", "4 C V - -", "5 D V - -"}));
  ASSERT_TRUE(LoadTree(1, *table, loaded));
  // The loader's records carry no LON or call numbers yet.
  std::vector<std::string> expected = Describe(tree);
  // Add leaves the LON and address fields as a new record has them, so equality also requires the
  // loader to leave them alone.
  EXPECT_EQ(Describe(loaded), expected);
  EXPECT_TRUE(prompter.Boxes().empty());
}

TEST_F(TreePersistenceTest, FurtherTopLevelNodesAreStoredAsSiblingsOfTheFirst) {
  TTreeNode* first = Add(nullptr, "First");
  Add(first, "Child");
  Add(nullptr, "Second");
  SavePlantTree(1, *table, tree);
  // Second hangs on First's sibling link, which is how row 1 can lead to every top-level node. It
  // is number 3, not 2, because First's subtree is numbered before it.
  EXPECT_EQ(Rows(1), (std::vector<std::string>{"1 First V 2 3", "2 Child V - -", "3 Second V - -"}));
  ASSERT_TRUE(LoadTree(1, *table, loaded));
  EXPECT_EQ(Describe(loaded), Describe(tree));
  EXPECT_EQ(loaded.GetFirstNode()->GetNextSibling()->Text(), "Second");
}

TEST_F(TreePersistenceTest, AFewHundredNodesRoundTripAndTheirLinksFollowThePreOrderNumbering) {
  // Four levels of varying fan-out: 1 + 10 + 10*8 + 10*26 = 351 nodes.
  TTreeNode* plant = Add(nullptr, "Plant", "PLANT");
  for (int i = 0; i < 10; ++i) {
    TTreeNode* block = Add(plant, "Block " + std::to_string(i), "Garvo");
    for (int j = 0; j < 8; ++j) {
      TTreeNode* panel = Add(block, "Panel " + std::to_string(i) + "." + std::to_string(j));
      // The user count goes 5, 3, 1 as j % 3 goes 0, 1, 2. Over j = 0..7 that is 5+3+1+5+3+1+5+3 =
      // 26 users in a block.
      for (int k = 0; k < 5 - (j % 3) * 2; ++k) Add(panel, "User " + std::to_string(k), "USER");
    }
  }
  const int count = tree.Count();
  // Guards the generator itself: with another count the checks below would run on a different tree
  // than the one described.
  ASSERT_EQ(count, 351);

  SavePlantTree(1, *table, tree);
  ASSERT_TRUE(LoadTree(1, *table, loaded));
  EXPECT_EQ(Describe(loaded), Describe(tree));

  // Row n is the n-th node in pre-order; its first child is n + 1 and its
  // next sibling n + the size of its subtree.
  const std::vector<std::string> rows = Rows(1);
  ASSERT_EQ(static_cast<int>(rows.size()), count);
  int n = 1;
  for (TTreeNode* node : tree) {
    int size = 0;
    // Counts the node itself as well as its descendants. The comma expression returns 0, which
    // lets the walk go on to the end of the subtree.
    WalkTree(node, woPreOrder, [&](TTreeNode*) { return ++size, 0; });
    const std::string child = node->HasChildren() ? std::to_string(n + 1) : "-";
    // Block 0 is row 2 and its subtree has 1 + 8 + 26 = 35 nodes, so its sibling link must be 2 +
    // 35 = 37, the row of Block 1.
    const std::string sibling = node->GetNextSibling() ? std::to_string(n + size) : "-";
    EXPECT_EQ(rows[n - 1], std::to_string(n) + " " + node->Text() + " V " + child + " " + sibling);
    ++n;
  }
}

TEST_F(TreePersistenceTest, ANodeReusesTheCollectedRowOfItsIdentifierWithoutItsLinks) {
  TTreeNode* r = Add(nullptr, "R");
  TTreeNode* panel = Add(r, "Panel");
  const std::string id = RecordOf(panel).PhysicalId;
  // The links 41 and 42 lead to no row. If the save kept them when it takes this row over, the
  // reloaded tree would be damaged.
  Insert(1, 40, "Collected", "#", 41, 42, id);
  Insert(1, {}, "Other", "#", {}, {}, "00FFFFFFFFFF");
  // Read before the save, while the row still has number 40; afterwards it can be found only under
  // its new number.
  const std::string rowid =
      Scalar("SELECT rowid FROM Dispositivi WHERE ImpCodice = :plant AND DspCodice = 40", 1);

  SavePlantTree(1, *table, tree);

  EXPECT_EQ(Rows(1, true), (std::vector<std::string>{"- Other # - - 00FFFFFFFFFF", "1 R V 2 - 000001$00001",
                                                     "2 Panel V - - " + id}));
  // The same rowid shows that the collected row was updated in place and not left behind beside a
  // new one. Panel is second in pre-order, hence number 2.
  EXPECT_EQ(Scalar("SELECT rowid FROM Dispositivi WHERE ImpCodice = :plant AND DspCodice = 2", 1), rowid);
}

TEST_F(TreePersistenceTest, ASaveReplacesThePlantsTreeRowsOnly) {
  Insert(1, {}, "Removed", "C", {}, {}, "000001$00077");
  Insert(1, 7, "Collected", "#", {}, {}, "00AAAAAAAAAA");
  // Number 1 is used in both plants, so a save that deleted or updated by number without the plant
  // would hit this row.
  Insert(2, 1, "Elsewhere", "X");
  TTreeNode* r = Add(nullptr, "R");
  Add(r, "A");
  Add(r, "B");
  SavePlantTree(1, *table, tree);
  // Three tree rows plus the two rows of plant 1 inserted above, which are not part of the tree.
  EXPECT_EQ(Rows(1).size(), 5u);

  // The records must be freed before Clear: once the nodes are gone, nothing points to them any
  // more.
  FreeAll(tree);
  tree.Clear();
  Add(nullptr, "Only");
  SavePlantTree(1, *table, tree);
  EXPECT_EQ(Rows(1), (std::vector<std::string>{"- Removed C - -", "1 Only V - -", "7 Collected # - -"}));

  FreeAll(tree);
  tree.Clear();
  // Saving an empty tree is valid and removes the stored one; the rows outside the tree stay.
  SavePlantTree(1, *table, tree);
  EXPECT_EQ(Rows(1), (std::vector<std::string>{"- Removed C - -", "7 Collected # - -"}));
  EXPECT_EQ(Rows(2), (std::vector<std::string>{"1 Elsewhere X - -"}));
}

TEST_F(TreePersistenceTest, AFailedSaveLeavesTheStoredTreeAsItWas) {
  TTreeNode* r = Add(nullptr, "R");
  Add(r, "A");
  SavePlantTree(1, *table, tree);
  const std::vector<std::string> before = Rows(1);

  // B is a valid new node and comes before the faulty one in pre-order. If any part of the failed
  // save remained, B or A's changed sibling link would show in the rows.
  Add(r, "B");
  tree.AddChild(r, "No record");  // a row without state cannot be posted
  EXPECT_THROW(SavePlantTree(1, *table, tree), EDatabaseError);
  EXPECT_EQ(Rows(1), before);
}

TEST_F(TreePersistenceTest, APlantWithoutRowOneLoadsAsAnEmptyTree) {
  Insert(1, 1, "Collected", "#");  // a collected row's number is not a tree row
  // LoadTree must empty the tree it is given even if it finds nothing to load. This node has no
  // record, so nothing needs freeing.
  tree.AddChild(nullptr, "stale");
  EXPECT_TRUE(LoadTree(1, *table, tree));
  EXPECT_EQ(tree.Count(), 0);
  EXPECT_TRUE(prompter.Boxes().empty());

  // A tree row without a root is a tree that did not load whole.
  Insert(1, 2, "Two", "V");
  // With a list passed, the problems are written there as text; without one, the user gets a
  // message box, as the damaged-plant test below expects.
  std::vector<std::string> damage;
  EXPECT_FALSE(LoadTree(1, *table, tree, &damage));
  EXPECT_EQ(damage, (std::vector<std::string>{"row 2 \"Two\" is not part of the tree"}));

  // The row that was reported a moment ago becomes part of the tree once a root links to it; only
  // reachability decides, not the row's own content.
  Insert(1, 1, "Root", "X", 2);
  EXPECT_TRUE(LoadTree(1, *table, tree));
  EXPECT_EQ(Texts(tree), (std::vector<std::string>{"Root", "Two"}));
}

TEST_F(TreePersistenceTest, ADamagedPlantIsReportedAndKeepsWhatLoadedBeforeTheBadLink) {
  struct Row {
    int number;
    std::optional<int> child, sibling;
  };
  struct Case {
    const char* name;
    std::vector<Row> rows;
    std::vector<std::string> texts;  // row numbers of the nodes loaded, in pre-order
  };
  // Each case breaks one link. In "shared child", row 2 leads to child 4 and sibling 3; 4 is
  // loaded under 2 first, so the second link to it, from 3, is refused. The order 1, 2, 4, 3 shows
  // that a child is followed before a sibling. In the chain 2 to 3 to 2, both rows load once and
  // the way back stops the load.
  const Case cases[] = {
      {"missing sibling", {{1, 2, {}}, {2, {}, 9}}, {"1", "2"}},
      {"missing child", {{1, 2, {}}, {2, 3, {}}}, {"1", "2"}},
      {"sibling of itself", {{1, 2, {}}, {2, {}, 2}}, {"1", "2"}},
      {"child that is its parent", {{1, 2, {}}, {2, 1, {}}}, {"1", "2"}},
      {"sibling chain back", {{1, 2, {}}, {2, {}, 3}, {3, {}, 2}}, {"1", "2", "3"}},
      {"top level back to the first", {{1, {}, 1}}, {"1"}},
      {"shared child", {{1, 2, {}}, {2, 4, 3}, {3, 4, {}}, {4, {}, {}}}, {"1", "2", "4", "3"}},
  };
  int plant = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets its own plant, from 11 up, so its rows do not mix with those of earlier
    // cases and need no deleting.
    ++plant;
    for (const Row& row : c.rows)
      Insert(plant, row.number, std::to_string(row.number), "X", row.child, row.sibling);
    // Forgets the boxes of the previous case; otherwise the count of exactly one below would fail
    // from the second case on.
    prompter.ClearRecord();
    FreeAll(loaded);

    EXPECT_FALSE(LoadTree(plant, *table, loaded));
    EXPECT_EQ(Texts(loaded), c.texts);
    ASSERT_EQ(prompter.Boxes().size(), 1u);
    EXPECT_EQ(prompter.LastBox().text, "Internal error: plant structure corrupted");
  }
}

// The plant's rows are read in one pass when the table is in row order; the
// tree must be the one that locating row after row gives, as it still does
// for a table in another order, and so must the rows it names as damaged: a
// second row of a number and a row without one are reached by no link, so
// saving the loaded tree would lose them.
TEST_F(TreePersistenceTest, TheTreeReadInOnePassIsTheTreeLocatedRowByRow) {
  // Stands before the real row 1 and has its number, so a reader that takes the first row of a
  // number without looking at the state would start from here.
  Insert(1, 1, "Collected", "#");
  Insert(2, 1, "Other plant", "X", 2);
  Insert(1, 1, "Root", "X", 2);
  Insert(1, 2, "First two", "V", {}, 3);
  Insert(1, 2, "Second two", "I");  // the same number again: the first row wins
  Insert(1, 3, "Collected three", "#");
  Insert(1, 3, "Three", "M", 4);
  Insert(1, 4, "Four", "C");
  Insert(1, {}, "No number", "X");
  const std::vector<std::string> texts = {"Root", "First two", "Three", "Four"};
  const std::vector<std::string> damaged = {"row 2 \"Second two\" is not part of the tree",
                                            "row - \"No number\" is not part of the tree"};

  std::vector<std::string> damage;
  EXPECT_FALSE(LoadTree(1, *table, loaded, &damage));
  EXPECT_EQ(Texts(loaded), texts);
  EXPECT_EQ(damage, damaged);
  // Items are counted from 0 in pre-order, so this is the second node. State "V" belongs to "First
  // two"; "I" would mean that the later row of number 2 had won.
  EXPECT_EQ(RecordOf(loaded.Item(1)).State, "V");
  EXPECT_EQ(RecordOf(loaded.Item(2)).State, "M");
  EXPECT_EQ(loaded.Item(3)->Parent(), loaded.Item(2));

  TTable ordered("Dispositivi", kPlantDatabaseName);
  // Sorted by text, "First two" and "Four" come before "Root", so children are met before their
  // parents and the tree cannot be built in reading order. "First two" still precedes "Second
  // two", so the same one of the duplicates wins.
  ordered.SetIndexFieldNames("DspDescrizione");
  ordered.Open();
  FreeAll(loaded);
  damage.clear();
  EXPECT_FALSE(LoadTree(1, ordered, loaded, &damage));
  EXPECT_EQ(Texts(loaded), texts);
  EXPECT_EQ(damage, damaged);
  // Both damaged loads were given a list, so neither may show a box.
  EXPECT_TRUE(prompter.Boxes().empty());
}

// A link that is no number, or one beyond the range of a row number (never
// cut to another row's), stops the load naming the row and the field,
// whichever way the rows are read; a "#" row's links are not read. So does
// a table without a column the tree needs.
TEST_F(TreePersistenceTest, ALinkThatIsNoNumberOrAMissingColumnStopsTheLoadNamingTheRow) {
  Insert(1, 1, "Root", "X", 2);
  Insert(1, 2, "Collected two", "#");
  Insert(1, 2, "Two", "X");
  Insert(1, 3, "Three", "X");
  // The value goes into the statement as written, so a text must bring its own quotes: "'next'"
  // stores a word, "3" a number.
  auto setSibling = [](const char* value, const char* where) {
    TQuery update("UPDATE Dispositivi SET DspCdcFratello = " + std::string(value) + " WHERE " + where,
                  kPlantDatabaseName);
    update.ExecSQL();
  };
  // Only the collected row gets the bad link here, and the load that follows must still succeed.
  setSibling("'next'", "DspStato = '#'");
  setSibling("3", "DspDescrizione = 'Two'");
  ASSERT_TRUE(LoadTree(1, *table, loaded));
  EXPECT_EQ(Texts(loaded), (std::vector<std::string>{"Root", "Two", "Three"}));

  TTable ordered("Dispositivi", kPlantDatabaseName);
  ordered.SetIndexFieldNames("DspDescrizione");
  ordered.Open();
  // 4294967299 is 2^32 + 3. Cut to 32 bits it would be 3, a row that exists, and the load would
  // wrongly succeed.
  const struct {
    const char* value;
    const char* problem;
  } links[] = {{"'next'", "'next' is not a valid integer value for field 'DspCdcFratello'"},
               {"4294967299", "'4294967299' is beyond the integer range of field 'DspCdcFratello'"}};
  for (const auto& link : links) {
    setSibling(link.value, "DspDescrizione = 'Two'");
    // The same link is tried on the table in row order and on the one sorted by text, since they
    // are read in different ways but must report the same damage.
    for (TTable* source : {table.get(), &ordered}) {
      SCOPED_TRACE(link.value);
      FreeAll(loaded);
      std::vector<std::string> damage;
      EXPECT_FALSE(LoadTree(1, *source, loaded, &damage));
      // The row with the bad link is itself loaded; what is lost is the sibling it should have led
      // to, which is why row 3 appears in the list as well.
      EXPECT_EQ(Texts(loaded), (std::vector<std::string>{"Root", "Two"}));
      ASSERT_EQ(damage.size(), 2u);
      // rfind with position 0 can match at the start only, so this checks that the message begins
      // with the row.
      EXPECT_EQ(damage[0].rfind("row 2 \"Two\": ", 0), 0u) << damage[0];
      EXPECT_NE(damage[0].find(link.problem), std::string::npos) << damage[0];
      EXPECT_EQ(damage[1], "row 3 \"Three\" is not part of the tree");
    }
  }

  // Both tables are closed first so that no open data set stands on the table while one of its
  // columns is dropped.
  table->Close();
  ordered.Close();
  TQuery drop("ALTER TABLE Dispositivi DROP COLUMN DspCdcFratello", kPlantDatabaseName);
  drop.ExecSQL();
  FreeAll(loaded);
  std::vector<std::string> damage;
  EXPECT_FALSE(LoadTree(1, *table, loaded, &damage));
  EXPECT_EQ(loaded.Count(), 0);
  EXPECT_EQ(damage, (std::vector<std::string>{"The table Dispositivi.DB has no column DspCdcFratello"}));
}

TEST_F(TreePersistenceTest, LoadBranchAddsChildrenAndFollowingSiblingsOfAGivenNode) {
  Insert(1, 3, "Three", "X", 4, 5);
  Insert(1, 4, "Four", "X");
  Insert(1, 5, "Five", "I");
  TTreeNode* parent = loaded.AddChild(nullptr, "parent");
  TTreeNode* start = loaded.AddChild(parent, "Three");
  // Row 3 is the start node's own row and adds no node for itself. Its child 4 goes below start,
  // its sibling 5 below start's parent. No row 1 exists, so a branch loads without a root.
  EXPECT_TRUE(LoadBranch(1, 3, start, *table, loaded));
  EXPECT_EQ(Texts(loaded), (std::vector<std::string>{"parent", "Three", "Four", "Five"}));
  EXPECT_EQ(loaded.Item(2)->Parent(), start);
  EXPECT_EQ(loaded.Item(3)->Parent(), parent);
  EXPECT_EQ(RecordOf(loaded.Item(3)).State, "I");
  // Row 6 does not exist, which is reported by the return value.
  EXPECT_FALSE(LoadBranch(1, 6, start, *table, loaded));
}

TEST_F(TreePersistenceTest, LocateNodeSkipsCollectedRowsAndLeavesTheTableUnfiltered) {
  Insert(1, 1, "Collected", "#");
  Insert(1, 1, "Tree row", "M");
  table->Open();
  ASSERT_TRUE(LocateNode(1, 1, *table));
  EXPECT_EQ(table->FieldByName("DspDescrizione").AsString(), "Tree row");
  // A filter left on would hide rows from whoever uses the table next.
  EXPECT_FALSE(table->Filtered());
  EXPECT_FALSE(LocateNode(1, 2, *table));
  EXPECT_FALSE(LocateNode(2, 1, *table));
}

TEST_F(TreePersistenceTest, FreeNodeDataFreesTheSubtreeOfTheStartNodeOnly) {
  TTreeNode* first = Add(nullptr, "First");
  TTreeNode* child = Add(first, "Child");
  TTreeNode* second = Add(nullptr, "Second");
  FreeNodeData(first);
  // The pointers are reset as well as the records freed; TearDown walks this tree again and would
  // otherwise free them twice.
  EXPECT_EQ(first->Data(), nullptr);
  EXPECT_EQ(child->Data(), nullptr);
  EXPECT_NE(second->Data(), nullptr);
  FreeNodeData(nullptr);
}

// ---- Searches and display texts ------------------------------------------------------

class TreeSearchTest : public TreePersistenceTest {
 protected:
  void SetUp() override {
    TreePersistenceTest::SetUp();
    plant = Add(nullptr, "Plant", "PLANT");
    block = Add(plant, "Block", "Garvo");
    userA = Add(block, "Anna", "USER");
    userB = Add(block, "Bruno", "USER");
    panel = Add(block, "Panel", "Velmar");
    otherBlock = Add(plant, "Block 2", "Garvo");
    userC = Add(otherBlock, "Carla", "USER");
    // The user nodes get no class parameter here, yet the searches below find them as "USER", so
    // for them the class cannot come from this table.
    main.Parameters[plant][kMetaClassId] = "PLANT";
    main.Parameters[block][kMetaClassId] = "Garvo";
    main.Parameters[otherBlock][kMetaClassId] = "Garvo";
    main.Parameters[panel][kMetaClassId] = "Velmar";
    main.Parameters[userA]["$$AddressVyr"] = "11000";
    main.Parameters[userB]["$$AddressVyr"] = "11001";
    main.Parameters[userC]["$$AddressVyr"] = "12000";
    main.Parameters[userC]["Mode"] = "0";
  }

  std::string Shown(TTreeNode* node, const std::string& name, const std::string& definition,
                    const std::string& hide = "") {
    return FormatParameterValue(main, node, name, definition, 10, hide);
  }

  // Plain pointers into the fixture's tree, valid until it is cleared. SetUp fills them for each
  // test.
  TTreeNode *plant, *block, *userA, *userB, *panel, *otherBlock, *userC;
};

TEST_F(TreeSearchTest, FindNodeByPropertyStopsAtTheFirstNodeOfAListedClass) {
  std::string result;
  WalkTree(plant, woPreOrder, FindNodeByProperty(main, "Velmar;USER", "$$AddressVyr", "12000", result));
  EXPECT_EQ(result, "Carla");
  // The callback writes the result only on a match, so an old one must be cleared. The next walk
  // starts at Block, and Carla, under Block 2, is out of its reach.
  result.clear();
  WalkTree(block, woPreOrder, FindNodeByProperty(main, "Velmar;USER", "$$AddressVyr", "12000", result));
  EXPECT_EQ(result, "");
  WalkTree(plant, woPreOrder, FindNodeByProperty(main, "Garvo", "$$AddressVyr", "11000", result));
  EXPECT_EQ(result, "");  // the class list decides before the value
}

TEST_F(TreeSearchTest, CollectNodeChoicesListsEveryNodeOfExactlyTheClass) {
  std::vector<std::string> texts, values;
  WalkTree(plant, woPreOrder,
           CollectNodeChoices(main, "USER", "$$AddressVyr", true, "12000", "(caller)", texts, values));
  EXPECT_EQ(texts, (std::vector<std::string>{"Anna", "Bruno", "(caller)"}));
  EXPECT_EQ(values, (std::vector<std::string>{"11000", "11001", "12000"}));
  texts.clear();
  values.clear();
  // "USE" is the beginning of "USER" and must not match it: the class is compared whole.
  WalkTree(plant, woPreOrder, CollectNodeChoices(main, "USE", "$$AddressVyr", false, "", "", texts, values));
  EXPECT_TRUE(texts.empty());
}

TEST_F(TreeSearchTest, FormatParameterValueShowsWhatTheDataSheetWouldShow) {
  main.Parameters[panel]["Number"] = "42";
  main.Parameters[panel]["Opening"] = "07:30:00";
  main.Parameters[panel]["Kind"] = "2";
  main.Parameters[panel]["Virtual"] = "000001$00004";
  main.Parameters[panel]["Real"] = "00A1B2C3D4E5";
  main.Parameters[panel]["Caller"] = "11001";
  main.Parameters[panel]["Nobody"] = "0";
  // A call released by a deletion, and a user not numbered yet, whose
  // address is -1 too: the call is no call to that user.
  main.Parameters[panel]["Released"] = "-1";
  // Dora lies within the reach of the "*" search, so the first "Released" case would show her name
  // if -1 were looked up like any other address.
  TTreeNode* unnumbered = Add(otherBlock, "Dora", "USER");
  main.Parameters[unnumbered]["$$AddressVyr"] = "-1";
  struct Case {
    const char* name;
    const char* definition;
    const char* shown;
  };
  // A call whose search finds nobody shows the stored value, as "11001" does from the panel's own
  // subtree. In the "C?" form a value and its label follow the address name: 0 shows "Nobody",
  // while 11001 goes on to the search and finds Bruno.
  const Case cases[] = {
      {"Number", "IT:1:99", "42"},
      {"Number", "HX", "42"},
      {"Number", "CH", "42"},
      {"Opening", "TM", "07:30"},
      {"Missing", "TM", "00:00"},
      {"Kind", "P:One=1,Two=2", "Two"},
      {"Kind", "P:One=1,Three=3", "2"},  // no label: the value itself
      {"Virtual", "U:Velmar", ""},
      {"Real", "U:Velmar", "00A1B2C3D4E5"},
      {"Number", "F:3", "(Click to display ...)"},
      {"Number", "ZZ", ""},
      {"Caller", "C:*,USER,$$AddressVyr", "Bruno"},
      {"Caller", "C:.,USER,$$AddressVyr", "11001"},  // the panel's own subtree has no user
      {"Caller", "C:..,USER,$$AddressVyr", "Bruno"},
      {"Caller", "C:...,USER,$$AddressVyr", "Bruno"},
      {"Caller", "C:Garvo,USER,$$AddressVyr", "Bruno"},
      {"Caller", "C:MAIN,USER,$$AddressVyr", "11001"},  // no such ancestor
      {"Nobody", "C?*,USER,$$AddressVyr,0,Nobody", "Nobody"},
      {"Caller", "C?*,USER,$$AddressVyr,0,Nobody", "Bruno"},
      {"Released", "C:*,USER,$$AddressVyr", "None"},
      {"Released", "C:Garvo,USER;Dronik,$$AddressVyr", "None"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definition);
    EXPECT_EQ(Shown(panel, c.name, c.definition), c.shown);
  }
  // The text to hide is compared with what would be displayed, not with the stored 11001: "Bruno"
  // blanks the value, "Anna" leaves it.
  EXPECT_EQ(Shown(panel, "Caller", "C:*,USER,$$AddressVyr", "Bruno"), "");
  EXPECT_EQ(Shown(panel, "Caller", "C:*,USER,$$AddressVyr", "Anna"), "Bruno");
  EXPECT_EQ(Shown(userC, "Mode", "P:Off=0,On=1", "Off"), "");
  // The printout hides the calls to nobody (0), not the released ones.
  EXPECT_EQ(Shown(panel, "Released", "C:*,USER,$$AddressVyr", "0"), "None");
  // A missing node is an error of the caller and throws, rather than passing for an empty value.
  EXPECT_THROW(Shown(nullptr, "Number", "IT"), std::logic_error);
}

TEST_F(TreeSearchTest, DataSheetDisplayTextOfAButtonRowFollowsTheView) {
  TDeviceData data;
  data.AddVariable("Pages", "F:1", 0, 2, "", "");
  // FindVariable's result is dereferenced at once, so the name must be the one added above. The
  // text is the one that an "F:" definition gives in FormatParameterValue.
  EXPECT_EQ(DataSheetDisplayText(main, data, *data.FindVariable("Pages")), "(Click to display ...)");
}

// ---- Identifier check -------------------------------------------------------------------

TEST_F(TreePersistenceTest, CheckDeviceIdAssignableWantsAFreeIdentifierThatFitsAClass) {
  // The check looks at the host's current plant, so this must match the plant of the first row
  // below and differ from that of the second.
  main.PlantCode = 4;
  Insert(4, {}, "Collected", "#", {}, {}, "c0aaaaaa");
  Insert(5, {}, "Elsewhere", "#", {}, {}, "C0BBBBBB");
  struct Case {
    const char* id;
    const char* classes;
    bool assignable;
  };
  // A list of classes passes if one of them accepts the identifier: "A1234567" fails for "Simbra"
  // alone and passes with "Kemra.U" beside it. Eight blanks have the right length but are no
  // identifier, and an empty or unknown class accepts nothing.
  const Case cases[] = {
      {"c0123456", "Simbra", true},   // 8 digits of an "A" type with its model, any case
      {"C0123456", "Velmar", false},  // a "P" type takes 12
      {"00A1B2C3D4E5", "Velmar", true},     {"00A1B2C3D4E5", "Simbra;Velmar", true},  // the second class fits
      {"A1234567", "Kemra.U;Simbra", true}, {"A1234567", "Simbra", false},
      {"C0AAAAAA", "Simbra", false},      // held by a row of this plant, in any case
      {"C0BBBBBB", "Simbra", true},       // held only by another plant
      {"000004$00001", "Velmar", false},  // virtual
      {"C012345678", "Velmar", false},    // 10 characters
      {"        ", "Simbra", false},        {"00A1B2C3D4E5", "", false},
      {"00A1B2C3D4E5", "Nothing", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " / " + c.classes);
    EXPECT_EQ(CheckDeviceIdAssignable(main, c.id, c.classes), c.assignable);
  }
}

}  // namespace
