// The widgets of Velmar's widget layer as dialog code sees them: each is a
// bundle of aspects (facets.h) with, at most, a few operations of its own.
// Widgets are made by a widget_factory_t (factory.h) and owned by whoever
// asked for them.
#pragma once

#include <string>

#include "guilib/facets.h"
#include "guilib/object.h"

namespace gui {

// Base of the values callers attach to tree items; the tree deletes them.
class tree_item_data_t {
 public:
  virtual ~tree_item_data_t() = default;
};

// A tree item value holding one value of type T.
template <class T>
class tree_value_data_t : public tree_item_data_t {
 public:
  explicit tree_value_data_t(T value) : value(std::move(value)) {}
  T value;
};

// Handle of one tree item, valid while the item exists.
class tree_item_t {
 public:
  virtual ~tree_item_t() = default;
  // Attaches a data object (the item owns it; the one it replaces is
  // deleted unless it is the same).
  virtual void set_data(tree_item_data_t* data) {}
  virtual tree_item_data_t* data() { return nullptr; }
};

class label_t : public object_t,
                public virtual aspect_text_t,
                public virtual aspect_visible_t,
                public virtual aspect_position_t {};

class edit_t : public object_t,
               public virtual aspect_text_t,
               public virtual aspect_focus_t,
               public virtual aspect_selectable_t,
               public virtual aspect_visible_t,
               public virtual aspect_position_t {};

class line_t : public object_t, public virtual aspect_visible_t, public virtual aspect_position_t {};

class progress_t : public object_t,
                   public virtual aspect_visible_t,
                   public virtual aspect_position_t,
                   public virtual aspect_intvalue_t {};

// Two panes, each a widget made through the splitter's own factory.
class splitter_t : public object_t,
                   public virtual aspect_visible_t,
                   public virtual aspect_position_t,
                   public virtual aspect_factory_t {
 public:
  // Shows the two widgets as the panes: one above the other for a
  // horizontal splitter, side by side otherwise.
  virtual void split(aspect_position_t* first, aspect_position_t* second) = 0;
  // Moves the divider, at most to the splitter's extent.
  virtual void set_sash_position(int pixels) = 0;
};

// A picture (or an animation).
class bitmap_t : public object_t,
                 public virtual aspect_mouse_t,
                 public virtual aspect_visible_t,
                 public virtual aspect_position_t {
 public:
  // Repaints the whole picture.
  virtual void refresh() {}
  // Replaces the picture with the image scaled to `size`; shows on the next
  // repaint.
  virtual void set_image(const image_t& image, extent_t size) {}
};

class combo_t : public object_t,
                public virtual aspect_text_t,
                public virtual aspect_focus_t,
                public virtual aspect_textlist_t,
                public virtual aspect_visible_t,
                public virtual aspect_position_t {};

class button_t : public object_t,
                 public virtual aspect_text_t,
                 public virtual aspect_focus_t,
                 public virtual aspect_visible_t,
                 public virtual aspect_callback_t,
                 public virtual aspect_position_t {};

class checkbox_t : public object_t,
                   public virtual aspect_text_t,
                   public virtual aspect_visible_t,
                   public virtual aspect_checkbox_t,
                   public virtual aspect_callback_t,
                   public virtual aspect_position_t {};

// A table of rows. The item callback receives the row of a selection, or
// the row with bit 31 set (row | list_right_click) for a right click.
class list_t : public object_t,
               public virtual aspect_visible_t,
               public virtual aspect_position_t,
               public virtual aspect_listview_t,
               public virtual aspect_imagelist_t<unsigned>,
               public virtual aspect_callback_item_t<unsigned>,
               public virtual aspect_factory_t {};

constexpr unsigned list_right_click = 0x80000000u;

class tree_t : public object_t,
               public virtual aspect_tree_t,
               public virtual aspect_visible_t,
               public virtual aspect_position_t,
               public virtual aspect_tree_events_t,
               public virtual aspect_imagelist_t<tree_item_t*> {};

// An owner-drawn surface with both scroll bars.
class scroll_t : public object_t,
                 public virtual aspect_mouse_t,
                 public virtual aspect_paint_t,
                 public virtual aspect_visible_t,
                 public virtual aspect_cursor_t,
                 public virtual aspect_position_t,
                 public virtual aspect_key_event_t,
                 public virtual aspect_scrollable_t,
                 public virtual aspect_factory_t {};

// Tabs over pages; each page is a control made through the notebook's own
// factory.
class notebook_t : public object_t,
                   public virtual aspect_visible_t,
                   public virtual aspect_position_t,
                   public virtual aspect_factory_t {
 public:
  // Removes the page at `index` with its function, or every page for -1.
  // The result says whether a page went.
  virtual int remove_page(int index) = 0;
  // Adds the window of `page` (a factory a control gave through
  // get_factory) as the last page; `on_selected` runs whenever that page
  // becomes the selected one. Returns the page's index (0 when the factory
  // is not one of this layer's). The picture name is not used.
  virtual int add_page(widget_factory_t* page, const std::wstring& title, const std::wstring& picture,
                       callback_fn on_selected) = 0;
  virtual void set_page_title(int index, const std::wstring& title) = 0;
};

// One menu: of a menu bar, a submenu or a popup menu.
class menu_item_t : public object_t {
 public:
  // Removes every item; their commands stay registered.
  virtual void clear() {}
  // Shows the menu at the mouse position and handles the choice.
  virtual void popup() {}
  // Appends an item running `command` (registered in the window's command
  // table) with the picture "Graphics/menu/<picture>" when that file exists.
  // Returns the command identifier; an empty text with an empty function
  // appends a separator and returns 0.
  virtual int add_item(const std::wstring& text, callback_fn command, const std::wstring& picture) {
    return 0;
  }
  // Appends a submenu; the menu owns it.
  virtual menu_item_t* add_submenu(const std::wstring& text, const std::wstring& picture) { return nullptr; }
};

class menu_bar_t : public object_t {
 public:
  // A new menu appended under the title; the bar owns it.
  virtual menu_item_t* add_menu(const std::wstring& title) { return nullptr; }
  // Appends an existing menu under its own title; the bar takes it over.
  virtual void append(menu_item_t* menu) {}
};

class tool_bar_t : public object_t {
 public:
  virtual int tool_count() { return 0; }
  // A tool sending `command` (an identifier from add_handler or add_item),
  // with the picture "Graphics/menu/<picture>" when that file exists.
  virtual void add_tool(int command, const std::wstring& label, const std::wstring& picture,
                        const std::wstring& help) {}
  virtual void add_separator() {}
  // A read-only combo box on the bar; owned by the caller.
  virtual combo_t* add_combo_box() { return nullptr; }
  // A label on the bar; owned by the caller.
  virtual label_t* add_label(const std::wstring& text) { return nullptr; }
  virtual void delete_tool_at(int position) {}
  // Lays the bar out after changes.
  virtual void realize() {}
};

class status_bar_t : public object_t {
 public:
  virtual void set_fields(int count, const int* widths) {}
  virtual void set_text(const std::wstring& text, int field) {}
};

// A repeating timer whose tick runs the callback (set_callback) on the GUI
// thread. It runs from the first start until it is destroyed.
class timer_t : public object_t, public aspect_callback_t {
 public:
  virtual void start_timer(int milliseconds) {}
  // Starts again with the interval of the last start.
  virtual void restart_timer() {}
};

class cursor_t : public object_t {};

// Small square pictures addressed by name, for list and tree items.
class image_list_t : public object_t {
 public:
  // A copy holding the same pictures under the same names and indices.
  virtual image_list_t* clone() { return nullptr; }
  // The index of the picture file `name` of the list's folder, loading it
  // the first time; -1 when it cannot be had.
  virtual int add(const std::wstring& name) { return -1; }
  // A copy of `base` with `overlay` laid over it (greyed first when asked),
  // stored under `key`; the base's index (or -1) when the overlay cannot be
  // had.
  virtual int add_overlay(const std::wstring& base, const std::wstring& overlay, const std::wstring& key,
                          bool greyed) {
    return -1;
  }
  // A greyed or lightened copy of `base` stored under `key`; -1 when the
  // base cannot be had.
  virtual int add_derived(const std::wstring& base, const std::wstring& key, bool greyed) { return -1; }
  // The index kept for the name, or -1.
  virtual int find(const std::wstring& name) { return -1; }
};

// Key combinations bound to command identifiers of a frame.
class accelerator_t {
 public:
  // Modifier codes and the one key code of the layer's own.
  static constexpr int modifier_shift = 1;
  static constexpr int modifier_control = 2;
  static constexpr int modifier_alt = 3;
  static constexpr int key_delete = 0x10001;

  virtual ~accelerator_t() = default;
  virtual void add(int modifier, int key, int command) {}
  // Installs every entry added so far on the frame, replacing its table.
  virtual void apply() {}
};

}  // namespace gui
