// The plant tree control as a lazy view of the tree-node model.
#include "corvida/shell/PlantTreeView.h"

#include <wx/bmpbndl.h>

#include "corvida/plant/DeviceRegistry.h"
#include "platform/wx/WxText.h"

namespace {

// The node an item stands for.
class TNodeItemData : public wxTreeItemData {
 public:
  explicit TNodeItemData(TTreeNode* node) : node_(node) {}
  TTreeNode* Node() const { return node_; }

 private:
  // The node belongs to the model. The control deletes this data along with its item, which leaves
  // the node alone.
  TTreeNode* node_;
};

// `overlay` drawn over the lower left quarter of `base`, alpha blended.
wxImage Compose(const wxImage& base, const wxImage& overlay) {
  // The base image stays in use for other pairs, so the drawing goes onto a copy.
  wxImage result = base.Copy();
  if (!result.HasAlpha()) result.InitAlpha();
  const int w = result.GetWidth();
  const int h = result.GetHeight();
  // Three fifths of each side: on a 20 pixel image the overlay is 12 by 12 and covers columns 0 to
  // 11 and rows 8 to 19.
  wxImage small = overlay.Scale(w * 3 / 5, h * 3 / 5, wxIMAGE_QUALITY_HIGH);
  if (!small.HasAlpha()) small.InitAlpha();
  const int oy = h - small.GetHeight();
  for (int y = 0; y < small.GetHeight(); ++y) {
    for (int x = 0; x < small.GetWidth(); ++x) {
      const int a = small.GetAlpha(x, y);
      if (a == 0) continue;
      auto mix = [a](int under, int over) {
        // Weighted by the overlay's alpha: 200 over 100 at alpha 128 gives (200 * 128 + 100 * 127)
        // / 255 = 150.
        return static_cast<unsigned char>((over * a + under * (255 - a)) / 255);
      };
      result.SetRGB(x, oy + y, mix(result.GetRed(x, oy + y), small.GetRed(x, y)),
                    mix(result.GetGreen(x, oy + y), small.GetGreen(x, y)),
                    mix(result.GetBlue(x, oy + y), small.GetBlue(x, y)));
      // The larger alpha wins, so an opaque base stays opaque and the overlay also shows where the
      // base is transparent.
      result.SetAlpha(x, oy + y, static_cast<unsigned char>(std::max<int>(result.GetAlpha(x, oy + y), a)));
    }
  }
  return result;
}

}  // namespace

// Every opening of the editor shows the same installed files.
const wxImage& DeviceImage(const std::string& fileName, int size) {
  static std::map<std::pair<std::string, int>, wxImage> drawn;
  // A file that cannot be drawn is remembered too, as its empty square, and is not tried again.
  // Later insertions into a std::map leave the returned reference valid.
  auto [at, added] = drawn.try_emplace({fileName, size});
  if (added) {
    wxBitmapBundle bundle = wxBitmapBundle::FromSVGFile(fileName, wxSize(size, size));
    wxBitmap bitmap = bundle.IsOk() ? bundle.GetBitmap(wxSize(size, size)) : wxBitmap(size, size, 32);
    wxImage image = bitmap.ConvertToImage();
    // An image list holds images of one size, so any other size is brought to the one asked for.
    if (image.GetWidth() != size || image.GetHeight() != size) image.Rescale(size, size);
    at->second = image;
  }
  return at->second;
}

TPlantTreeView::TPlantTreeView(wxWindow* parent, wxWindowID id)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE) {
  SetIndent(35);
  // The hidden root stands for no node; the model's top-level nodes become its children.
  root_ = AddRoot("");
  // The event sent before an item opens is used, so that the children's items exist by the time
  // the control shows them.
  Bind(wxEVT_TREE_ITEM_EXPANDING, &TPlantTreeView::OnExpanding, this);
  Bind(wxEVT_TREE_ITEM_COLLAPSED, &TPlantTreeView::OnCollapsed, this);
  Bind(wxEVT_TREE_SEL_CHANGED, &TPlantTreeView::OnSelChanged, this);
}

