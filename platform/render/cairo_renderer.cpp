// Drawing templates with cairo. A plot is drawn in two passes over its
// layers: the first gathers what each layer shows (points, curves, boxes,
// bars, lines) and the extent of the axes they need, the second maps them
// into the plot area and strokes them. Categorical axes (box groups,
// interval rows, profile positions) are numeric positions with tick texts.
#include "render/cairo_renderer.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include "render/effect_layers.h"
#include "render/legend_place.h"
#include "render/marker_paths.h"
#include "render/odds_ratio_layers.h"
#include "render/png_file.h"
#include "render/plot_model.h"
#include "render/template_statistics.h"

namespace zav::render {

const Input* find_input(const Layer& layer, const std::string& role) {
  for (const Input& in : layer.inputs)
    if (in.role == role) return &in;
  return nullptr;
}

Groups group_rows(const Layer& layer, const GraphInputs& in, std::size_t rows) {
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

std::string caption_of(const Layer& layer, const GraphInputs& in) {
  const Input* caption = find_input(layer, "caption");
  std::string text = caption ? in.text(*caption) : std::string();
  return text.empty() ? layer.caption : text;
}

namespace {

constexpr const char* kFont = "DejaVu Sans";
constexpr double kTitleHeight = 54;

std::vector<double> usable_values(const std::vector<double>& values) {
  std::vector<double> out;
  for (double v : values)
    if (usable(v)) out.push_back(v);
  return out;
}

// The values a layer's "values" input draws (on the log scale for a
// lognormal analysis where the layer asks for it).
std::vector<double> layer_values(const Layer& layer, const GraphInputs& in, bool take_log) {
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

bool layer_flag(const Layer& layer, const GraphInputs& in, const std::string& role) {
  const Input* f = find_input(layer, role);
  return f && in.flag(*f);
}

// The span a density curve is drawn over: the histogram's classes, and as
// far as the kernel reaches, three bandwidths past the data on either side.
std::pair<double, double> density_span(const std::vector<double>& v, const HistogramBins& bins, double bandwidth) {
  const auto [low, high] = std::minmax_element(v.begin(), v.end());
  double lo = bins.breaks.front(), hi = bins.breaks.back();
  if (bandwidth > 0 && std::isfinite(bandwidth)) {
    lo = std::min(lo, *low - 3 * bandwidth);
    hi = std::max(hi, *high + 3 * bandwidth);
  }
  return {lo, hi};
}

// The lines of the statistics inset. A lognormal analysis states the
// geometric mean and the coefficient of variation, as its tables do; the
// standard deviation of one value is missing.
std::vector<std::string> inset_lines(const std::vector<double>& v, bool lognormal) {
  char line[3][64];
  std::snprintf(line[0], sizeof line[0], "N %d", static_cast<int>(v.size()));
  std::vector<double> logs;
  for (double x : v)
    if (x > 0) logs.push_back(std::log(x));
  if (lognormal && !logs.empty() && logs.size() == v.size()) {
    const double s = standard_deviation(logs);
    std::snprintf(line[1], sizeof line[1], "Geom Mean %.4g", std::exp(mean_of(logs)));
    if (logs.size() < 2)
      std::snprintf(line[2], sizeof line[2], "CV .");
    else
      std::snprintf(line[2], sizeof line[2], "CV %.4g", std::sqrt(std::expm1(s * s)));
  } else {
    std::snprintf(line[1], sizeof line[1], "Mean %.4g", mean_of(v));
    if (v.size() < 2)
      std::snprintf(line[2], sizeof line[2], "Std Dev .");
    else
      std::snprintf(line[2], sizeof line[2], "Std Dev %.4g", standard_deviation(v));
  }
  return {line[0], line[1], line[2]};
}

void add_distribution(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  const std::vector<double> v = layer_values(layer, in, false);
  if (v.empty()) return;
  const HistogramBins bins = histogram_bins(v);
  const double n = static_cast<double>(v.size());
  const double width = bins.breaks.size() > 1 ? bins.breaks[1] - bins.breaks[0] : 1;
  switch (layer.kind) {
    case LayerKind::histogram: {
      Mark bars{Mark::bar};
      for (std::size_t k = 0; k < bins.counts.size(); ++k) {
        bars.xs.push_back(bins.breaks[k]);
        bars.xs.push_back(bins.breaks[k + 1]);
        bars.ys.push_back(100.0 * bins.counts[k] / n);
        m.y.add(100.0 * bins.counts[k] / n);
      }
      m.x.add(bins.breaks.front());
      m.x.add(bins.breaks.back());
      m.y.add(0);
      m.y_from_zero = true;
      m.marks.push_back(std::move(bars));
      break;
    }
    case LayerKind::normal_density:
    case LayerKind::kernel_density: {
      const bool lognormal = layer_flag(layer, in, "lognormal");
      const bool kernel = layer.kind == LayerKind::kernel_density;
      // A kernel density needs a bandwidth, a normal curve a spread: one
      // value, or values all equal, get neither.
      const std::vector<double> logs = layer_values(layer, in, lognormal);
      const double mu = mean_of(lognormal ? logs : v), sd = standard_deviation(lognormal ? logs : v);
      if (v.size() < 2 || !(sd > 0)) break;
      const double bandwidth = silverman_bandwidth(v);
      const auto [lo, hi] = density_span(v, bins, bandwidth);
      Mark curve{Mark::curve};
      curve.colour = layer.kind == LayerKind::normal_density ? 1 : 2;
      curve.width = 2;
      std::vector<double> at;
      for (int k = 0; k <= 160; ++k) at.push_back(lo + (hi - lo) * k / 160.0);
      std::vector<double> density;
      if (kernel) {
        density = kernel_density(v, bandwidth, at);
      } else {
        for (double x : at) {
          double d = 0;
          if (!lognormal || x > 0) {
            const double t = lognormal ? std::log(x) : x;
            const double z = (t - mu) / sd;
            d = std::exp(-0.5 * z * z) / (sd * std::sqrt(2 * M_PI)) / (lognormal ? x : 1);
          }
          density.push_back(d);
        }
      }
      for (std::size_t k = 0; k < at.size(); ++k) {
        curve.xs.push_back(at[k]);
        curve.ys.push_back(100.0 * width * density[k]);
        m.x.add(at[k]);
        m.y.add(curve.ys.back());
      }
      m.legend.push_back({lognormal && layer.kind == LayerKind::normal_density ? "Lognormal" : caption_of(layer, in),
                          Mark::curve, curve.colour});
      m.marks.push_back(std::move(curve));
      break;
    }
    case LayerKind::inset: {
      Mark text{Mark::text};
      text.lines = inset_lines(v, layer_flag(layer, in, "lognormal"));
      m.marks.push_back(std::move(text));
      break;
    }
    default: break;
  }
}

// The geometric mean of positive values (NaN when one is not positive).
double geometric_mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) {
    if (!(x > 0)) return NAN;
    sum += std::log(x);
  }
  return v.empty() ? NAN : std::exp(sum / static_cast<double>(v.size()));
}

void add_box(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  const Input* values = find_input(layer, "values");
  if (!values) return;
  const std::vector<double> v = in.numbers(*values);
  const Groups groups = group_rows(layer, in, v.size());
  const std::size_t g = groups.keys.size();
  const bool lognormal = layer_flag(layer, in, "lognormal");
  m.categorical_y = true;
  for (std::size_t k = 0; k < g; ++k) {
    std::vector<double> members;
    for (std::size_t r = 0; r < v.size(); ++r)
      if (groups.of_row[r] == static_cast<int>(k) && usable(v[r])) members.push_back(v[r]);
    const double position = static_cast<double>(g - k);  // first group on top
    if (!groups.labels[k].empty()) m.y_ticks[position] = groups.labels[k];
    m.y.add(position - 0.6);
    m.y.add(position + 0.6);
    if (members.empty()) continue;
    Mark box{Mark::box};
    box.stats = box_statistics(members);
    box.position = position;
    // The mean as a filled diamond; the geometric mean of a lognormal analysis.
    Mark mean{Mark::points};
    mean.xs = {lognormal ? geometric_mean(members) : mean_of(members)};
    mean.ys = {position};
    mean.colour = 1;
    mean.width = 4.5;
    mean.dashed = true;
    for (double x : members) m.x.add(x);
    m.marks.push_back(std::move(box));
    m.marks.push_back(std::move(mean));
  }
}

void add_band_or_line(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  if (layer.kind == LayerKind::reference_line) {
    const Input* value = find_input(layer, "value");
    if (!value || !in.present(*value)) return;
    const std::optional<double> x = in.value(*value);
    if (!x) return;
    Mark line{Mark::vline};
    line.a = *x;
    line.colour = 5;
    line.dashed = true;
    m.x.add(*x);
    if (!layer.caption.empty()) m.legend.push_back({layer.caption, Mark::vline, 5, true});
    m.marks.push_back(std::move(line));
    return;
  }
  const Input* lower = find_input(layer, "lower");
  const Input* upper = find_input(layer, "upper");
  if (!lower || !upper) return;
  std::optional<double> lo = in.value(*lower), hi = in.value(*upper);
  // The equivalence limits of TOST are two-sided whatever the sides flags say.
  const bool tost = layer_flag(layer, in, "tost");
  const bool open_low = !tost && layer_flag(layer, in, "lower_open");
  const bool open_high = !tost && layer_flag(layer, in, "upper_open");
  // The open side's far point is where the band's drawing would end, not
  // where the axis should: the view limit sent with it bounds the axis.
  bool viewed_low = false, viewed_high = false;
  for (const char* role : {"view_min", "view_max"}) {
    const Input* view = find_input(layer, role);
    if (view)
      if (const std::optional<double> v = in.number(*view)) {
        m.x.add(*v);
        (std::string(role) == "view_min" ? viewed_low : viewed_high) = true;
      }
  }
  if (!lo || !hi) return;
  if (*lo == *hi && !open_low && !open_high) return;  // no spread: nothing to shade
  Mark band{Mark::band};
  band.a = *lo;
  band.b = *hi;
  band.open_low = open_low;
  band.open_high = open_high;
  band.colour = 0;
  if (!(open_low && viewed_low)) m.x.add(*lo);
  if (!(open_high && viewed_high)) m.x.add(*hi);
  m.legend.push_back({caption_of(layer, in), Mark::band, 0});
  m.marks.push_back(std::move(band));
}

// The text of an interval row the graph sends no label for (the main row
// of one-sample, paired and crossover plots): what its centre is.
std::string main_row_label(const Layer& layer, const GraphInputs& in) {
  const bool lognormal = layer_flag(layer, in, "lognormal");
  if (layer_flag(layer, in, "ratio")) return lognormal ? "Geometric Mean Ratio" : "Ratio of Means";
  if (layer_flag(layer, in, "paired") || layer_flag(layer, in, "crossover")) return "Mean Difference";
  return lognormal ? "Geometric Mean" : "Mean";
}

void add_intervals(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  m.categorical_y = true;
  const bool tost = layer_flag(layer, in, "tost");
  for (int k = 1; k <= 4; ++k) {
    const std::string d = "_" + std::to_string(k);
    auto input = [&](const char* role) { return find_input(layer, role + d); };
    auto first = [&](const char* role) -> double {
      const Input* i = input(role);
      if (!i || !in.present(*i)) return NAN;
      const std::optional<double> v = in.value(*i);
      return v ? *v : NAN;
    };
    const bool shown = (input("lower") && in.present(*input("lower"))) || (input("mean") && in.present(*input("mean")));
    if (!shown) continue;
    Mark bar{Mark::interval};
    const double position = first("position");
    bar.position = usable(position) ? position : k;
    bar.a = first("lower");
    bar.b = first("mean");
    bar.c = first("upper");
    bar.equivalence = input("equivalence") && in.flag(*input("equivalence"));
    // A one-sided limit's far side is open: the point sent there only says
    // how far out to draw. With TOST every row is a closed interval.
    bar.open_low = (!tost && input("lower_open") && in.flag(*input("lower_open"))) || !usable(bar.a);
    bar.open_high = (!tost && input("upper_open") && in.flag(*input("upper_open"))) || !usable(bar.c);
    bar.colour = bar.equivalence ? 2 : 0;
    std::string label;
    if (const Input* l = input("label"); l && in.present(*l)) {
      for (const std::string& t : in.texts(*l))
        if (!t.empty()) {
          label = t;
          break;
        }
    }
    if (label.empty() && k == 1 && !bar.equivalence) label = main_row_label(layer, in);
    m.y_ticks[-bar.position] = label;
    m.y.add(-bar.position - 0.6);
    m.y.add(-bar.position + 0.6);
    bar.position = -bar.position;  // row 1 on top
    for (double x : {bar.a, bar.b, bar.c}) m.x.add(x);
    const double null_value = first("null");
    if (usable(null_value)) {
      Mark line{Mark::vline};
      line.a = null_value;
      line.colour = 5;
      line.dashed = true;
      m.x.add(null_value);
      if (std::none_of(m.legend.begin(), m.legend.end(), [](const LegendEntry& e) { return e.text == "Null value"; }))
        m.legend.push_back({"Null value", Mark::vline, 5, true});
      m.marks.push_back(std::move(line));
    }
    if (bar.equivalence && std::none_of(m.legend.begin(), m.legend.end(), [&](const LegendEntry& e) {
          return e.text == label;
        }))
      m.legend.push_back({label.empty() ? "Equivalence bounds" : label, Mark::interval, 2});
    m.marks.push_back(std::move(bar));
  }
}

void add_points(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  const Input* x_in = find_input(layer, "x");
  const Input* y_in = find_input(layer, "y");
  if (!x_in || !y_in) return;
  const std::vector<double> xs = in.numbers(*x_in), ys = in.numbers(*y_in);
  const std::size_t rows = std::min(xs.size(), ys.size());
  const Groups groups = group_rows(layer, in, rows);
  const bool mean_layer = layer.caption == "Mean";
  const std::size_t colour_base = mean_layer && groups.keys.size() == 1 ? 1 : 0;  // ungrouped means stand out
  if (layer.kind == LayerKind::scatter) {
    for (std::size_t g = 0; g < groups.keys.size(); ++g) {
      Mark points{Mark::points};
      points.colour = colour_base + g;
      points.width = mean_layer ? 5 : 3;
      points.dashed = mean_layer;  // filled diamond for means
      for (std::size_t r = 0; r < rows; ++r) {
        if (groups.of_row[r] != static_cast<int>(g) || !usable(xs[r]) || !usable(ys[r])) continue;
        points.xs.push_back(xs[r]);
        points.ys.push_back(ys[r]);
        m.x.add(xs[r]);
        m.y.add(ys[r]);
      }
      if (points.xs.empty()) continue;
      const std::string label = groups.labels[g].empty() ? layer.caption : groups.labels[g];
      m.legend.push_back({label, Mark::points, points.colour, mean_layer});
      m.marks.push_back(std::move(points));
    }
    return;
  }
  // Series: one line per value of "by", coloured by group.
  const Input* by_in = find_input(layer, "by");
  const std::vector<std::string> by = by_in ? in.texts(*by_in) : std::vector<std::string>(rows);
  std::map<std::string, std::vector<std::size_t>> lines;
  std::vector<std::string> order;
  for (std::size_t r = 0; r < rows; ++r) {
    if (!usable(xs[r]) || !usable(ys[r])) continue;
    const std::string key = r < by.size() ? by[r] : std::string();
    if (!lines.count(key)) order.push_back(key);
    lines[key].push_back(r);
  }
  std::vector<bool> in_legend(groups.keys.size(), false);
  for (const std::string& key : order) {
    std::vector<std::size_t>& rs = lines[key];
    std::stable_sort(rs.begin(), rs.end(), [&](std::size_t a, std::size_t b) { return xs[a] < xs[b]; });
    Mark line{Mark::polyline};
    const int g = groups.of_row[rs.front()];
    // A group (a crossover sequence) has one colour in every graph; its
    // mean is the thicker line.
    line.colour = g < 0 ? (mean_layer ? 1 : 0) : static_cast<std::size_t>(g);
    line.width = mean_layer ? 3 : 1;
    for (std::size_t r : rs) {
      line.xs.push_back(xs[r]);
      line.ys.push_back(ys[r]);
      m.x.add(xs[r]);
      m.y.add(ys[r]);
    }
    if (g >= 0 && !in_legend[g]) {
      in_legend[g] = true;
      const std::string label = groups.labels[g].empty() ? layer.caption : groups.labels[g];
      m.legend.push_back({label, Mark::polyline, line.colour});
    }
    m.marks.push_back(std::move(line));
  }
}

void add_qq(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  std::vector<double> v = layer_values(layer, in, layer_flag(layer, in, "lognormal"));
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  const std::vector<double> z = normal_plot_positions(static_cast<int>(v.size()));
  Mark points{Mark::points};
  points.xs = z;
  points.ys = v;
  points.width = 3;
  for (double x : z) m.x.add(x);
  for (double y : v) m.y.add(y);
  const double mu = mean_of(v), sd = standard_deviation(v);
  Mark line{Mark::curve};
  line.colour = 1;
  line.xs = {z.front(), z.back()};
  line.ys = {mu + sd * z.front(), mu + sd * z.back()};
  m.marks.push_back(std::move(line));
  m.marks.push_back(std::move(points));
}

// The confidence level in the legend: the interval bars' entry, and the
// band's where the graph sends no caption of its own.
void state_confidence(PlotModel& m, const std::string& level) {
  const bool bars = std::any_of(m.marks.begin(), m.marks.end(),
                                [](const Mark& mk) { return mk.kind == Mark::interval && !mk.equivalence; });
  if (bars) m.legend.insert(m.legend.begin(), {level + "% Confidence Limits", Mark::interval, 0});
  for (LegendEntry& e : m.legend)
    if (e.kind == Mark::band && e.text == "Confidence") e.text = level + "% Confidence";
}

// The axis texts of the axes that name what their columns hold: the label
// of the first layer's column there, where it has one. A label that is not
// the axis text sent (a standardised regressor's) is never swapped for the
// short form, which would drop what it says.
void label_axes_by_columns(PlotModel& m, const Plot& plot, const GraphInputs& in) {
  for (char axis : plot.axes_from_columns) {
    const std::string role(1, axis);
    for (const Layer& layer : plot.layers) {
      const Input* input = find_input(layer, role);
      if (!input || input->read != Read::column) continue;
      const output::ColumnRecord* column = in.column(*input);
      if (column && column->has_label && !column->label.empty()) {
        std::string& label = axis == 'x' ? m.x_label : m.y_label;
        std::string& short_label = axis == 'x' ? m.x_short_label : m.y_short_label;
        std::string text = column->label;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!text.empty() && text != label) {
          label = text;
          short_label.clear();
        }
      }
      break;
    }
  }
}

PlotModel model_plot(const Plot& plot, const GraphInputs& in) {
  PlotModel m;
  for (const Layer& layer : plot.layers) {
    switch (layer.kind) {
      case LayerKind::histogram:
      case LayerKind::normal_density:
      case LayerKind::kernel_density:
      case LayerKind::inset: add_distribution(m, layer, in); break;
      case LayerKind::box: add_box(m, layer, in); break;
      case LayerKind::band:
      case LayerKind::reference_line: add_band_or_line(m, layer, in); break;
      case LayerKind::interval_bars: add_intervals(m, layer, in); break;
      case LayerKind::scatter:
      case LayerKind::series: add_points(m, layer, in); break;
      case LayerKind::qq_points: add_qq(m, layer, in); break;
      case LayerKind::effect_fit: add_effect_fit(m, layer, in); break;
      case LayerKind::diagonal:
        m.square = true;
        m.marks.emplace_back(Mark::diagonal);
        break;
      case LayerKind::legend:
      case LayerKind::odds_ratio: break;
      default: add_fit_layer(m, layer, in); break;
    }
  }
  std::vector<std::string> titles;
  std::string title_of;
  for (const Input& t : plot.texts) {
    const std::string text = t.read == Read::text ? in.text(t) : std::string();
    if (t.role == "title" && !text.empty()) titles.push_back(text);
    if (t.role == "title_of") title_of = text;
    // Of several inputs for one axis text, the last one sent.
    if (t.role == "x_label" && !text.empty()) m.x_label = text;
    if (t.role == "x_short_label" && !text.empty()) m.x_short_label = text;
    if (t.role == "y_label" && !text.empty()) m.y_label = text;
    if (t.role == "y_short_label" && !text.empty()) m.y_short_label = text;
    if (t.role == "legend_title") m.legend_title = text;
    if (t.role == "confidence" && !text.empty()) state_confidence(m, text);
    if (t.role.rfind("x_tick_", 0) == 0 && t.role != "x_tick_labels" && !text.empty())
      m.x_ticks[std::stod(t.role.substr(7))] = text;
    if (t.role == "x_tick_labels") {
      // Texts of a category column beside the x column of the first layer that has one.
      for (const Layer& layer : plot.layers) {
        const Input* x = find_input(layer, "x");
        if (!x) continue;
        const std::vector<double> xs = in.numbers(*x);
        const std::vector<std::string> labels = in.texts(t);
        for (std::size_t r = 0; r < xs.size() && r < labels.size(); ++r)
          if (usable(xs[r]) && !labels[r].empty()) m.x_ticks[xs[r]] = labels[r];
        break;
      }
    }
  }
  m.bare = !plot.layers.empty() && std::all_of(plot.layers.begin(), plot.layers.end(), [](const Layer& l) {
    return l.kind == LayerKind::statistics_table || l.kind == LayerKind::legend;
  });
  for (std::size_t k = 0; k < titles.size(); ++k) m.title += (k ? ", " : "") + titles[k];
  if (!title_of.empty() && !m.title.empty()) m.title = title_of + " = " + m.title;
  if (m.x_label.empty()) m.x_label = plot.x_label;
  if (m.y_label.empty()) m.y_label = plot.y_label;
  label_axes_by_columns(m, plot, in);
  for (const auto& [x, label] : m.x_ticks) {
    m.x.add(x - 0.25);
    m.x.add(x + 0.25);
  }
  return m;
}

// ---------------------------------------------------------------------------
// Second pass: the marks in pixels.


double text_width(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  return e.x_advance;
}

void font(cairo_t* cr, double size, bool bold = false) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

// Text at (x, y): anchor 0 left, 0.5 centre, 1 right; y is the baseline.
void show_text(cairo_t* cr, const std::string& text, double x, double y, double anchor = 0) {
  cairo_move_to(cr, x - anchor * text_width(cr, text), y);
  cairo_show_text(cr, text.c_str());
}

// The texts that fit: the long form, else the short one, else the long one cut.
// A cut text ends with an ellipsis; it is cut between characters.
std::string fitting(cairo_t* cr, const std::string& longer, const std::string& shorter, double room) {
  if (text_width(cr, longer) <= room || shorter.empty()) {
    if (text_width(cr, longer) <= room) return longer;
    std::size_t keep = longer.size();
    std::string t = longer;
    while (keep > 1 && text_width(cr, t) > room) {
      --keep;
      while (keep > 0 && (static_cast<unsigned char>(longer[keep]) & 0xC0) == 0x80) --keep;  // a continuation byte
      std::size_t end = keep;
      while (end > 0 && longer[end - 1] == ' ') --end;
      t = longer.substr(0, end) + "\xE2\x80\xA6";
    }
    return t;
  }
  return shorter;
}

Range padded(Range r, double fraction) {
  if (r.empty()) return {0, 1};
  if (r.hi == r.lo) return {r.lo - 1, r.hi + 1};
  const double pad = (r.hi - r.lo) * fraction;
  return {r.lo - pad, r.hi + pad};
}

// Pretty ticks inside the range: about five, and never fewer than four
// where finer pretty steps give them.
std::vector<double> value_ticks(const Range& r) {
  std::vector<double> ticks;
  for (int classes : {5, 8, 12}) {
    ticks.clear();
    for (double t : pretty_breaks(r.lo, r.hi, classes))
      if (t >= r.lo - 1e-9 * (r.hi - r.lo) && t <= r.hi + 1e-9 * (r.hi - r.lo)) ticks.push_back(t);
    if (ticks.size() >= 4) break;
  }
  return ticks;
}

std::string tick_text(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", std::fabs(v) < 1e-12 ? 0.0 : v);
  return buffer;
}

// The colour of t in [0, 1] on the ramp blue - pale yellow - red, or on
// the second ramp green - white - purple (residuals beside a surface).
Colour ramp_colour(double t, bool second = false) {
  const Colour low = second ? Colour{0.10, 0.55, 0.25} : Colour{0.17, 0.35, 0.72};
  const Colour middle = second ? Colour{0.96, 0.96, 0.96} : Colour{0.97, 0.95, 0.78};
  const Colour high = second ? Colour{0.50, 0.15, 0.55} : Colour{0.78, 0.18, 0.15};
  t = std::clamp(usable(t) ? t : 0.5, 0.0, 1.0);
  const Colour& from = t < 0.5 ? low : middle;
  const Colour& to = t < 0.5 ? middle : high;
  const double u = t < 0.5 ? t * 2 : (t - 0.5) * 2;
  return {from.r + (to.r - from.r) * u, from.g + (to.g - from.g) * u, from.b + (to.b - from.b) * u};
}

double ramp_place(const Range& ramp, double z) { return ramp.hi > ramp.lo ? (z - ramp.lo) / (ramp.hi - ramp.lo) : 0.5; }

// Where the ends of an interval bar or band are drawn, in pixels, and
// which are closed. An open side runs to its far point with an arrow (to
// the frame's edge where there is none); a band's open side always runs to
// the frame's edge. Ends stay inside the frame.
DrawnInterval interval_ends(const Mark& mk, const Frame& f) {
  const Area& a = f.area();
  DrawnInterval e;
  const bool band = mk.kind == Mark::band;
  const double lo = mk.a, hi = band ? mk.b : mk.c;
  e.x0 = usable(lo) && !(band && mk.open_low) ? f.px(lo) : a.x;
  e.x1 = usable(hi) && !(band && mk.open_high) ? f.px(hi) : a.x + a.w;
  e.x0 = std::clamp(e.x0, a.x, a.x + a.w);
  e.x1 = std::clamp(e.x1, a.x, a.x + a.w);
  e.cap_low = !mk.open_low;
  e.cap_high = !mk.open_high;
  return e;
}

// The statistics inset's box at the top left of an area (its place when
// nothing else says where).
Box inset_box(cairo_t* cr, const Mark& text, const Area& a) {
  font(cr, 11);
  double width = 0;
  for (const std::string& line : text.lines) width = std::max(width, text_width(cr, line));
  return {a.x + 6, a.y + 6, width + 12, 16.0 * text.lines.size() + 6};
}

constexpr double kLabelAscent = 9, kLabelHeight = 12;

// Where the labels of points go: beside each point (above right, above
// left, below right, below left, in that order), inside the plot area and
// clear of the labels placed before; a label with no such place is left
// out rather than drawn over another.
std::vector<DrawnText> place_labels(cairo_t* cr, const Mark& labels, const Frame& f) {
  const Area& a = f.area();
  font(cr, 9);
  std::vector<DrawnText> placed;
  for (std::size_t k = 0; k < labels.xs.size() && k < labels.lines.size(); ++k) {
    if (labels.lines[k].empty()) continue;
    const double x = f.px(labels.xs[k]), y = f.py(labels.ys[k]), w = text_width(cr, labels.lines[k]);
    // Nearer the right edge, the left side first, so that labels stay inside.
    const bool left_first = x > a.x + a.w * 0.75;
    const double right_x = x + 5, left_x = x - 5 - w, above = y - 4 - kLabelAscent, below = y + 4;
    const Box sides[] = {{left_first ? left_x : right_x, above, w, kLabelHeight},
                         {left_first ? right_x : left_x, above, w, kLabelHeight},
                         {left_first ? left_x : right_x, below, w, kLabelHeight},
                         {left_first ? right_x : left_x, below, w, kLabelHeight}};
    for (const Box& b : sides) {
      const bool inside = b.x >= a.x && b.x + b.w <= a.x + a.w && b.y >= a.y && b.y + b.h <= a.y + a.h;
      const bool clear = std::none_of(placed.begin(), placed.end(), [&](const DrawnText& t) {
        return b.x < t.box.x + t.box.w && t.box.x < b.x + b.w && b.y < t.box.y + t.box.h && t.box.y < b.y + b.h;
      });
      if (inside && clear) {
        placed.push_back({labels.lines[k], b});
        break;
      }
    }
  }
  return placed;
}

// The statistics inset in its box.
void draw_inset(cairo_t* cr, const Mark& text, const Box& box) {
  font(cr, 11);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
  cairo_rectangle(cr, box.x, box.y, box.w, box.h);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
  for (std::size_t k = 0; k < text.lines.size(); ++k) show_text(cr, text.lines[k], box.x + 6, box.y + 16 + 16.0 * k);
}

// The lower and upper edges of a filled area, thin, in its colour.
void stroke_edges(cairo_t* cr, const Frame& f, const Mark& mk, Colour c) {
  set_colour(cr, c, 0.8);
  cairo_set_line_width(cr, 0.8);
  for (const std::vector<double>* edge : {&mk.ys, &mk.ys2}) {
    for (std::size_t k = 0; k < mk.xs.size(); ++k) {
      if (k == 0) cairo_move_to(cr, f.px(mk.xs[k]), f.py((*edge)[k]));
      else cairo_line_to(cr, f.px(mk.xs[k]), f.py((*edge)[k]));
    }
    cairo_stroke(cr);
  }
}

// The marks of one facet; the inset too unless the caller places it.
void stroke_marks(cairo_t* cr, const Frame& f, const std::vector<Mark>& marks, const PlotModel& m, int facet,
                  bool insets = true) {
  const Area& a = f.area();
  for (const Mark& mk : marks) {
    if (mk.facet != facet) continue;
    if (stroke_effect_mark(cr, f, mk)) continue;
    const Colour c = palette(mk.colour);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_line_width(cr, mk.width);
    switch (mk.kind) {
      case Mark::band: {
        const DrawnInterval ends = interval_ends(mk, f);
        const double x0 = ends.x0, x1 = ends.x1;
        set_colour(cr, c, 0.18);
        cairo_rectangle(cr, x0, a.y, x1 - x0, a.h);
        cairo_fill(cr);
        break;
      }
      case Mark::bar:
        for (std::size_t k = 0; k < mk.ys.size(); ++k) {
          const double x0 = f.px(mk.xs[2 * k]), x1 = f.px(mk.xs[2 * k + 1]), y = f.py(mk.ys[k]), y0 = f.py(0);
          set_colour(cr, c, 0.45);
          cairo_rectangle(cr, x0, y, x1 - x0, y0 - y);
          cairo_fill_preserve(cr);
          set_colour(cr, c);
          cairo_set_line_width(cr, 1);
          cairo_stroke(cr);
        }
        break;
      case Mark::curve:
      case Mark::polyline:
        if (usable(mk.tone))
          set_colour(cr, ramp_colour(mk.tone));
        else
          set_colour(cr, c, mk.kind == Mark::polyline && mk.width < 2 ? 0.7 : 1);
        if (mk.dashed && mk.kind == Mark::curve) {
          const double dash[] = {5, 3};
          cairo_set_dash(cr, dash, 2, 0);
        }
        if (mk.dotted && mk.kind == Mark::curve) {
          const double dots[] = {1.5, 2.5};
          cairo_set_dash(cr, dots, 2, 0);
        }
        for (std::size_t k = 0; k < mk.xs.size(); ++k) {
          if (k == 0) cairo_move_to(cr, f.px(mk.xs[k]), f.py(mk.ys[k]));
          else cairo_line_to(cr, f.px(mk.xs[k]), f.py(mk.ys[k]));
        }
        cairo_stroke(cr);
        if (mk.kind == Mark::polyline)
          for (std::size_t k = 0; k < mk.xs.size(); ++k) {
            cairo_arc(cr, f.px(mk.xs[k]), f.py(mk.ys[k]), mk.width + 1, 0, 2 * M_PI);
            cairo_fill(cr);
          }
        break;
      case Mark::points:
        set_colour(cr, c);
        if (mk.zs.empty() && !mk.dashed) {  // rings of one colour: once per pixel, one path
          MarkerLayer rings(cr, mk.width, 1.2);
          for (std::size_t k = 0; k < mk.xs.size(); ++k) rings.add(f.px(mk.xs[k]), f.py(mk.ys[k]));
          rings.draw();
          break;
        }
        for (std::size_t k = 0; k < mk.xs.size(); ++k) {
          const double x = f.px(mk.xs[k]), y = f.py(mk.ys[k]), r = mk.width;
          if (k < mk.zs.size()) {  // filled with its value's colour on the ramp
            cairo_new_path(cr);
            cairo_arc(cr, x, y, r + 1, 0, 2 * M_PI);
            set_colour(cr, ramp_colour(ramp_place(mk.second_ramp ? m.ramp2 : m.ramp, mk.zs[k]), mk.second_ramp));
            if (mk.outline) {
              cairo_fill_preserve(cr);
              cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
              cairo_set_line_width(cr, 0.8);
              cairo_stroke(cr);
            } else {
              cairo_fill(cr);
            }
          } else if (mk.dashed) {  // a filled diamond marks a mean
            cairo_move_to(cr, x, y - r - 1);
            cairo_line_to(cr, x + r + 1, y);
            cairo_line_to(cr, x, y + r + 1);
            cairo_line_to(cr, x - r - 1, y);
            cairo_close_path(cr);
            cairo_fill(cr);
          } else {
            cairo_set_line_width(cr, 1.2);
            cairo_new_path(cr);
            cairo_arc(cr, x, y, r, 0, 2 * M_PI);
            cairo_stroke(cr);
          }
        }
        break;
      case Mark::box: {
        const BoxStatistics& s = mk.stats;
        const double y = f.py(mk.position), half = std::min(18.0, std::fabs(f.py(0) - f.py(0.3)));
        set_colour(cr, c, 0.25);
        cairo_rectangle(cr, f.px(s.lower_hinge), y - half, f.px(s.upper_hinge) - f.px(s.lower_hinge), 2 * half);
        cairo_fill_preserve(cr);
        set_colour(cr, c);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        cairo_move_to(cr, f.px(s.median), y - half);
        cairo_line_to(cr, f.px(s.median), y + half);
        cairo_move_to(cr, f.px(s.lower_whisker), y);
        cairo_line_to(cr, f.px(s.lower_hinge), y);
        cairo_move_to(cr, f.px(s.upper_hinge), y);
        cairo_line_to(cr, f.px(s.upper_whisker), y);
        for (double w : {s.lower_whisker, s.upper_whisker}) {
          cairo_move_to(cr, f.px(w), y - half / 2);
          cairo_line_to(cr, f.px(w), y + half / 2);
        }
        cairo_stroke(cr);
        MarkerLayer outliers(cr, 3, 1.5);
        for (double o : s.outliers) outliers.add(f.px(o), y);
        outliers.draw();
        break;
      }
      case Mark::vline: {
        set_colour(cr, c);
        const double dash[] = {6, 4};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_move_to(cr, f.px(mk.a), a.y);
        cairo_line_to(cr, f.px(mk.a), a.y + a.h);
        cairo_stroke(cr);
        break;
      }
      case Mark::interval: {
        const double y = f.py(mk.position);
        const DrawnInterval ends = interval_ends(mk, f);
        set_colour(cr, c);
        cairo_set_line_width(cr, 2.5);
        cairo_move_to(cr, ends.x0, y);
        cairo_line_to(cr, ends.x1, y);
        cairo_stroke(cr);
        cairo_set_line_width(cr, 2);
        // A closed end has a cap; an open one an arrow pointing out.
        if (ends.cap_low) {
          cairo_move_to(cr, ends.x0, y - 8);
          cairo_line_to(cr, ends.x0, y + 8);
        } else {
          cairo_move_to(cr, ends.x0 + 10, y - 6);
          cairo_line_to(cr, ends.x0, y);
          cairo_line_to(cr, ends.x0 + 10, y + 6);
        }
        if (ends.cap_high) {
          cairo_move_to(cr, ends.x1, y - 8);
          cairo_line_to(cr, ends.x1, y + 8);
        } else {
          cairo_move_to(cr, ends.x1 - 10, y - 6);
          cairo_line_to(cr, ends.x1, y);
          cairo_line_to(cr, ends.x1 - 10, y + 6);
        }
        cairo_stroke(cr);
        if (usable(mk.b)) {
          cairo_arc(cr, f.px(mk.b), y, 5, 0, 2 * M_PI);
          cairo_fill(cr);
        }
        break;
      }
      case Mark::diagonal: {
        const double lo = std::max(f.x().lo, f.y().lo), hi = std::min(f.x().hi, f.y().hi);
        set_colour(cr, palette(5));
        const double dash[] = {6, 4};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, f.px(lo), f.py(lo));
        cairo_line_to(cr, f.px(hi), f.py(hi));
        cairo_stroke(cr);
        break;
      }
      case Mark::area: {
        if (mk.xs.empty()) break;
        set_colour(cr, c, mk.alpha);
        cairo_move_to(cr, f.px(mk.xs[0]), f.py(mk.ys[0]));
        for (std::size_t k = 1; k < mk.xs.size(); ++k) cairo_line_to(cr, f.px(mk.xs[k]), f.py(mk.ys[k]));
        for (std::size_t k = mk.xs.size(); k-- > 0;) cairo_line_to(cr, f.px(mk.xs[k]), f.py(mk.ys2[k]));
        cairo_close_path(cr);
        cairo_fill(cr);
        if (mk.edged) stroke_edges(cr, f, mk, c);
        break;
      }
      case Mark::hline: {
        set_colour(cr, c);
        const double dash[] = {6, 4};
        if (mk.dashed) cairo_set_dash(cr, dash, 2, 0);
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, a.x, f.py(mk.a));
        cairo_line_to(cr, a.x + a.w, f.py(mk.a));
        cairo_stroke(cr);
        break;
      }
      case Mark::needles:
        set_colour(cr, c);
        cairo_set_line_width(cr, 1.2);
        {
          std::vector<double> xs, ys;
          for (std::size_t k = 0; k < mk.xs.size(); ++k) {
            xs.push_back(f.px(mk.xs[k]));
            ys.push_back(f.py(mk.ys[k]));
          }
          stroke_needles(cr, xs, f.py(0), ys);
        }
        break;
      case Mark::cells:
        for (std::size_t k = 0; k < mk.xs.size(); ++k) {
          set_colour(cr, ramp_colour(ramp_place(m.ramp, mk.zs[k])));
          const double x0 = f.px(mk.xs[k] - mk.a / 2), x1 = f.px(mk.xs[k] + mk.a / 2);
          const double y0 = f.py(mk.ys[k] + mk.b / 2), y1 = f.py(mk.ys[k] - mk.b / 2);
          // A hair wider than the cell, so that no seam shows between cells.
          cairo_rectangle(cr, x0 - 0.3, y0 - 0.3, x1 - x0 + 0.6, y1 - y0 + 0.6);
          cairo_fill(cr);
        }
        break;
      case Mark::labels:
        cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
        for (const DrawnText& t : place_labels(cr, mk, f)) show_text(cr, t.text, t.box.x, t.box.y + kLabelAscent);
        break;
      case Mark::table:
        break;  // drawn beside or in place of the plot (draw_plot)
      case Mark::error_bar:
      case Mark::ribbon:
      case Mark::column:
      case Mark::vertical_box: break;  // drawn by stroke_effect_mark
      case Mark::text:
        if (insets) draw_inset(cr, mk, inset_box(cr, mk, a));
        break;
    }
  }
  cairo_set_dash(cr, nullptr, 0, 0);
}

