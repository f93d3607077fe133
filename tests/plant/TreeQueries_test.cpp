// Plant tree queries through the host: navigation, searches, counting and
// numbering by class, parameters through the node's plug-in, the accepted
// types, and adding and deleting nodes; on a plant database made from the
// delivered ZeroDB.tar with plug-ins made in code registered as types.
#include "corvida/plant/TreeQueries.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ZeroDbFixture.h"
#include "corvida/plant/AddressAllocation.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/ShellState.h"
#include "platform/MessageBox.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"

namespace {

// Checks the host's tree queries against a small plant tree that the fixture builds anew for each
// of its tests. SetUp registers the types first, then adds the nodes through the host, so a node's
// record, its image index and the plug-in's value table together decide what a query finds. Tests
// fill that table, call the host and compare the nodes, counts or list texts that come back. The
// shell state is shared with the host: tests change EditorOpen to steer it and read Modified to
// see whether a call marked the plant as changed.
constexpr int kAnyDepth = INT_MAX;

// A plug-in made in code: answers GetData from a table of values per node
// (and "$$ClassId" from the node's record), takes or refuses SetData, accepts
// drops of the listed classes and records the events it is given.
class FakePlugin : public TDeviceInterface {
 public:
  // Holds a copy of the class text and the address numbers, so they can be checked after the
  // event's record is gone. The node pointers are kept for comparison only, since `node` has been
  // deleted by the time a test looks.
  struct Removal {
    TTreeNode* receiver;
    std::string classId;
    TTreeNode* node;
    int first;
    int count;
  };

  int HandleEvent(TTreeNode* node, TTreeNode* /*source*/, std::uint8_t code, void* record) override {
    // The parent is noted before the possible throw, so an ask that ends in an exception still
    // counts in `dropParents`. This branch returns at once and does not reach `onEvent`.
    if (code == evAcceptDrop) {
      auto* drop = static_cast<TAcceptDropRecord*>(record);
      dropParents.push_back(drop->Parent);
      if (*drop->Class == throwsOn) throw std::runtime_error("refused");
      return accepts.count(*drop->Class) ? 1 : 0;
    }
    // There is no return here: the removal is recorded first and then goes on to `onEvent`, so a
    // test's handler can act on the same event.
    if (code == evNodeRemoved) {
      auto* removed = static_cast<TNodeAddressRecord*>(record);
      removals.push_back({node, *removed->Class, removed->Node, removed->First, removed->Count});
    }
    return onEvent ? onEvent(node, code) : 0;
  }

  std::string GetData(TTreeNode* node, const std::string& name) override {
    // The table is asked first, so a test can override any value, the class id included.
    auto found = values.find({node, name});
    if (found != values.end()) return found->second;
    if (name == kMetaClassId && node && node->Data())
      return static_cast<TTreeNodeDeviceData*>(node->Data())->ProgramId;
    return {};
  }

  bool SetData(TTreeNode* node, const std::string& name, const std::string& value) override {
    if (!takesValues) return false;
    values[{node, name}] = value;
    return true;
  }

  // One plug-in object serves several types, so the key needs the node as well as the name to keep
  // their values apart.
  std::map<std::pair<TTreeNode*, std::string>, std::string> values;
  bool takesValues = true;
  std::set<std::string> accepts;
  std::string throwsOn;
  std::vector<TTreeNode*> dropParents;
  std::vector<Removal> removals;
  std::function<int(TTreeNode*, std::uint8_t)> onEvent;
};

// The plant tree of the tests, in pre-order (level, type):
//   PLANT 0 plant
//     A 1 MAIN
//       P1 2 Velmar
//         U1 3 USER
//         U2 3 USER
//       P2 2 Velmar
//       G 2 (class Velmar, no device type)
//     B 1 MAIN
//       P3 2 Velmar
//         U3 3 USER
//   P4 0 Velmar (a second top-level node)
class TreeQueriesTest : public ZeroDbTest {
 protected:
  TreeQueriesTest() : ZeroDbTest("queries") {}

