// Tree control.
#include "guilib/wx_tree.h"

#include "guilib/wx_image_list.h"

namespace gui::wx {

// Presents a toolkit tree control as a tree of item handles that carry the caller's data. A handle
// is stored as the client data of its toolkit item, so item_id leads from handle to item and
// handle_of leads back. Events reach the handlers bound in the control's constructor, and deliver
// passes them to the caller's callbacks. The calls of wx_tree_t first test native() and do
// nothing, or return null or false, without a control. A handle owns its data object, so setting a
// new one deletes the old.
void wx_tree_item_t::set_data(tree_item_data_t* data) {
  if (data == data_) return;
  delete data_;
  data_ = data;
}

wxIMPLEMENT_DYNAMIC_CLASS(wxMyTreeCtrl, wxTreeCtrl);

wxMyTreeCtrl::wxMyTreeCtrl(wxWindow* parent, wxWindowID id)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT, wxDefaultValidator, "treeCtrl") {
  Bind(wxEVT_RIGHT_DOWN, &wxMyTreeCtrl::on_right_down, this);
  // The tree events are bound for tree_id alone, so the control must be created with that id, as
  // wx_tree_t does; with another id these handlers would not run.
  Bind(wxEVT_TREE_SEL_CHANGED, &wxMyTreeCtrl::on_selection_changed, this, tree_id);
  Bind(wxEVT_TREE_ITEM_EXPANDED, &wxMyTreeCtrl::on_item_expanded, this, tree_id);
  Bind(wxEVT_TREE_BEGIN_DRAG, &wxMyTreeCtrl::on_drag_begin, this, tree_id);
  Bind(wxEVT_TREE_END_DRAG, &wxMyTreeCtrl::on_drag_end, this, tree_id);
  // The root must exist before the first add_item, which hangs top-level items under it.
  AddRoot(wxEmptyString);
}

wxMyTreeCtrl::~wxMyTreeCtrl() {
  // The items go with the base class; no callback runs for them.
  drop_source_.reset();
  on_third = nullptr;
  on_end_drag = nullptr;
  on_begin_drag = nullptr;
  on_right_button = nullptr;
  on_expanded = nullptr;
  on_select = nullptr;
}

wx_tree_item_t* wxMyTreeCtrl::handle_of(const wxTreeItemId& id) const {
  // The root is added without client data, so it yields null here just as an invalid id does.
  return id.IsOk() ? dynamic_cast<wx_tree_item_t*>(GetItemData(id)) : nullptr;
}

bool wxMyTreeCtrl::deliver(const item_fn& callback, const wxTreeItemId& id) {
  if (!callback) return false;
  const item_fn run = callback;  // the callback may replace itself
  if (!id.IsOk()) {
    run(nullptr);
    return false;
  }
  run(handle_of(id));
  return true;
}

void wxMyTreeCtrl::on_selection_changed(wxTreeEvent& event) {
  // The hidden root is no item of ours: the toolkit selects it by itself at
  // idle time when the selected item was deleted. That is no choice of the
  // user's, and reporting it as "no item" would undo what the owner showed
  // for its new items.
  if (event.GetItem().IsOk() && event.GetItem() == GetRootItem()) return;
  deliver(on_select, event.GetItem());
}

void wxMyTreeCtrl::on_right_down(wxMouseEvent& event) {
  int flags = 0;
  deliver(on_right_button, HitTest(event.GetPosition(), flags));
}

void wxMyTreeCtrl::on_drag_begin(wxTreeEvent& event) {
  // The drag goes on only if a callback ran for a real item. Members are used after the callback,
  // so it must leave the control alive.
  if (!deliver(on_begin_drag, event.GetItem())) return;
  // The source is made at the first drag and reused. It refers to drag_text_ rather than copying
  // it, so it must go before that member does.
  if (!drop_source_) drop_source_ = std::make_unique<wxDropSource>(drag_text_, this);
  drop_source_->DoDragDrop(wxDrag_CopyOnly);
}

wx_tree_t::wx_tree_t(wxWindow* parent) { set_native(new wxMyTreeCtrl(parent, tree_id)); }

wxTreeItemId wx_tree_t::item_id(tree_item_t* item) {
  auto* handle = dynamic_cast<wx_tree_item_t*>(item);
  return handle == nullptr ? wxTreeItemId() : handle->GetId();
}