// The swatch of a legend entry, 28 pixels wide from x, around baseline ly.
void legend_symbol(cairo_t* cr, const LegendEntry& e, double x, double ly) {
  cairo_new_path(cr);  // the text before leaves a current point an arc would join
  const bool filled = e.kind == Mark::band || e.kind == Mark::area;
  set_colour(cr, palette(e.colour), filled ? (e.dashed ? 0.15 : 0.35) : 1);  // a light area: the wider band
  cairo_set_line_width(cr, 2);
  if (filled) {
    cairo_rectangle(cr, x + 6, ly - 9, 22, 10);
    cairo_fill(cr);
  } else if (e.kind == Mark::points) {
    if (e.dashed) {
      cairo_move_to(cr, x + 17, ly - 10);
      cairo_line_to(cr, x + 23, ly - 4);
      cairo_line_to(cr, x + 17, ly + 2);
      cairo_line_to(cr, x + 11, ly - 4);
      cairo_fill(cr);
    } else {
      cairo_arc(cr, x + 17, ly - 4, 3, 0, 2 * M_PI);
      cairo_stroke(cr);
    }
  } else {
    if (e.dashed) {
      const double dash[] = {4, 3};
      cairo_set_dash(cr, dash, 2, 0);
    }
    if (e.dotted) {
      const double dots[] = {1.5, 2.5};
      cairo_set_dash(cr, dots, 2, 0);
    }
    cairo_move_to(cr, x + 6, ly - 4);
    cairo_line_to(cr, x + 28, ly - 4);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
  }
}

