// What the renderer's first pass makes of a plot: the marks of its layers in
// data coordinates, the extent of its axes, its tick and axis texts and its
// legend; the colours, and the frame that maps data coordinates into a plot
// area. A plot is modelled by model_plot (plot_model.cpp); the layers of the
// procedure's graphs in procedure_layers.cpp, those of the fit and
// diagnostics graphs in fit_layers.cpp, the effect plots in
// effect_layers.cpp. The second pass draws every mark (mark_drawing.h).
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
#include "render/wide_range.h"

namespace platform::render {

struct Colour {
  double r, g, b;
};
inline constexpr Colour kPalette[] = {{0.20, 0.42, 0.69}, {0.80, 0.30, 0.22}, {0.22, 0.60, 0.32},
                                      {0.55, 0.35, 0.66}, {0.90, 0.55, 0.10}, {0.35, 0.35, 0.35}};
inline constexpr std::size_t kGrey = 5;  // the palette's grey, of marks that name no group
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
  enum Kind {
    bar, curve, polyline, points, box, vline, band, interval, diagonal, text,
    area,     // xs with lower ys and upper ys2, filled between
    hline,    // a horizontal line at a
    needles,  // xs, ys: lines from 0 to each y
    cells,    // xs, ys centres of cells a wide and b high, coloured by zs on the plot's ramp
    labels,   // the texts `lines` beside the points xs, ys
    table,    // rows of `lines` (labels) and `values`
    // effect plots (effect_layers.h): error_bar (x, lower a, upper c), ribbon
    // (xs, lower ys, upper ys2), column (x0, x1 per bar in xs, base and top
    // in ys and ys2), vertical_box (at position, stats)
    error_bar, ribbon, column, vertical_box,
    density,  // lines (xs, ys, a NaN x between lines) drawn as the count of lines through each pixel
  } kind;
  explicit Mark(Kind k) : kind(k) {}
  std::vector<double> xs, ys;  // bar: x0, x1 per bar and heights; curve/polyline/points: coordinates
  std::vector<double> ys2;     // area: the upper curve; ribbon, column
  std::vector<double> zs;      // cells, and points coloured on the ramp
  BoxStatistics stats;         // box
  double position = 0;         // box row or interval row
  double a = NAN, b = NAN, c = NAN;  // interval: lower, mean, upper; band: lower, upper
  bool open_low = false, open_high = false, dashed = false;
  bool equivalence = false;    // interval, vline: equivalence bounds, marked at the frame's edge when off the axis
  bool outline = true;         // points: a dark outline around ramp-coloured points
  bool dotted = false;         // curves: dotted (prediction limits beside dashed confidence limits)
  bool spans_axis = false;     // curve: a normal curve of mean a, standard deviation b and peak
                               // height c, sampled across the x axis once it is known
  bool edged = false;          // area: its two edges stroked in its colour; polyline: on a white edge
  bool second_ramp = false;    // points: coloured on the plot's second ramp
  double tone = NAN;           // curves: a place on the ramp in place of the palette colour
  std::size_t colour = 0;
  double width = 1.5;
  double alpha = 1;            // area, ribbon, column: the fill's opacity; curve: the line's
  int facet = 0;               // the side-by-side part of the plot it is drawn in
  std::vector<std::string> lines;   // text, labels, table
  std::vector<std::string> values;  // table
};

struct LegendEntry {
  std::string text;
  Mark::Kind kind;
  std::size_t colour;
  bool dashed = false;
  bool dotted = false;
  double width = 0;  // polylines: the line's width, for a swatch with a dot like the line's (0: a plain line)
};

// A plot's marks, axes and texts after the first pass.
struct PlotModel {
  std::vector<Mark> marks;
  Range x, y;
  std::map<double, std::string> x_ticks, y_ticks;  // categorical axes
  bool square = false;                             // both axes share one range (agreement)
  bool y_from_zero = false;                        // percent axes start at 0
  bool categorical_y = false;                      // rows of boxes or intervals: no value ticks
  // An axis that holds natural logs (a lognormal analysis, ratios): its
  // ticks show the data's units.
  bool log_x = false, log_y = false;
  std::vector<LegendEntry> legend;
  std::string title, x_label, x_short_label, y_label, y_short_label;
  // Fit graphs: the legend goes below the plot and a statistics table to
  // its right, so that neither covers the data.
  bool legend_below = false;
  std::string legend_title;
  bool table_beside = false;
  bool bare = false;  // no axes: the plot is only a table
  bool exact_axes = false;  // the axes end where the marks do (a filled grid)
  // A colour ramp (contours, points coloured by a value) with its range and title.
  bool has_ramp = false;
  Range ramp;
  std::string ramp_title;
  bool has_ramp2 = false;  // a second ramp (residuals of the observations)
  Range ramp2;
  std::string ramp2_title;
  std::vector<std::string> facets;        // titles of side-by-side parts sharing the y axis
  std::vector<std::string> categories;    // a categorical x axis: position k + 1 for category k
  // Equivalence bounds, in x: held on the axis where they leave the data
  // room, else marked at the frame's edge (axis_ranges).
  std::vector<double> bounds;
  // The histogram classes the plots of a panel share (the breaks of their
  // pooled values); empty: each histogram takes its own.
  std::vector<double> shared_breaks;
};

// The first pass of a plot: its layers' marks and the texts of the plot;
// its histograms count into `shared_breaks` when given.
PlotModel model_plot(const Plot& plot, const GraphInputs& in, std::vector<double> shared_breaks = {});

const Input* find_input(const Layer& layer, const std::string& role);

// Groups of rows by a group column (numbers by their exact value, or texts;
// see distinct_values.h), in the order of the group's first row or, for
// numbers, by value; with their labels.
struct Groups {
  std::vector<std::string> keys;
  std::vector<std::string> labels;
  std::vector<int> of_row;  // -1 where the row has no group
};
Groups group_rows(const Layer& layer, const GraphInputs& in, std::size_t rows);

// The legend text of a layer: its "caption" input when sent, else its own.
std::string caption_of(const Layer& layer, const GraphInputs& in);

// The first pass of the fit and diagnostics layers (fit_layers.cpp).
void add_fit_layer(PlotModel& m, const Layer& layer, const GraphInputs& in);

struct Area {
  double x, y, w, h;
};

class Frame {
 public:
  Frame(Area area, Range x, Range y) : area_(area), x_(x), y_(y) {}
  double px(double x) const { return area_.x + fraction_of(x, x_.lo, x_.hi) * area_.w; }
  double py(double y) const { return area_.y + area_.h - fraction_of(y, y_.lo, y_.hi) * area_.h; }
  const Area& area() const { return area_; }
  const Range& x() const { return x_; }
  const Range& y() const { return y_; }

 private:
  Area area_;
  Range x_, y_;
};

inline void set_colour(cairo_t* cr, Colour c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

}  // namespace platform::render
