// The layout of a plot in its cell (see plot_layout.h).
#include "render/plot_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <tuple>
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

// The inset and legend of a plot and the corners of its area each may
// take, with the ink the marks put under each corner.
struct CornerBoxes {
  const Mark* inset = nullptr;
  std::vector<LegendEntry> legend;
  Box inset_size{};
  double legend_w = 0, legend_h = 0;
  std::array<Box, 4> inset_corners{}, legend_corners{};

  // The counts of the legend's corners follow the inset's, when there is one.
  std::size_t legend_first() const { return inset ? 4 : 0; }

  // The ink under each corner as the marks put it on with y_range, in one
  // pass for both.
  InkCounts counted_ink(const Area& area, Range x, const Range& y_range, const PlotModel& m) const {
    std::vector<Box> boxes;
    if (inset) boxes.insert(boxes.end(), inset_corners.begin(), inset_corners.end());
    if (!legend.empty()) boxes.insert(boxes.end(), legend_corners.begin(), legend_corners.end());
    InkCounts counts(std::move(boxes));
    plot_ink(Frame(area, x, y_range), m.marks, Ink(counts));
    return counts;
  }
};

// Layout of the inset and legend, in points.
constexpr double kCornerInset = 6;  // between a box and its corner's sides
constexpr double kBesideGap = 8;    // a column beside the area: its left beside the area, the legend above the inset
constexpr double kBesideSlack = 4;  // ... room it needs in the margin past its width
constexpr double kNarrowGap = 12;   // how much more the area narrows for it than its width
// Percent axes are tried this many times as high as their marks, for
// room above the bars, though not past 100 percent (or the marks' top
// and a twentieth) for room alone.
constexpr double kRoomFactors[] = {1.7, 2.0, 2.4};
constexpr double kMostPercent = 100, kTopSlack = 1.05;

// The y ranges to try, in order: y, then for percent axes taller ones.
std::vector<Range> y_tries(const PlotModel& m, const Range& y) {
  std::vector<Range> tries = {y};
  if (m.y_from_zero && !m.y.empty()) {
    const double cap = std::max(kMostPercent, m.y.hi * kTopSlack);
    for (double factor : kRoomFactors)
      if (m.y.hi * factor <= cap && m.y.hi * factor > y.hi) tries.push_back({y.lo, m.y.hi * factor});
  }
  return tries;
}

// The first y range of `tries` under which the inset and the legend each
// have a corner clear of ink and of the texts (setting y to it); none
// where no range does.
std::optional<Placed> clear_corners(const CornerBoxes& b, const Area& area, Range x, Range& y,
                                    const std::vector<Range>& tries, const PlotModel& m,
                                    const std::vector<Box>& texts) {
  for (const Range& ytry : tries) {
    const InkCounts ink = b.counted_ink(area, x, ytry, m);
    LegendCorner at_inset{}, at_legend{};
    bool clear = true;
    if (b.inset) {
      at_inset = clearest_corner(b.inset_corners, ink.covered.data(), texts);
      clear = at_inset.covered == 0;
    }
    if (clear && !b.legend.empty()) {
      std::vector<Box> keep = texts;
      if (b.inset) keep.push_back(at_inset.box);
      at_legend = clearest_corner(b.legend_corners, ink.covered.data() + b.legend_first(), keep);
      clear = at_legend.covered == 0;
    }
    if (clear) {
      y = ytry;
      Placed placed;
      placed.has_inset = b.inset != nullptr;
      placed.inset = at_inset.box;
      placed.has_legend = !b.legend.empty();
      placed.legend = at_legend.box;
      return placed;
    }
  }
  return std::nullopt;
}

// A column beside the area, legend above inset, where the cell's margin
// has room for it or (with may_narrow) the area can give it room and keep
// at least half its width; none otherwise.
std::optional<Placed> beside_area(const CornerBoxes& b, Area& area, const Area& cell, bool may_narrow) {
  const double column_w = std::max(b.legend.empty() ? 0.0 : b.legend_w, b.inset ? b.inset_size.w : 0.0);
  const double free = cell.x + cell.w - (area.x + area.w) - kBesideGap;
  const bool room = free >= column_w + kBesideSlack;
  if (!room && !(may_narrow && area.w - column_w - kNarrowGap >= area.w / 2)) return std::nullopt;
  if (!room) area.w -= column_w + kNarrowGap;
  Placed placed;
  double top = area.y;
  if (!b.legend.empty()) {
    placed.has_legend = true;
    placed.legend = {area.x + area.w + kBesideGap, top, b.legend_w, b.legend_h};
    top += b.legend_h + kBesideGap;
  }
  if (b.inset) {
    placed.has_inset = true;
    placed.inset = {area.x + area.w + kBesideGap, top, b.inset_size.w, b.inset_size.h};
  }
  return placed;
}

// The least covered corners under y clear of the texts, the legend's
// clear of the inset's.
Placed least_covered(const CornerBoxes& b, const Area& area, Range x, const Range& y, const PlotModel& m,
                     const std::vector<Box>& texts) {
  Placed placed;
  const InkCounts ink = b.counted_ink(area, x, y, m);
  if (b.inset) {
    placed.has_inset = true;
    placed.inset = clearest_corner(b.inset_corners, ink.covered.data(), texts).box;
  }
  if (!b.legend.empty()) {
    std::vector<Box> keep = texts;
    if (b.inset) keep.push_back(placed.inset);
    placed.has_legend = true;
    placed.legend = clearest_corner(b.legend_corners, ink.covered.data() + b.legend_first(), keep).box;
  }
  return placed;
}

// The inset and the legend where they cover no data nor the texts:
// corners of the plot area (the inset from the top left, the legend from
// the top right);
// for percent axes with more room above the bars where that clears them;
// else side by side in a column right of the area, which narrows by that
// much when may_narrow and the margin has no room for them.
Placed place_boxes(cairo_t* cr, Area& area, const Area& cell, Range x, Range& y, const PlotModel& m, bool may_narrow,
                   const std::vector<Box>& texts) {
  CornerBoxes b;
  b.inset = inset_of(m);
  if (!m.legend_below) b.legend = legend_entries_once(m.legend);
  if (!b.inset && b.legend.empty()) return {};
  if (b.inset)
    b.inset_size = text_box_at(cr, kStatisticsInset, b.inset->lines, {}, area.x + kCornerInset, area.y + kCornerInset);
  if (!b.legend.empty()) std::tie(b.legend_w, b.legend_h) = legend_size(cr, b.legend);
  const Box plot_area{area.x, area.y, area.w, area.h};
  b.inset_corners = legend_corners(plot_area, b.inset_size.w, b.inset_size.h, kCornerInset, true);
  b.legend_corners = legend_corners(plot_area, b.legend_w, b.legend_h, kCornerInset);
  if (std::optional<Placed> placed = clear_corners(b, area, x, y, y_tries(m, y), m, texts)) return *placed;
  if (std::optional<Placed> placed = beside_area(b, area, cell, may_narrow)) return *placed;
  return least_covered(b, area, x, y, m, texts);
}

}  // namespace

std::vector<std::string> title_lines(cairo_t* cr, const Area& cell, const std::string& title) {
  if (title.empty()) return {};
  font(cr, 12, true);
  return wrapped(cr, title, std::max(cell.w - 16, 24.0), 2);
}

PlotLayout layout_plot(cairo_t* cr, const Area& cell, const PlotModel& m, Range x, Range y, const Margins* forced,
                       const std::vector<Box>& texts) {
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
  l.boxes = place_boxes(cr, l.area, cell, x, l.y, m, !beside_taken && !forced, texts);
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