  void SetUp() override {
    // A fatal failure inside the base SetUp leaves only that function. Without this check the code
    // below would go on and use `module_`, which is still null when the archive could not be
    // extracted.
    ASSERT_NO_FATAL_FAILURE(ZeroDbTest::SetUp());
    FailOnUnansweredBoxes(prompter_);
    shell_.Code = 7;

    // The order of these calls fixes each type's registry index, from PLANT at 0 to USER at 4. The
    // test of the accepted types relies on those numbers and on "Nobody" being the one type
    // without a plug-in.
    AddType("PLANT", "Plant", &plugin_);
    AddType("MAIN", "Main", &plugin_);
    AddType("Nobody", "Type without plug-in", nullptr);
    AddType("Velmar", "Door panel", &plugin_);
    AddType("USER", "User", &plugin_);
    host_ = std::make_unique<TMainInterfaceImpl>(shell_, registry_, module_->DB);

    // AddNode appends, so the order of these calls is the order among siblings. Moving a line
    // changes which node the pre-order searches meet first.
    plant = Add(nullptr, "PLANT", "PLANT");
    a = Add(plant, "A", "MAIN");
    p1 = Add(a, "P1", "Velmar");
    u1 = Add(p1, "U1", "USER");
    u2 = Add(p1, "U2", "USER");
    p2 = Add(a, "P2", "Velmar");
    g = Add(a, "G", "Velmar", false);
    b = Add(plant, "B", "MAIN");
    p3 = Add(b, "P3", "Velmar");
    u3 = Add(p3, "U3", "USER");
    p4 = Add(nullptr, "P4", "Velmar");
    // Building the tree marked the plant as modified. Clearing the flag here lets a test see what
    // its own calls do to it.
    shell_.Modified = false;
  }

  void TearDown() override {
    // The host works on the module's database, so it goes before the base TearDown closes that
    // module.
    host_.reset();
    ZeroDbTest::TearDown();
  }

  void AddType(const std::string& programId, const std::string& description, TDeviceInterface* plugin) {
    TDeviceInfo info;
    info.Description = description;
    info.Interface = plugin;
    registry_.AddDeviceType(programId, info);
  }

  // A node made through the host, with a record of `classId` and, when
  // `typed`, the image index of that type.
  TTreeNode* Add(TTreeNode* parent, const std::string& text, const std::string& classId, bool typed = true) {
    TTreeNode* node = host_->AddNode(parent);
    node->SetText(text);
    node->SetData(new TTreeNodeDeviceData{classId, "ID-" + text, "X"});
    // The image index is the registry index plus one: USER has index 4 and gets 5. A node that
    // skips this step has a class in its record but no device type, which is the case G stands
    // for.
    if (typed) node->SetImageIndex(registry_.IndexOf(classId) + 1);
    return node;
  }

  // Copies the texts out, because the host hands back one shared list that a later call fills
  // again.
  std::vector<std::string> Texts(TStringList* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->Count(); ++i) texts.push_back(list->Strings(i));
    return texts;
  }

  ScriptedPrompter prompter_;
  TPlainShellState shell_;
  FakePlugin plugin_;  // outlives the registry, which clears its Main
  TDeviceRegistry registry_;
  std::unique_ptr<TMainInterfaceImpl> host_;
  // Plain pointers into the host's tree. After a test deletes a node, its pointer and those of its
  // subtree may be compared but not followed.
  TTreeNode *plant, *a, *p1, *u1, *u2, *p2, *g, *b, *p3, *u3, *p4;
};

