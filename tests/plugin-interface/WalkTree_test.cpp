// WalkTree: the three orders, the stop at the first non-zero answer, the
// limits of the walked subtree, and the cases that visit nothing.
#include "platform/tree/WalkTree.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/tree/TreeNodes.h"

namespace {

// R(A(B,C),D) and a second top-level node E.
struct SampleTree {
  TTreeNodes tree;
  TTreeNode* R = tree.AddChild(nullptr, "R");
  TTreeNode* A = tree.AddChild(R, "A");
  TTreeNode* B = tree.AddChild(A, "B");
  TTreeNode* C = tree.AddChild(A, "C");
  TTreeNode* D = tree.AddChild(R, "D");
  TTreeNode* E = tree.AddChild(nullptr, "E");
};

// The texts of the visited nodes; the walk is stopped at the node named `stopAt`.
std::string Walk(TTreeNode* start, int order, const std::string& stopAt = "") {
  std::string visited;
  WalkTree(start, order, [&](TTreeNode* node) {
    visited += node->Text();
    return node->Text() == stopAt ? 1 : 0;
  });
  return visited;
}

TEST(WalkTree, VisitsTheStartAndItsDescendantsInEachOrder) {
  SampleTree t;
  struct Case {
    TTreeNode* start;
    int order;
    const char* stopAt;
    const char* visited;
  };
  const Case cases[] = {
      {t.R, woPreOrder, "", "RABCD"},
      {t.R, woPostOrder, "", "BCADR"},
      {t.R, woLeavesOnly, "", "BCD"},
      {t.A, woPreOrder, "", "ABC"},
      {t.A, woPostOrder, "", "BCA"},
      {t.A, woLeavesOnly, "", "BC"},
      {t.D, woPreOrder, "", "D"},
      {t.D, woPostOrder, "", "D"},
      {t.D, woLeavesOnly, "", "D"},
      // The first non-zero answer ends the walk at once.
      {t.R, woPreOrder, "R", "R"},
      {t.R, woPreOrder, "B", "RAB"},
      {t.R, woPostOrder, "A", "BCA"},
      {t.R, woPostOrder, "B", "B"},
      {t.R, woLeavesOnly, "C", "BC"},
      // Any other order, or no start, visits nothing.
      {t.R, 3, "", ""},
      {t.R, -1, "", ""},
      {nullptr, woPreOrder, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Walk(c.start, c.order, c.stopAt), c.visited)
        << "start " << (c.start ? c.start->Text() : "null") << ", order " << c.order << ", stop at "
        << c.stopAt;
  }
  WalkTree(t.R, woPreOrder, nullptr);  // no callback: nothing happens
}

TEST(WalkTree, PostOrderLetsTheCallbackDeleteTheNodeItIsGiven) {
  SampleTree t;
  std::string visited;
  WalkTree(t.R, woPostOrder, [&](TTreeNode* node) {
    visited += node->Text();
    t.tree.Delete(node);
    return 0;
  });
  EXPECT_EQ(visited, "BCADR");
  EXPECT_EQ(t.tree.Count(), 1);
  EXPECT_EQ(t.tree.GetFirstNode(), t.E);
}

TEST(WalkTree, DeepTreesAreWalkedWithoutRecursion) {
  TTreeNodes tree;
  TTreeNode* start = tree.AddChild(nullptr, "top");
  TTreeNode* node = start;
  for (int i = 0; i < 200000; ++i) node = tree.AddChild(node, "n");
  for (int order : {woPreOrder, woPostOrder, woLeavesOnly}) {
    int visits = 0;
    WalkTree(start, order, [&](TTreeNode*) { return ++visits, 0; });
    EXPECT_EQ(visits, order == woLeavesOnly ? 1 : 200001) << "order " << order;
  }
}

}  // namespace
