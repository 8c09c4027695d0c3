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
      const double lo = bins.breaks.front(), hi = bins.breaks.back();
      Mark curve{Mark::curve};
      curve.colour = layer.kind == LayerKind::normal_density ? 1 : 2;
      curve.width = 2;
      std::vector<double> at;
      for (int k = 0; k <= 160; ++k) at.push_back(lo + (hi - lo) * k / 160.0);
      std::vector<double> density;
      if (layer.kind == LayerKind::kernel_density) {
        density = kernel_density(v, silverman_bandwidth(v), at);
      } else {
        const std::vector<double> logs = layer_values(layer, in, lognormal);
        const double mu = mean_of(lognormal ? logs : v), sd = standard_deviation(lognormal ? logs : v);
        for (double x : at) {
          double d = 0;
          if (sd > 0 && (!lognormal || x > 0)) {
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
        m.y.add(curve.ys.back());
      }
      m.legend.push_back({lognormal && layer.kind == LayerKind::normal_density ? "Lognormal" : caption_of(layer, in),
                          Mark::curve, curve.colour});
      m.marks.push_back(std::move(curve));
      break;
    }
    case LayerKind::inset: {
      char line[3][64];
      std::snprintf(line[0], sizeof line[0], "N %d", static_cast<int>(v.size()));
      std::snprintf(line[1], sizeof line[1], "Mean %.4g", mean_of(v));
      std::snprintf(line[2], sizeof line[2], "Std Dev %.4g", standard_deviation(v));
      Mark text{Mark::text};
      text.lines = {line[0], line[1], line[2]};
      m.marks.push_back(std::move(text));
      break;
    }
    default: break;
  }
}

void add_box(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  const Input* values = find_input(layer, "values");
  if (!values) return;
  const std::vector<double> v = in.numbers(*values);
  const Groups groups = group_rows(layer, in, v.size());
  const std::size_t g = groups.keys.size();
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
    Mark mean{Mark::points};
    mean.xs = {mean_of(members)};
    mean.ys = {position};
    mean.colour = 1;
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
  for (const char* role : {"view_min", "view_max"}) {
    const Input* view = find_input(layer, role);
    if (view)
      if (const std::optional<double> v = in.number(*view)) m.x.add(*v);
  }
  if (!lo || !hi) return;
  Mark band{Mark::band};
  band.a = *lo;
  band.b = *hi;
  // The equivalence limits of TOST are two-sided whatever the sides flags say.
  const bool tost = layer_flag(layer, in, "tost");
  band.open_low = !tost && layer_flag(layer, in, "lower_open");
  band.open_high = !tost && layer_flag(layer, in, "upper_open");
  band.colour = 0;
  m.x.add(*lo);
  m.x.add(*hi);
  m.legend.push_back({caption_of(layer, in), Mark::band, 0});
  m.marks.push_back(std::move(band));
}

