// The layout of a plot in its cell (see plot_layout.h).
#include "render/plot_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "render/legend.h"
#include "render/mark_drawing.h"
#include "render/plot_text.h"
#include "render/text_boxes.h"
#include "zav/verify.h"

namespace platform::render {

namespace {

// A range widened on each side by a fraction of its span, a single value
// by 1 each way (or by the fraction of its size, where 1 is lost in it),
// within the doubles' range: the span of values near -1e308 and 1e308 is
// taken by halves, so that the axis holds them rather than none.
Range padded(Range r, double fraction) {
  if (r.empty()) return {0, 1};
  if (r.hi == r.lo) {
    double pad = 1;
    if (r.lo - pad == r.lo || r.hi + pad == r.hi) pad = std::fabs(r.lo) * fraction;
    return {held(r.lo - pad), held(r.hi + pad)};
  }
  double pad = (r.hi - r.lo) * fraction;
  if (!std::isfinite(pad)) pad = (r.hi / 2 - r.lo / 2) * 2 * fraction;
  return {held(r.lo - pad), held(r.hi + pad)};
}


// The x axis with the equivalence bounds it can hold: the nearest first,
// each while the axis that holds it leaves the rest of the marks at least
// a fifth of its width (bounds of -1000 and 1000 beside data within -1..8
// would squeeze the data into a sliver). The bounds left out are marked at
// the frame's edge where they lie (mark_drawing.h).
constexpr double kDataShare = 0.2;

Range holding_bounds(const PlotModel& m, Range x) {
  if (m.bounds.empty()) return x;
  if (m.x.empty()) {
    Range all;
    for (double b : m.bounds) all.add(b);
    return padded(all, 0.04);
  }
  auto beyond = [&](double b) { return std::max({0.0, difference(b, m.x.lo), difference(m.x.hi, b)}); };
  std::vector<double> nearest = m.bounds;
  std::stable_sort(nearest.begin(), nearest.end(), [&](double a, double b) { return beyond(a) < beyond(b); });
  const double data_span = difference(x.lo, x.hi);
  for (std::size_t held = nearest.size(); held > 0; --held) {
    Range with = m.x;
    for (std::size_t k = 0; k < held; ++k) with.add(nearest[k]);
    const Range axis = padded(with, 0.04);
    if (data_span >= kDataShare * difference(axis.lo, axis.hi)) return axis;
  }
  return x;
}

// Whether the area shows a numeric y axis (with ticks and a turned title).
bool numeric_y(const PlotModel& m) { return m.y_ticks.empty() && !m.categorical_y; }

// The margins a plot needs by itself: at the left its tick texts (the
// widest of them and the turned axis title beside them), at the right a
// table or colour ramps.
Margins natural_margins(cairo_t* cr, const Area& cell, const PlotModel& m, const Range& y) {
  Margins margins;
  font(cr, 11);
  double tick_room = 0;
  if (numeric_y(m)) {
    for (const std::string& t : axis_tick_texts(axis_ticks(y, m.log_y), m.log_y)) tick_room = std::max(tick_room, text_width(cr, t));
    margins.left = std::max(64.0, tick_room + 8 + 28);
  } else {
    for (const auto& [v, text] : m.y_ticks)
      for (const std::string& line : wrapped(cr, text, kCategoryWidth)) tick_room = std::max(tick_room, text_width(cr, line));
    // Room for the rows' title turned beside them, as for a value axis.
    margins.left = std::max(64.0, std::min(tick_room + (m.y_label.empty() ? 30 : 8 + 28), cell.w * 0.35));
  }
  margins.right = 16;
  const Mark* table = table_of(m);
  if (table && m.table_beside) {
    font(cr, 10);
    double w = 0;
    for (std::size_t k = 0; k < table->lines.size(); ++k)
      w = std::max(w, text_width(cr, table->lines[k]) + (k < table->values.size() ? text_width(cr, table->values[k]) : 0));
    margins.right = std::min(w + 40, cell.w * 0.3);
  }
  if (m.has_ramp) margins.right = std::max(margins.right, 78.0);
  if (m.has_ramp2) margins.right += 70;
  ZAV_ASSERT(margins.left > 0 && margins.right > 0);
  return margins;
}

// The inset and the legend where they cover no data: corners of the plot
// area (the inset from the top left, the legend from the top right);
// for percent axes with more room above the bars where that clears them;
// else side by side in a column right of the area, which narrows by that
// much when may_narrow and the margin has no room for them.
Placed place_boxes(cairo_t* cr, Area& area, const Area& cell, Range x, Range& y, const PlotModel& m, bool may_narrow) {
  Placed placed;
  const Mark* inset = inset_of(m);
  const std::vector<LegendEntry> legend = m.legend_below ? std::vector<LegendEntry>{} : legend_entries_once(m.legend);
  if (!inset && legend.empty()) return placed;
  Box inset_size{};
  if (inset) inset_size = text_box_at(cr, kStatisticsInset, inset->lines, {}, area.x + 6, area.y + 6);
  const auto [lw, lh] = legend.empty() ? std::pair<double, double>{0, 0} : legend_size(cr, legend);
  const Area bounds{area.x, area.y, area.w, area.h};
  std::vector<Range> tries = {y};
  if (m.y_from_zero && !m.y.empty()) {
    // Not past 100 percent for room alone, unless the marks reach there.
    const double cap = std::max(100.0, m.y.hi * 1.05);
    for (double factor : {1.7, 2.0, 2.4})
      if (m.y.hi * factor <= cap && m.y.hi * factor > y.hi) tries.push_back({y.lo, m.y.hi * factor});
  }
  // The corners each may take, and the ink under each counted as the
  // marks put it on, in one pass for both.
  const Box plot_area{area.x, area.y, area.w, area.h};
  const std::array<Box, 4> inset_corners = legend_corners(plot_area, inset_size.w, inset_size.h, 6, true);
  const std::array<Box, 4> legend_at = legend_corners(plot_area, lw, lh, 6);
  auto counted_ink = [&](const Range& y_range) {
    std::vector<Box> boxes;
    if (inset) boxes.insert(boxes.end(), inset_corners.begin(), inset_corners.end());
    if (!legend.empty()) boxes.insert(boxes.end(), legend_at.begin(), legend_at.end());
    InkCounts counts(std::move(boxes));
    plot_ink(Frame(bounds, x, y_range), m.marks, Ink(counts));
    return counts;
  };
  // The counts of the legend's corners follow the inset's, when there is one.
  const std::size_t legend_first = inset ? 4 : 0;
  for (const Range& ytry : tries) {
    const InkCounts ink = counted_ink(ytry);
    LegendCorner at_inset{}, at_legend{};
    bool clear = true;
    if (inset) {
      at_inset = clearest_corner(inset_corners, ink.covered.data());
      clear = at_inset.covered == 0;
    }
    if (clear && !legend.empty()) {
      std::vector<Box> keep;
      if (inset) keep.push_back(at_inset.box);
      at_legend = clearest_corner(legend_at, ink.covered.data() + legend_first, keep);
      clear = at_legend.covered == 0;
    }
    if (clear) {
      y = ytry;
      placed.has_inset = inset != nullptr;
      placed.inset = at_inset.box;
      placed.has_legend = !legend.empty();
      placed.legend = at_legend.box;
      return placed;
    }
  }
  // No clear corners: a column beside the area, legend above inset.
  const double column_w = std::max(legend.empty() ? 0.0 : lw, inset ? inset_size.w : 0.0);
  const double free = cell.x + cell.w - (area.x + area.w) - 8;
  const bool room = free >= column_w + 4;
  if (room || (may_narrow && area.w - column_w - 12 >= area.w / 2)) {
    if (!room) area.w -= column_w + 12;
    double top = area.y;
    if (!legend.empty()) {
      placed.has_legend = true;
      placed.legend = {area.x + area.w + 8, top, lw, lh};
      top += lh + 8;
    }
    if (inset) {
      placed.has_inset = true;
      placed.inset = {area.x + area.w + 8, top, inset_size.w, inset_size.h};
    }
    return placed;
  }
  // No room beside either: the least covered corners.
  const InkCounts ink = counted_ink(y);
  if (inset) {
    placed.has_inset = true;
    placed.inset = clearest_corner(inset_corners, ink.covered.data()).box;
  }
  if (!legend.empty()) {
    std::vector<Box> keep;
    if (inset) keep.push_back(placed.inset);
    placed.has_legend = true;
    placed.legend = clearest_corner(legend_at, ink.covered.data() + legend_first, keep).box;
  }
  return placed;
}

}  // namespace

std::vector<std::string> title_lines(cairo_t* cr, const Area& cell, const std::string& title) {
  if (title.empty()) return {};
  font(cr, 12, true);
  return wrapped(cr, title, std::max(cell.w - 16, 24.0), 2);
}

PlotLayout layout_plot(cairo_t* cr, const Area& cell, const PlotModel& m, Range x, Range y, const Margins* forced) {
  PlotLayout l;
  l.y = y;
  l.margins = forced ? *forced : natural_margins(cr, cell, m, y);
  l.title_lines = title_lines(cr, cell, m.title);
  const double top = l.title_lines.empty() ? 10 : 26 + kTitleLine * static_cast<double>(l.title_lines.size() - 1);
  l.legend_h = m.legend_below ? legend_rows(cr, m.legend, m.legend_title, cell.x + l.margins.left, 0,
                                            cell.w - l.margins.left - l.margins.right, false)
                              : 0;
  l.area = {cell.x + l.margins.left, cell.y + top, cell.w - l.margins.left - l.margins.right,
            cell.h - top - 50 - l.legend_h};
  // Both axes share one range: a square area, so that y = x is at 45 degrees.
  if (m.square) {
    const double side = std::min(l.area.w, l.area.h);
    l.area.x += (l.area.w - side) / 2;  // centred in the room it leaves
    l.area.w = l.area.h = side;
  }
  // The column beside the plot is not free when a table or a colour ramp stands there.
  const bool beside_taken = (table_of(m) && m.table_beside) || m.has_ramp || m.has_ramp2;
  l.boxes = place_boxes(cr, l.area, cell, x, l.y, m, !beside_taken && !forced);
  if (!forced) l.margins.right = cell.x + cell.w - (l.area.x + l.area.w);
  return l;
}

std::pair<Range, Range> axis_ranges(const PlotModel& m) {
  if (m.exact_axes && !m.x.empty() && !m.y.empty()) return {m.x, m.y};
  // Labelled points need room above them for their labels.
  const bool labelled = std::any_of(m.marks.begin(), m.marks.end(), [](const Mark& mk) { return mk.kind == Mark::labels; });
  Range x = m.x_ticks.empty() ? holding_bounds(m, padded(m.x, 0.04)) : m.x,
        y = m.y_ticks.empty() && !m.categorical_y ? padded(m.y, labelled ? 0.1 : 0.05) : m.y;
  if (m.y_from_zero) {
    // Room above the bars for the inset and the legend, but a percent
    // axis not past 100 for that alone.
    y.lo = 0;
    y.hi = m.y.empty() ? 1 : std::min(m.y.hi * 1.4, std::max(100.0, m.y.hi * 1.05));
  }
  if (m.square) {
    Range both = m.x;
    both.add(m.y.lo);
    both.add(m.y.hi);
    x = y = padded(both, 0.05);
  }
  if (x.empty()) x = {0, 1};
  if (y.empty()) y = {0, 1};
  return {x, y};
}


const Mark* inset_of(const PlotModel& m) {
  for (const Mark& mk : m.marks)
    if (mk.kind == Mark::text) return &mk;
  return nullptr;
}

const Mark* table_of(const PlotModel& m) {
  for (const Mark& mk : m.marks)
    if (mk.kind == Mark::table) return &mk;
  return nullptr;
}

}  // namespace platform::render
