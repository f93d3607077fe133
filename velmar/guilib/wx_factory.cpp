// Widget creation, containers, extras and the top-level windows.
#include "guilib/wx_factory.h"

#include <wx/scrolwin.h>

#include <new>
#include <type_traits>

#include "guilib/wx_accelerator.h"
#include "guilib/wx_basic_widgets.h"
#include "guilib/wx_buttons.h"
#include "guilib/wx_combo.h"
#include "guilib/wx_image_list.h"
#include "guilib/wx_list.h"
#include "guilib/wx_menus.h"
#include "guilib/wx_notebook.h"
#include "guilib/wx_scroll.h"
#include "guilib/wx_splitter.h"
#include "guilib/wx_timer.h"
#include "guilib/wx_tree.h"

namespace gui {

// Builds the toolkit back end's widgets under a factory's parent_window(), and the dialogs and
// frames at the top. Each widget passes through made(), which reports its control to the factory
// and attaches a click function where the type takes one. create_container() returns another
// factory over a new panel, so layouts nest by asking the inner factory for the next widgets.
// create_extras() climbs to the enclosing frame for menus, bars and timers. window_base_t::show()
// runs build() before the factory's show() on each call, so showing twice builds twice; without a
// factory it returns 0.
int window_base_t::show() {
  if (!factory_) return 0;
  build(*factory_);
  return factory_->show();
}

void window_base_t::close(int code) {
  // With this back end's top-level factories, a dialog passes the code to end_modal_run(), while a
  // frame ignores it and calls Close(false), which a close handler can refuse.
  if (factory_) factory_->close(code);
}

namespace wx {

namespace {

// Tells the factory about a new widget's window and gives clickable widgets
// their click function.
template <class Widget>
Widget* made(wx_widget_factory_base_t& factory, Widget* widget, callback_fn on_click = {}) {
  // Callers allocate with new (std::nothrow), so null means the widget object got no memory; the
  // factory is then told nothing and the caller receives the null.
  if (widget == nullptr) return nullptr;
  factory.on_child_created(widget->native());
  // Decided at compile time: a type without the callback aspect, such as a label, has no
  // set_callback() to call, and an ordinary if would not compile for it.
  if constexpr (std::is_base_of_v<aspect_callback_t, Widget>) {
    if (on_click) widget->set_callback(std::move(on_click));
  }
  return widget;
}

// The font a little larger than the default, as the tool's windows use it.
void enlarge_font(wxWindow* window) {
  // GetFont() returns a copy, so the new size takes effect only through SetFont(): 9 points become
  // 10. Children inherit the font when they are created, so this has to run before the first
  // widget is made.
  wxFont font = window->GetFont();
  font.SetPointSize(font.GetPointSize() + 1);
  window->SetFont(font);
}

wxWindow* native_parent(widget_factory_t* parent) {
  // A null parent and a factory of another back end both give null here, and the new top-level
  // window then has no parent.
  auto* own = dynamic_cast<wx_widget_factory_base_t*>(parent);
  return own == nullptr ? nullptr : own->parent_window();
}

}  // namespace

edit_t* wx_widget_factory_base_t::create_edit(bool password) {
  return made(*this, new (std::nothrow)
                         wx_edit_t(parent_window(), password ? wx_edit_t::password : wx_edit_t::single_line));
}

list_t* wx_widget_factory_base_t::create_list() {
  return made(*this, new (std::nothrow) wx_list_t(parent_window()));
}

line_t* wx_widget_factory_base_t::create_line() {
  return made(*this, new (std::nothrow) wx_line_t(parent_window()));
}

label_t* wx_widget_factory_base_t::create_label(const std::wstring& text) {
  return made(*this, new (std::nothrow) wx_label_t(parent_window(), text));
}

edit_t* wx_widget_factory_base_t::create_text_box(bool fixed_pitch) {
  return made(*this, new (std::nothrow) wx_edit_t(
                         parent_window(), fixed_pitch ? wx_edit_t::fixed_pitch : wx_edit_t::multi_line));
}

combo_t* wx_widget_factory_base_t::create_combo(bool read_only) {
  return made(*this, new (std::nothrow) wx_combo_t(parent_window(), read_only));
}

button_t* wx_widget_factory_base_t::create_button(const std::wstring& text, callback_fn on_click) {
  return made(*this, new (std::nothrow) wx_button_t(parent_window(), text), std::move(on_click));
}

checkbox_t* wx_widget_factory_base_t::create_checkbox(const std::wstring& text, callback_fn on_click) {
  return made(*this, new (std::nothrow) wx_checkbox_t(parent_window(), text), std::move(on_click));
}

bitmap_t* wx_widget_factory_base_t::create_bitmap(const image_t& image, extent_t size) {
  return made(*this, new (std::nothrow) wx_bitmap_t(parent_window(), image, size));
}

bitmap_t* wx_widget_factory_base_t::create_bitmap(const std::wstring& file) {
  return made(*this, new (std::nothrow) wx_bitmap_t(parent_window(), file));
}

bitmap_t* wx_widget_factory_base_t::create_animation(const std::wstring& file) {
  return made(*this, new (std::nothrow) wx_animation_t(parent_window(), file));
}

progress_t* wx_widget_factory_base_t::create_progress() {
  return made(*this, new (std::nothrow) wx_progress_t(parent_window()));
}

scroll_t* wx_widget_factory_base_t::create_scroll() {
  return made(*this, new (std::nothrow) wx_scroll_t(parent_window()));
}

tree_t* wx_widget_factory_base_t::create_tree() {
  return made(*this, new (std::nothrow) wx_tree_t(parent_window()));
}

notebook_t* wx_widget_factory_base_t::create_notebook(std::function<void(int)> on_close) {
  return made(*this, new (std::nothrow) wx_notebook_t(parent_window(), std::move(on_close)));
}

splitter_t* wx_widget_factory_base_t::create_splitter(bool horizontal) {
  return made(*this, new (std::nothrow) wx_splitter_t(parent_window(), horizontal));
}

button_t* wx_widget_factory_base_t::create_bitmap_button(const std::wstring& file, const std::wstring& unused,
                                                         callback_fn on_click) {
  return made(*this, new (std::nothrow) wx_bitmap_button_t(parent_window(), file, unused),
              std::move(on_click));
}

image_list_t* wx_widget_factory_base_t::create_image_list(const std::wstring& folder, unsigned icon_size) {
  // An image list has no window, so it bypasses made() and on_child_created() is not called. The
  // caller holds it until a control takes it over.
  return new (std::nothrow) wx_image_list_t(folder, icon_size);
}

extras_factory_t* wx_widget_factory_base_t::create_extras() {
  // The walk starts at parent_window() itself and takes the nearest wxMyFrame: for a panel inside
  // a panel inside a frame, the third step finds it. The popup owner stays parent_window(), not
  // the frame.
  for (wxWindow* w = parent_window(); w != nullptr; w = w->GetParent())
    if (auto* frame = dynamic_cast<wxMyFrame*>(w)) return new wx_extras_factory_t(frame, parent_window());
  return nullptr;
}

widget_factory_t* wx_widget_factory_base_t::create_container(int kind) {
  wxWindow* parent = parent_window();
  // A panel cannot exist without a parent window, so a factory whose window is gone yields null
  // instead of a container.
  if (parent == nullptr) return nullptr;
  wxWindow* panel = nullptr;
  bool owns = true;
  if (kind == container_stack) {
    panel = new wxStackPanel(parent, wxID_ANY);
    // A stack panel stays with its parent window when its factory is deleted; the other kinds are
    // destroyed with theirs. A kind that is neither stack nor scrolled gets the plain panel.
    owns = false;
  } else if (kind == container_scrolled) {
    panel = new wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxVSCROLL | wxTAB_TRAVERSAL, "panel");
  } else {
    panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                        "panel");
  }
  auto* factory = new wx_factory_t<wxWindow>(panel, owns);
  // The outer factory hears about the panel; widgets made later through the new factory report to
  // that one instead.
  on_child_created(panel);
  return factory;
}

