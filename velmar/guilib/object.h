// The ground of Velmar's widget layer: the base of every widget-layer object
// and the small value types the widgets are placed and sized with. Nothing
// here knows the toolkit; positions are pixels relative to the parent's
// client area.
#pragma once

#include <functional>

#include "stdext/geometry.h"

class wxWindow;

namespace gui {

// A point in pixels.
using point_t = geo::point_t<int>;

// A width and a height in pixels.
struct extent_t {
  int width = 0;
  int height = 0;

  friend bool operator==(const extent_t&, const extent_t&) = default;
};

// A rectangle in pixels: left, top, width, height.
struct rect_t {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const rect_t&, const rect_t&) = default;
};

// The part both rectangles share; a result with a width or a height of 0 or
// less is empty.
rect_t intersect(const rect_t& a, const rect_t& b);

// A function of no arguments; an empty one means "none".
using callback_fn = std::function<void()>;

// Base of every widget, container, menu, timer and image list. Not
// copyable; destroyed through this base.
class object_t {
 public:
  object_t() = default;
  object_t(const object_t&) = delete;
  object_t& operator=(const object_t&) = delete;
  virtual ~object_t() = default;
};

}  // namespace gui