// Entries are compared whole and with case: "A" is not in "AB;BA" although both entries contain
// it, and "A.S" is found in "A;A.S" although the entry before it is a prefix.
TEST(ClassList, AClassIsInTheListWhenItEqualsOneEntry) {
  struct Case {
    const char* classId;
    const char* list;
    bool in;
  };
  const Case cases[] = {
      {"A", "A", true},     {"A", "A;B", true},    {"B", "A;B", true}, {"B", "A;B;C", true},
      {"AB", "A;B", false}, {"A", "AB;BA", false}, {"a", "A", false},  {"A", "", false},
      {"", "", true},       {"", "A;;B", true},    {"", "A;B", false}, {"A.S", "A;A.S", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsClassInList(c.classId, c.list), c.in) << c.classId << " in " << c.list;
}

TEST_F(TreeQueriesTest, AddNodeAppendsAnEmptyLastChildAndKeepsIt) {
  TTreeNode* node = host_->AddNode(a);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Parent(), a);
  EXPECT_EQ(a->GetLastChild(), node);
  EXPECT_EQ(node->Text(), "");
  EXPECT_EQ(node->Data(), nullptr);
  EXPECT_TRUE(shell_.Modified);
  EXPECT_EQ(host_->Queries().LastAddedNode(), node);

  TTreeNode* top = host_->AddNode(nullptr);
  EXPECT_EQ(top->Parent(), nullptr);
  EXPECT_EQ(top->GetPrevSibling(), p4);
  EXPECT_EQ(host_->Queries().LastAddedNode(), top);

  host_->Queries().ClearLastAddedNode();
  EXPECT_EQ(host_->Queries().LastAddedNode(), nullptr);
}

TEST_F(TreeQueriesTest, WithoutPlantEditorThereIsNoTree) {
  // Gives the host a last added node first, so that the null at the end shows a real change.
  host_->AddNode(a);
  shell_.EditorOpen = false;
  EXPECT_EQ(host_->GetRootNode(), nullptr);
  EXPECT_EQ(host_->AddNode(nullptr), nullptr);
  shell_.EditorOpen = true;
  EXPECT_EQ(host_->Queries().LastAddedNode(), nullptr) << "cleared by the call that made no node";
}

TEST_F(TreeQueriesTest, Navigation) {
  EXPECT_EQ(host_->GetRootNode(), plant);
  EXPECT_EQ(host_->GetParent(u1), p1);
  EXPECT_EQ(host_->GetParent(plant), nullptr);
  EXPECT_EQ(host_->GetFirstChild(p1), u1);
  EXPECT_EQ(host_->GetFirstChild(u1), nullptr);
  EXPECT_EQ(host_->GetNextSibling(u1), u2);
  EXPECT_EQ(host_->GetNextSibling(u2), nullptr);
  // Top-level nodes are siblings for navigation, although GetSiblingIndex gives 0 for both of
  // them.
  EXPECT_EQ(host_->GetNextSibling(plant), p4);
  // Runs the three steps through member pointers of the interface, so each is checked for a null
  // node by the same line.
  for (TTreeNode* (TMainInterface::*step)(TTreeNode*) :
       {&TMainInterface::GetParent, &TMainInterface::GetFirstChild, &TMainInterface::GetNextSibling})
    EXPECT_EQ((host_.get()->*step)(nullptr), nullptr);

  EXPECT_EQ(host_->GetSiblingIndex(plant), 0) << "top level";
  EXPECT_EQ(host_->GetSiblingIndex(p4), 0) << "top level";
  // Below a parent the index counts from 1, which leaves 0 for top-level nodes and null.
  EXPECT_EQ(host_->GetSiblingIndex(p1), 1);
  EXPECT_EQ(host_->GetSiblingIndex(g), 3);
  EXPECT_EQ(host_->GetSiblingIndex(nullptr), 0);

  EXPECT_TRUE(host_->IsAncestor(a, a));
  EXPECT_TRUE(host_->IsAncestor(a, u2));
  EXPECT_TRUE(host_->IsAncestor(plant, u3));
  EXPECT_FALSE(host_->IsAncestor(b, u1));
  EXPECT_FALSE(host_->IsAncestor(u1, p1));
  EXPECT_FALSE(host_->IsAncestor(a, nullptr));
  EXPECT_FALSE(host_->IsAncestor(nullptr, a));
}

