// Widget factories: a factory is at the same time a window (dialog, frame or
// panel) and the maker of its child widgets, so a dialog builds its content
// by calling its own factory. The extras factory reaches the frame's menu
// bar, tool bar, status bar, accelerators and timers. create_dialog and
// create_frame make the top-level windows.
#pragma once

#include <memory>
#include <string>

#include "guilib/facets.h"
#include "guilib/object.h"
#include "guilib/widgets.h"

namespace gui {

class extras_factory_t;

// Every widget made here is a child of parent_window() and owned by the
// caller.
class widget_factory_t : public object_t,
                         public virtual aspect_text_t,
                         public virtual aspect_visible_t,
                         public virtual aspect_position_t,
                         public virtual aspect_cursor_t,
                         public virtual aspect_callback_handler_t {
 public:
  // Container kinds of create_container.
  static constexpr int container_stack = 1;
  static constexpr int container_scrolled = 2;
  static constexpr int container_plain = 0;

  virtual edit_t* create_edit(bool password) = 0;
  virtual list_t* create_list() = 0;
  virtual line_t* create_line() = 0;
  virtual label_t* create_label(const std::wstring& text) = 0;
  // A multi-line text box, in a fixed-pitch font when asked.
  virtual edit_t* create_text_box(bool fixed_pitch) = 0;
  virtual combo_t* create_combo(bool read_only) = 0;
  virtual button_t* create_button(const std::wstring& text, callback_fn on_click) = 0;
  virtual checkbox_t* create_checkbox(const std::wstring& text, callback_fn on_click) = 0;
  // A picture of the image scaled to `size`.
  virtual bitmap_t* create_bitmap(const image_t& image, extent_t size) = 0;
  // A picture from a PNG file (empty when the file cannot be read).
  virtual bitmap_t* create_bitmap(const std::wstring& file) = 0;
  // An animation from a file, playing at once; without a window when the
  // file cannot be loaded.
  virtual bitmap_t* create_animation(const std::wstring& file) = 0;
  virtual progress_t* create_progress() = 0;
  virtual scroll_t* create_scroll() = 0;
  virtual tree_t* create_tree() = 0;
  // `on_close` receives a page index; it is kept for the notebook's user
  // and nothing in the notebook runs it.
  virtual notebook_t* create_notebook(std::function<void(int)> on_close) = 0;
  virtual splitter_t* create_splitter(bool horizontal) = 0;
  // A picture button from a PNG file; `unused` changes nothing.
  virtual button_t* create_bitmap_button(const std::wstring& file, const std::wstring& unused,
                                         callback_fn on_click) = 0;
  // Square pictures of `icon_size` pixels (0 means 16) from `folder`.
  virtual image_list_t* create_image_list(const std::wstring& folder, unsigned icon_size) = 0;

  // Dialog: ends the modal run with `code`. Frame: asks it to close.
  virtual void close(int code) {}
  // Dialog: runs it modally and returns the code given to close. Frame:
  // shows it and returns 1.
  virtual int show() { return 0; }
  // Top-level windows: asked when the window is about to close; true keeps
  // it open when the close may be refused.
  virtual void set_close_handler(std::function<bool()> handler) {}
  // Top-level windows: called on the GUI thread when serial devices may
  // have come or gone (the handler checks what changed).
  virtual void set_device_change_handler(callback_fn handler) {}

  // The frame furniture of the nearest frame at or above this window; null
  // when there is no frame. Owned by the caller.
  virtual extras_factory_t* create_extras() = 0;
  // A child panel with its own factory (container_stack: every child takes
  // the panel's size; container_scrolled: a vertically scrolled panel;
  // anything else a plain panel). Owned by the caller.
  virtual widget_factory_t* create_container(int kind) = 0;
  // The toolkit window the widgets are made under.
  virtual wxWindow* parent_window() = 0;
  // Told about the window of every widget made here.
  virtual void on_child_created(wxWindow* window) {}
};

class extras_factory_t : public object_t {
 public:
  // A menu bar installed on the frame.
  virtual menu_bar_t* create_menu_bar() { return nullptr; }
  // A free-standing (popup) menu bound to the factory's window.
  virtual menu_item_t* create_menu(const std::wstring& title) { return nullptr; }
  virtual status_bar_t* create_status_bar() { return nullptr; }
  virtual tool_bar_t* create_tool_bar() { return nullptr; }
  virtual accelerator_t* create_accelerator() { return nullptr; }
  virtual timer_t* create_timer() { return nullptr; }
};

// A modal dialog over `parent` (null, or a factory of this layer whose
// window becomes the parent). The caller owns the factory. A dialog whose
// modal run has ended is destroyed with its factory; a dialog closed by the
// user destroys itself.
widget_factory_t* create_dialog(widget_factory_t* parent);

// A frame at (24, 24), or 24 pixels right of and below the parent window.
// The caller owns the factory; the frame destroys itself when it is closed.
widget_factory_t* create_frame(widget_factory_t* parent);

// Base of a tool window: builds its widgets into the factory it owns.
class window_base_t : public object_t {
 public:
  explicit window_base_t(widget_factory_t* factory) : factory_(factory) {}

  // Creates and lays out the widgets.
  virtual void build(widget_factory_t& factory) = 0;
  // build, then the factory's show; its result.
  virtual int show();
  // The factory's close.
  virtual void close(int code);

  widget_factory_t* factory() const { return factory_.get(); }

 private:
  std::unique_ptr<widget_factory_t> factory_;
};

}  // namespace gui
