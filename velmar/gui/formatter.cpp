// The layout formatter, its manipulators and the dialog container.
#include "gui/formatter.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace gui {

// Places widgets in rows from a recorded list of children. A container keeps widgets and
// manipulators together in the order they were added; layout replays that list through a new
// formatter, where manipulators change the current context and each visible widget takes the next
// rectangle. Because the list is kept, layout can be run again after a text or a width has
// changed.
formatter_t::formatter_t() : context_(1) {}

// Moves down by the current context's height, not the tallest item's: a height of 20 gives 32.
// Call it before popping a row's size.
void formatter_t::new_line() {
  x_ = context().gap;
  y_ += context().height + 12;
}

// Uses the widest extent reached so far, so wider rows must come first. With a gap of 8 and a
// maximum of 400 the width is 384, and placing it ends at 400 again.
void formatter_t::fill_width() { top().width = max_ - 2 * context().gap; }

void formatter_t::advance(int dx, int dy) {
  x_ += context().gap + dx;
  max_ = std::max(max_, x_);
  y_ += dy;
}

void formatter_t::set_size(geo::point_t<int> size) {
  top().width = size.x;
  top().height = size.y;
}

// Copies the current context, so a row changes only what it needs and pop restores the rest.
void formatter_t::push() { context_.push_back(context_.back()); }

void formatter_t::pop() {
  context_.pop_back();
  if (context_.empty()) {
    // A pop without its push is a fault of the dialog's code.
    std::fputs("Assertion failed: !context_.empty()\n", stderr);
    std::abort();
  }
}

// Centre and right alignment use the maximum from before this item is added. With x 8, gap 8,
// maximum 400 and width 75, centre gives 162 and right 317.
rect_t formatter_t::place() {
  const layout_context_t& c = context();
  int left = x_;
  if (c.alignment == layout_context_t::align_centre)
    left = (x_ + max_ - c.gap - c.width) / 2;
  else if (c.alignment == layout_context_t::align_right)
    left = max_ - c.gap - c.width;
  const rect_t rect{left, y_, c.width, c.height};
  advance(c.width, 0);
  return rect;
}

namespace fmt {
namespace {

// T is deduced from both the value and the setter, so the two types must agree exactly.
template <class T>
streamer_ptr property(T value, void (formatter_t::*setter)(T)) {
  return std::make_shared<object_streamer_imp_t<details::format_property_t<T>>>(
      details::format_property_t<T>{value, setter});
}

// Takes a plain function pointer, so only lambdas without captures fit; those with captures go
// through apply.
streamer_ptr function(void (*f)(formatter_t&)) {
  return std::make_shared<object_streamer_imp_t<void (*)(formatter_t&)>>(f);
}

}  // namespace

streamer_ptr width(int width) { return property(width, &formatter_t::set_width); }
streamer_ptr height(int height) { return property(height, &formatter_t::set_height); }
streamer_ptr size(int width, int height) {
  return property(geo::point_t<int>{width, height}, &formatter_t::set_size);
}
streamer_ptr alignment(int alignment) { return property(alignment, &formatter_t::set_alignment); }
streamer_ptr push() {
  return function([](formatter_t& f) { f.push(); });
}
streamer_ptr pop() {
  return function([](formatter_t& f) { f.pop(); });
}
streamer_ptr new_line() {
  return function([](formatter_t& f) { f.new_line(); });
}
// The function runs again at every layout, so whatever it captures by reference must still exist
// then.
streamer_ptr apply(std::function<void(formatter_t&)> function) {
  return std::make_shared<object_streamer_imp_t<std::function<void(formatter_t&)>>>(std::move(function));
}
streamer_ptr fill_width() {
  return function([](formatter_t& f) { f.fill_width(); });
}

}  // namespace fmt

container_t::container_t(widget_factory_t* window) : window_(window) {}

container_t::~container_t() {
  // The widgets go before the window they live in.
  children_.clear();
}

container_t& container_t::add(std::shared_ptr<object_t> child) {
  if (child) children_.push_back(std::move(child));
  return *this;
}

// Takes ownership of the raw pointer, so a widget may be passed here only once; a null one is
// ignored by add.
container_t& container_t::add_widget(object_t* widget) { return add(std::shared_ptr<object_t>(widget)); }

container_t& container_t::label(const std::wstring& text) {
  if (!window_) return *this;
  return add_widget(window_->create_label(text));
}

container_t& container_t::add(widget_slot_t<label_t>& slot) {
  if (slot.widget == nullptr) {
    if (!window_) return *this;
    slot.widget = window_->create_label(slot.text);
    return add_widget(slot.widget);
  }
  return add_widget_again(slot.widget);
}

container_t& container_t::add(widget_slot_t<button_t>& slot) {
  if (slot.widget == nullptr) {
    if (!window_) return *this;
    slot.widget = window_->create_button(slot.text, {});
    return add_widget(slot.widget);
  }
  return add_widget_again(slot.widget);
}

// Shares the existing owner if the widget is already a child, since a second shared_ptr made from
// the raw pointer would delete it twice.
container_t& container_t::add_widget_again(object_t* widget) {
  for (const auto& child : children_)
    if (child.get() == widget) return add(child);
  return add_widget(widget);
}

// A hidden widget takes no place and keeps its old rectangle, but manipulators around it still
// apply. The returned height is the position after the last new_line, so the last row needs one
// too.
extent_t container_t::layout() {
  formatter_t formatter;
  for (const auto& child : children_) {
    if (auto* manipulator = dynamic_cast<object_streamer_t*>(child.get())) {
      manipulator->apply(formatter);
      continue;
    }
    auto* position = dynamic_cast<aspect_position_t*>(child.get());
    if (position == nullptr) continue;
    if (auto* visible = dynamic_cast<aspect_visible_t*>(child.get());
        visible != nullptr && !visible->is_visible())
      continue;
    position->set_rect(formatter.place());
  }
  return {formatter.max(), formatter.y()};
}

// The size comes from the layout, so the window is sized before it is shown; without a window the
// result is 0.
int container_t::show() {
  const extent_t size = layout();
  if (!window_) return 0;
  window_->set_client_size(size);
  return window_->show();
}

}  // namespace gui
