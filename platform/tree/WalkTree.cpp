// WalkTree without recursion, so that a deep tree cannot exhaust the stack.
#include "platform/tree/WalkTree.h"

#include "platform/tree/TreeNodes.h"

namespace {

TTreeNode* DeepestFirstLeaf(TTreeNode* node) {
  while (node->GetFirstChild()) node = node->GetFirstChild();
  return node;
}

}  // namespace

void WalkTree(TTreeNode* start, int order, const TWalkCallback& callback) {
  if (!start || !callback) return;
  switch (order) {
    case woPreOrder:
      for (TTreeNode* node = start; node; node = NextInSubtree(node, start)) {
        if (callback(node) != 0) return;
      }
      return;
    case woLeavesOnly:
      for (TTreeNode* node = start; node; node = NextInSubtree(node, start)) {
        if (!node->HasChildren() && callback(node) != 0) return;
      }
      return;
    case woPostOrder: {
      TTreeNode* node = DeepestFirstLeaf(start);
      for (;;) {
        // The next node is found before the visit, so the callback may
        // delete the node it is given.
        TTreeNode* next = nullptr;
        if (node != start)
          next = node->GetNextSibling() ? DeepestFirstLeaf(node->GetNextSibling()) : node->Parent();
        if (callback(node) != 0 || !next) return;
        node = next;
      }
    }
    default:
      return;
  }
}
