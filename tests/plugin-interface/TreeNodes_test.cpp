// The tree-node model: order of adding, navigation in pre-order, deleting and
// moving subtrees, sorting, selection, and the notifications a view follows.
#include "platform/tree/TreeNodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tree as text: each node's text, its children in parentheses,
// siblings separated by commas; e.g. "R(A(B,C),D)".
std::string Shape(const TTreeNode* first) {
  // Walks one list of siblings and calls itself for the children of a node. The depth of the calls
  // follows the depth of the tree, so it suits the small trees here and not the very deep one of
  // the last test.
  std::string text;
  for (const TTreeNode* node = first; node; node = node->GetNextSibling()) {
    if (node != first) text += ",";
    text += node->Text();
    if (node->HasChildren()) text += "(" + Shape(node->GetFirstChild()) + ")";
  }
  return text;
}

// Starting from the first top-level node takes in its siblings, so the whole tree is written; an
// empty tree gives "".
std::string Shape(const TTreeNodes& tree) { return Shape(tree.GetFirstNode()); }

// Texts in pre-order, by GetNext from the first node.
std::string Forward(const TTreeNodes& tree) {
  // Follows GetNext, while Shape follows the child and sibling links; a link left stale by a
  // change can show in one and not in the other.
  std::string text;
  for (const TTreeNode* node = tree.GetFirstNode(); node; node = node->GetNext()) text += node->Text();
  return text;
}

// Texts in reverse pre-order, by GetPrev from the last node.
std::string Backward(const TTreeNodes& tree) {
  // Reaches the last node by GetNext and then returns by GetPrev, so a correct tree gives the
  // texts of Forward in reverse.
  const TTreeNode* node = tree.GetFirstNode();
  if (!node) return "";
  while (node->GetNext()) node = node->GetNext();
  std::string text;
  for (; node; node = node->GetPrev()) text += node->Text();
  return text;
}

// R(A(B,C),D) and a second top-level node E(F).
struct SampleTree {
  // Members are initialised in the order they are declared: the tree has to come first, and each
  // node after its parent. The pointers stay usable only until their node is deleted.
  TTreeNodes tree;
  TTreeNode* R = tree.AddChild(nullptr, "R");
  TTreeNode* A = tree.AddChild(R, "A");
  TTreeNode* B = tree.AddChild(A, "B");
  TTreeNode* C = tree.AddChild(A, "C");
  TTreeNode* D = tree.AddChild(R, "D");
  TTreeNode* E = tree.AddChild(nullptr, "E");
  TTreeNode* F = tree.AddChild(E, "F");
};

class Recorder : public TTreeListener {
 public:
  std::vector<std::string> log;
  void NodeAdded(TTreeNode* node) override { log.push_back("added " + node->Text()); }
  // Reads the text of the node, so the notification has to come while the node still exists.
  void NodeDeleting(TTreeNode* node) override { log.push_back("deleting " + node->Text()); }
  void NodeMoved(TTreeNode* node, TTreeNode* oldParent) override {
    // A null old parent means the node came from the top level.
    log.push_back("moved " + node->Text() + " from " + (oldParent ? oldParent->Text() : "top"));
  }
  void NodeChanged(TTreeNode* node, TTreeNodeChange change) override {
    // Indexed by the number of the change, so the names must stand in the order of
    // TTreeNodeChange.
    static const char* const kNames[] = {"text", "image", "selected image", "state", "overlay", "expanded"};
    log.push_back(std::string(kNames[static_cast<int>(change)]) + " " + node->Text());
  }
  void ChildrenReordered(TTreeNode* parent) override {
    log.push_back("reordered " + (parent ? parent->Text() : std::string("top")));
  }
  void SelectionChanged(TTreeNode* selected) override {
    log.push_back("selected " + (selected ? selected->Text() : std::string("none")));
  }
  void Cleared() override { log.push_back("cleared"); }
  void UpdateBegun() override { log.push_back("begin"); }
  void UpdateEnded() override { log.push_back("end"); }
};