// Legend entries once each (layers of one group name it once).
std::vector<LegendEntry> distinct(const std::vector<LegendEntry>& legend) {
  std::vector<LegendEntry> once;
  for (const LegendEntry& e : legend)
    if (std::none_of(once.begin(), once.end(), [&](const LegendEntry& o) { return o.text == e.text; }))
      once.push_back(e);
  return once;
}

// The rows of a legend under a plot: its lines and points first, after
// the legend's title, then the bands.
std::vector<LegendEntry> bands_last(std::vector<LegendEntry> legend) {
  std::stable_partition(legend.begin(), legend.end(), [](const LegendEntry& e) { return e.kind != Mark::area; });
  return legend;
}

// The points in the plot area that a plot's marks put ink on (lines
// sampled every few pixels, bars and boxes on a grid; bands, which shade
// whole spans, left out), and the boxes to keep clear (the statistics
// inset): what the legend is placed to leave visible.
void plot_ink(cairo_t* cr, const Frame& f, const std::vector<Mark>& marks, std::vector<Point>* ink,
              std::vector<Box>* kept) {
  const Area& a = f.area();
  auto line = [&](double x0, double y0, double x1, double y1) {
    const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(x1 - x0, y1 - y0) / 3)));
    for (int k = 0; k <= steps; ++k) ink->push_back({x0 + (x1 - x0) * k / steps, y0 + (y1 - y0) * k / steps});
  };
  auto fill = [&](double x0, double y0, double x1, double y1) {
    for (double x = std::min(x0, x1); x <= std::max(x0, x1); x += 4)
      for (double y = std::min(y0, y1); y <= std::max(y0, y1); y += 4) ink->push_back({x, y});
  };
  for (const Mark& mk : marks) {
    switch (mk.kind) {
      case Mark::bar:
        for (std::size_t k = 0; k < mk.ys.size(); ++k)
          fill(f.px(mk.xs[2 * k]), f.py(mk.ys[k]), f.px(mk.xs[2 * k + 1]), f.py(0));
        break;
      case Mark::curve:
      case Mark::polyline:
        for (std::size_t k = 1; k < mk.xs.size(); ++k)
          line(f.px(mk.xs[k - 1]), f.py(mk.ys[k - 1]), f.px(mk.xs[k]), f.py(mk.ys[k]));
        if (mk.xs.size() == 1) ink->push_back({f.px(mk.xs[0]), f.py(mk.ys[0])});
        break;
      case Mark::points:
        for (std::size_t k = 0; k < mk.xs.size(); ++k) {
          const double px = f.px(mk.xs[k]), py = f.py(mk.ys[k]);
          fill(px - 3, py - 3, px + 3, py + 3);
        }
        break;
      case Mark::box: {
        const BoxStatistics& st = mk.stats;
        const double y = f.py(mk.position), half = std::min(18.0, std::fabs(f.py(0) - f.py(0.3)));
        fill(f.px(st.lower_hinge), y - half, f.px(st.upper_hinge), y + half);
        line(f.px(st.lower_whisker), y, f.px(st.upper_whisker), y);
        for (double o : st.outliers) ink->push_back({f.px(o), y});
        break;
      }
      case Mark::vline: line(f.px(mk.a), a.y, f.px(mk.a), a.y + a.h); break;
      case Mark::interval: {
        const double y = f.py(mk.position);
        line(usable(mk.a) ? f.px(mk.a) : a.x, y, usable(mk.c) ? f.px(mk.c) : a.x + a.w, y);
        break;
      }
      case Mark::diagonal: {
        const double lo = std::max(f.x().lo, f.y().lo), hi = std::min(f.x().hi, f.y().hi);
        line(f.px(lo), f.py(lo), f.px(hi), f.py(hi));
        break;
      }
      case Mark::text: {
        font(cr, 11);
        double width = 0;
        for (const std::string& text : mk.lines) width = std::max(width, text_width(cr, text));
        kept->push_back({a.x + 6, a.y + 6, width + 12, 16.0 * mk.lines.size() + 6});
        break;
      }
      default: break;
    }
  }
}

