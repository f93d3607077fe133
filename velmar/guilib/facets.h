// The aspects of Velmar's widget layer: small interfaces, each one facet of
// a widget (its text, its visibility, its position, ...). Dialog code views
// a widget as one of its aspects and calls it. Every operation has a default
// body that does nothing and answers 0, false, an empty text or an all-zero
// rectangle, so a widget silently ignores what it does not support; the one
// exception is aspect_tree_t::add_item, which every tree must provide.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "guilib/object.h"

namespace gui {

class cursor_t;
class image_t;
class image_list_t;
class widget_factory_t;
class tree_item_t;
class tree_item_data_t;

class aspect_text_t {
 public:
  virtual ~aspect_text_t() = default;
  // The widget's text (the label, the title, or the entry's contents).
  virtual std::wstring get_text() { return {}; }
  virtual void set_text(const std::wstring& text) {}
};

class aspect_visible_t {
 public:
  virtual ~aspect_visible_t() = default;
  // The visibility last asked for with set_visible (true for a new widget),
  // whatever the state of the parent windows.
  virtual bool is_visible() { return false; }
  virtual void set_visible(bool visible) {}
  virtual bool is_enabled() { return false; }
  virtual void set_enabled(bool enabled) {}
};

class aspect_position_t {
 public:
  virtual ~aspect_position_t() = default;
  virtual rect_t get_rect() { return {}; }
  virtual extent_t get_client_size() { return {}; }
  virtual void set_rect(const rect_t& rect) {}
  // For a scrolled window: the size of the area it scrolls over.
  virtual void set_client_size(const extent_t& size) {}
  // The size the widget needs to show its content whole (a combo box: its
  // longest entry and its button).
  virtual extent_t get_best_size() { return {}; }
  // The size of one line of text in the widget's font.
  virtual extent_t get_text_extent(const std::wstring& text) { return {}; }
  // The toolkit window behind the widget; null when there is none.
  virtual wxWindow* native_window() { return nullptr; }
};

// A cursor picture file (under the program's "Graphics/menu" folder) and its
// hot spot.
struct cursor_spec_t {
  std::wstring file;
  point_t hot_spot;
};

class aspect_cursor_t {
 public:
  virtual ~aspect_cursor_t() = default;
  // The cursor last given to set_cursor; the window only borrows it.
  virtual cursor_t* get_cursor() { return nullptr; }
  // Shows the cursor over the window. The caller keeps the cursor alive as
  // long as the window uses it; a cursor of another kind is ignored.
  virtual void set_cursor(cursor_t* cursor) {}
  // load_cursor(spec.file, spec.hot_spot).
  virtual cursor_t* set_cursor_spec(const cursor_spec_t& spec) {
    return load_cursor(spec.file, spec.hot_spot);
  }
  // A new cursor (owned by the caller) made from the picture file, or null.
  // It is not set on the window.
  virtual cursor_t* load_cursor(const std::wstring& file, point_t hot_spot) { return nullptr; }
};

class aspect_focus_t {
 public:
  virtual ~aspect_focus_t() = default;
  virtual void set_focus() {}
};

class aspect_callback_t {
 public:
  virtual ~aspect_callback_t() = default;
  // Replaces the function run by fire (a click, a timer tick).
  virtual void set_callback(callback_fn callback) {}
  // Runs the stored function when there is one. The result carries nothing.
  virtual int fire() { return 0; }
};

// Command identifiers of a top-level window: functions registered with
// add_handler answer the identifier it returns (5000, 5001, ...), from a
// menu item, a tool, an accelerator or post_command.
class aspect_callback_handler_t {
 public:
  virtual ~aspect_callback_handler_t() = default;
  virtual int add_handler(callback_fn handler) { return 0; }
  // Queues the command for the window; the function runs later on the GUI
  // thread. May be called from any thread.
  virtual void post_command(int command) {}
};

class aspect_factory_t {
 public:
  virtual ~aspect_factory_t() = default;
  // A factory whose widgets are children of this widget's window; made on
  // the first call, owned by the widget, the same one on every call.
  virtual widget_factory_t* get_factory() { return nullptr; }
};

class aspect_checkbox_t {
 public:
  virtual ~aspect_checkbox_t() = default;
  virtual bool is_checked() { return false; }
  virtual void set_checked(bool checked) {}
};

class aspect_selectable_t {
 public:
  virtual ~aspect_selectable_t() = default;
  // The selected text range (from, to); (-1, -1) given to set_selection
  // selects everything.
  virtual std::pair<long, long> get_selection() { return {0, 0}; }
  virtual void set_selection(std::pair<long, long> range) {}
};

class aspect_intvalue_t {
 public:
  virtual ~aspect_intvalue_t() = default;
  // Shows how much of the work is done from the amount still to do; with a
  // sink, also puts prefix + a remaining-time text into it when that text
  // changes.
  virtual void set_remaining(int remaining, const std::wstring& prefix, aspect_text_t* sink) {}
  // An indeterminate display.
  virtual void pulse() {}
  // Back to 0 % with a fresh time estimate.
  virtual void restart() {}
};

class aspect_scrollable_t {
 public:
  virtual ~aspect_scrollable_t() = default;
  virtual point_t get_scroll_position() { return {}; }
  // Scrolls over an area of `area` pixels, showing it from `position`.
  virtual void set_scroll(point_t position, extent_t area) {}
};

class aspect_paint_t {
 public:
  using paint_fn = std::function<void(aspect_paint_t&)>;