// Takes ownership of the data on every path: it is deleted at once without a control, otherwise it
// belongs to the handle and goes with the item.
tree_item_t* wx_tree_t::add_item(tree_item_t* parent, tree_item_data_t* data) {
  wxMyTreeCtrl* tree = native();
  if (tree == nullptr) {
    delete data;
    return nullptr;
  }
  wxTreeItemId under = item_id(parent);
  // A null parent, or a handle of another back end, makes a top-level item.
  if (!under.IsOk()) under = tree->GetRootItem();
  auto* handle = new wx_tree_item_t(data);
  // Appending stores the item's id in the handle, which item_id relies on later. The item starts
  // with picture 0 and no separate picture for the selected state.
  tree->AppendItem(under, wxEmptyString, 0, -1, handle);
  return handle;
}

bool wx_tree_t::is_item_visible(tree_item_t* item) {
  const wxTreeItemId id = item_id(item);
  return native() != nullptr && id.IsOk() && native()->IsVisible(id);
}

void wx_tree_t::remove_item(tree_item_t* item) {
  const wxTreeItemId id = item_id(item);
  // Deleting an item also deletes its descendants with their handles and data objects, so pointers
  // to any of them are invalid afterwards.
  if (native() != nullptr && id.IsOk()) native()->Delete(id);
}

void wx_tree_t::select_item(tree_item_t* item) {
  const wxTreeItemId id = item_id(item);
  if (native() != nullptr && id.IsOk()) native()->SelectItem(id);
}

void wx_tree_t::expand_item(tree_item_t* item, bool expand) {
  const wxTreeItemId id = item_id(item);
  if (native() == nullptr || !id.IsOk()) return;
  if (expand)
    native()->Expand(id);
  else
    native()->Collapse(id);
}

void wx_tree_t::set_item_text(tree_item_t* item, const std::wstring& text) {
  const wxTreeItemId id = item_id(item);
  if (native() != nullptr && id.IsOk()) native()->SetItemText(id, to_wx(text));
}

tree_item_t* wx_tree_t::first_child(tree_item_t* item) {
  wxMyTreeCtrl* tree = native();
  if (tree == nullptr) return nullptr;
  wxTreeItemId id = item_id(item);
  // Only a null item stands for the root. A handle of another back end keeps its invalid id and
  // gives null instead of the first top-level item.
  if (item == nullptr) id = tree->GetRootItem();
  if (!id.IsOk()) return nullptr;
  wxTreeItemIdValue cookie;
  return tree->handle_of(tree->GetFirstChild(id, cookie));
}

tree_item_t* wx_tree_t::next_sibling(tree_item_t* item) {
  const wxTreeItemId id = item_id(item);
  if (native() == nullptr || !id.IsOk()) return nullptr;
  return native()->handle_of(native()->GetNextSibling(id));
}

void wx_tree_t::on_select(item_fn callback) {
  if (native() != nullptr) native()->on_select = std::move(callback);
}

void wx_tree_t::on_expanded(item_fn callback) {
  if (native() != nullptr) native()->on_expanded = std::move(callback);
}

void wx_tree_t::on_right_button(item_fn callback) {
  if (native() != nullptr) native()->on_right_button = std::move(callback);
}

void wx_tree_t::on_drag(item_fn begin, item_fn end, item_fn third) {
  if (native() == nullptr) return;
  native()->on_begin_drag = std::move(begin);
  native()->on_end_drag = std::move(end);
  native()->on_third = std::move(third);
}

void wx_tree_t::set_image_list(image_list_t* list) {
  wxMyTreeCtrl* tree = native();
  if (tree == nullptr) return;
  auto* wx_list = dynamic_cast<wx_image_list_t*>(list);
  wxASSERT(list == 0 || wx_list != 0);
  // This pointer is only borrowed for lookups by name. It changes together with the control's
  // list, because assigning a new list deletes the one assigned before.
  images_ = wx_list;
  // The control owns the list from now on.
  tree->AssignImageList(wx_list);
}

void wx_tree_t::set_item_image(tree_item_t* item, int index) {
  const wxTreeItemId id = item_id(item);
  // An index of -1 leaves the item's present picture alone.
  if (index == -1 || native() == nullptr || !id.IsOk()) return;
  native()->SetItemImage(id, index, wxTreeItemIcon_Normal);
}

void wx_tree_t::set_item_image_by_name(tree_item_t* item, const std::wstring& name) {
  if (native() == nullptr || images_ == nullptr) return;
  set_item_image(item, images_->find(name));
}

}  // namespace gui::wx
