// The tree-node model: intrusive sibling links keep every structural change
// local, and the pre-order numbering is rebuilt lazily, once per change, when
// someone asks for an absolute index.
#include "platform/tree/TreeNodes.h"

#include <algorithm>

// Keeps a forest of nodes as doubly linked sibling lists, with an id map through which the nodes
// are owned and freed. Adding, moving and deleting go through Link and Unlink, which repair the
// pointers and child counts and mark the pre-order numbering stale; a sort relinks one level by
// itself. Item and AbsoluteIndex rebuild the numbering when it is next needed. Listeners hear of a
// change once the links are consistent again, except that a deletion is announced beforehand,
// while the node can still be examined.
TTreeNode* NextInSubtree(const TTreeNode* node, const TTreeNode* root) {
  if (!node) return nullptr;
  if (node->GetFirstChild()) return node->GetFirstChild();
  // Climbs until a node has a next sibling. The root is tested before its sibling is looked at, so
  // the walk never leaves the subtree; a root without children ends it at once.
  for (; node && node != root; node = node->Parent()) {
    if (node->GetNextSibling()) return node->GetNextSibling();
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// TTreeNode

TTreeNode::TTreeNode(TTreeNodes* owner, std::uint64_t id, const std::string& text, void* data)
    : owner_(owner), id_(id), text_(text), data_(data) {}

void TTreeNode::SetText(const std::string& text) {
  // Setting an equal value tells no listener. The index setters and SetExpanded keep the same
  // rule.
  if (text_ == text) return;
  text_ = text;
  owner_->NotifyChanged(this, TTreeNodeChange::Text);
}

// Pre-order step through the whole forest: first child, else the next sibling of the node or of
// its nearest ancestor that has one. With roots A and B and A's children a1 and a2, B follows a2.
TTreeNode* TTreeNode::GetNext() const {
  if (firstChild_) return firstChild_;
  for (const TTreeNode* node = this; node; node = node->parent_) {
    if (node->next_) return node->next_;
  }
  return nullptr;
}

// The reverse of GetNext: the deepest last descendant of the previous sibling, or the parent for a
// first child. The first root gives null.
TTreeNode* TTreeNode::GetPrev() const {
  if (!prev_) return parent_;
  TTreeNode* node = prev_;
  while (node->lastChild_) node = node->lastChild_;
  return node;
}

// Walks the sibling links, so the cost grows with the index. The check against childCount_ keeps
// the walk from running off the list, which is why Link and Unlink must keep that count exact.
TTreeNode* TTreeNode::Item(int index) const {
  if (index < 0 || index >= childCount_) return nullptr;
  TTreeNode* child = firstChild_;
  while (index-- > 0) child = child->next_;
  return child;
}

int TTreeNode::Index() const {
  int index = 0;
  for (const TTreeNode* node = prev_; node; node = node->prev_) ++index;
  return index;
}

int TTreeNode::Level() const {
  int level = 0;
  for (const TTreeNode* node = parent_; node; node = node->parent_) ++level;
  return level;
}

int TTreeNode::AbsoluteIndex() const {
  // One rebuild renumbers every node, so a run of queries without a structural change in between
  // pays for it once.
  if (!owner_->orderValid_) owner_->RebuildOrder();
  return absoluteIndex_;
}

// A node does not count as its own ancestor; MoveTo and Delete therefore test for the node itself
// separately.
bool TTreeNode::HasAsParent(const TTreeNode* ancestor) const {
  if (!ancestor) return false;
  for (const TTreeNode* node = parent_; node; node = node->parent_) {
    if (node == ancestor) return true;
  }
  return false;
}

void TTreeNode::SetImageIndex(int index) {
  if (imageIndex_ == index) return;
  imageIndex_ = index;
  owner_->NotifyChanged(this, TTreeNodeChange::ImageIndex);
}

void TTreeNode::SetSelectedIndex(int index) {
  if (selectedIndex_ == index) return;
  selectedIndex_ = index;
  owner_->NotifyChanged(this, TTreeNodeChange::SelectedIndex);
}

void TTreeNode::SetStateIndex(int index) {
  if (stateIndex_ == index) return;
  stateIndex_ = index;
  owner_->NotifyChanged(this, TTreeNodeChange::StateIndex);
}

void TTreeNode::SetOverlayIndex(int index) {
  if (overlayIndex_ == index) return;
  overlayIndex_ = index;
  owner_->NotifyChanged(this, TTreeNodeChange::OverlayIndex);
}

void TTreeNode::SetExpanded(bool expanded) {
  if (expanded_ == expanded) return;
  expanded_ = expanded;
  owner_->NotifyChanged(this, TTreeNodeChange::Expanded);
}

void TTreeNode::Expand(bool recursive) {
  SetExpanded(true);
  if (!recursive) return;
  // Each node whose state changes is reported on its own. The next node is looked up after that
  // call, so a listener must leave the current node in the tree.
  for (TTreeNode* node = firstChild_; node; node = NextInSubtree(node, this)) node->SetExpanded(true);
}

void TTreeNode::Collapse(bool recursive) {
  SetExpanded(false);
  if (!recursive) return;
  for (TTreeNode* node = firstChild_; node; node = NextInSubtree(node, this)) node->SetExpanded(false);
}

// Expands the ancestors only; the node's own state stays as it is.
void TTreeNode::MakeVisible() {
  for (TTreeNode* node = parent_; node; node = node->parent_) node->SetExpanded(true);
}

bool TTreeNode::Selected() const { return owner_->selected_ == this; }

// ---------------------------------------------------------------------------
// TTreeNodes

TTreeNodes::~TTreeNodes() {
  // The map holds linked nodes at every depth, so no tree walk is needed. Listeners are not told.
  for (auto& entry : byId_) delete entry.second;
}

// The size is read again each round, so a listener added during the calls is told in the same
// pass.
template <class Call>
void TTreeNodes::Notify(Call call) {
  // By index: a listener may add or remove listeners while it is told.
  for (std::size_t i = 0; i < listeners_.size(); ++i) call(listeners_[i]);
}

void TTreeNodes::NotifyChanged(TTreeNode* node, TTreeNodeChange change) {
  Notify([&](TTreeListener* listener) { listener->NodeChanged(node, change); });
}

TTreeNode* TTreeNodes::Item(int absoluteIndex) const {
  if (absoluteIndex < 0 || absoluteIndex >= Count()) return nullptr;
  if (!orderValid_) RebuildOrder();
  return order_[absoluteIndex];
}

TTreeNode* TTreeNodes::FindById(std::uint64_t id) const {
  auto found = byId_.find(id);
  return found == byId_.end() ? nullptr : found->second;
}

void TTreeNodes::RebuildOrder() const {
  order_.clear();
  order_.reserve(byId_.size());
  for (TTreeNode* node = firstRoot_; node; node = node->GetNext()) {
    // The number is the list's size before the push, which keeps order_[n] and absoluteIndex_ n in
    // step.
    node->absoluteIndex_ = static_cast<int>(order_.size());
    order_.push_back(node);
  }
  orderValid_ = true;
}

TTreeNode* TTreeNodes::NewNode(const std::string& text, void* data) {
  // Clear does not reset lastId_, so ids of freed nodes are not handed out again. The node is in
  // the map but in no sibling list yet; the caller must Link it.
  auto* node = new TTreeNode(this, ++lastId_, text, data);
  byId_.emplace(node->id_, node);
  return node;
}

// Puts an unlinked node in front of `before`, or at the end when that is null; `before` must be a
// child of `parent`. The references select the parent's list or the root list, so both share the
// code. Linking X before C in A, C sets X's prev_ to A, A's next_ and C's prev_ to X, and leaves
// `last` alone.
void TTreeNodes::Link(TTreeNode* node, TTreeNode* parent, TTreeNode* before) {
  TTreeNode*& first = parent ? parent->firstChild_ : firstRoot_;
  TTreeNode*& last = parent ? parent->lastChild_ : lastRoot_;
  node->parent_ = parent;
  node->next_ = before;
  node->prev_ = before ? before->prev_ : last;
  if (node->prev_) {
    node->prev_->next_ = node;
  } else {
    first = node;
  }
  if (before) {
    before->prev_ = node;
  } else {
    last = node;
  }
  ++(parent ? parent->childCount_ : rootCount_);
  Invalidate();
}

// Takes the node out of its sibling list but leaves its own children attached, so a whole subtree
// can be moved or freed.
void TTreeNodes::Unlink(TTreeNode* node) {
  TTreeNode* parent = node->parent_;
  TTreeNode*& first = parent ? parent->firstChild_ : firstRoot_;
  TTreeNode*& last = parent ? parent->lastChild_ : lastRoot_;
  if (node->prev_) {
    node->prev_->next_ = node->next_;
  } else {
    first = node->next_;
  }
  if (node->next_) {
    node->next_->prev_ = node->prev_;
  } else {
    last = node->prev_;
  }
  --(parent ? parent->childCount_ : rootCount_);
  // The cleared parent_ and next_ also end the freeing loop in Delete at this node.
  node->parent_ = node->prev_ = node->next_ = nullptr;
  Invalidate();
}

// The sibling only names the level: the new node goes to its end, or to the end of the roots when
// the sibling is null.
TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const std::string& text, void* data) {
  return AddChild(sibling ? sibling->parent_ : nullptr, text, data);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* sibling, const std::string& text, void* data) {
  return AddChildFirst(sibling ? sibling->parent_ : nullptr, text, data);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const std::string& text, void* data) {
  TTreeNode* node = NewNode(text, data);
  Link(node, parent, nullptr);
  Notify([&](TTreeListener* listener) { listener->NodeAdded(node); });
  return node;
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* parent, const std::string& text, void* data) {
  TTreeNode* node = NewNode(text, data);
  // In an empty level FirstChildOf gives null, and Link then appends, which is the same place.
  Link(node, parent, FirstChildOf(parent));
  Notify([&](TTreeListener* listener) { listener->NodeAdded(node); });
  return node;
}

TTreeNode* TTreeNodes::Insert(TTreeNode* sibling, const std::string& text, void* data) {
  if (!sibling) return AddChild(nullptr, text, data);
  TTreeNode* node = NewNode(text, data);
  Link(node, sibling->parent_, sibling);
  Notify([&](TTreeListener* listener) { listener->NodeAdded(node); });
  return node;
}

void TTreeNodes::Delete(TTreeNode* node) {
  if (!node) return;
  Notify([&](TTreeListener* listener) { listener->NodeDeleting(node); });
  // Must be worked out while the parent links still exist. The pointer is cleared before the nodes
  // are freed, but listeners hear of the lost selection only when the deletion is complete.
  bool selectionLost = selected_ && (selected_ == node || selected_->HasAsParent(node));
  if (selectionLost) selected_ = nullptr;
  Unlink(node);
  // The subtree is detached now: free it without recursion, a child before
  // its parent.
  TTreeNode* current = node;
  // Goes down to a leaf, frees it, then continues with its next sibling or else its parent. For N
  // with children a and c, where a has child b, the order is b, a, c, N.
  while (current) {
    if (current->firstChild_) {
      current = current->firstChild_;
      continue;
    }
    TTreeNode* parent = current->parent_;
    TTreeNode* next = current->next_;
    if (parent) {
      // The parent must forget the freed child: otherwise the walk would descend into it again,
      // and a parent would never become a leaf.
      parent->firstChild_ = next;
      if (next) next->prev_ = nullptr;
    }
    byId_.erase(current->id_);
    delete current;
    current = next ? next : parent;
  }
  if (selectionLost) Notify([&](TTreeListener* listener) { listener->SelectionChanged(nullptr); });
}

void TTreeNodes::Clear() {
  if (!firstRoot_) return;
  for (auto& entry : byId_) delete entry.second;
  byId_.clear();
  firstRoot_ = lastRoot_ = nullptr;
  rootCount_ = 0;
  bool hadSelection = selected_ != nullptr;
  selected_ = nullptr;
  Invalidate();
  // The cached order would otherwise keep pointers to freed nodes.
  order_.clear();
  Notify([](TTreeListener* listener) { listener->Cleared(); });
  if (hadSelection) Notify([](TTreeListener* listener) { listener->SelectionChanged(nullptr); });
}

bool TTreeNodes::MoveTo(TTreeNode* node, TTreeNode* destination, TNodeAttachMode mode) {
  if (!node) return false;
  TTreeNode* parent = nullptr;
  TTreeNode* before = nullptr;
  switch (mode) {
    case TNodeAttachMode::Add:
      parent = destination ? destination->parent_ : nullptr;
      break;
    case TNodeAttachMode::AddFirst:
      parent = destination ? destination->parent_ : nullptr;
      before = FirstChildOf(parent);
      break;
    case TNodeAttachMode::AddChild:
      parent = destination;
      break;
    case TNodeAttachMode::AddChildFirst:
      parent = destination;
      before = FirstChildOf(parent);
      break;
    case TNodeAttachMode::Insert:
      parent = destination ? destination->parent_ : nullptr;
      before = destination;
      break;
  }
  // A node cannot go below itself or its own descendants, as that would close a loop. The test
  // comes before any relinking, so a refusal leaves the tree untouched.
  if (parent == node || (parent && parent->HasAsParent(node))) return false;
  TTreeNode* oldParent = node->parent_;
  // In A, B, C, inserting B before C finds `before` equal to B's next_ and changes nothing. For
  // the appending modes `before` is null, which matches a node that is already last. This also
  // keeps Link from being given the node as its own `before`.
  if (parent == oldParent && (before == node || before == node->next_)) return true;  // already there
  Unlink(node);
  Link(node, parent, before);
  Notify([&](TTreeListener* listener) { listener->NodeMoved(node, oldParent); });
  return true;
}

void TTreeNodes::SortOneLevel(TTreeNode* parent,
                              const std::function<bool(const TTreeNode&, const TTreeNode&)>& less) {
  std::vector<TTreeNode*> children;
  for (TTreeNode* child = FirstChildOf(parent); child; child = child->next_) children.push_back(child);
  if (children.size() < 2) return;
  auto byLess = [&](const TTreeNode* a, const TTreeNode* b) { return less(*a, *b); };
  // A level already in order is left alone, so it causes no renumbering and no notification.
  if (std::is_sorted(children.begin(), children.end(), byLess)) return;
  // Stable, so children that compare equal keep their relative order. `less` must be a strict
  // ordering: false for equal nodes.
  std::stable_sort(children.begin(), children.end(), byLess);
  TTreeNode*& first = parent ? parent->firstChild_ : firstRoot_;
  TTreeNode*& last = parent ? parent->lastChild_ : lastRoot_;
  // Only the sibling links and the two ends change; parents and child counts stay valid.
  for (std::size_t i = 0; i < children.size(); ++i) {
    children[i]->prev_ = i > 0 ? children[i - 1] : nullptr;
    children[i]->next_ = i + 1 < children.size() ? children[i + 1] : nullptr;
  }
  first = children.front();
  last = children.back();
  Invalidate();
  Notify([&](TTreeListener* listener) { listener->ChildrenReordered(parent); });
}

void TTreeNodes::SortChildren(TTreeNode* parent,
                              const std::function<bool(const TTreeNode&, const TTreeNode&)>& less,
                              bool recursive) {
  // Calling an empty std::function would throw.
  if (!less) return;
  SortOneLevel(parent, less);
  if (!recursive) return;
  // Every node below `parent` sorts its own children; the walk's order does
  // not matter since sorting one level leaves the others alone.
  std::vector<TTreeNode*> pending;
  for (TTreeNode* child = FirstChildOf(parent); child; child = child->next_) pending.push_back(child);
  while (!pending.empty()) {
    TTreeNode* node = pending.back();
    pending.pop_back();
    SortOneLevel(node, less);
    for (TTreeNode* child = node->firstChild_; child; child = child->next_) pending.push_back(child);
  }
}

void TTreeNodes::Select(TTreeNode* node) {
  // Selecting the same node again is silent; null clears the selection.
  if (selected_ == node) return;
  selected_ = node;
  Notify([&](TTreeListener* listener) { listener->SelectionChanged(node); });
}

void TTreeNodes::BeginUpdate() {
  // Only the outermost pair is reported: two nested BeginUpdate and EndUpdate pairs give one
  // UpdateBegun and one UpdateEnded. Other notifications are still sent in between.
  if (updateDepth_++ == 0) Notify([](TTreeListener* listener) { listener->UpdateBegun(); });
}

void TTreeNodes::EndUpdate() {
  // A surplus call is ignored, so the depth cannot go below zero.
  if (updateDepth_ == 0) return;
  if (--updateDepth_ == 0) Notify([](TTreeListener* listener) { listener->UpdateEnded(); });
}

void TTreeNodes::AddListener(TTreeListener* listener) {
  // Null and repeated registrations are ignored, so a listener is told once per change and one
  // RemoveListener is enough.
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
    listeners_.push_back(listener);
  }
}

void TTreeNodes::RemoveListener(TTreeListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}