  virtual ~aspect_paint_t() = default;
  // The function that paints the window; the drawing operations below work
  // only while it runs.
  virtual void set_paint_handler(paint_fn handler) {}
  // Copies the part of the image inside `source` (clipped to the image) 1:1
  // with its top-left corner at `at`; alpha is not applied.
  virtual void draw_image(point_t at, const image_t& image, const rect_t& source) {}
  virtual void draw_image_at(point_t at, const image_t& image) {}
  // Asks for a repaint without erasing the background.
  virtual void invalidate_rect(const rect_t& rect) {}
  virtual void invalidate() {}
};

// A list of texts, each with a value of the caller's (pointer-sized,
// untyped; 0 when none was given).
class aspect_textlist_t {
 public:
  using entry_t = std::pair<std::wstring, void*>;

  virtual ~aspect_textlist_t() = default;
  // The selected index; with none selected, the index of the first entry
  // whose text equals the edit text exactly; -1 when there is none.
  virtual int get_selection() { return 0; }
  // The value of the selected entry; 0 when nothing is selected.
  virtual void* selected_value() { return nullptr; }
  // selected_value() as an integer.
  virtual std::intptr_t selected_number() { return reinterpret_cast<std::intptr_t>(selected_value()); }
  virtual void clear() {}
  // Selects the entry; -1 selects none.
  virtual void select(int index) {}
  // Selects the first entry carrying the value; no such entry, no change.
  virtual void select_value(void* value) {}
  // select_value for a value given as an integer.
  virtual void select_number(std::intptr_t value) { select_value(reinterpret_cast<void*>(value)); }
  virtual void append(const std::wstring& text, void* value) {}
  // The function run when the user picks an entry.
  virtual void set_change_handler(callback_fn handler) {}
  // Appends the entries in order with redrawing suspended.
  virtual void append_all(const std::vector<entry_t>& entries) {}
};

// Rows of cells; rows and columns count from 0 and a row is addressed by its
// current position.
class aspect_listview_t {
 public:
  virtual ~aspect_listview_t() = default;
  // The number stored with the row; 0 when the row does not exist.
  virtual unsigned row_data(int row) { return 0; }
  virtual int row_count() { return 0; }
  virtual bool clear_rows() { return false; }
  virtual void select_row(int row) {}
  virtual void remove_row(int row) {}
  // Background colour 0xRRGGBB.
  virtual void set_row_colour(int row, unsigned colour) {}
  // A column at the end; a negative width keeps the toolkit's default.
  virtual void add_column(const std::wstring& title, int width) {}
  // A row at the end, cell i in column i, with `data` stored with it. No
  // cells, no row; cells past the last column are not shown.
  virtual void add_row(const std::vector<std::wstring>& cells, unsigned data) {}
  virtual void set_cell_text(const std::wstring& text, int row, int column) {}
};

// Pictures beside items (rows of a list, items of a tree).
template <class Item>
class aspect_imagelist_t {
 public:
  virtual ~aspect_imagelist_t() = default;
  // Hands the list to the control, which owns it from then on (and deletes
  // it when it is replaced or the control goes). Null removes the pictures.
  virtual void set_image_list(image_list_t* list) {}
  // Index -1 changes nothing.
  virtual void set_item_image(Item item, int index) {}
  // The picture of that name in the image list; nothing without an image
  // list or when the list cannot find the name.
  virtual void set_item_image_by_name(Item item, const std::wstring& name) {}
};

template <class Item>
class aspect_callback_item_t {
 public:
  using item_fn = std::function<void(Item)>;

