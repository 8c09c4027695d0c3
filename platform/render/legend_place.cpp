// Placing a plot's legend in its clearest corner (legend_place.h).
#include "render/legend_place.h"

#include <limits>
#include <utility>

namespace platform::render {

namespace {

bool overlap(const Box& a, const Box& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace

LegendCorner clearest_corner(const Box& area, double w, double h, double margin, const std::vector<Point>& ink,
                             const std::vector<Box>& kept, bool left_first) {
  const double left = area.x + margin, right = area.x + area.w - w - margin;
  const double top = area.y + margin, bottom = area.y + area.h - h - margin;
  Box corners[] = {{right, top, w, h}, {left, top, w, h}, {right, bottom, w, h}, {left, bottom, w, h}};
  if (left_first) {
    std::swap(corners[0], corners[1]);
    std::swap(corners[2], corners[3]);
  }
  LegendCorner best{corners[0], std::numeric_limits<std::size_t>::max()};
  for (const Box& corner : corners) {
    bool blocked = false;
    for (const Box& k : kept) blocked = blocked || overlap(corner, k);
    if (blocked) continue;
    std::size_t covered = 0;
    for (const Point& p : ink) covered += corner.holds(p) ? 1 : 0;
    if (covered < best.covered) best = {corner, covered};
    if (covered == 0) break;
  }
  return best;
}

}  // namespace platform::render