// The model must not notify a view that is gone, and SetImageList leaves the list's ownership
// here.
TPlantTreeView::~TPlantTreeView() {
  if (model_) model_->RemoveListener(this);
  delete images_;
}

// The model shown before must still exist, because the view unregisters from it here. With null,
// Rebuild just empties the control.
void TPlantTreeView::Attach(TTreeNodes* tree) {
  if (model_) model_->RemoveListener(this);
  model_ = tree;
  if (model_) model_->AddListener(this);
  Rebuild();
}

void TPlantTreeView::Rebuild() {
  // Deleting and selecting items can send selection events; while this flag is set, OnSelChanged
  // does not pass them on to the model.
  syncing_ = true;
  DeleteChildren(root_);
  items_.clear();
  realized_.clear();
  realizedTop_ = false;
  if (model_) {
    // Only the top level gets items here; deeper ones follow through RealizeChildren.
    for (TTreeNode* node = model_->GetFirstNode(); node; node = node->GetNextSibling()) MakeItem(node);
    realizedTop_ = true;
    if (TTreeNode* selected = model_->Selected()) SelectItem(ItemOf(selected));
  }
  syncing_ = false;
}

void TPlantTreeView::SetDeviceImages(const TImageList& images, int size) {
  baseImages_.clear();
  // The cached indexes point into the old image list, so they go with it; ShownImage composes the
  // pairs again on demand.
  composed_.clear();
  overlays_.assign(TImageList::kMaxOverlay + 1, -1);
  delete images_;
  images_ = new wxImageList(size, size, true);
  // Images are added in list order, so a device image has the same index in the model, in
  // baseImages_ and in images_.
  for (int i = 0; i < images.Count(); ++i) {
    const wxImage& image = DeviceImage(images.FileName(i), size);
    baseImages_.push_back(image);
    images_->Add(wxBitmap(image));
  }
  for (int overlay = 1; overlay <= TImageList::kMaxOverlay; ++overlay)
    overlays_[overlay] = images.OverlayImage(overlay);
  SetImageList(images_);
  for (auto& [node, item] : items_) SetItemImage(item, ShownImage(node));
}

// Gives -1 without a valid image and the bare image without a valid overlay. Otherwise the pair is
// composed once, appended to the image list and remembered: with 10 device images, the first pair
// gets index 10.
int TPlantTreeView::ShownImage(TTreeNode* node) {
  const int image = node->ImageIndex();
  if (image < 0 || image >= static_cast<int>(baseImages_.size())) return -1;
  const int overlay = node->OverlayIndex();
  if (overlay < 1 || overlay >= static_cast<int>(overlays_.size())) return image;
  const int stateImage = overlays_[overlay];
  if (stateImage < 0 || stateImage >= static_cast<int>(baseImages_.size())) return image;
  const auto key = std::make_pair(image, stateImage);
  auto found = composed_.find(key);
  if (found != composed_.end()) return found->second;
  const int index = images_->Add(wxBitmap(Compose(baseImages_[image], baseImages_[stateImage])));
  composed_.emplace(key, index);
  return index;
}

TTreeNode* TPlantTreeView::NodeOf(const wxTreeItemId& item) const {
  if (!item.IsOk() || item == root_) return nullptr;
  auto* data = static_cast<TNodeItemData*>(GetItemData(item));
  return data ? data->Node() : nullptr;
}

wxTreeItemId TPlantTreeView::ParentItem(TTreeNode* parent) {
  if (!parent) return root_;
  auto found = items_.find(parent);
  return found == items_.end() ? wxTreeItemId() : found->second;
}

// The node's index serves as the insert position, which fits only when the siblings before it have
// items. Callers therefore use this for the top level and for parents already in realized_.
wxTreeItemId TPlantTreeView::MakeItem(TTreeNode* node) {
  const wxTreeItemId parent = ParentItem(node->Parent());
  const int image = ShownImage(node);
  const wxTreeItemId item = InsertItem(parent, static_cast<size_t>(node->Index()), ToWx(node->Text()), image,
                                       image, new TNodeItemData(node));
  items_[node] = item;
  // This shows the expand button although no child items exist yet; OnExpanding makes them.
  SetItemHasChildren(item, node->HasChildren());
  return item;
}