  virtual ~aspect_callback_item_t() = default;
  virtual void set_callback(item_fn callback) {}
  virtual void fire(Item item) {}
};

// Mouse state given to mouse handlers: position in client pixels (screen
// pixels for get_mouse_state), button and modifier flags, wheel rotation.
struct mouse_record_t {
  static constexpr std::int32_t left_down = 1;
  static constexpr std::int32_t middle_down = 2;
  static constexpr std::int32_t right_down = 4;
  static constexpr std::int32_t shift_down = 8;
  static constexpr std::int32_t control_down = 16;

  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t flags = 0;
  std::int32_t wheel = 0;
};

// Kinds of mouse events: the slot a handler is stored in.
enum mouse_kind_e : unsigned {
  mouse_left_down = 0,
  mouse_left_up = 1,
  mouse_right_down = 2,
  mouse_right_up = 3,
  mouse_left_double = 4,
  mouse_right_double = 5,
  mouse_motion = 6,
  mouse_wheel = 7,
  mouse_any = 8,
};

class aspect_mouse_t {
 public:
  // Receives the record and the kind of the event.
  using mouse_fn = std::function<void(mouse_record_t&, unsigned kind)>;

  virtual ~aspect_mouse_t() = default;
  // Stores the handler of one kind (0-7), replacing an earlier one, or with
  // mouse_any the handler that sees every subscribed kind first. Kinds past
  // mouse_any are ignored.
  virtual void set_mouse_handler(mouse_fn handler, unsigned kind) {}
  virtual mouse_record_t get_mouse_state() { return {}; }
};

// A key press: the toolkit's key code cut to 16 bits and the special key
// (1 up, 2 left, 3 down, 4 right, 5 numpad home, 6 numpad page up, 7 numpad
// end, 8 numpad page down, 9 home, 10 end, 11 page up, 12 page down, 0 none).
struct key_record_t {
  std::uint16_t code = 0;
  std::uint16_t special = 0;
};

class aspect_key_event_t {
 public:
  using key_fn = std::function<void(key_record_t&)>;

  virtual ~aspect_key_event_t() = default;
  virtual void set_key_handler(key_fn handler) {}
};

// Items are handles the tree gives out; null means "none" (or the top level
// where a parent is asked for).
class aspect_tree_t {
 public:
  virtual ~aspect_tree_t() = default;
  // A new last child of `parent` (a top-level item without one) with an
  // empty text; the tree takes ownership of `data` (may be null).
  virtual tree_item_t* add_item(tree_item_t* parent, tree_item_data_t* data) = 0;
  virtual bool is_item_visible(tree_item_t* item) { return false; }
  // Removes the item and its subtree; their handles and data are deleted.
  virtual void remove_item(tree_item_t* item) {}
  virtual void select_item(tree_item_t* item) {}
  virtual void expand_item(tree_item_t* item, bool expand) {}
  virtual void set_item_text(tree_item_t* item, const std::wstring& text) {}
  // The first child of the item; of the top level for null.
  virtual tree_item_t* first_child(tree_item_t* item) { return nullptr; }
  virtual tree_item_t* next_sibling(tree_item_t* item) { return nullptr; }
};

class aspect_tree_events_t {
 public:
  using item_fn = std::function<void(tree_item_t*)>;

  virtual ~aspect_tree_events_t() = default;
  virtual void on_select(item_fn callback) {}
  virtual void on_expanded(item_fn callback) {}
  virtual void on_right_button(item_fn callback) {}
  // Begin and end of a drag; the third is kept for the caller, nothing runs
  // it.
  virtual void on_drag(item_fn begin, item_fn end, item_fn third) {}
};

}  // namespace gui