void add_intervals(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  m.categorical_y = true;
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
    bar.open_low = (input("lower_open") && in.flag(*input("lower_open"))) || !usable(bar.a);
    bar.open_high = (input("upper_open") && in.flag(*input("upper_open"))) || !usable(bar.c);
    bar.colour = bar.equivalence ? 2 : 0;
    std::string label;
    if (const Input* l = input("label"); l && in.present(*l)) {
      for (const std::string& t : in.texts(*l))
        if (!t.empty()) {
          label = t;
          break;
        }
    }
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
    line.colour = mean_layer ? (g < 0 ? 1 : 1 + static_cast<std::size_t>(g) * 2) : (g < 0 ? 0 : static_cast<std::size_t>(g) * 2);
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
std::string fitting(cairo_t* cr, const std::string& longer, const std::string& shorter, double room) {
  if (text_width(cr, longer) <= room || shorter.empty()) {
    std::string t = longer;
    while (t.size() > 4 && text_width(cr, t) > room) t = t.substr(0, t.size() - 4) + "...";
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

std::vector<double> value_ticks(const Range& r) {
  std::vector<double> ticks;
  for (double t : pretty_breaks(r.lo, r.hi, 5))
    if (t >= r.lo - 1e-9 * (r.hi - r.lo) && t <= r.hi + 1e-9 * (r.hi - r.lo)) ticks.push_back(t);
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

void stroke_marks(cairo_t* cr, const Frame& f, const std::vector<Mark>& marks, const PlotModel& m, int facet) {
  const Area& a = f.area();
  for (const Mark& mk : marks) {
    if (mk.facet != facet) continue;
    if (stroke_effect_mark(cr, f, mk)) continue;
    const Colour c = palette(mk.colour);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_line_width(cr, mk.width);
    switch (mk.kind) {
      case Mark::band: {
        const double x0 = mk.open_low ? a.x : f.px(mk.a), x1 = mk.open_high ? a.x + a.w : f.px(mk.b);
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
        const double x0 = usable(mk.a) ? f.px(mk.a) : a.x, x1 = usable(mk.c) ? f.px(mk.c) : a.x + a.w;
        set_colour(cr, c);
        cairo_set_line_width(cr, 2.5);
        cairo_move_to(cr, x0, y);
        cairo_line_to(cr, x1, y);
        cairo_stroke(cr);
        cairo_set_line_width(cr, 2);
        if (!mk.open_low || usable(mk.a)) {
          cairo_move_to(cr, x0, y - 8);
          cairo_line_to(cr, x0, y + 8);
        } else {  // an arrow: the interval is open on this side
          cairo_move_to(cr, x0 + 10, y - 6);
          cairo_line_to(cr, x0, y);
          cairo_line_to(cr, x0 + 10, y + 6);
        }
        if (!mk.open_high || usable(mk.c)) {
          cairo_move_to(cr, x1, y - 8);
          cairo_line_to(cr, x1, y + 8);
        } else {
          cairo_move_to(cr, x1 - 10, y - 6);
          cairo_line_to(cr, x1, y);
          cairo_line_to(cr, x1 - 10, y + 6);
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
        font(cr, 9);
        cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
        for (std::size_t k = 0; k < mk.xs.size() && k < mk.lines.size(); ++k) {
          const double x = f.px(mk.xs[k]), y = f.py(mk.ys[k]);
          // Left of the point in the right half of the plot, so that labels stay inside.
          const bool left = x > a.x + a.w * 0.75;
          show_text(cr, mk.lines[k], left ? x - 5 : x + 5, y - 4, left ? 1 : 0);
        }
        break;
      case Mark::table:
        break;  // drawn beside or in place of the plot (draw_plot)
      case Mark::error_bar:
      case Mark::ribbon:
      case Mark::column:
      case Mark::vertical_box: break;  // drawn by stroke_effect_mark
      case Mark::text: {
        font(cr, 11);
        double width = 0;
        for (const std::string& line : mk.lines) width = std::max(width, text_width(cr, line));
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        cairo_rectangle(cr, a.x + 6, a.y + 6, width + 12, 16.0 * mk.lines.size() + 6);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
        for (std::size_t k = 0; k < mk.lines.size(); ++k) show_text(cr, mk.lines[k], a.x + 12, a.y + 22 + 16.0 * k);
        break;
      }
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

// Where the legend goes: the clearest corner of the plot area when it
// covers nothing drawn; otherwise (when may_narrow) a column right of the
// plot area, which narrows by that much.
Box place_legend(cairo_t* cr, Area& area, Range x, Range y, const PlotModel& m, bool may_narrow) {
  const auto [w, h] = legend_size(cr, distinct(m.legend));
  std::vector<Point> ink;
  std::vector<Box> kept;
  plot_ink(cr, Frame(area, x, y), m.marks, &ink, &kept);
  const LegendCorner corner = clearest_corner({area.x, area.y, area.w, area.h}, w, h, 6, ink, kept);
  if (corner.covered == 0 || !may_narrow || area.w - w - 12 < area.w / 2) return corner.box;
  area.w -= w + 12;
  return {area.x + area.w + 8, area.y, w, h};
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
    y.lo = 0;
    y.hi = m.y.empty() ? 1 : m.y.hi * 1.4;  // room above the bars for the inset and the legend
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

void draw_plot(cairo_t* cr, const Area& cell, const PlotModel& m, Range x, Range y) {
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
  font(cr, 11);
  double tick_room = 0;
  for (const auto& [v, text] : m.y_ticks) tick_room = std::max(tick_room, text_width(cr, text));
  const double left = std::max(64.0, std::min(tick_room + 30, cell.w * 0.35));
  // Room at the right for a table or a colour ramp, below for the legend.
  double right = 16;
  if (table && m.table_beside) {
    font(cr, 10);
    double w = 0;
    for (std::size_t k = 0; k < table->lines.size(); ++k)
      w = std::max(w, text_width(cr, table->lines[k]) + (k < table->values.size() ? text_width(cr, table->values[k]) : 0));
    right = std::min(w + 40, cell.w * 0.3);
  }
  if (m.has_ramp) right = std::max(right, 78.0);
  if (m.has_ramp2) right += 70;
  const double top = titled ? 26 : 10;
  const double legend_h =
      m.legend_below ? legend_rows(cr, m.legend, m.legend_title, cell.x + left, 0, cell.w - left - right, false) : 0;
  Area area{cell.x + left, cell.y + top, cell.w - left - right, cell.h - top - 50 - legend_h};
  // A legend in the plot area goes where it covers no data; the column
  // beside the plot is not free when a table or a colour ramp stands there.
  const bool beside_taken = (table && m.table_beside) || m.has_ramp || m.has_ramp2;
  const Box legend = m.legend.empty() || m.legend_below ? Box{} : place_legend(cr, area, x, y, m, !beside_taken);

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
    stroke_marks(cr, f, m.marks, m, k);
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
        show_text(cr, tick_text(t), f.px(t), part.y + part.h + 18, 0.5);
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
      show_text(cr, tick_text(t), area.x - 8, f.py(t) + 4, 1);
    }
  } else {
    for (const auto& [v, text] : m.y_ticks)
      show_text(cr, fitting(cr, text, "", left - 14), area.x - 8, f.py(v) + 4, 1);
  }
  // Axis texts.
  font(cr, 12);
  if (!m.x_label.empty())
    show_text(cr, fitting(cr, m.x_label, m.x_short_label, area.w), area.x + area.w / 2, area.y + area.h + 38, 0.5);
  if (!m.y_label.empty() && m.y_ticks.empty() && !m.categorical_y) {
    cairo_save(cr);
    cairo_translate(cr, cell.x + 16, area.y + area.h / 2);
    cairo_rotate(cr, -M_PI / 2);
    show_text(cr, fitting(cr, m.y_label, m.y_short_label, area.h), 0, 0, 0.5);
    cairo_restore(cr);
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
  else
    draw_legend(cr, legend, distinct(m.legend));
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
};

Grid grid_of(const Template& t, const GraphInputs* in) {
  Grid g;
  for (const Plot& plot : t.plots)
    if (!in || in->shows(plot)) g.plots.push_back(&plot);
  g.columns = t.columns;
  g.rows = t.rows;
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
  int height = static_cast<int>(kTitleHeight) + cell_h * g.rows;
  if (g.height) height = std::max(static_cast<int>(kTitleHeight) + 200, static_cast<int>(*g.height));
  return {cell_w * g.columns, height};
}

void draw_graph(cairo_t* cr, const Template& t, const GraphInputs& in) {
  const Grid grid = grid_of(t, &in);
  const GraphSize size = size_of(grid);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  std::string title = first_text(t.texts, "title", in);
  if (title.empty()) title = in.graph().label;
  std::string subtitle;  // every subtitle text sent ("p1, p2" for a pair)
  for (const Input& text : t.texts)
    if (text.role == "subtitle")
      if (const std::string s = in.text(text); !s.empty() && subtitle.find(s) == std::string::npos)
        subtitle += (subtitle.empty() ? "" : ", ") + s;
  font(cr, 15, true);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  show_text(cr, fitting(cr, title, "", size.width - 20), size.width / 2.0, 24, 0.5);
  font(cr, 12);
  show_text(cr, fitting(cr, subtitle, "", size.width - 20), size.width / 2.0, 44, 0.5);
  const double cell_w = static_cast<double>(size.width) / grid.columns;
  const double cell_h = (size.height - kTitleHeight) / grid.rows;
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
  for (int r = 0; r < grid.rows; ++r)
    for (int c = 0; c < grid.columns; ++c) {
      const std::size_t k = static_cast<std::size_t>(r * grid.columns + c);
      if (k >= models.size()) continue;
      // An odds-ratio plot lays out its own axes (odds_ratio_layers.h).
      const auto odds_ratio = std::find_if(t.plots[k].layers.begin(), t.plots[k].layers.end(),
                                           [](const Layer& l) { return l.kind == LayerKind::odds_ratio; });
      if (odds_ratio != t.plots[k].layers.end()) {
        draw_odds_ratio_layer(cr, {c * cell_w, kTitleHeight + r * cell_h, cell_w, cell_h}, *odds_ratio, in);
        continue;
      }
      draw_plot(cr, {c * cell_w, kTitleHeight + r * cell_h, cell_w, cell_h}, models[k], ranges[k].first,
                ranges[k].second);
    }
  // A factoid the graph carries: inside the first plot, at its top left.
  draw_factoids(cr, in.graph(), {70, kTitleHeight + 16, cell_w - 90, cell_h - 80});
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

GraphSize graph_size(const Template& t, const GraphInputs& in) { return size_of(grid_of(t, &in)); }

namespace {

// cairo and the font library keep their font caches for the process; they
// are given back at exit, so that a run leaves no memory behind.
void release_font_caches() {
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace

bool write_graph_files(const Template& t, const GraphInputs& in, const std::string& svg_path,
                       const std::string& png_path, std::string* why) {
  static const bool release_at_exit = std::atexit(&release_font_caches) == 0;
  (void)release_at_exit;
  const GraphSize size = graph_size(t, in);
  {
    Surface svg(cairo_svg_surface_create(svg_path.c_str(), size.width, size.height));
    if (!draw_on(svg.get(), t, in, why)) return false;
    cairo_surface_finish(svg.get());  // writes the rest of the file
    if (failed(cairo_surface_status(svg.get()), why)) return false;
  }
  Surface png(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height));
  if (!draw_on(png.get(), t, in, why)) return false;
  cairo_surface_flush(png.get());
  return !failed(cairo_surface_write_to_png(png.get(), png_path.c_str()), why);
}

}  // namespace zav::render