void TPlantTreeView::RealizeChildren(TTreeNode* node) {
  if (realized_.count(node)) return;
  auto found = items_.find(node);
  if (found == items_.end()) return;
  // A node without children is marked as well, so that NodeAdded gives its first child an item
  // directly.
  realized_.insert(node);
  for (TTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
    const int image = ShownImage(child);
    const wxTreeItemId item =
        AppendItem(found->second, ToWx(child->Text()), image, image, new TNodeItemData(child));
    items_[child] = item;
    if (child->HasChildren()) SetItemHasChildren(item, true);
  }
}

// Climbs to the nearest ancestor with an item, then realizes one level after another on the way
// back. For C under B under A with only A shown, A's children get items first, then B's.
wxTreeItemId TPlantTreeView::ItemOf(TTreeNode* node) {
  if (!node) return {};
  auto found = items_.find(node);
  if (found != items_.end()) return found->second;
  if (!node->Parent()) return MakeItem(node);
  if (!ItemOf(node->Parent()).IsOk()) return {};
  RealizeChildren(node->Parent());
  found = items_.find(node);
  return found == items_.end() ? wxTreeItemId() : found->second;
}

TTreeNode* TPlantTreeView::NodeAt(const wxPoint& point) {
  int flags = 0;
  const wxTreeItemId item = HitTest(point, flags);
  if (!item.IsOk() ||
      !(flags & (wxTREE_HITTEST_ONITEMLABEL | wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMINDENT |
                 wxTREE_HITTEST_ONITEMRIGHT | wxTREE_HITTEST_ONITEMBUTTON))) {
    return nullptr;
  }
  return NodeOf(item);
}

bool TPlantTreeView::NodeRect(TTreeNode* node, wxRect& rect) {
  const wxTreeItemId item = ItemOf(node);
  if (!item.IsOk()) return false;
  // Opens collapsed ancestors and scrolls, since an item out of view has no rectangle.
  EnsureVisible(item);
  return GetBoundingRect(item, rect, true);
}

// Walks the model's links, so it has to run while the subtree is still intact.
void TPlantTreeView::ForgetSubtree(TTreeNode* node) {
  for (TTreeNode* n = node; n; n = NextInSubtree(n, node)) {
    items_.erase(n);
    realized_.erase(n);
  }
}

void TPlantTreeView::RemoveItem(TTreeNode* node) {
  auto found = items_.find(node);
  if (found == items_.end()) return;
  // The id is copied because ForgetSubtree erases the map entry it comes from.
  const wxTreeItemId item = found->second;
  ForgetSubtree(node);
  syncing_ = true;
  Delete(item);
  syncing_ = false;
}

// ---- Model notifications --------------------------------------------------------------

void TPlantTreeView::NodeAdded(TTreeNode* node) {
  TTreeNode* parent = node->Parent();
  // A level that already has items gets the new one at once. Under an unrealized parent only the
  // button is updated, and the node is picked up when the parent is realized.
  if (!parent ? realizedTop_ : realized_.count(parent) > 0) {
    MakeItem(node);
  } else if (parent) {
    auto found = items_.find(parent);
    if (found != items_.end()) SetItemHasChildren(found->second, true);
  }
}

void TPlantTreeView::NodeDeleting(TTreeNode* node) {
  TTreeNode* parent = node->Parent();
  RemoveItem(node);
  if (parent) {
    auto found = items_.find(parent);
    // The node being deleted is still counted, so a count of 1 means that no child will remain.
    if (found != items_.end() && parent->Count() <= 1) SetItemHasChildren(found->second, false);
  }
}

void TPlantTreeView::NodeMoved(TTreeNode* node, TTreeNode* oldParent) {
  // The item is not moved but deleted and made anew under the new parent, which the node already
  // reports here.
  RemoveItem(node);
  if (oldParent) {
    auto found = items_.find(oldParent);
    if (found != items_.end()) SetItemHasChildren(found->second, oldParent->HasChildren());
  }
  NodeAdded(node);
}