// The legend's width and height.
std::pair<double, double> legend_size(cairo_t* cr, const std::vector<LegendEntry>& legend) {
  font(cr, 11);
  double width = 0;
  for (const LegendEntry& e : legend) width = std::max(width, text_width(cr, e.text));
  return {width + 40, 16.0 * legend.size() + 8};
}

void draw_legend(cairo_t* cr, const Box& place, const std::vector<LegendEntry>& legend) {
  if (legend.empty()) return;
  font(cr, 11);
  const double x = place.x, y = place.y, w = place.w, h = place.h;
  cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
  for (std::size_t k = 0; k < legend.size(); ++k) {
    const double ly = y + 14 + 16.0 * k;
    legend_symbol(cr, legend[k], x, ly);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    show_text(cr, legend[k].text, x + 34, ly);
  }
}

// The legend in rows under a plot: entries left to right, wrapped at the
// width; the height the rows take.
double legend_rows(cairo_t* cr, const std::vector<LegendEntry>& all, const std::string& title, double x, double y,
                   double w, bool draw) {
  const std::vector<LegendEntry> legend = bands_last(distinct(all));
  if (legend.empty()) return 0;
  font(cr, 10);
  double at = x, row = 0;
  if (!title.empty()) {
    if (draw) {
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
      show_text(cr, title + ":", at, y + 12);
    }
    at += text_width(cr, title + ":") + 10;
  }
  for (const LegendEntry& e : legend) {
    const double need = 34 + text_width(cr, e.text) + 14;
    if (at > x && at + need > x + w) {
      at = x;
      row += 1;
    }
    if (draw) {
      legend_symbol(cr, e, at, y + 12 + 15 * row);
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
      show_text(cr, e.text, at + 34, y + 12 + 15 * row);
    }
    at += need;
  }
  return 15 * (row + 1) + 4;
}

