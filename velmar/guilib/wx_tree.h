// The tree control of the toolkit back end: items with a text, a picture and
// one data object of the caller's, and callbacks for selection, expansion,
// right-button presses and drags. Top-level items hang under a hidden root,
// so a tree may hold any number of them. The control, which keeps the
// callbacks, stays with its parent window when the widget is deleted.
#pragma once

#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/treectrl.h>

#include <memory>

#include "guilib/wx_facets.h"

namespace gui::wx {

constexpr int tree_id = 1327;

class wx_image_list_t;

// The handle of one item; it is also the item's client data, so the tree
// deletes it (and its data object) with the item.
class wx_tree_item_t : public tree_item_t, public wxTreeItemData {
 public:
  explicit wx_tree_item_t(tree_item_data_t* data) : data_(data) {}
  ~wx_tree_item_t() override { delete data_; }

  void set_data(tree_item_data_t* data) override;
  tree_item_data_t* data() override { return data_; }

 private:
  tree_item_data_t* data_;
};

class wxMyTreeCtrl : public wxTreeCtrl {
 public:
  using item_fn = aspect_tree_events_t::item_fn;

  wxMyTreeCtrl() = default;
  wxMyTreeCtrl(wxWindow* parent, wxWindowID id);
  ~wxMyTreeCtrl() override;

  item_fn on_select;
  item_fn on_expanded;
  item_fn on_right_button;
  item_fn on_begin_drag;
  item_fn on_end_drag;
  item_fn on_third;

  // The handle stored with a toolkit item; null when there is none.
  wx_tree_item_t* handle_of(const wxTreeItemId& id) const;

 private:
  // Runs the callback with the item's handle (with null for no item);
  // true when it ran with an item.
  bool deliver(const item_fn& callback, const wxTreeItemId& id);

  void on_right_down(wxMouseEvent& event);
  void on_selection_changed(wxTreeEvent& event);
  void on_item_expanded(wxTreeEvent& event) { deliver(on_expanded, event.GetItem()); }
  void on_drag_begin(wxTreeEvent& event);
  void on_drag_end(wxTreeEvent& event) { deliver(on_end_drag, event.GetItem()); }

  wxTextDataObject drag_text_;
  std::unique_ptr<wxDropSource> drop_source_;

  wxDECLARE_DYNAMIC_CLASS(wxMyTreeCtrl);
};

class wx_tree_t : public tree_t,
                  public wx_aspect_visible_t<wxMyTreeCtrl>,
                  public wx_aspect_position_t<wxMyTreeCtrl> {
 public:
  explicit wx_tree_t(wxWindow* parent);

  tree_item_t* add_item(tree_item_t* parent, tree_item_data_t* data) override;
  bool is_item_visible(tree_item_t* item) override;
  void remove_item(tree_item_t* item) override;
  // Runs the selection callback, as a user's selection does.
  void select_item(tree_item_t* item) override;
  void expand_item(tree_item_t* item, bool expand) override;
  void set_item_text(tree_item_t* item, const std::wstring& text) override;
  tree_item_t* first_child(tree_item_t* item) override;
  tree_item_t* next_sibling(tree_item_t* item) override;

  void on_select(item_fn callback) override;
  void on_expanded(item_fn callback) override;
  void on_right_button(item_fn callback) override;
  void on_drag(item_fn begin, item_fn end, item_fn third) override;

  // The list must be a wx_image_list_t or null; the control owns it.
  void set_image_list(image_list_t* list) override;
  void set_item_image(tree_item_t* item, int index) override;
  void set_item_image_by_name(tree_item_t* item, const std::wstring& name) override;

 private:
  // The toolkit item of a handle of this back end; invalid otherwise.
  static wxTreeItemId item_id(tree_item_t* item);

  wx_image_list_t* images_ = nullptr;
};

}  // namespace gui::wx