TEST_F(TreeQueriesTest, SearchesWalkTheStartSubtreeAndCheckTheLevelDistance) {
  EXPECT_EQ(host_->FindNodeByClass(nullptr, kAnyDepth, "Velmar"), p1);
  EXPECT_EQ(host_->FindNodeByClass(b, kAnyDepth, "Velmar"), p3);
  EXPECT_EQ(host_->FindNodeByClass(p3, kAnyDepth, "Velmar"), p3) << "the start itself";
  EXPECT_EQ(host_->FindNodeByClass(nullptr, kAnyDepth, "velmar"), nullptr) << "classes compare exactly";
  // The first match lies two levels below the first node.
  EXPECT_EQ(host_->FindNodeByClass(nullptr, 2, "Velmar"), p1);
  EXPECT_EQ(host_->FindNodeByClass(nullptr, 1, "Velmar"), nullptr);
  // The distance is taken from the start node: A is at level 1 and P1 at level 2, so a limit of 0
  // rules P1 out.
  EXPECT_EQ(host_->FindNodeByClass(a, 0, "Velmar"), nullptr);
  // Nodes beside the first top-level node are not searched.
  static_cast<TTreeNodeDeviceData*>(p4->Data())->ProgramId = "Lonely";
  EXPECT_EQ(host_->FindNodeByClass(nullptr, kAnyDepth, "Lonely"), nullptr);
  EXPECT_EQ(host_->FindNodeByClass(p4, kAnyDepth, "Lonely"), p4);
  // The record is freed before the pointer is cleared, since the node is the test's only way to
  // reach it.
  delete static_cast<TTreeNodeDeviceData*>(p4->Data());
  p4->SetData(nullptr);
  EXPECT_EQ(host_->FindNodeByClass(p4, kAnyDepth, ""), nullptr) << "a node without record has no class";

  // The tree's order decides, not the list's: USER is named first, but A, a MAIN, comes before U1
  // in pre-order.
  EXPECT_EQ(host_->FindNodeByClassList(nullptr, kAnyDepth, "USER;MAIN"), a);
  EXPECT_EQ(host_->FindNodeByClassList(p1, kAnyDepth, "USER;MAIN"), u1);
  EXPECT_EQ(host_->FindNodeByClassList(nullptr, kAnyDepth, "USERS;MAINS"), nullptr);

  EXPECT_EQ(host_->FindNodeByPhysicalId(nullptr, kAnyDepth, "ID-U2"), u2);
  // U3 exists but hangs below B, outside the subtree of A. In the next line it is inside the
  // subtree, but three levels down with a limit of two.
  EXPECT_EQ(host_->FindNodeByPhysicalId(a, kAnyDepth, "ID-U3"), nullptr);
  EXPECT_EQ(host_->FindNodeByPhysicalId(nullptr, 2, "ID-U3"), nullptr);

  EXPECT_EQ(host_->FindAncestorByClass(u1, "MAIN"), a);
  EXPECT_EQ(host_->FindAncestorByClass(p1, "Velmar"), p1) << "the node itself";
  EXPECT_EQ(host_->FindAncestorByClass(u1, "Nothing"), nullptr);
  EXPECT_EQ(host_->FindAncestorByClass(nullptr, "MAIN"), nullptr);
}