// A table of labelled values (fit statistics) with its top left at (x, y).
void draw_table(cairo_t* cr, const Mark& table, double x, double y, double w) {
  font(cr, 10);
  double label_w = 0, value_w = 0;
  for (const std::string& t : table.lines) label_w = std::max(label_w, text_width(cr, t));
  for (const std::string& v : table.values) value_w = std::max(value_w, text_width(cr, v));
  const double width = std::min(w, label_w + value_w + 24), height = 15.0 * table.lines.size() + 8;
  cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
  cairo_rectangle(cr, x, y, width, height);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  for (std::size_t k = 0; k < table.lines.size(); ++k) {
    show_text(cr, table.lines[k], x + 6, y + 16 + 15.0 * k);
    if (k < table.values.size()) show_text(cr, table.values[k], x + width - 6, y + 16 + 15.0 * k, 1);
  }
}

const Mark* table_of(const PlotModel& m) {
  for (const Mark& mk : m.marks)
    if (mk.kind == Mark::table) return &mk;
  return nullptr;
}

// The colour ramp's bar and its scale, at the right of a plot area.
void draw_ramp(cairo_t* cr, const Range& ramp, const std::string& title, bool second, double x, double y, double h) {
  const double bar_w = 12;
  for (int k = 0; k < 64; ++k) {
    set_colour(cr, ramp_colour((k + 0.5) / 64, second));
    cairo_rectangle(cr, x, y + h - (k + 1) * h / 64, bar_w, h / 64 + 0.5);
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_set_line_width(cr, 0.8);
  cairo_rectangle(cr, x, y, bar_w, h);
  cairo_stroke(cr);
  font(cr, 9);
  const Range r = ramp.hi > ramp.lo ? ramp : Range{ramp.lo - 1, ramp.lo + 1};
  for (double t : value_ticks(r)) {
    const double ty = y + h - (t - r.lo) / (r.hi - r.lo) * h;
    show_text(cr, tick_text(t), x + bar_w + 3, ty + 3);
  }
  if (!title.empty()) {
    font(cr, 10);
    cairo_save(cr);
    cairo_translate(cr, x + bar_w + 44, y + h / 2);
    cairo_rotate(cr, -M_PI / 2);
    show_text(cr, fitting(cr, title, "", h), 0, 0, 0.5);
    cairo_restore(cr);
  }
}

// The axis ranges a plot's marks need, padded.
std::pair<Range, Range> axis_ranges(const PlotModel& m) {
  if (m.exact_axes && !m.x.empty() && !m.y.empty()) return {m.x, m.y};
  // Labelled points need room above them for their labels.
  const bool labelled = std::any_of(m.marks.begin(), m.marks.end(), [](const Mark& mk) { return mk.kind == Mark::labels; });
  Range x = m.x_ticks.empty() ? padded(m.x, 0.04) : m.x,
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

// Where a plot's statistics inset and legend go (boxes in pixels).
struct Placed {
  bool has_inset = false, has_legend = false;
  Box inset{}, legend{};
};

// A plot's margins left and right of its area.
struct Margins {
  double left = 0, right = 0;
};

struct PlotLayout {
  Area area{};
  Range y;
  Placed boxes;
  Margins margins;
  double legend_h = 0;
};

const Mark* inset_of(const PlotModel& m) {
  for (const Mark& mk : m.marks)
    if (mk.kind == Mark::text) return &mk;
  return nullptr;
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
    for (double t : value_ticks(y)) tick_room = std::max(tick_room, text_width(cr, tick_text(t)));
    margins.left = std::max(64.0, tick_room + 8 + 28);
  } else {
    for (const auto& [v, text] : m.y_ticks) tick_room = std::max(tick_room, text_width(cr, text));
    margins.left = std::max(64.0, std::min(tick_room + 30, cell.w * 0.35));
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
  const std::vector<LegendEntry> legend = m.legend_below ? std::vector<LegendEntry>{} : distinct(m.legend);
  if (!inset && legend.empty()) return placed;
  Box inset_size{};
  if (inset) inset_size = inset_box(cr, *inset, area);
  const auto [lw, lh] = legend.empty() ? std::pair<double, double>{0, 0} : legend_size(cr, legend);
  const Area bounds{area.x, area.y, area.w, area.h};
  std::vector<Range> tries = {y};
  if (m.y_from_zero && !m.y.empty()) {
    // Not past 100 percent for room alone, unless the marks reach there.
    const double cap = std::max(100.0, m.y.hi * 1.05);
    for (double factor : {1.7, 2.0, 2.4})
      if (m.y.hi * factor <= cap) tries.push_back({y.lo, m.y.hi * factor});
  }
  for (const Range& ytry : tries) {
    std::vector<Point> ink;
    std::vector<Box> kept;
    plot_ink(cr, Frame(bounds, x, ytry), m.marks, &ink, &kept);
    LegendCorner at_inset{}, at_legend{};
    bool clear = true;
    if (inset) {
      at_inset = clearest_corner({area.x, area.y, area.w, area.h}, inset_size.w, inset_size.h, 6, ink, {}, true);
      clear = at_inset.covered == 0;
    }
    if (clear && !legend.empty()) {
      std::vector<Box> keep;
      if (inset) keep.push_back(at_inset.box);
      at_legend = clearest_corner({area.x, area.y, area.w, area.h}, lw, lh, 6, ink, keep);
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
  std::vector<Point> ink;
  std::vector<Box> kept;
  plot_ink(cr, Frame(bounds, x, y), m.marks, &ink, &kept);
  if (inset) {
    placed.has_inset = true;
    placed.inset = clearest_corner({area.x, area.y, area.w, area.h}, inset_size.w, inset_size.h, 6, ink, {}, true).box;
  }
  if (!legend.empty()) {
    std::vector<Box> keep;
    if (inset) keep.push_back(placed.inset);
    placed.has_legend = true;
    placed.legend = clearest_corner({area.x, area.y, area.w, area.h}, lw, lh, 6, ink, keep).box;
  }
  return placed;
}

// The plot area in a cell, and where the inset and the legend go; with
// `forced` margins (the plots of a panel sharing an axis) in place of the
// plot's own.
PlotLayout layout_plot(cairo_t* cr, const Area& cell, const PlotModel& m, Range x, Range y, const Margins* forced) {
  PlotLayout l;
  l.y = y;
  l.margins = forced ? *forced : natural_margins(cr, cell, m, y);
  const bool titled = !m.title.empty();
  const double top = titled ? 26 : 10;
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

void draw_plot(cairo_t* cr, const Area& cell, const PlotModel& m, Range x, const PlotLayout& layout,
               DrawnPlot* drawn) {
  const bool titled = !m.title.empty();
  const Mark* table = table_of(m);
  if (m.bare) {  // a table in place of a plot
    if (titled) {
      font(cr, 12, true);
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
      show_text(cr, m.title, cell.x + cell.w / 2, cell.y + 18, 0.5);
    }
    if (table) draw_table(cr, *table, cell.x + 24, cell.y + (titled ? 30 : 14), cell.w - 48);
    return;
  }
  const Range y = layout.y;
  const Area area = layout.area;
  const double left = layout.margins.left, right = layout.margins.right;
  const Box* inset = layout.boxes.has_inset ? &layout.boxes.inset : nullptr;
  if (drawn) {
    drawn->model = m;
    drawn->cell = {cell.x, cell.y, cell.w, cell.h};
    drawn->area = {area.x, area.y, area.w, area.h};
    drawn->x = x;
    drawn->y = y;
    drawn->has_inset = layout.boxes.has_inset;
    drawn->inset = layout.boxes.inset;
    drawn->has_legend = layout.boxes.has_legend;
    drawn->legend = layout.boxes.legend;
    std::vector<Box> kept;
    plot_ink(cr, Frame(area, x, y), m.marks, &drawn->data, &kept);
    for (const Mark& mk : m.marks) {
      if (mk.kind == Mark::interval || mk.kind == Mark::band) drawn->intervals.push_back(interval_ends(mk, Frame(area, x, y)));
      if (mk.kind == Mark::labels && mk.facet == 0) {
        const std::vector<DrawnText> labels = place_labels(cr, mk, Frame(area, x, y));
        drawn->labels.insert(drawn->labels.end(), labels.begin(), labels.end());
      }
    }
  }

  // Side-by-side facets share the y axis; each has the plot's x range.
  const int facets = std::max<int>(1, static_cast<int>(m.facets.size()));
  const double gap = facets > 1 ? 10 : 0;
  const double facet_w = (area.w - gap * (facets - 1)) / facets;
  const Frame whole(area, x, y);
  for (int k = 0; k < facets; ++k) {
    const Area part{area.x + k * (facet_w + gap), area.y, facet_w, area.h};
    const Frame f(part, x, y);
    cairo_set_source_rgb(cr, 0.98, 0.98, 0.99);
    cairo_rectangle(cr, part.x, part.y, part.w, part.h);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_rectangle(cr, part.x, part.y, part.w, part.h);
    cairo_clip(cr);
    stroke_marks(cr, f, m.marks, m, k, false);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, part.x, part.y, part.w, part.h);
    cairo_stroke(cr);
    // The x ticks of the facet.
    font(cr, 11);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
    if (m.x_ticks.empty()) {
      for (double t : value_ticks(x)) {
        cairo_move_to(cr, f.px(t), part.y + part.h);
        cairo_line_to(cr, f.px(t), part.y + part.h + 5);
        cairo_stroke(cr);
        // Centred under its tick, but kept inside the cell.
        const std::string text = tick_text(t);
        const double w = text_width(cr, text);
        const double tx = std::clamp(f.px(t) - w / 2, cell.x + 2, cell.x + cell.w - w - 2);
        show_text(cr, text, tx, part.y + part.h + 18);
        if (drawn) drawn->x_ticks.push_back({text, {tx, part.y + part.h + 7, w, 13}});
      }
    } else {
      // Category texts cut to the room between their neighbours.
      const double room = m.x_ticks.size() > 1 ? part.w / static_cast<double>(m.x_ticks.size() + 1) : part.w;
      for (const auto& [v, text] : m.x_ticks) show_text(cr, fitting(cr, text, "", room), f.px(v), part.y + part.h + 18, 0.5);
    }
    if (facets > 1 && k < static_cast<int>(m.facets.size())) {
      font(cr, 11, true);
      show_text(cr, m.facets[k], part.x + part.w / 2, part.y - 6, 0.5);
    }
  }
  const Frame& f = whole;
  font(cr, 11);
  cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
  if (m.y_ticks.empty() && !m.categorical_y) {
    for (double t : value_ticks(y)) {
      cairo_move_to(cr, area.x - 5, f.py(t));
      cairo_line_to(cr, area.x, f.py(t));
      cairo_stroke(cr);
      const std::string text = tick_text(t);
      show_text(cr, text, area.x - 8, f.py(t) + 4, 1);
      const double w = text_width(cr, text);
      if (drawn) drawn->y_ticks.push_back({text, {area.x - 8 - w, f.py(t) - 7, w, 13}});
    }
  } else {
    for (const auto& [v, label] : m.y_ticks) {
      const std::string text = fitting(cr, label, "", left - 14);
      show_text(cr, text, area.x - 8, f.py(v) + 4, 1);
      const double w = text_width(cr, text);
      if (drawn) drawn->y_ticks.push_back({text, {area.x - 8 - w, f.py(v) - 7, w, 13}});
    }
  }
  // Axis texts.
  font(cr, 12);
  if (!m.x_label.empty())
    show_text(cr, fitting(cr, m.x_label, m.x_short_label, area.w), area.x + area.w / 2, area.y + area.h + 38, 0.5);
  if (!m.y_label.empty() && m.y_ticks.empty() && !m.categorical_y) {
    cairo_save(cr);
    const double title_x = area.x - left + 16;  // the cell's left edge, or left of a centred square area
    cairo_translate(cr, title_x, area.y + area.h / 2);
    cairo_rotate(cr, -M_PI / 2);
    const std::string text = fitting(cr, m.y_label, m.y_short_label, area.h);
    show_text(cr, text, 0, 0, 0.5);
    cairo_restore(cr);
    if (drawn) {
      // The turned text's glyphs stand left of its baseline.
      cairo_font_extents_t fe;
      cairo_font_extents(cr, &fe);
      const double w = text_width(cr, text);
      drawn->has_y_title = true;
      drawn->y_title = {title_x - fe.ascent, area.y + area.h / 2 - w / 2, fe.ascent + fe.descent, w};
    }
  } else if (!m.y_label.empty()) {
    show_text(cr, fitting(cr, m.y_label, m.y_short_label, area.w), cell.x + 6, area.y - 6, 0);
  }
  if (titled) {
    font(cr, 12, true);
    show_text(cr, m.title, area.x + area.w / 2, cell.y + 18, 0.5);
  }
  // The table at the top right; a ramp under it.
  const double table_h = table && m.table_beside ? 15.0 * table->lines.size() + 8 : 0;
  if (table && m.table_beside) draw_table(cr, *table, area.x + area.w + 8, area.y, right - 12);
  const double ramp_top = area.y + 10 + (table_h > 0 ? table_h + 14 : 0);
  const double ramp_h = std::min(area.y + area.h - ramp_top - 10, 220.0);
  if (m.has_ramp) draw_ramp(cr, m.ramp, m.ramp_title, false, area.x + area.w + 10, ramp_top, ramp_h);
  if (m.has_ramp2) draw_ramp(cr, m.ramp2, m.ramp2_title, true, area.x + area.w + (m.has_ramp ? 80 : 10), ramp_top, ramp_h);
  if (m.legend_below)
    legend_rows(cr, m.legend, m.legend_title, area.x, area.y + area.h + 46, area.w, true);
  else if (layout.boxes.has_legend)
    draw_legend(cr, layout.boxes.legend, distinct(m.legend));
  if (inset)
    if (const Mark* text = inset_of(m)) draw_inset(cr, *text, *inset);
}

std::string first_text(const std::vector<Input>& texts, const std::string& role, const GraphInputs& in) {
  for (const Input& t : texts)
    if (t.role == role)
      if (std::string s = in.text(t); !s.empty()) return s;
  return {};
}

std::optional<double> layout_number(const Template& t, const GraphInputs& in, const char* role) {
  for (const Input& input : t.layout)
    if (input.role == role)
      if (const std::optional<double> v = in.number(input); v && *v >= 1) return v;
  return std::nullopt;
}

// The grid of a graph: the plots shown, in rows and columns.
struct Grid {
  std::vector<const Plot*> plots;
  int rows = 1, columns = 1;
  std::optional<double> height;
  double head = kTitleHeight;  // the title, subtitle and BY line above the plots
};

Grid grid_of(const Template& t, const GraphInputs* in) {
  Grid g;
  for (const Plot& plot : t.plots)
    if (!in || in->shows(plot)) g.plots.push_back(&plot);
  g.columns = t.columns;
  g.rows = t.rows;
  if (in && !in->by_line().empty()) g.head += 18;
  if (in && (!t.layout.empty() || g.plots.size() != t.plots.size())) {
    const int n = std::max<int>(1, static_cast<int>(g.plots.size()));
    // Without a number of columns sent: the template's columns, or one more
    // where that leaves fewer cells empty or keeps to the template's rows.
    if (const std::optional<double> c = layout_number(t, *in, "columns")) {
      g.columns = static_cast<int>(*c);
    } else {
      const int narrow = std::max(1, t.columns), wide = narrow + 1;
      const int narrow_rows = (n + narrow - 1) / narrow, wide_rows = (n + wide - 1) / wide;
      const bool widen = narrow_rows > t.rows || wide_rows * wide - n < narrow_rows * narrow - n;
      g.columns = widen && n > narrow ? wide : narrow;
    }
    g.columns = std::max(1, std::min(g.columns, n));
    g.rows = (n + g.columns - 1) / g.columns;
    if (const std::optional<double> r = layout_number(t, *in, "rows")) g.rows = std::max(g.rows, static_cast<int>(*r));
    g.height = layout_number(t, *in, "height");
  }
  return g;
}

GraphSize size_of(const Grid& g) {
  const int cell_w = g.columns > 1 ? 420 : 640;
  const int cell_h = g.rows > 1 ? 250 : 400;
  const int head = static_cast<int>(g.head);
  int height = head + cell_h * g.rows;
  if (g.height) height = std::max(head + 200, static_cast<int>(*g.height));
  return {cell_w * g.columns, height};
}

// The graph's texts above its plots: the title, the BY line of its BY
// group as the listing shows it, the subtitle.
void draw_head(cairo_t* cr, const Template& t, const GraphInputs& in, const GraphSize& size, DrawnGraph* drawn) {
  std::string title = first_text(t.texts, "title", in);
  if (title.empty()) title = in.graph().label;
  std::string subtitle;  // every subtitle text sent ("p1, p2" for a pair)
  for (const Input& text : t.texts)
    if (text.role == "subtitle")
      if (const std::string s = in.text(text); !s.empty() && subtitle.find(s) == std::string::npos)
        subtitle += (subtitle.empty() ? "" : ", ") + s;
  const std::string by = in.by_line();
  font(cr, 15, true);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  title = fitting(cr, title, "", size.width - 20);
  show_text(cr, title, size.width / 2.0, 24, 0.5);
  font(cr, 12);
  double line = 44;
  std::string by_shown;
  if (!by.empty()) {
    by_shown = fitting(cr, by, "", size.width - 20);
    show_text(cr, by_shown, size.width / 2.0, line, 0.5);
    line += 18;
  }
  subtitle = fitting(cr, subtitle, "", size.width - 20);
  show_text(cr, subtitle, size.width / 2.0, line, 0.5);
  if (drawn) {
    drawn->title = title;
    drawn->subtitle = subtitle;
    drawn->by_line = by_shown;
  }
}

void draw_graph(cairo_t* cr, const Template& t, const GraphInputs& in, DrawnGraph* drawn = nullptr) {
  const Grid grid = grid_of(t, &in);
  const GraphSize size = size_of(grid);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  if (drawn) drawn->size = size;
  draw_head(cr, t, in, size, drawn);
  const double head = grid.head;
  const double cell_w = static_cast<double>(size.width) / grid.columns;
  const double cell_h = (size.height - head) / grid.rows;
  // The plots of a panel share their value axis: x when every plot runs
  // its values along x (distributions and boxes), else y (quantile plots).
  std::vector<PlotModel> models;
  std::vector<std::pair<Range, Range>> ranges;
  bool values_on_x = t.shared_axis, values_on_y = t.shared_axis;
  for (const Plot* plot : grid.plots) {
    models.push_back(model_plot(*plot, in));
    ranges.push_back(axis_ranges(models.back()));
    values_on_x = values_on_x && plot->value_axis_x;
    values_on_y = values_on_y && !plot->value_axis_x && models.back().x_ticks.empty() && !models.back().square;
  }
  if (models.size() > 1 && (values_on_x || values_on_y)) {
    Range shared;
    for (const auto& r : ranges) {
      const Range& one = values_on_x ? r.first : r.second;
      shared.add(one.lo);
      shared.add(one.hi);
    }
    for (auto& r : ranges) (values_on_x ? r.first : r.second) = shared;
  }
  auto cell_of = [&](std::size_t k) {
    const int r = static_cast<int>(k) / grid.columns, c = static_cast<int>(k) % grid.columns;
    return Area{c * cell_w, head + r * cell_h, cell_w, cell_h};
  };
  auto odds_ratio_of = [&](std::size_t k) {
    const std::vector<Layer>& layers = grid.plots[k]->layers;
    return std::find_if(layers.begin(), layers.end(), [](const Layer& l) { return l.kind == LayerKind::odds_ratio; });
  };
  std::vector<PlotLayout> layouts;
  for (std::size_t k = 0; k < models.size(); ++k)
    layouts.push_back(layout_plot(cr, cell_of(k), models[k], ranges[k].first, ranges[k].second, nullptr));
  // Plots sharing the x axis keep their areas aligned: each takes the
  // widest margins any of them needs (a legend moved beside one of them).
  if (models.size() > 1 && values_on_x) {
    Margins widest;
    for (const PlotLayout& l : layouts) {
      widest.left = std::max(widest.left, l.margins.left);
      widest.right = std::max(widest.right, l.margins.right);
    }
    for (std::size_t k = 0; k < models.size(); ++k)
      if (layouts[k].margins.left != widest.left || layouts[k].margins.right != widest.right)
        layouts[k] = layout_plot(cr, cell_of(k), models[k], ranges[k].first, ranges[k].second, &widest);
  }
  for (std::size_t k = 0; k < models.size(); ++k) {
    // An odds-ratio plot lays out its own axes (odds_ratio_layers.h).
    const auto odds_ratio = odds_ratio_of(k);
    if (odds_ratio != grid.plots[k]->layers.end()) {
      const Area cell = cell_of(k);
      draw_odds_ratio_layer(cr, {cell.x, cell.y, cell.w, cell.h}, *odds_ratio, in);
      continue;
    }
    DrawnPlot* record = nullptr;
    if (drawn) record = &drawn->plots.emplace_back();
    draw_plot(cr, cell_of(k), models[k], ranges[k].first, layouts[k], record);
  }
  // A factoid the graph carries: inside the first plot, at its top left.
  draw_factoids(cr, in.graph(), {70, head + 16, cell_w - 90, cell_h - 80});
}

struct SurfaceCloser {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextCloser {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceCloser>;

bool failed(cairo_status_t status, std::string* why) {
  if (status == CAIRO_STATUS_SUCCESS) return false;
  *why = cairo_status_to_string(status);
  return true;
}

bool draw_on(cairo_surface_t* surface, const Template& t, const GraphInputs& in, std::string* why) {
  if (failed(cairo_surface_status(surface), why)) return false;
  std::unique_ptr<cairo_t, ContextCloser> cr(cairo_create(surface));
  draw_graph(cr.get(), t, in);
  return !failed(cairo_status(cr.get()), why);
}

}  // namespace

namespace {

// cairo and the font library keep their font caches for the process; they
// are given back at exit, so that a run leaves no memory behind. Whatever
// draws text first registers it.
void release_font_caches() {
  cairo_debug_reset_static_data();
  FcFini();
}

void release_font_caches_at_exit() {
  static const bool registered = std::atexit(&release_font_caches) == 0;
  (void)registered;
}

}  // namespace

GraphSize graph_size(const Template& t, const GraphInputs& in) { return size_of(grid_of(t, &in)); }

DrawnGraph drawn_graph(const Template& t, const GraphInputs& in) {
  release_font_caches_at_exit();
  DrawnGraph drawn;
  const GraphSize size = graph_size(t, in);
  const cairo_rectangle_t extents{0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
  Surface surface(cairo_recording_surface_create(CAIRO_CONTENT_COLOR, &extents));
  std::unique_ptr<cairo_t, ContextCloser> cr(cairo_create(surface.get()));
  draw_graph(cr.get(), t, in, &drawn);
  return drawn;
}

bool write_graph_files(const Template& t, const GraphInputs& in, const std::string& svg_path,
                       const std::string& png_path, std::string* why) {
  release_font_caches_at_exit();
  const GraphSize size = graph_size(t, in);
  {
    Surface svg(cairo_svg_surface_create(svg_path.c_str(), size.width, size.height));
    if (!draw_on(svg.get(), t, in, why)) return false;
    cairo_surface_finish(svg.get());  // writes the rest of the file
    if (failed(cairo_surface_status(svg.get()), why)) return false;
  }
  Surface png(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height));
  if (!draw_on(png.get(), t, in, why)) return false;
  return write_png_file(png.get(), png_path, why);
}

}  // namespace zav::render