widget_factory_t* make_reference_factory(wxWindow* window) {
  return new wx_factory_reference_t(window, false);
}

extras_factory_t* wx_factory_frame_t::create_extras() {
  // The native window is the frame already, so no search is needed. The null popup owner makes
  // create_menu() use the frame.
  wxMyFrame* frame = native();
  return frame == nullptr ? nullptr : new wx_extras_factory_t(frame, nullptr);
}

// Both windows are held by weak references, which turn null when the window is destroyed. The
// extras factory may therefore outlive the frame, and its frame-bound create methods then return
// null.
wx_extras_factory_t::wx_extras_factory_t(wxMyFrame* frame, wxWindow* popup_owner)
    : frame_(frame), popup_owner_(popup_owner) {}

menu_bar_t* wx_extras_factory_t::create_menu_bar() {
  return frame_.get() == nullptr ? nullptr : new wx_menu_bar_t(frame_.get());
}

menu_item_t* wx_extras_factory_t::create_menu(const std::wstring& title) {
  // The frame also steps in when the popup owner has been destroyed since; null comes back only
  // when both are gone.
  wxWindow* owner = popup_owner_.get() != nullptr ? popup_owner_.get() : frame_.get();
  return owner == nullptr ? nullptr : new wx_menu_item_t(owner, title);
}

status_bar_t* wx_extras_factory_t::create_status_bar() {
  return frame_.get() == nullptr ? nullptr : new wx_status_bar_t(frame_.get());
}

tool_bar_t* wx_extras_factory_t::create_tool_bar() {
  return frame_.get() == nullptr ? nullptr : new wx_tool_bar_t(frame_.get());
}

accelerator_t* wx_extras_factory_t::create_accelerator() {
  return frame_.get() == nullptr ? nullptr : new wx_accelerator_t(frame_.get());
}

// A timer needs no window here, so it can be made even after the frame is gone.
timer_t* wx_extras_factory_t::create_timer() { return new wx_timer_t; }

}  // namespace wx

widget_factory_t* create_dialog(widget_factory_t* parent) {
  auto* dialog = new wx::wxMyDialog(wx::native_parent(parent), wxID_ANY, wxEmptyString);
  // Done before the factory is handed out, so no child can exist yet that would miss the larger
  // font.
  wx::enlarge_font(dialog);
  return new wx::wx_topmost_factory_t<wx::wxMyDialog>(dialog);
}

widget_factory_t* create_frame(widget_factory_t* parent) {
  wxWindow* parent_window = wx::native_parent(parent);
  // Shifts the frame so that it does not cover its parent's corner: a parent at (100, 50) puts it
  // at (124, 74), and without a parent it opens at (24, 24).
  wxPoint position(24, 24);
  if (parent_window != nullptr) position += parent_window->GetPosition();
  auto* frame = new wx::wxMyFrame(parent_window, wxID_ANY, position, wxEmptyString);
  wx::enlarge_font(frame);
  // The frame's own factory type is needed here, since its create_extras() reaches the frame
  // directly.
  return new wx::wx_factory_frame_t(frame);
}

}  // namespace gui
