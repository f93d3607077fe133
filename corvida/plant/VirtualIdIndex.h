// The virtual identifiers that the plant tree's nodes hold, kept up to date
// from the tree's notifications, so that a new virtual identifier needs no
// walk of the whole tree. It answers what a pre-order walk of the tree's
// first node's subtree would: the greatest sequence number among the
// virtual identifiers of a plant held by those nodes' records.
#pragma once

#include <map>
#include <unordered_map>
#include <unordered_set>

#include "platform/tree/TreeNodes.h"

class TVirtualIdIndex : public TTreeListener {
 public:
  // Listens to `tree` from now until the index is destroyed; `tree` must
  // outlive the index.
  explicit TVirtualIdIndex(TTreeNodes& tree);
  ~TVirtualIdIndex() override;
  TVirtualIdIndex(const TVirtualIdIndex&) = delete;
  TVirtualIdIndex& operator=(const TVirtualIdIndex&) = delete;

  TTreeNodes& Tree() const { return tree_; }

  // The greatest sequence number of a virtual identifier of `plantCode`
  // (VirtualIdSequence) among the records of the nodes in the subtree of the
  // tree's first node; 0 when there is none.
  int HighestSequence(int plantCode);

  // The record of `node` may have changed (its identifier, or the record
  // itself): it is read again before the next answer. The host calls this
  // for every node a plug-in changes through it; nodes added since the last
  // answer are read again anyway.
  void NodeTouched(TTreeNode* node);

  // TTreeListener.
  void NodeAdded(TTreeNode* node) override;
  void NodeDeleting(TTreeNode* node) override;
  void NodeMoved(TTreeNode* node, TTreeNode* oldParent) override;
  void ChildrenReordered(TTreeNode* parent) override;
  void Cleared() override;

 private:
  void Invalidate() { valid_ = false; }
  void Rebuild();
  // Reads the node's record again; false when it has none yet.
  bool Read(TTreeNode* node);
  void Forget(TTreeNode* node);
  bool InFirstSubtree(const TTreeNode* node) const;

  TTreeNodes& tree_;
  bool valid_ = false;
  int plantCode_ = 0;
  TTreeNode* firstNode_ = nullptr;            // the tree's first node when last read
  std::unordered_map<TTreeNode*, int> held_;  // node -> sequence (above 0) it holds
  std::map<int, int> counts_;                 // sequence -> nodes holding it
  std::unordered_set<TTreeNode*> pending_;    // nodes to read before the next answer
};
