// The first pass's model of a plot, shared by the renderer and the layer
// drawings kept in their own files: colours, ranges, the marks each layer
// shows in data coordinates, the legend, and the frame that maps data
// coordinates into a plot area.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "render/graph_inputs.h"
#include "render/template_statistics.h"
#include "render/template_table.h"

namespace zav::render {

struct Colour {
  double r, g, b;
};
inline constexpr Colour kPalette[] = {{0.20, 0.42, 0.69}, {0.80, 0.30, 0.22}, {0.22, 0.60, 0.32},
                               {0.55, 0.35, 0.66}, {0.90, 0.55, 0.10}, {0.35, 0.35, 0.35}};
inline Colour palette(std::size_t k) { return kPalette[k % (sizeof kPalette / sizeof kPalette[0])]; }

inline bool usable(double v) { return std::isfinite(v); }

struct Range {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void add(double v) {
    if (!usable(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  bool empty() const { return !(lo <= hi); }
};

// What one layer shows, in data coordinates.
struct Mark {
  // effect plots (effect_layers.h): error_bar (x, lower a, upper c), ribbon
  // (xs, lower ys, upper ys2), column (x0, x1 per bar in xs, base and top
  // in ys and ys2), vertical_box (at position, stats)
  enum Kind { bar, curve, polyline, points, box, vline, band, interval, diagonal, text,
              error_bar, ribbon, column, vertical_box } kind;
  explicit Mark(Kind k) : kind(k) {}
  std::vector<double> xs, ys;  // bar: x0, x1 per bar and heights; curve/polyline/points: coordinates
  BoxStatistics stats;         // box
  double position = 0;         // box row or interval row
  double a = NAN, b = NAN, c = NAN;  // interval: lower, mean, upper; band: lower, upper
  bool open_low = false, open_high = false, equivalence = false, dashed = false;
  std::size_t colour = 0;
  double width = 1.5;
  std::vector<std::string> lines;  // text
  std::vector<double> ys2;         // ribbon, column
  double alpha = 0.25;             // ribbon, column fill
};

struct LegendEntry {
  std::string text;
  Mark::Kind kind;
  std::size_t colour;
  bool dashed = false;
};

// A plot's marks, axes and texts after the first pass.
struct PlotModel {
  std::vector<Mark> marks;
  Range x, y;
  std::map<double, std::string> x_ticks, y_ticks;  // categorical axes
  bool square = false;                             // both axes share one range (agreement)
  bool y_from_zero = false;                        // percent axes start at 0
  bool categorical_y = false;                      // rows of boxes or intervals: no value ticks
  std::vector<LegendEntry> legend;
  std::string title, x_label, x_short_label, y_label, y_short_label;
};

inline const Input* find_input(const Layer& layer, const std::string& role) {
  for (const Input& in : layer.inputs)
    if (in.role == role) return &in;
  return nullptr;
}

inline std::vector<double> usable_values(const std::vector<double>& values) {
  std::vector<double> out;
  for (double v : values)
    if (usable(v)) out.push_back(v);
  return out;
}

// The values a layer's "values" input draws (on the log scale for a
// lognormal analysis where the layer asks for it).
inline std::vector<double> layer_values(const Layer& layer, const GraphInputs& in, bool take_log) {
  const Input* values = find_input(layer, "values");
  std::vector<double> v = values ? usable_values(in.numbers(*values)) : std::vector<double>{};
  if (take_log) {
    std::vector<double> logs;
    for (double x : v)
      if (x > 0) logs.push_back(std::log(x));
    v = std::move(logs);
  }
  return v;
}

inline bool layer_flag(const Layer& layer, const GraphInputs& in, const std::string& role) {
  const Input* f = find_input(layer, role);
  return f && in.flag(*f);
}

// Groups of rows by a group column (numbers or texts), in the order of the
// group's first row or, for numbers, by value; with their labels.
struct Groups {
  std::vector<std::string> keys;
  std::vector<std::string> labels;
  std::vector<int> of_row;  // -1 where the row has no group
};

inline Groups group_rows(const Layer& layer, const GraphInputs& in, std::size_t rows) {
  Groups g;
  g.of_row.assign(rows, 0);
  const Input* group = find_input(layer, "group");
  if (!group || !in.column(*group)) {
    g.keys.push_back("");
    g.labels.push_back("");
    return g;
  }
  const std::vector<std::string> keys = in.texts(*group);
  const std::vector<double> numbers = in.numbers(*group);
  const Input* label = find_input(layer, "group_label");
  const std::vector<std::string> labels = label ? in.texts(*label) : keys;
  const bool numeric = !in.column(*group)->type || in.column(*group)->type != COLUMN_CHARACTER;
  std::vector<std::pair<double, std::string>> order;
  for (std::size_t r = 0; r < rows && r < keys.size(); ++r) {
    if (keys[r].empty()) continue;
    if (std::find(g.keys.begin(), g.keys.end(), keys[r]) != g.keys.end()) continue;
    g.keys.push_back(keys[r]);
    g.labels.push_back(r < labels.size() && !labels[r].empty() ? labels[r] : keys[r]);
    order.push_back({numeric && usable(numbers[r]) ? numbers[r] : static_cast<double>(order.size()), keys[r]});
  }
  if (numeric) {
    std::vector<std::size_t> idx(g.keys.size());
    for (std::size_t k = 0; k < idx.size(); ++k) idx[k] = k;
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) { return order[a].first < order[b].first; });
    Groups sorted;
    for (std::size_t k : idx) {
      sorted.keys.push_back(g.keys[k]);
      sorted.labels.push_back(g.labels[k]);
    }
    sorted.of_row = g.of_row;
    g = std::move(sorted);
  }
  for (std::size_t r = 0; r < rows; ++r) {
    g.of_row[r] = -1;
    if (r >= keys.size()) continue;
    for (std::size_t k = 0; k < g.keys.size(); ++k)
      if (g.keys[k] == keys[r]) g.of_row[r] = static_cast<int>(k);
  }
  return g;
}

inline std::string caption_of(const Layer& layer, const GraphInputs& in) {
  const Input* caption = find_input(layer, "caption");
  std::string text = caption ? in.text(*caption) : std::string();
  return text.empty() ? layer.caption : text;
}


struct Area {
  double x, y, w, h;
};

class Frame {
 public:
  Frame(Area area, Range x, Range y) : area_(area), x_(x), y_(y) {}
  double px(double x) const { return area_.x + (x - x_.lo) / (x_.hi - x_.lo) * area_.w; }
  double py(double y) const { return area_.y + area_.h - (y - y_.lo) / (y_.hi - y_.lo) * area_.h; }
  const Area& area() const { return area_; }
  const Range& x() const { return x_; }
  const Range& y() const { return y_; }

 private:
  Area area_;
  Range x_, y_;
};

inline void set_colour(cairo_t* cr, Colour c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

}  // namespace zav::render