TEST_F(TreeQueriesTest, NextSearchesStartAfterTheGivenNode) {
  // "USER;MAIN" in pre-order: A, U1, U2, B, U3.
  EXPECT_EQ(host_->FindNextNodeByClassList(nullptr, a, kAnyDepth, "USER;MAIN"), u1);
  EXPECT_EQ(host_->FindNextNodeByClassList(nullptr, u2, kAnyDepth, "USER;MAIN"), b);
  EXPECT_EQ(host_->FindNextNodeByClassList(nullptr, u3, kAnyDepth, "USER;MAIN"), nullptr);
  EXPECT_EQ(host_->FindNextNodeByClassList(nullptr, p2, kAnyDepth, "USER"), u3) << "`after` need not match";
  // A null `after` finds nothing; it does not mean a search from the beginning.
  EXPECT_EQ(host_->FindNextNodeByClassList(nullptr, nullptr, kAnyDepth, "USER;MAIN"), nullptr);
  // B is a MAIN one level down and comes later, yet the answer is null. The limit judges the first
  // match, here U1, and a match that is too deep ends the search instead of being skipped.
  EXPECT_EQ(host_->FindNextNodeByClassList(nullptr, a, 1, "USER;MAIN"), nullptr) << "U1 lies 3 levels down";

  // Call addresses: P1 holds 10 to 12, P2 13, U1 none.
  plugin_.values[{p1, kMetaOwnAddresses}] = "10:3";
  plugin_.values[{p2, kMetaOwnAddresses}] = "13:1";
  plugin_.values[{u1, kMetaOwnAddresses}] = "0:0";
  // A value "10:3" means first address and count, so 12 is P1's last address (10 + 3 - 1) and 13
  // already belongs to P2.
  EXPECT_EQ(host_->FindNodeByAddress(nullptr, kAnyDepth, 12), p1);
  EXPECT_EQ(host_->FindNodeByAddress(nullptr, kAnyDepth, 13), p2);
  EXPECT_EQ(host_->FindNodeByAddress(nullptr, kAnyDepth, 14), nullptr);
  EXPECT_EQ(host_->FindNodeByAddress(nullptr, kAnyDepth, 0), nullptr);
  // Address 11 belongs to P1 itself, and the search begins behind it. From U1 the walk still has
  // P2 ahead, so 13 is found there.
  EXPECT_EQ(host_->FindNextNodeByAddress(nullptr, p1, kAnyDepth, 11), nullptr);
  EXPECT_EQ(host_->FindNextNodeByAddress(nullptr, u1, kAnyDepth, 13), p2);
}

TEST_F(TreeQueriesTest, CountingAndNumbering) {
  EXPECT_EQ(host_->CountChildrenOfClass(a, "Velmar"), 3) << "G has the class, if not a type";
  // An empty class accepts every child, and only direct children count: A and B, not the nodes
  // below them.
  EXPECT_EQ(host_->CountChildrenOfClass(plant, ""), 2);
  EXPECT_EQ(host_->CountChildrenOfClass(p1, "MAIN"), 0);
  EXPECT_EQ(host_->CountChildrenOfClass(nullptr, ""), 0);

  struct Range {
    TTreeNode* node;
    const char* classList;
    int from;
    int to;
    int count;
  };
  // Levels are relative to the start node, which is level 0 itself. Unlike CountChildrenOfClass,
  // this count leaves out G even when its class is listed: "Velmar;USER" from PLANT gives P1, U1,
  // U2, P2, P3 and U3, six nodes.
  const Range ranges[] = {
      {plant, "", 2, 2, 3},  // P1, P2, P3: G has no device type
      {plant, "USER", 3, 3, 3},
      {a, "", 0, 1, 3},  // A, P1, P2
      {plant, "Velmar;USER", 0, 99, 6},
      {p1, "", 1, 1, 2},
      {u1, "", 1, 5, 0},
      {nullptr, "", 0, 99, 0},
  };
  for (const Range& r : ranges)
    EXPECT_EQ(host_->CountNodesInLevelRange(r.node, r.classList, r.from, r.to), r.count)
        << (r.node ? r.node->Text() : "null") << " " << r.classList << " " << r.from << ".." << r.to;

  EXPECT_EQ(host_->GetNodeOrdinal(u1, kAnyDepth, nullptr), 1);
  EXPECT_EQ(host_->GetNodeOrdinal(u3, kAnyDepth, nullptr), 3);
  EXPECT_EQ(host_->GetNodeOrdinal(p2, kAnyDepth, nullptr), 2);
  EXPECT_EQ(host_->GetNodeOrdinal(u3, kAnyDepth, b), 1);
  // U1 lies before B, so a walk from B never reaches it and counts to the end of that subtree,
  // where U3 is the one USER.
  EXPECT_EQ(host_->GetNodeOrdinal(u1, kAnyDepth, b), 1) << "not met: every like node from B";
  EXPECT_EQ(host_->GetNodeOrdinal(p3, 0, nullptr), 4) << "P1, P2, G and P3 at level 2";
  EXPECT_EQ(host_->GetNodeOrdinal(nullptr, kAnyDepth, nullptr), 0);
  // Counts the listed classes together up to the node: P1, U1, U2, P2. With a level distance of 0,
  // as in the next line, P1 drops out because it is one level above U2, leaving U1 and U2.
  EXPECT_EQ(host_->GetNodeOrdinalInClassList(p2, kAnyDepth, "Velmar;USER", nullptr), 4);
  EXPECT_EQ(host_->GetNodeOrdinalInClassList(u2, 0, "Velmar;USER", nullptr), 2);
  EXPECT_EQ(host_->GetNodeOrdinalInClassList(u2, kAnyDepth, "MAIN", nullptr), 1) << "A: the count ends at U2";
  EXPECT_EQ(host_->GetNodeOrdinalInClassList(u2, kAnyDepth, "MAIN", p3), 0) << "not met: none from P3";
}