TEST(TreeNodes, AddingPlacesEachNodeWhereItsOperationSays) {
  TTreeNodes tree;
  TTreeNode* b = tree.Add(nullptr, "B");
  tree.AddFirst(b, "A");
  // Insert without a node to insert before puts the new one at the end of the top level: A,B,D.
  tree.Insert(nullptr, "D");
  // Item counts in pre-order. B has no children yet, so item 2 is D and C lands just before it.
  tree.Insert(tree.Item(2), "C");
  TTreeNode* x = tree.AddChild(b, "y");
  tree.AddChildFirst(b, "x");
  // x points to the node with the text "y". Add puts z last among its siblings and AddFirst puts w
  // first, so B's children go from x,y over x,y,z to w,x,y,z before v is inserted.
  tree.Add(x, "z");
  tree.AddFirst(x, "w");
  tree.Insert(x, "v");  // just before y
  EXPECT_EQ(Shape(tree), "A,B(w,x,v,y,z),C,D");
  EXPECT_EQ(tree.Count(), 9);
  EXPECT_EQ(b->Count(), 5);
  EXPECT_EQ(b->Item(3), x);
  // B has five children, 0 to 4; an index past either end gives null and does not throw.
  EXPECT_EQ(b->Item(5), nullptr);
  EXPECT_EQ(b->Item(-1), nullptr);
  EXPECT_EQ(x->Index(), 3);
  EXPECT_EQ(x->Level(), 1);
  EXPECT_EQ(x->Parent(), b);
  EXPECT_EQ(b->Parent(), nullptr);
}

TEST(TreeNodes, NewNodesCarryTheirTextDataAndTheDefaultImageIndexes) {
  TTreeNodes tree;
  int record = 7;
  TTreeNode* node = tree.AddChild(nullptr, "N", &record);
  EXPECT_EQ(node->Text(), "N");
  EXPECT_EQ(node->Data(), &record);
  EXPECT_EQ(node->Owner(), &tree);
  EXPECT_EQ(node->ImageIndex(), 0);  // 0: no device type
  EXPECT_EQ(node->SelectedIndex(), 0);
  // State and overlay start at -1, unlike the two image indexes, which start at 0.
  EXPECT_EQ(node->StateIndex(), -1);
  EXPECT_EQ(node->OverlayIndex(), -1);
  EXPECT_FALSE(node->Expanded());
  EXPECT_FALSE(node->Selected());
}

TEST(TreeNodes, NavigationFollowsPreOrderAcrossTopLevelNodes) {
  SampleTree t;
  EXPECT_EQ(Forward(t.tree), "RABCDEF");
  EXPECT_EQ(Backward(t.tree), "FEDCBAR");
  std::string iterated;
  for (TTreeNode* node : t.tree) iterated += node->Text();
  EXPECT_EQ(iterated, "RABCDEF");

  EXPECT_EQ(t.C->GetNext(), t.D);  // climbs out of A's subtree
  EXPECT_EQ(t.D->GetNext(), t.E);  // and out of R's
  EXPECT_EQ(t.E->GetPrev(), t.D);
  EXPECT_EQ(t.R->GetPrev(), nullptr);
  EXPECT_EQ(t.B->GetPrevSibling(), nullptr);
  EXPECT_EQ(t.B->GetNextSibling(), t.C);
  EXPECT_EQ(t.A->GetLastChild(), t.C);
  // HasAsParent accepts an ancestor at any distance: R is the grandparent of C. A node does not
  // count as its own ancestor.
  EXPECT_TRUE(t.C->HasAsParent(t.R));
  EXPECT_FALSE(t.C->HasAsParent(t.C));
  EXPECT_FALSE(t.C->HasAsParent(nullptr));
  EXPECT_FALSE(t.R->HasAsParent(t.C));

  // Item and AbsoluteIndex must undo each other for every node. One past the last index gives
  // null.
  for (int i = 0; i < t.tree.Count(); ++i) EXPECT_EQ(t.tree.Item(i)->AbsoluteIndex(), i);
  EXPECT_EQ(t.tree.Item(t.tree.Count()), nullptr);
  // R, A, B, C and D come before E in pre-order.
  EXPECT_EQ(t.E->AbsoluteIndex(), 5);
  // Absolute indexes follow structural changes.
  t.tree.AddChildFirst(nullptr, "0");
  // One more node now stands before E, so 5 becomes 6. A value kept from the earlier call would
  // fail.
  EXPECT_EQ(t.E->AbsoluteIndex(), 6);
  t.tree.Delete(t.A);
  // Deleting A takes B and C with it, three nodes before E: 6 - 3 = 3.
  EXPECT_EQ(t.E->AbsoluteIndex(), 3);
  EXPECT_EQ(t.tree.Item(3), t.E);
}

