// The virtual-identifier index of the plant tree.
#include "corvida/plant/VirtualIdIndex.h"

#include <vector>

#include "corvida/plant/AddressAllocation.h"
#include "plugin-interface/NodeData.h"

TVirtualIdIndex::TVirtualIdIndex(TTreeNodes& tree) : tree_(tree) { tree_.AddListener(this); }

TVirtualIdIndex::~TVirtualIdIndex() { tree_.RemoveListener(this); }

bool TVirtualIdIndex::InFirstSubtree(const TTreeNode* node) const {
  return node && firstNode_ && (node == firstNode_ || node->HasAsParent(firstNode_));
}

void TVirtualIdIndex::Forget(TTreeNode* node) {
  pending_.erase(node);
  auto held = held_.find(node);
  if (held == held_.end()) return;
  auto count = counts_.find(held->second);
  if (count != counts_.end() && --count->second == 0) counts_.erase(count);
  held_.erase(held);
}

bool TVirtualIdIndex::Read(TTreeNode* node) {
  Forget(node);
  const auto* record = static_cast<const TTreeNodeDeviceData*>(node->Data());
  if (!record) return false;
  if (!InFirstSubtree(node)) return true;
  const int sequence = VirtualIdSequence(record->PhysicalId, plantCode_);
  if (sequence > 0) {
    held_.emplace(node, sequence);
    ++counts_[sequence];
  }
  return true;
}

void TVirtualIdIndex::Rebuild() {
  held_.clear();
  counts_.clear();
  pending_.clear();
  firstNode_ = tree_.GetFirstNode();
  if (firstNode_) {
    for (TTreeNode* node = firstNode_; node; node = NextInSubtree(node, firstNode_))
      if (!Read(node)) pending_.insert(node);
  }
  valid_ = true;
}

int TVirtualIdIndex::HighestSequence(int plantCode) {
  if (!valid_ || plantCode != plantCode_ || tree_.GetFirstNode() != firstNode_) {
    plantCode_ = plantCode;
    Rebuild();
  } else if (!pending_.empty()) {
    // A node without a record stays pending: a plug-in gives a new node its
    // record after adding it, and may ask for an identifier in between.
    std::vector<TTreeNode*> nodes(pending_.begin(), pending_.end());
    for (TTreeNode* node : nodes)
      if (Read(node))
        pending_.erase(node);
      else
        pending_.insert(node);
  }
  return counts_.empty() ? 0 : counts_.rbegin()->first;
}

void TVirtualIdIndex::NodeTouched(TTreeNode* node) {
  if (valid_ && node) pending_.insert(node);
}

void TVirtualIdIndex::NodeAdded(TTreeNode* node) {
  if (!valid_) return;
  if (tree_.GetFirstNode() != firstNode_) {
    Invalidate();
    return;
  }
  pending_.insert(node);
}

void TVirtualIdIndex::NodeDeleting(TTreeNode* node) {
  if (!valid_) return;
  if (node == firstNode_) {
    Invalidate();
    return;
  }
  for (TTreeNode* current = node; current; current = NextInSubtree(current, node)) Forget(current);
}

// A move may take nodes into or out of the first node's subtree, or make
// another node the first: the next answer reads the tree again.
void TVirtualIdIndex::NodeMoved(TTreeNode*, TTreeNode*) { Invalidate(); }

void TVirtualIdIndex::ChildrenReordered(TTreeNode* parent) {
  if (!parent) Invalidate();
}

void TVirtualIdIndex::Cleared() { Invalidate(); }
