// The tree-node model: ordered trees of nodes that carry a text, an untyped
// data pointer, image indexes and view flags. The plant editor's tree control
// is only a view of this model (it follows the change notifications), so the
// plant host and the plug-ins work on model nodes and run without a display.
// Structural changes cost time in the size of the nodes they touch: adding or
// unlinking a node is O(1), deleting or moving a subtree O(its size).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

class TTreeNodes;

// One node of a tree. Nodes are made, moved and deleted only through their
// tree (`TTreeNodes`); a node never owns what its data pointer points to.
class TTreeNode {
 public:
  TTreeNode(const TTreeNode&) = delete;
  TTreeNode& operator=(const TTreeNode&) = delete;

  // The tree that holds the node.
  TTreeNodes* Owner() const { return owner_; }
  // A number that names the node within its tree and is never reused there,
  // so that code holding a node across a wait can check it still exists
  // (`TTreeNodes::FindById`).
  std::uint64_t Id() const { return id_; }

  const std::string& Text() const { return text_; }
  void SetText(const std::string& text);

  // The caller's record hung on the node; null when none.
  void* Data() const { return data_; }
  void SetData(void* data) { data_ = data; }

  // Null for a top-level node.
  TTreeNode* Parent() const { return parent_; }
  TTreeNode* GetFirstChild() const { return firstChild_; }
  TTreeNode* GetLastChild() const { return lastChild_; }
  TTreeNode* GetNextSibling() const { return next_; }
  TTreeNode* GetPrevSibling() const { return prev_; }
  // The node after this one in a pre-order walk of the whole tree (top-level
  // nodes in order, each followed by its subtree); null after the last node.
  TTreeNode* GetNext() const;
  // The node before this one in that walk; null for the tree's first node.
  TTreeNode* GetPrev() const;

  // Number of direct children.
  int Count() const { return childCount_; }
  bool HasChildren() const { return firstChild_ != nullptr; }
  // The direct child at `index` (0-based); null outside 0..Count()-1.
  TTreeNode* Item(int index) const;
  // 0-based position among the node's siblings.
  int Index() const;
  // Depth: 0 for a top-level node.
  int Level() const;
  // 0-based position in the pre-order walk of the whole tree.
  int AbsoluteIndex() const;
  // True when `ancestor` is this node's parent, grandparent, and so on (not
  // the node itself); false for null.
  bool HasAsParent(const TTreeNode* ancestor) const;

  // Image indexes of the view: image and selected image start at 0, state
  // and overlay image at -1 (none).
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  int SelectedIndex() const { return selectedIndex_; }
  void SetSelectedIndex(int index);
  int StateIndex() const { return stateIndex_; }
  void SetStateIndex(int index);
  int OverlayIndex() const { return overlayIndex_; }
  void SetOverlayIndex(int index);

  // Whether the view shows the node's children.
  bool Expanded() const { return expanded_; }
  void SetExpanded(bool expanded);
  // Expands or collapses the node, and with `recursive` its whole subtree.
  void Expand(bool recursive);
  void Collapse(bool recursive);
  // Expands every ancestor of the node so that the view can show it.
  void MakeVisible();

  // Whether the node is its tree's selected node.
  bool Selected() const;

 private:
  friend class TTreeNodes;
  TTreeNode(TTreeNodes* owner, std::uint64_t id, const std::string& text, void* data);

  TTreeNodes* owner_;
  std::uint64_t id_;
  std::string text_;
  void* data_;
  TTreeNode* parent_ = nullptr;
  TTreeNode* firstChild_ = nullptr;
  TTreeNode* lastChild_ = nullptr;
  TTreeNode* prev_ = nullptr;
  TTreeNode* next_ = nullptr;
  int childCount_ = 0;
  int imageIndex_ = 0;
  int selectedIndex_ = 0;
  int stateIndex_ = -1;
  int overlayIndex_ = -1;
  bool expanded_ = false;
  mutable int absoluteIndex_ = -1;
};

// The node after `node` in a pre-order walk of the subtree of `root` (root
// included); null after the subtree's last node or for a null node.
TTreeNode* NextInSubtree(const TTreeNode* node, const TTreeNode* root);

// What changed on a node, for `TTreeListener::NodeChanged`.
enum class TTreeNodeChange { Text, ImageIndex, SelectedIndex, StateIndex, OverlayIndex, Expanded };

// Observer of a tree: a view that mirrors it. Every notification comes after
// the change, except `NodeDeleting`, which comes while the subtree still
// stands. A listener must not change the tree from inside a notification.
class TTreeListener {
 public:
  virtual ~TTreeListener() = default;
  // `node` was linked into the tree (its position: parent and siblings).
  virtual void NodeAdded(TTreeNode* node) {}
  // `node` and its subtree are about to be deleted (once per deleted subtree).
  virtual void NodeDeleting(TTreeNode* node) {}
  // `node` (with its subtree) now stands at a new place; it was a child of
  // `oldParent` (null: top level).
  virtual void NodeMoved(TTreeNode* node, TTreeNode* oldParent) {}
  virtual void NodeChanged(TTreeNode* node, TTreeNodeChange change) {}
  // The children of `parent` (null: the top-level nodes) were put in a new order.
  virtual void ChildrenReordered(TTreeNode* parent) {}
  // The selected node is now `selected` (null: none).
  virtual void SelectionChanged(TTreeNode* selected) {}
  // Every node was deleted.
  virtual void Cleared() {}
  // Brackets of a batch of changes (`BeginUpdate`/`EndUpdate`, outermost pair only).
  virtual void UpdateBegun() {}
  virtual void UpdateEnded() {}
};