TEST(TreeNodes, DeletingANodeTakesItsWholeSubtreeAndNothingElse) {
  SampleTree t;
  // The ids are read now because the nodes of A and B are gone after the deletion; an id can still
  // be looked up then, a pointer must not be used.
  std::uint64_t idA = t.A->Id(), idB = t.B->Id(), idD = t.D->Id();
  // Selected before the recorder is attached, so the log holds only what the deletion causes.
  t.tree.Select(t.B);
  Recorder recorder;
  t.tree.AddListener(&recorder);

  t.tree.Delete(t.A);

  EXPECT_EQ(Shape(t.tree), "R(D),E(F)");
  EXPECT_EQ(t.tree.Count(), 4);
  EXPECT_EQ(t.R->Count(), 1);
  EXPECT_EQ(t.R->GetFirstChild(), t.D);
  EXPECT_EQ(t.D->GetPrevSibling(), nullptr);
  EXPECT_EQ(t.tree.FindById(idA), nullptr);
  EXPECT_EQ(t.tree.FindById(idB), nullptr);
  EXPECT_EQ(t.tree.FindById(idD), t.D);
  EXPECT_EQ(t.tree.Selected(), nullptr);  // the selected node went with its subtree
  // The subtree is reported once, by its top node; B and C get no entry of their own. The loss of
  // the selection is told after the deletion.
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"deleting A", "selected none"}));

  // The last node of a list, a top-level node, and null.
  t.tree.Delete(t.F);
  // F was E's only child, so E's link to its last child must be cleared as well.
  EXPECT_EQ(t.E->GetLastChild(), nullptr);
  // R still has D below it; both go, and E has to become the first top-level node.
  t.tree.Delete(t.R);
  t.tree.Delete(nullptr);
  EXPECT_EQ(Shape(t.tree), "E");
  EXPECT_EQ(t.tree.GetFirstNode(), t.E);
  t.tree.Delete(t.E);
  EXPECT_EQ(t.tree.GetFirstNode(), nullptr);
  EXPECT_EQ(t.tree.Count(), 0);
}

TEST(TreeNodes, MovingPutsTheSubtreeWhereTheModeSays) {
  using Mode = TNodeAttachMode;
  struct Case {
    const char* node;
    const char* destination;  // "" for null
    Mode mode;
    const char* shape;
  };
  // AddChild and AddChildFirst put the node last or first below the destination. Insert puts it
  // just before the destination; Add and AddFirst put it last or first among the destination's
  // siblings. With a null destination the top level is meant, and Insert then appends: F ends up
  // after E.
  const Case cases[] = {
      {"A", "E", Mode::AddChild, "R(D),E(F,A(B,C))"},
      {"A", "E", Mode::AddChildFirst, "R(D),E(A(B,C),F)"},
      {"A", "E", Mode::Insert, "R(D),A(B,C),E(F)"},
      {"A", "F", Mode::Add, "R(D),E(F,A(B,C))"},
      {"D", "B", Mode::AddFirst, "R(A(D,B,C)),E(F)"},
      {"C", "B", Mode::Insert, "R(A(C,B),D),E(F)"},
      {"F", "", Mode::AddChild, "R(A(B,C),D),E,F"},
      {"F", "", Mode::AddChildFirst, "F,R(A(B,C),D),E"},
      {"F", "", Mode::Insert, "R(A(B,C),D),E,F"},
      {"A", "R", Mode::Add, "R(D),E(F),A(B,C)"},  // R's siblings: the top level
      {"R", "F", Mode::AddChild, "E(F(R(A(B,C),D)))"},
  };
  for (const Case& c : cases) {
    // A fresh tree for each case, since a move changes the tree it works on.
    SampleTree t;
    // Looks a node up by its text. No node has an empty text, so "" finds nothing and yields the
    // null destination.
    auto find = [&](const std::string& text) -> TTreeNode* {
      for (TTreeNode* node : t.tree)
        if (node->Text() == text) return node;
      return nullptr;
    };
    EXPECT_TRUE(t.tree.MoveTo(find(c.node), find(c.destination), c.mode))
        << c.node << " to " << c.destination;
    EXPECT_EQ(Shape(t.tree), c.shape) << c.node << " to " << c.destination;
    // A move must neither lose nor double a node. The lengths of both walks check the links in
    // each direction, which the shape alone does not.
    EXPECT_EQ(t.tree.Count(), 7);
    EXPECT_EQ(Forward(t.tree).size(), 7u);
    EXPECT_EQ(Backward(t.tree).size(), 7u);
  }
}

