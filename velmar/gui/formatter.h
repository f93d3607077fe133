// The layout formatter of the tool's dialogs: a dialog's container holds its
// widgets in order with layout manipulators between them, and laying it out
// walks that list once, placing the widgets in rows and giving the dialog
// its client size. Everything here but show works without a display.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "guilib/factory.h"
#include "guilib/object.h"
#include "guilib/widgets.h"
#include "stdext/geometry.h"

namespace gui {

// Where widgets go and how large they are, until a manipulator changes it.
struct layout_context_t {
  static constexpr int align_left = 0;
  static constexpr int align_centre = 1;
  static constexpr int align_right = 2;

  int width = 144;
  int height = 20;
  int alignment = align_left;
  int gap = 12;
};

class formatter_base_t {
 public:
  virtual ~formatter_base_t() = default;
};

// Places widgets in rows from (12, 12) over a stack of contexts that starts
// with the default one.
class formatter_t : public formatter_base_t {
 public:
  formatter_t();

  // x = gap; y = y + height + 12.
  virtual void new_line();
  // Context width = max - 2 x gap.
  virtual void fill_width();
  // x = x + gap + dx, max = the larger of max and x; y = y + dy.
  virtual void advance(int dx, int dy);

  void set_width(int width) { top().width = width; }
  void set_height(int height) { top().height = height; }
  void set_size(geo::point_t<int> size);
  void set_alignment(int alignment) { top().alignment = alignment; }
  // Pushes a copy of the top context.
  void push();
  // Removes the top context; the last one may not go (asserts).
  void pop();

  // The rectangle of the next widget at the context's size and alignment,
  // then advances past it.
  rect_t place();

  const layout_context_t& context() const { return context_.back(); }
  std::size_t depth() const { return context_.size(); }
  int x() const { return x_; }
  int y() const { return y_; }
  int max() const { return max_; }

 private:
  layout_context_t& top() { return context_.back(); }

  std::vector<layout_context_t> context_;
  int max_ = 0;
  int x_ = 12;
  int y_ = 12;
};

// A layout manipulator: a child of a container that changes the formatter
// instead of taking room.
class object_streamer_t : public object_t {
 public:
  virtual void apply(formatter_t& formatter) = 0;
};

namespace details {

// A value and the formatter operation that takes it.
template <class T>
struct format_property_t {
  T value;
  void (formatter_t::*setter)(T);
  void operator()(formatter_t& formatter) const { (formatter.*setter)(value); }
};

}  // namespace details

// A manipulator over a stored value (a format_property_t) or a plain
// function taking the formatter.
template <class P>
class object_streamer_imp_t : public object_streamer_t {
 public:
  explicit object_streamer_imp_t(P property) : property_(std::move(property)) {}
  void apply(formatter_t& formatter) override { property_(formatter); }

 private:
  P property_;
};

using streamer_ptr = std::shared_ptr<object_streamer_t>;

// The manipulators.
namespace fmt {
streamer_ptr width(int width);
streamer_ptr height(int height);
streamer_ptr size(int width, int height);
streamer_ptr alignment(int alignment);
streamer_ptr push();
streamer_ptr pop();
streamer_ptr new_line();
streamer_ptr fill_width();
// Runs the function on the formatter when the layout reaches it, so that a
// size can follow what a widget holds at that time.
streamer_ptr apply(std::function<void(formatter_t&)> function);
}  // namespace fmt

// A widget a dialog keeps by name: null until the container first adds the
// slot, which makes it with the text.
template <class W>
struct widget_slot_t {
  W* widget = nullptr;
  std::wstring text;
};

// A dialog's window and its children in order, widgets and manipulators,
// held by shared owners (the widgets go before the window).
class container_t : public object_t {
 public:
  // Takes the window factory over; null is allowed for laying out alone.
  explicit container_t(widget_factory_t* window);
  ~container_t() override;

  widget_factory_t* window() const { return window_.get(); }

  // Appends a child; returns the container so additions chain.
  virtual container_t& add(std::shared_ptr<object_t> child);
  // Runs the layout, sets the window's client size to its result, shows the
  // window modally and returns its code.
  virtual int show();
  // Places every widget: a hidden widget takes no room; a manipulator is
  // applied. The result is (max, y) of the formatter at the end.
  virtual extent_t layout();

  // Adds a widget the caller made (the container shares its ownership).
  container_t& add_widget(object_t* widget);
  // Adds a new label with the text.
  container_t& label(const std::wstring& text);
  // Adds the slot's widget, making it first when it does not exist yet.
  container_t& add(widget_slot_t<label_t>& slot);
  container_t& add(widget_slot_t<button_t>& slot);
  container_t& operator<<(const streamer_ptr& manipulator) { return add(manipulator); }

  const std::vector<std::shared_ptr<object_t>>& children() const { return children_; }

 private:
  // Adds a widget that may already be a child, sharing its owner then.
  container_t& add_widget_again(object_t* widget);

  std::unique_ptr<widget_factory_t> window_;
  std::vector<std::shared_ptr<object_t>> children_;
};

}  // namespace gui
