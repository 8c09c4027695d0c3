// Placing a plot's legend in its clearest corner (legend_place.h).
#include "render/legend_place.h"

#include <limits>
#include <utility>

namespace platform::render {

namespace {

// The comparisons are strict, so boxes that only share an edge do not overlap.
bool overlap(const Box& a, const Box& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace

std::array<Box, 4> legend_corners(const Box& area, double w, double h, double margin, bool left_first) {
  const double left = area.x + margin, right = area.x + area.w - w - margin;
  const double top = area.y + margin, bottom = area.y + area.h - h - margin;
  std::array<Box, 4> corners = {Box{right, top, w, h}, Box{left, top, w, h}, Box{right, bottom, w, h}, Box{left, bottom, w, h}};
  // Swapping within each pair changes left and right only; both top corners still come before the
  // bottom ones.
  if (left_first) {
    std::swap(corners[0], corners[1]);
    std::swap(corners[2], corners[3]);
  }
  return corners;
}

LegendCorner clearest_corner(const std::array<Box, 4>& corners, const std::size_t* covered, const std::vector<Box>& kept) {
  // This starting value is returned unchanged when every corner is blocked: the first corner's
  // box, with the largest size_t as the sign that none was free.
  LegendCorner best{corners[0], std::numeric_limits<std::size_t>::max()};
  for (std::size_t c = 0; c < corners.size(); ++c) {
    bool blocked = false;
    for (const Box& k : kept) blocked = blocked || overlap(corners[c], k);
    if (blocked) continue;
    // The strict comparison leaves ties to the earlier corner: counts of 5, 3, 3, 7 pick the
    // second.
    if (covered[c] < best.covered) best = {corners[c], covered[c]};
    // No later corner can beat a count of zero.
    if (covered[c] == 0) break;
  }
  return best;
}

LegendCorner clearest_corner(const Box& area, double w, double h, double margin, const std::vector<Point>& ink,
                             const std::vector<Box>& kept, bool left_first) {
  const std::array<Box, 4> corners = legend_corners(area, w, h, margin, left_first);
  // The boxes are counted in the corners' order, which is how the other overload pairs covered[c]
  // with corners[c].
  InkCounts counts(std::vector<Box>(corners.begin(), corners.end()));
  for (const Point& p : ink) counts.add(p);
  return clearest_corner(corners, counts.covered.data(), kept);
}

}  // namespace platform::render
