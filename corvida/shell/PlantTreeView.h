// The plant editor's tree control: a view of a tree-node model (TTreeNodes)
// that follows its change notifications. Items are made lazily: a node's
// children get items only when the node is first expanded or one of them is
// shown, so that a plant of thousands of nodes opens at once. Each item shows
// its node's device image with the state icon drawn over it. GUI thread only.
#pragma once

#include <wx/imaglist.h>
#include <wx/treectrl.h>

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/tree/TreeNodes.h"

class TImageList;

// The image of the device image file `fileName` (SVG) at `size` pixels; an
// empty square when the file cannot be drawn. Each file is drawn once per size
// for the whole run. GUI thread only.
const wxImage& DeviceImage(const std::string& fileName, int size);

class TPlantTreeView : public wxTreeCtrl, public TTreeListener {
 public:
  explicit TPlantTreeView(wxWindow* parent, wxWindowID id = wxID_ANY);
  ~TPlantTreeView() override;

  // Shows `tree` (not owned; null: nothing), replacing the model shown before.
  void Attach(TTreeNodes* tree);
  TTreeNodes* Model() const { return model_; }

  // The device images (files of an SVG image list, with its overlay images)
  // at `size` pixels. Items are shown again with them.
  void SetDeviceImages(const TImageList& images, int size = 20);

  // The node of an item; null for none.
  TTreeNode* NodeOf(const wxTreeItemId& item) const;
  // The item of a node, made with its ancestors' items when it has none yet;
  // invalid for null.
  wxTreeItemId ItemOf(TTreeNode* node);
  // The node under `point` (client coordinates); null over empty space.
  TTreeNode* NodeAt(const wxPoint& point);
  // The node's row rectangle in client coordinates, making it visible first;
  // false when the node has no row.
  bool NodeRect(TTreeNode* node, wxRect& rect);
  // The image list index shown for a node (its image with its overlay).
  int ShownImage(TTreeNode* node);
  // The number of items made so far.
  size_t ItemCount() const { return items_.size(); }

  // ---- TTreeListener ----
  void NodeAdded(TTreeNode* node) override;
  void NodeDeleting(TTreeNode* node) override;
  void NodeMoved(TTreeNode* node, TTreeNode* oldParent) override;
  void NodeChanged(TTreeNode* node, TTreeNodeChange change) override;
  void ChildrenReordered(TTreeNode* parent) override;
  void SelectionChanged(TTreeNode* selected) override;
  void Cleared() override;
  void UpdateBegun() override;
  void UpdateEnded() override;

 private:
  void Rebuild();
  wxTreeItemId ParentItem(TTreeNode* parent);
  // Makes the item of `node` at its place among its siblings.
  wxTreeItemId MakeItem(TTreeNode* node);
  // Gives the children of `node` their items (once).
  void RealizeChildren(TTreeNode* node);
  // Forgets the items of `node`'s subtree (the control deletes them).
  void ForgetSubtree(TTreeNode* node);
  void RemoveItem(TTreeNode* node);
  void OnExpanding(wxTreeEvent& event);
  void OnCollapsed(wxTreeEvent& event);
  void OnSelChanged(wxTreeEvent& event);

  TTreeNodes* model_ = nullptr;
  wxTreeItemId root_;
  std::unordered_map<TTreeNode*, wxTreeItemId> items_;
  std::unordered_set<TTreeNode*> realized_;
  bool realizedTop_ = false;
  bool syncing_ = false;
  int frozen_ = 0;
  // Images: the device images, then composed image + overlay pairs.
  wxImageList* images_ = nullptr;
  std::vector<wxImage> baseImages_;
  std::vector<int> overlays_;  // overlay number -> base image, -1 none
  std::map<std::pair<int, int>, int> composed_;
};