TEST_F(TreeQueriesTest, ParametersGoThroughTheNodesPlugin) {
  plugin_.values[{p1, "Volume"}] = "7";
  EXPECT_EQ(host_->GetData(p1, "Volume"), "7");
  EXPECT_EQ(host_->GetData(p1, kMetaClassId), "Velmar");
  // G's record does name a class, but the plug-in is found through the device type, so without one
  // nobody is asked.
  EXPECT_EQ(host_->GetData(g, kMetaClassId), "") << "no device type";
  EXPECT_EQ(host_->GetData(nullptr, kMetaClassId), "");

  EXPECT_TRUE(host_->SetData(p2, "Volume", "3"));
  EXPECT_EQ(host_->GetData(p2, "Volume"), "3");
  EXPECT_TRUE(shell_.Modified);

  shell_.Modified = false;
  plugin_.takesValues = false;
  EXPECT_FALSE(host_->SetData(p2, "Volume", "4"));
  EXPECT_TRUE(shell_.Modified) << "set whatever the plug-in answers";

  shell_.Modified = false;
  TTreeNode* orphan = Add(a, "O", "Nobody");
  // Add marks the plant as modified, so the flag is cleared again. Otherwise the last check could
  // not show that a SetData which reaches no plug-in leaves it alone.
  shell_.Modified = false;
  EXPECT_FALSE(host_->SetData(orphan, "Volume", "4"));
  EXPECT_EQ(host_->GetData(orphan, kMetaClassId), "");
  EXPECT_FALSE(host_->SetData(g, "Volume", "4"));
  EXPECT_FALSE(host_->SetData(nullptr, "Volume", "4"));
  EXPECT_FALSE(shell_.Modified);
}

TEST_F(TreeQueriesTest, ParameterListIsSharedAndKeptOnRequest) {
  // G gets a value too, so its absence from the list can only come from its missing device type.
  for (TTreeNode* node : {p1, p2, g, p3, u1}) plugin_.values[{node, "Name"}] = "name of " + node->Text();
  TStringList* list = host_->ListNodeParameters(nullptr, "Velmar", "Name", false);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"name of P1", "name of P2", "name of P3"}));
  EXPECT_EQ(list->Objects(0), p1);
  EXPECT_EQ(list->Objects(2), p3);

  // With `true` the earlier entries stay and the new ones follow. U2 was given no "Name" and still
  // adds an entry, an empty one, so texts and nodes stay in step.
  EXPECT_EQ(host_->ListNodeParameters(p1, "USER", "Name", true), list) << "one shared list";
  EXPECT_EQ(Texts(list),
            (std::vector<std::string>{"name of P1", "name of P2", "name of P3", "name of U1", ""}));

  host_->ListNodeParameters(a, "", "Name", false);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"", "name of P1", "name of U1", "", "name of P2"}))
      << "every typed node of A's subtree";
}

