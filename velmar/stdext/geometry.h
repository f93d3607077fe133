// Points in pixels for the tool's layout code: x and y, added and subtracted
// coordinate by coordinate.
#pragma once

namespace geo {

template <class T>
struct point_t {
  T x{};
  T y{};

  friend point_t operator+(point_t a, point_t b) { return {a.x + b.x, a.y + b.y}; }
  friend point_t operator-(point_t a, point_t b) { return {a.x - b.x, a.y - b.y}; }
  friend bool operator==(point_t a, point_t b) { return a.x == b.x && a.y == b.y; }
};

}  // namespace geo