TEST(TreeNodes, MovingIntoItsOwnSubtreeIsRefusedAndMovingOntoItsPlaceTellsNobody) {
  SampleTree t;
  Recorder recorder;
  t.tree.AddListener(&recorder);
  // Refused are a move below itself, below its own child, in front of its own descendant, and a
  // move of no node. Carrying out one of the first three would cut the subtree off in a loop.
  EXPECT_FALSE(t.tree.MoveTo(t.A, t.A, TNodeAttachMode::AddChild));
  EXPECT_FALSE(t.tree.MoveTo(t.A, t.B, TNodeAttachMode::AddChild));
  EXPECT_FALSE(t.tree.MoveTo(t.R, t.C, TNodeAttachMode::Insert));
  EXPECT_FALSE(t.tree.MoveTo(nullptr, t.C, TNodeAttachMode::Insert));
  // Four moves to the place the node already has: B is first below A and stands just before C, B
  // before itself changes nothing, and C is last. They succeed, yet listeners hear nothing.
  EXPECT_TRUE(t.tree.MoveTo(t.B, t.A, TNodeAttachMode::AddChildFirst));
  EXPECT_TRUE(t.tree.MoveTo(t.B, t.C, TNodeAttachMode::Insert));
  EXPECT_TRUE(t.tree.MoveTo(t.B, t.B, TNodeAttachMode::Insert));
  EXPECT_TRUE(t.tree.MoveTo(t.C, t.B, TNodeAttachMode::Add));
  EXPECT_EQ(Shape(t.tree), "R(A(B,C),D),E(F)");
  EXPECT_TRUE(recorder.log.empty());

  // B goes from before C to behind it. The parent stays A, but the order changes, so this counts
  // as a move and is reported.
  EXPECT_TRUE(t.tree.MoveTo(t.B, t.A, TNodeAttachMode::AddChild));
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"moved B from A"}));
  EXPECT_EQ(Shape(t.tree), "R(A(C,B),D),E(F)");
}

TEST(TreeNodes, SortingIsStableAndReachesEveryLevelWhenRecursive) {
  TTreeNodes tree;
  TTreeNode* root = tree.AddChild(nullptr, "root");
  // b2 is added before b1 on purpose: the comparison sees only the first letter, so a stable sort
  // must leave them in this order.
  for (const char* text : {"b2", "a", "b1", "c"}) tree.AddChild(root, text);
  TTreeNode* c = root->GetLastChild();
  for (const char* text : {"z", "y"}) tree.AddChild(c, text);
  auto byFirstLetter = [](const TTreeNode& x, const TTreeNode& y) { return x.Text()[0] < y.Text()[0]; };

  Recorder recorder;
  tree.AddListener(&recorder);
  // Without recursion the children of c keep their order z,y.
  tree.SortChildren(root, byFirstLetter, false);
  EXPECT_EQ(Shape(tree), "root(a,b2,b1,c(z,y))");
  // Null starts at the top level. Root and its children are already in order, so only the list
  // below c changes, and only that one is logged.
  tree.SortChildren(nullptr, byFirstLetter, true);
  EXPECT_EQ(Shape(tree), "root(a,b2,b1,c(y,z))");
  // Sorting relinks the siblings; walking backwards checks that the links to the previous node
  // were renewed too.
  EXPECT_EQ(Backward(tree), "zycb1b2aroot");
  // Only lists that changed are reported.
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"reordered root", "reordered c"}));
}

TEST(TreeNodes, SelectionExpansionAndClearing) {
  SampleTree t;
  Recorder recorder;
  t.tree.AddListener(&recorder);

  t.tree.Select(t.C);
  t.tree.Select(t.C);
  EXPECT_TRUE(t.C->Selected());
  EXPECT_FALSE(t.B->Selected());
  // Making C visible expands its ancestors, A and R, up to the top.
  t.C->MakeVisible();
  EXPECT_TRUE(t.A->Expanded() && t.R->Expanded());
  // The true argument carries the collapse down the subtree, so A closes along with R.
  t.R->Collapse(true);
  EXPECT_FALSE(t.R->Expanded() || t.A->Expanded());
  t.A->Expand(true);
  // Expand(true) marks the leaves B and C as well, although they have no children to show.
  EXPECT_TRUE(t.A->Expanded() && t.B->Expanded() && t.C->Expanded());
  EXPECT_FALSE(t.D->Expanded() || t.E->Expanded());  // the walk stays inside A

  recorder.log.clear();
  t.tree.Clear();
  // Clearing sends a single notification for the whole tree instead of one deletion per node. C
  // was still selected, so the end of the selection follows.
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"cleared", "selected none"}));
  EXPECT_EQ(t.tree.Count(), 0);
  EXPECT_EQ(t.tree.GetFirstNode(), nullptr);
  EXPECT_EQ(t.tree.Selected(), nullptr);
  EXPECT_EQ(t.tree.begin(), t.tree.end());
  // The tree is usable again.
  t.tree.AddChild(nullptr, "N");
  EXPECT_EQ(Shape(t.tree), "N");
  // Numbering starts again at 0, with nothing left from the earlier nodes.
  EXPECT_EQ(t.tree.Item(0)->AbsoluteIndex(), 0);
}