TEST_F(TreeQueriesTest, AcceptedTypesComeInRegistryOrder) {
  plugin_.accepts = {"USER", "PLANT"};
  TStringList* list = host_->GetAcceptedDeviceTypes(p1);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"Plant", "User"}));
  // The object slot carries the type's registry index in place of a pointer: 0 for PLANT and 4 for
  // USER.
  EXPECT_EQ(list->Objects(0), reinterpret_cast<void*>(std::intptr_t{0}));
  EXPECT_EQ(list->Objects(1), reinterpret_cast<void*>(std::intptr_t{4}));
  EXPECT_EQ(plugin_.dropParents, std::vector<TTreeNode*>(4, p1)) << "asked once per type with a plug-in";

  // The types are asked in registry order. PLANT is accepted before Velmar throws, and USER,
  // though accepted, comes after the throw and is not listed.
  plugin_.throwsOn = "Velmar";
  EXPECT_EQ(host_->GetAcceptedDeviceTypes(nullptr), list);
  EXPECT_EQ(Texts(list), std::vector<std::string>{"Plant"}) << "the throw ends the list";
}

TEST_F(TreeQueriesTest, DeleteNodeTellsThePlugInsAndReleasesTheAddresses) {
  plugin_.values[{p1, kMetaOwnAddresses}] = "10010:3";
  // The map is shared beyond this fixture. Emptying it lets the comparison below cover the whole
  // map and not just the three new entries.
  RenumberingMap().clear();
  ASSERT_TRUE(host_->DeleteNode(p1));

  ASSERT_FALSE(plugin_.removals.empty());
  for (const FakePlugin::Removal& removal : plugin_.removals) {
    EXPECT_EQ(removal.classId, "Velmar");
    EXPECT_EQ(removal.node, p1);
    EXPECT_EQ(removal.first, 10010);
    EXPECT_EQ(removal.count, 3);
  }
  EXPECT_EQ(plugin_.removals.front().receiver, plant) << "broadcast from the tree's first node";
  // PLANT, A, P1, U1, U2, P2, B, P3 and U3 make nine. G has no type and P4 is in another subtree;
  // P1's own subtree is still told, so the event goes out before the nodes are deleted.
  EXPECT_EQ(plugin_.removals.size(), 9u) << "every typed node of the first subtree, P1 included";

  // "10010:3" covers 10010 to 10012, and each released address is mapped to -1.
  EXPECT_EQ(RenumberingMap(), (TRenumberingMap{{10010, -1}, {10011, -1}, {10012, -1}}));
  EXPECT_EQ(a->Count(), 2);
  EXPECT_EQ(host_->FindNodeByPhysicalId(nullptr, kAnyDepth, "ID-U1"), nullptr) << "the subtree went too";
  EXPECT_FALSE(shell_.Modified);
  EXPECT_TRUE(host_->DeleteNode(nullptr));
}

TEST_F(TreeQueriesTest, DeleteNodeSurvivesAHandlerThatDeletedTheNode) {
  TTreeNode* last = host_->AddNode(b);
  last->SetData(new TTreeNodeDeviceData{"USER", "ID-L", "X"});
  last->SetImageIndex(registry_.IndexOf("USER") + 1);
  // Lets the handler delete P3 once, so a removal event raised by its own DeleteNode cannot start
  // another deletion.
  bool deleting = false;
  plugin_.onEvent = [&](TTreeNode* receiver, std::uint8_t code) {
    if (code == evNodeRemoved && receiver == p3 && !deleting) {
      deleting = true;
      host_->Queries().DeleteNode(p3);
    }
    return 0;
  };
  EXPECT_TRUE(host_->DeleteNode(p3));
  // The handler has already deleted P3 when the outer call resumes. One child left under B shows
  // that the outer call did not delete a second node in its place.
  EXPECT_EQ(b->Count(), 1);
  EXPECT_EQ(b->GetFirstChild(), last);
  // Deleting another node leaves the last added node remembered; deleting that node itself, as
  // below, must clear it so that no dangling pointer stays behind.
  EXPECT_EQ(host_->Queries().LastAddedNode(), last);
  host_->DeleteNode(last);
  EXPECT_EQ(host_->Queries().LastAddedNode(), nullptr);
}

}  // namespace
