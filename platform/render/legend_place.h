// Where a plot's legend goes: a corner of the plot area in which it covers
// nothing the plot draws (the points its marks put ink on), the top right
// first among equally clear corners; the renderer puts it beside the plot
// area when no corner is clear.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace platform::render {

struct Point {
  double x, y;
};

struct Box {
  double x, y, w, h;
  bool holds(const Point& p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
};

// Ink points counted into boxes as they come, none kept: where a legend
// or an inset may go, the number of points under each (a million markers
// put four million points of ink on a plot).
struct InkCounts {
  std::vector<Box> boxes;
  std::vector<std::size_t> covered;  // per box
  explicit InkCounts(std::vector<Box> counted) : boxes(std::move(counted)), covered(boxes.size(), 0) {}
  void add(const Point& p) {
    for (std::size_t k = 0; k < boxes.size(); ++k) covered[k] += boxes[k].holds(p) ? 1 : 0;
  }
};

// Where the points marks put ink on go: into a list of every point, or
// into counts.
class Ink {
 public:
  Ink(std::vector<Point>& points) : points_(&points) {}  // a list takes the ink as it is
  explicit Ink(InkCounts& counts) : counts_(&counts) {}
  void push_back(const Point& p) const {
    if (points_) points_->push_back(p);
    else counts_->add(p);
  }

 private:
  std::vector<Point>* points_ = nullptr;
  InkCounts* counts_ = nullptr;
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

// The same in two steps, for ink that is counted rather than kept: the
// four corners in their order of preference, then the one to take given
// the ink points under each (`covered`, in the corners' order).
std::array<Box, 4> legend_corners(const Box& area, double w, double h, double margin, bool left_first = false);
LegendCorner clearest_corner(const std::array<Box, 4>& corners, const std::size_t* covered,
                             const std::vector<Box>& kept = {});

}  // namespace platform::render