TEST(TreeNodes, ListenersHearEachRealChangeOnceInsideUpdateBrackets) {
  TTreeNodes tree;
  Recorder first, second;
  tree.AddListener(&first);
  tree.AddListener(&second);
  tree.AddListener(&first);  // once only

  // The brackets nest: listeners hear "begin" at the outer call only and "end" when the last open
  // one is closed.
  tree.BeginUpdate();
  tree.BeginUpdate();
  TTreeNode* node = tree.AddChild(nullptr, "a");
  node->SetText("b");
  // Setting the value a node already has is silent, so each pair of equal calls leaves one entry
  // in the log.
  node->SetText("b");
  node->SetImageIndex(3);
  node->SetImageIndex(3);
  node->SetSelectedIndex(3);
  node->SetStateIndex(1);
  node->SetOverlayIndex(2);
  node->SetExpanded(true);
  node->SetData(&tree);  // not shown: no notification
  tree.EndUpdate();
  // One of the two brackets is still open.
  EXPECT_TRUE(tree.Updating());
  tree.EndUpdate();
  EXPECT_FALSE(tree.Updating());
  tree.EndUpdate();  // unmatched: ignored

  const std::vector<std::string> expected = {"begin",     "added a",          "text b",
                                             "image b",   "selected image b", "state b",
                                             "overlay b", "expanded b",       "end"};
  // The first listener was added twice but must hear each change once, so both logs are equal.
  EXPECT_EQ(first.log, expected);
  EXPECT_EQ(second.log, expected);

  tree.RemoveListener(&first);
  tree.AddChild(node, "c");
  // The removed listener's log stays as it was, while the other one still hears the new node.
  EXPECT_EQ(first.log.size(), expected.size());
  EXPECT_EQ(second.log.back(), "added c");
}

TEST(TreeNodes, AnIdFindsItsNodeUntilTheNodeIsDeleted) {
  TTreeNodes tree;
  TTreeNode* first = tree.AddChild(nullptr, "first");
  // Kept as a number, the id can be asked for after the node is gone, when the pointer must no
  // longer be used.
  std::uint64_t id = first->Id();
  EXPECT_EQ(tree.FindById(id), first);
  tree.Delete(first);
  TTreeNode* second = tree.AddChild(nullptr, "second");
  EXPECT_NE(second->Id(), id);  // never reused, even if the address is
  EXPECT_EQ(tree.FindById(id), nullptr);
}

TEST(TreeNodes, VeryDeepAndVeryWideTreesAreDeletedWithoutRecursion) {
  TTreeNodes tree;
  TTreeNode* node = tree.AddChild(nullptr, "0");
  TTreeNode* top = node;
  // A chain of 200,001 nodes, one below the other. Deleting it with one nested call per level
  // would need as many stack frames and could overflow the stack.
  for (int i = 0; i < 200000; ++i) node = tree.AddChild(node, "d");
  TTreeNode* wide = tree.AddChild(nullptr, "wide");
  for (int i = 0; i < 200000; ++i) tree.AddChild(wide, "w");
  // The chain has 200,001 nodes, and the wide node with its children as many again.
  EXPECT_EQ(tree.Count(), 400002);
  // The chain fills the indexes 0 to 200000, so the wide node comes next.
  EXPECT_EQ(tree.Item(200001), wide);
  tree.Delete(top);
  // Only the wide node and its 200,000 children are left.
  EXPECT_EQ(tree.Count(), 200001);
  EXPECT_EQ(tree.GetFirstNode(), wide);
  tree.Delete(wide->GetFirstChild());
  EXPECT_EQ(wide->Count(), 199999);
}

}  // namespace
