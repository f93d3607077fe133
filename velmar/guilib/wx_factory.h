// The widget factories of the toolkit back end: the common maker of every
// widget (wx_widget_factory_base_t), the factory over one window
// (wx_factory_t), the top-level factories of dialogs and frames, and the
// extras factory that reaches a frame's menu bar, tool bar, status bar,
// accelerators and timers.
#pragma once

#include <wx/weakref.h>

#include <type_traits>

#include "guilib/factory.h"
#include "guilib/wx_facets.h"
#include "guilib/wx_windows.h"

namespace gui::wx {

// Makes every widget under parent_window() and tells on_child_created
// about its window.
class wx_widget_factory_base_t : public widget_factory_t {
 public:
  edit_t* create_edit(bool password) override;
  list_t* create_list() override;
  line_t* create_line() override;
  label_t* create_label(const std::wstring& text) override;
  edit_t* create_text_box(bool fixed_pitch) override;
  combo_t* create_combo(bool read_only) override;
  button_t* create_button(const std::wstring& text, callback_fn on_click) override;
  checkbox_t* create_checkbox(const std::wstring& text, callback_fn on_click) override;
  bitmap_t* create_bitmap(const image_t& image, extent_t size) override;
  bitmap_t* create_bitmap(const std::wstring& file) override;
  bitmap_t* create_animation(const std::wstring& file) override;
  progress_t* create_progress() override;
  scroll_t* create_scroll() override;
  tree_t* create_tree() override;
  notebook_t* create_notebook(std::function<void(int)> on_close) override;
  splitter_t* create_splitter(bool horizontal) override;
  button_t* create_bitmap_button(const std::wstring& file, const std::wstring& unused,
                                 callback_fn on_click) override;
  image_list_t* create_image_list(const std::wstring& folder, unsigned icon_size) override;

  // The frame at or above parent_window(); popup menus bind to
  // parent_window().
  extras_factory_t* create_extras() override;
  widget_factory_t* create_container(int kind) override;
};

// The factory over one window; when it owns the window, deleting the
// factory destroys it.
template <class W>
class wx_factory_t : public wx_widget_factory_base_t,
                     public wx_aspect_text_t<W>,
                     public wx_aspect_visible_t<W>,
                     public wx_aspect_position_t<W>,
                     public wx_aspect_cursor_t<W> {
 public:
  wx_factory_t(W* window, bool owns) : owns_(owns) { this->set_native(window); }
  ~wx_factory_t() override {
    if (owns_) this->destroy_native();
  }
  wxWindow* parent_window() override { return this->native(); }

 private:
  bool owns_;
};

// A factory over the window of an existing control, owned by the control's
// widget.
using wx_factory_reference_t = wx_factory_t<wxWindow>;

// The factory of a top-level frame or dialog. It does not own the window:
// the window destroys itself when it is closed. A dialog that is not shown
// (its modal run over, or never started) is destroyed with the factory,
// since nothing else can reach it any more.
template <class W>
class wx_topmost_factory_t : public wx_factory_t<W> {
 public:
  explicit wx_topmost_factory_t(W* window) : wx_factory_t<W>(window, false) {}
  ~wx_topmost_factory_t() override {
    if constexpr (std::is_base_of_v<wxDialog, W>) {
      if (W* dialog = this->native(); dialog != nullptr && !dialog->IsShown() && !dialog->IsBeingDeleted())
        dialog->Destroy();
    }
  }

  int show() override {
    W* window = this->native();
    if (window == nullptr) return 0;
    if constexpr (std::is_base_of_v<wxDialog, W>) {
      const wxWeakRef<W> dialog = window;
      const int code = window->run_modal_over_parent();
      if (dialog && dialog->events().take_destroy_after_modal()) dialog->Destroy();
      return code;
    } else {
      window->Show(true);
      return 1;
    }
  }
  void close(int code) override {
    W* window = this->native();
    if (window == nullptr) return;
    if constexpr (std::is_base_of_v<wxDialog, W>) {
      window->end_modal_run(code);
    } else {
      window->Close(false);
    }
  }
  void set_close_handler(std::function<bool()> handler) override {
    if (W* window = this->native()) window->events().set_close_handler(std::move(handler));
  }
  void set_device_change_handler(callback_fn handler) override {
    if (W* window = this->native()) window->events().set_device_change_handler(std::move(handler));
  }
  int add_handler(callback_fn handler) override {
    W* window = this->native();
    return window == nullptr ? 0 : window->events().register_command(std::move(handler));
  }
  void post_command(int command) override {
    // Only queues an event, so a worker thread may call it.
    if (W* window = this->native()) window->events().post_command(window, command);
  }
};

// The frame's factory: its extras reach the frame itself.
class wx_factory_frame_t : public wx_topmost_factory_t<wxMyFrame> {
 public:
  using wx_topmost_factory_t<wxMyFrame>::wx_topmost_factory_t;
  extras_factory_t* create_extras() override;
};

// Menu bar, menus, tool bar, status bar, accelerators and timers of a
// frame. It owns neither window.
class wx_extras_factory_t : public extras_factory_t {
 public:
  // `popup_owner` (may be null: the frame then) is the window popup menus
  // belong to.
  wx_extras_factory_t(wxMyFrame* frame, wxWindow* popup_owner);

  menu_bar_t* create_menu_bar() override;
  menu_item_t* create_menu(const std::wstring& title) override;
  status_bar_t* create_status_bar() override;
  tool_bar_t* create_tool_bar() override;
  accelerator_t* create_accelerator() override;
  timer_t* create_timer() override;

 private:
  wxWeakRef<wxMyFrame> frame_;
  wxWeakRef<wxWindow> popup_owner_;
};

}  // namespace gui::wx