void TPlantTreeView::NodeChanged(TTreeNode* node, TTreeNodeChange change) {
  auto found = items_.find(node);
  if (found == items_.end()) {
    // Without an item only an expansion needs action; text and image are read from the node when
    // its item is made.
    if (change == TTreeNodeChange::Expanded && node->Expanded()) {
      const wxTreeItemId item = ItemOf(node);
      if (item.IsOk()) Expand(item);
    }
    return;
  }
  const wxTreeItemId item = found->second;
  switch (change) {
    case TTreeNodeChange::Text:
      SetItemText(item, ToWx(node->Text()));
      break;
    case TTreeNodeChange::Expanded:
      // The change came from the control's own event, so the control is already opening or closing
      // the item.
      if (syncing_) break;
      syncing_ = true;
      if (node->Expanded()) {
        RealizeChildren(node);
        Expand(item);
      } else {
        Collapse(item);
      }
      syncing_ = false;
      break;
    default: {
      // Setting an image measures the item again: only a change is set.
      const int image = ShownImage(node);
      if (GetItemImage(item) != image) SetItemImage(item, image);
      // The control keeps a separate icon for the selected state, so both have to follow the node.
      if (GetItemImage(item, wxTreeItemIcon_Selected) != image)
        SetItemImage(item, image, wxTreeItemIcon_Selected);
      break;
    }
  }
}

void TPlantTreeView::ChildrenReordered(TTreeNode* parent) {
  if (!parent) {
    Rebuild();
    return;
  }
  // Children without items need no sorting; they will be made in the model's new order.
  if (!realized_.count(parent)) return;
  for (TTreeNode* child = parent->GetFirstChild(); child; child = child->GetNextSibling()) RemoveItem(child);
  // Without this, RealizeChildren would return at once and the children would stay without items.
  realized_.erase(parent);
  RealizeChildren(parent);
}

void TPlantTreeView::SelectionChanged(TTreeNode* selected) {
  // Set when the selection started in the control, which then shows it already.
  if (syncing_) return;
  syncing_ = true;
  if (selected) {
    const wxTreeItemId item = ItemOf(selected);
    if (item.IsOk()) SelectItem(item);
  } else {
    UnselectAll();
  }
  syncing_ = false;
}

void TPlantTreeView::Cleared() {
  syncing_ = true;
  DeleteChildren(root_);
  items_.clear();
  realized_.clear();
  // An empty top level counts as realized; otherwise NodeAdded would ignore the top-level nodes
  // added next.
  realizedTop_ = true;
  syncing_ = false;
}

void TPlantTreeView::UpdateBegun() {
  ++frozen_;
  Freeze();
}

void TPlantTreeView::UpdateEnded() {
  // An end without a counted begin is ignored, as each Thaw needs its own Freeze.
  if (frozen_ > 0) {
    --frozen_;
    Thaw();
  }
}

// ---- Control events ----------------------------------------------------------------------

void TPlantTreeView::OnExpanding(wxTreeEvent& event) {
  TTreeNode* node = NodeOf(event.GetItem());
  if (!node) return;
  // Done even while syncing_ is set, because an expansion asked for by the model needs the items
  // too.
  RealizeChildren(node);
  if (!syncing_) {
    syncing_ = true;
    node->SetExpanded(true);
    syncing_ = false;
  }
}

void TPlantTreeView::OnCollapsed(wxTreeEvent& event) {
  TTreeNode* node = NodeOf(event.GetItem());
  if (!node || syncing_) return;
  syncing_ = true;
  node->SetExpanded(false);
  syncing_ = false;
}

void TPlantTreeView::OnSelChanged(wxTreeEvent& event) {
  // Skipped before any return, so that other handlers see every selection event.
  event.Skip();
  if (syncing_ || !model_) return;
  TTreeNode* node = NodeOf(event.GetItem());
  if (node && node != model_->Selected()) {
    syncing_ = true;
    model_->Select(node);
    syncing_ = false;
  }
}
