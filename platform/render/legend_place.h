// Where a plot's legend goes: a corner of the plot area in which it covers
// nothing the plot draws (the points its marks put ink on), the top right
// first among equally clear corners; the renderer puts it beside the plot
// area when no corner is clear.
#pragma once

#include <cstddef>
#include <vector>

namespace platform::render {

struct Point {
  double x, y;
};

struct Box {
  double x, y, w, h;
  bool holds(const Point& p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
};

struct LegendCorner {
  Box box;
  std::size_t covered;  // ink points under it (the largest size_t when every corner is blocked)
};

// The legend's box of width w and height h in `area`, `margin` inside its
// edges: of the four corners (top right, top left, bottom right, bottom
// left, in that order of preference) the one holding the fewest ink points;
// a corner that overlaps a `kept` box (such as the statistics inset) is
// never taken unless all are blocked.
// With left_first the order is top left, top right, bottom left, bottom
// right (the statistics inset's).
LegendCorner clearest_corner(const Box& area, double w, double h, double margin, const std::vector<Point>& ink,
                             const std::vector<Box>& kept = {}, bool left_first = false);

}  // namespace platform::render