// Where `TTreeNodes::MoveTo` puts a node, relative to the destination node.
enum class TNodeAttachMode {
  Add,            // last among the destination's siblings (top level when null)
  AddFirst,       // first among the destination's siblings
  AddChild,       // last child of the destination (top level when null)
  AddChildFirst,  // first child of the destination
  Insert,         // just before the destination (last top-level node when null)
};

// A tree: owns its nodes, keeps their order and tells its listeners about
// every change. Node arguments must belong to this tree (or be null where
// said); the data pointers are never freed by the tree.
class TTreeNodes {
 public:
  TTreeNodes() = default;
  ~TTreeNodes();
  TTreeNodes(const TTreeNodes&) = delete;
  TTreeNodes& operator=(const TTreeNodes&) = delete;

  // Total number of nodes.
  int Count() const { return static_cast<int>(byId_.size()); }
  // The first top-level node; null for an empty tree.
  TTreeNode* GetFirstNode() const { return firstRoot_; }
  // The node at `absoluteIndex` in pre-order; null outside 0..Count()-1.
  TTreeNode* Item(int absoluteIndex) const;
  // The node with that id, or null once it has been deleted.
  TTreeNode* FindById(std::uint64_t id) const;

  // Adding: each returns the new node.
  // Last among the siblings of `sibling`; last top-level node when null.
  TTreeNode* Add(TTreeNode* sibling, const std::string& text, void* data = nullptr);
  // First among the siblings of `sibling`; first top-level node when null.
  TTreeNode* AddFirst(TTreeNode* sibling, const std::string& text, void* data = nullptr);
  // Last child of `parent`; last top-level node when null.
  TTreeNode* AddChild(TTreeNode* parent, const std::string& text, void* data = nullptr);
  // First child of `parent`; first top-level node when null.
  TTreeNode* AddChildFirst(TTreeNode* parent, const std::string& text, void* data = nullptr);
  // Just before `sibling`; last top-level node when null.
  TTreeNode* Insert(TTreeNode* sibling, const std::string& text, void* data = nullptr);

  // Deletes `node` with its whole subtree; nothing for null. A deleted
  // selected node leaves the tree without selection.
  void Delete(TTreeNode* node);
  // Deletes every node.
  void Clear();

  // Moves `node` with its subtree as `mode` says and answers true. False,
  // and nothing changes, when `node` is null or its new parent would be the
  // node itself or a node of its subtree. A move onto the place the node
  // already holds changes nothing and tells no listener.
  bool MoveTo(TTreeNode* node, TTreeNode* destination, TNodeAttachMode mode);

  // Puts the children of `parent` (the top-level nodes when null) in the
  // order of `less`, keeping the order of equal ones; with `recursive`, the
  // children of every node below as well.
  void SortChildren(TTreeNode* parent, const std::function<bool(const TTreeNode&, const TTreeNode&)>& less,
                    bool recursive);

  // The selected node; null when none.
  TTreeNode* Selected() const { return selected_; }
  // Makes `node` the selected node (null: no selection).
  void Select(TTreeNode* node);

  // Batches: listeners hear `UpdateBegun` at the outermost BeginUpdate and
  // `UpdateEnded` at the matching EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return updateDepth_ > 0; }

  // Listeners are called in the order they were added; the tree does not own them.
  void AddListener(TTreeListener* listener);
  void RemoveListener(TTreeListener* listener);

  // Pre-order iteration over every node.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TTreeNode*;
    using difference_type = std::ptrdiff_t;
    using pointer = TTreeNode**;
    using reference = TTreeNode*;
    explicit Iterator(TTreeNode* node = nullptr) : node_(node) {}
    TTreeNode* operator*() const { return node_; }
    Iterator& operator++() {
      node_ = node_->GetNext();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return node_ == other.node_; }
    bool operator!=(const Iterator& other) const { return node_ != other.node_; }

   private:
    TTreeNode* node_;
  };
  Iterator begin() const { return Iterator(firstRoot_); }
  Iterator end() const { return Iterator(); }

 private:
  friend class TTreeNode;

  TTreeNode* NewNode(const std::string& text, void* data);
  // Links an unlinked node under `parent` (null: top level) before `before`
  // (null: at the end).
  void Link(TTreeNode* node, TTreeNode* parent, TTreeNode* before);
  void Unlink(TTreeNode* node);
  TTreeNode* FirstChildOf(TTreeNode* parent) const { return parent ? parent->firstChild_ : firstRoot_; }
  void SortOneLevel(TTreeNode* parent, const std::function<bool(const TTreeNode&, const TTreeNode&)>& less);
  void Invalidate() { orderValid_ = false; }
  void RebuildOrder() const;
  void NotifyChanged(TTreeNode* node, TTreeNodeChange change);
  template <class Call>
  void Notify(Call call);

  TTreeNode* firstRoot_ = nullptr;
  TTreeNode* lastRoot_ = nullptr;
  int rootCount_ = 0;
  TTreeNode* selected_ = nullptr;
  std::uint64_t lastId_ = 0;
  std::unordered_map<std::uint64_t, TTreeNode*> byId_;
  std::vector<TTreeListener*> listeners_;
  int updateDepth_ = 0;
  mutable std::vector<TTreeNode*> order_;
  mutable bool orderValid_ = false;
};
