// The tree walker every tree search stands on: it visits the subtree of one
// node in a chosen order and stops at the first visit that asks it to.
#pragma once

#include <functional>

class TTreeNode;

// Orders of `WalkTree`.
enum TWalkOrder : char {
  woPreOrder = 0,    // a node, then each child's subtree in turn
  woPostOrder = 1,   // each child's subtree in turn, then the node
  woLeavesOnly = 2,  // only the nodes without children, left to right
};

// Called once per visited node; a non-zero result ends the walk.
using TWalkCallback = std::function<int(TTreeNode*)>;

// Visits `start` and its descendants (never the start's siblings) in `order`
// (see `TWalkOrder`), calling `callback` on each visited node, and stops right
// after the first call that returns non-zero. A null start, a null callback
// or any other order visits nothing. The callback may change nodes' texts,
// data and images; it must not add, delete or move nodes of the walked subtree,
// except that in post-order it may delete the node it is given.
void WalkTree(TTreeNode* start, int order, const TWalkCallback& callback);
