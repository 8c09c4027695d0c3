// The effect plot's fit layer in its styles and the drawing of its own
// marks, and factoid insets.
#include "render/effect_layers.h"

#include <set>

#include "render/text_boxes.h"
#include "zav/verify.h"

namespace platform::render {

namespace {

// The x positions of the rows: the numbers of the x column, or for a
// character column the 1-based position of each row's text, with the
// texts as ticks.
std::vector<double> x_positions(PlotModel& m, const Input& x, const GraphInputs& in) {
  const output::ColumnRecord* column = in.column(x);
  if (!column || column->type != zav::COLUMN_CHARACTER) return in.numbers(x);
  std::vector<double> xs;
  std::vector<std::string> seen;
  for (const std::string& t : in.texts(x)) {
    auto it = std::find(seen.begin(), seen.end(), t);
    if (it == seen.end()) {
      seen.push_back(t);
      it = seen.end() - 1;
    }
    xs.push_back(static_cast<double>(it - seen.begin()) + 1);
    m.x_ticks[xs.back()] = t;
  }
  return xs;
}

std::string text_of(const Layer& layer, const GraphInputs& in, const char* role) {
  const Input* input = find_input(layer, role);
  return input ? in.text(*input) : std::string();
}

double number_of(const Layer& layer, const GraphInputs& in, const char* role, double fallback) {
  const Input* input = find_input(layer, role);
  if (!input) return fallback;
  const std::optional<double> v = in.number(*input);
  return v && usable(*v) ? *v : fallback;
}

std::vector<double> optional_numbers(const Layer& layer, const GraphInputs& in, const char* role, std::size_t rows) {
  const Input* input = find_input(layer, role);
  std::vector<double> v = input && in.column(*input) ? in.numbers(*input) : std::vector<double>{};
  v.resize(rows, NAN);
  return v;
}

// The layout of the fit's marks, as shares of the least step between x
// values, and how strongly they are filled.
constexpr double kGroupSpan = 0.8;       // the groups at one x together: this share of a step
constexpr double kBoxHalfWidth = 0.3;    // a box's half width: this share of a step, over the groups
constexpr double kStackedWidth = 0.6;    // a stacked bar's width: this share of a step
constexpr double kRibbonAlphaScale = 0.35, kRibbonAlphaFloor = 0.1;
constexpr double kColumnAlphaFloor = 0.3, kColumnAlphaScale = 0.4;
constexpr std::size_t kBarErrorColour = 5;  // the error bars over bars
constexpr double kLineWidth = 2.5, kLineWithPointsWidth = 2, kPointsWidth = 4;
constexpr double kLegendHeadroom = 0.2;  // room above the fit for the legend: this share of the y span

// What the layer's style draws: bars, boxes, a line or points, and the
// limits as a band or bars; its fill and its legend captions.
struct EffectStyle {
  std::string name;
  bool bars = false, limit_band = false, limit_bars = false, line = false, points = false;
  double alpha = 1;
  std::string caption, limit_caption;
};

EffectStyle effect_style(const Layer& layer, const GraphInputs& in, bool has_limits) {
  EffectStyle s;
  const std::string& style = s.name = text_of(layer, in, "style");
  s.bars = style == "STACKED" || style == "SIDEBYSIDE" || style == "BARERR";
  // Bars show their limits as error bars only.
  s.limit_band = has_limits && !s.bars && (style == "BAND" || style == "ERRBARBAND" || number_of(layer, in, "limits", 0) != 0);
  s.limit_bars = has_limits && (style == "ERRBAR" || style == "ERRBARCONNECT" || style == "ERRBARBAND" ||
                                style == "BARERR" || number_of(layer, in, "limit_bars", 0) != 0);
  s.line = style.empty() || style == "ERRBARCONNECT" || style == "SERIES" || style == "BAND" || style == "ERRBARBAND" ||
           number_of(layer, in, "connect", 0) != 0;
  s.points = style == "PLOT" || style == "ERRBAR" || style == "ERRBARCONNECT";
  s.alpha = 1 - std::clamp(number_of(layer, in, "transparency", 0.75), 0.0, 0.95);
  s.caption = text_of(layer, in, "caption");
  if (s.caption.empty()) s.caption = layer.caption;
  s.limit_caption = text_of(layer, in, "limit_caption");
  if (s.limit_caption.empty()) s.limit_caption = "Limits";
  return s;
}

// The layer's columns, and what the bars and boxes are laid out by: the
// least step between distinct x values, the number of groups and each
// x's stacked height so far.
struct EffectRows {
  std::vector<double> xs, ys, lower, upper;
  double step = 1;
  double group_count = 0;
  std::map<double, double> stack_top;
};

// The least step between the distinct usable x values (1 when fewer than two).
double least_step(const std::vector<double>& xs, std::size_t rows) {
  std::set<double> distinct;
  for (std::size_t r = 0; r < rows; ++r)
    if (usable(xs[r])) distinct.insert(xs[r]);
  double step = 1;
  for (auto it = distinct.begin(); it != distinct.end() && std::next(it) != distinct.end(); ++it)
    step = std::min(step == 1 && it == distinct.begin() ? *std::next(it) - *it : step, *std::next(it) - *it);
  return step;
}

// A group's boxes, one at each of its x values, offset from the others'.
void add_boxes(PlotModel& m, const EffectRows& d, std::size_t g, const std::vector<std::size_t>& rs) {
  std::map<double, std::vector<double>> at;
  for (std::size_t r : rs) at[d.xs[r]].push_back(d.ys[r]);
  for (const auto& [x, values] : at) {
    Mark box{Mark::vertical_box};
    box.position =
        x + (d.group_count > 1 ? (static_cast<double>(g) - (d.group_count - 1) / 2) * d.step * kGroupSpan / d.group_count : 0);
    box.stats = box_statistics(values);
    box.b = d.step * kBoxHalfWidth / d.group_count;  // half its width
    box.colour = g;
    m.x.add(box.position - box.b);
    m.x.add(box.position + box.b);
    m.y.add(box.stats.lower_whisker);
    m.y.add(box.stats.upper_whisker);
    for (double o : box.stats.outliers) m.y.add(o);
    m.marks.push_back(std::move(box));
  }
}

// A group's limits as a band through its rows with both limits.
void add_limit_ribbon(PlotModel& m, const EffectRows& d, const EffectStyle& s, std::size_t g,
                      const std::vector<std::size_t>& rs) {
  Mark ribbon{Mark::ribbon};
  ribbon.colour = g;
  ribbon.alpha = kRibbonAlphaScale * s.alpha + kRibbonAlphaFloor;
  for (std::size_t r : rs) {
    if (!usable(d.lower[r]) || !usable(d.upper[r])) continue;
    ribbon.xs.push_back(d.xs[r]);
    ribbon.ys.push_back(d.lower[r]);
    ribbon.ys2.push_back(d.upper[r]);
    m.y.add(d.lower[r]);
    m.y.add(d.upper[r]);
  }
  if (!ribbon.xs.empty()) m.marks.push_back(std::move(ribbon));
}

// An error bar at `at` from lower to upper, held on the y axis.
void add_error_bar(PlotModel& m, double at, double lower, double upper, std::size_t colour) {
  Mark bar{Mark::error_bar};
  bar.position = at;
  bar.a = lower;
  bar.c = upper;
  bar.colour = colour;
  m.y.add(lower);
  m.y.add(upper);
  m.marks.push_back(bar);
}

// A group's bars, side by side with the other groups' or stacked on them,
// with error bars over them for BARERR; the column is drawn before its
// error bars.
void add_bars(PlotModel& m, EffectRows& d, const EffectStyle& s, std::size_t g, const std::vector<std::size_t>& rs) {
  const std::string& style = s.name;
  const double width = style == "STACKED" ? d.step * kStackedWidth : d.step * kGroupSpan / d.group_count;
  Mark column{Mark::column};
  column.colour = g;
  column.alpha = kColumnAlphaFloor + kColumnAlphaScale * s.alpha;
  for (std::size_t r : rs) {
    const double x = d.xs[r], y = d.ys[r];
    const double centre = style == "STACKED" ? x : x + (static_cast<double>(g) - (d.group_count - 1) / 2) * width;
    const double base = style == "STACKED" ? d.stack_top[x] : 0;
    column.xs.push_back(centre - width / 2);
    column.xs.push_back(centre + width / 2);
    column.ys.push_back(base);
    column.ys2.push_back(base + y);
    if (style == "STACKED") d.stack_top[x] = base + y;
    m.x.add(centre - width / 2);
    m.x.add(centre + width / 2);
    m.y.add(base);
    m.y.add(base + y);
    if (s.limit_bars && style == "BARERR" && usable(d.lower[r]) && usable(d.upper[r]))
      add_error_bar(m, centre, d.lower[r], d.upper[r], kBarErrorColour);
  }
  m.marks.insert(m.marks.end() - (style == "BARERR" && s.limit_bars ? static_cast<long>(rs.size()) : 0), std::move(column));
}

// A group's limits as an error bar at each row with either limit.
void add_limit_bars(PlotModel& m, const EffectRows& d, std::size_t g, const std::vector<std::size_t>& rs) {
  for (std::size_t r : rs) {
    if (!usable(d.lower[r]) && !usable(d.upper[r])) continue;
    add_error_bar(m, d.xs[r], d.lower[r], d.upper[r], g);
  }
}

// A group's fit as a line or points through its rows.
Mark fit_mark(PlotModel& m, const EffectRows& d, const EffectStyle& s, std::size_t g, const std::vector<std::size_t>& rs) {
  Mark fit{s.line ? Mark::polyline : Mark::points};
  fit.colour = g;
  fit.width = s.line ? (s.points ? kLineWithPointsWidth : kLineWidth) : kPointsWidth;
  for (std::size_t r : rs) {
    fit.xs.push_back(d.xs[r]);
    fit.ys.push_back(d.ys[r]);
    m.x.add(d.xs[r]);
    m.y.add(d.ys[r]);
  }
  return fit;
}

}  // namespace

void add_effect_fit(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  const Input* x_in = find_input(layer, "x");
  const Input* y_in = find_input(layer, "y");
  if (!x_in || !y_in || !in.column(*x_in) || !in.column(*y_in)) return;
  EffectRows d;
  d.xs = x_positions(m, *x_in, in);
  d.ys = in.numbers(*y_in);
  const std::size_t rows = std::min(d.xs.size(), d.ys.size());
  d.lower = optional_numbers(layer, in, "lower", rows);
  d.upper = optional_numbers(layer, in, "upper", rows);
  const Groups groups = group_rows(layer, in, rows);
  const bool has_limits =
      std::any_of(d.lower.begin(), d.lower.end(), usable) || std::any_of(d.upper.begin(), d.upper.end(), usable);
  const EffectStyle s = effect_style(layer, in, has_limits);
  d.step = least_step(d.xs, rows);
  d.group_count = static_cast<double>(groups.keys.size());

  bool limits_in_legend = false;
  for (std::size_t g = 0; g < groups.keys.size(); ++g) {
    std::vector<std::size_t> rs;
    for (std::size_t r = 0; r < rows; ++r)
      if (groups.of_row[r] == static_cast<int>(g) && usable(d.xs[r]) && usable(d.ys[r])) rs.push_back(r);
    if (rs.empty()) continue;
    std::stable_sort(rs.begin(), rs.end(), [&](std::size_t a, std::size_t b) { return d.xs[a] < d.xs[b]; });
    const std::string label = groups.labels[g].empty() ? s.caption : groups.labels[g];
    if (s.name == "BOX") {
      add_boxes(m, d, g, rs);
      m.legend.push_back({label, Mark::band, g});
      continue;
    }
    if (s.limit_band) add_limit_ribbon(m, d, s, g, rs);
    if (s.bars) {
      add_bars(m, d, s, g, rs);
      m.legend.push_back({label, Mark::band, g});
      continue;
    }
    if (s.limit_bars) add_limit_bars(m, d, g, rs);
    Mark fit = fit_mark(m, d, s, g, rs);
    m.legend.push_back({label, fit.kind, g});
    if ((s.limit_band || s.limit_bars) && !limits_in_legend && groups.keys.size() == 1) {
      m.legend.push_back({s.limit_caption, s.limit_band ? Mark::band : Mark::polyline, g});
      limits_in_legend = true;
    }
    m.marks.push_back(std::move(fit));
  }
  const double view_min = number_of(layer, in, "view_min", NAN), view_max = number_of(layer, in, "view_max", NAN);
  if (usable(view_min)) m.y.add(view_min);
  if (usable(view_max)) m.y.add(view_max);
  if (s.bars) m.y.add(0);
  // Room above the fit for the legend at the top right.
  if (!m.y.empty()) m.y.add(m.y.hi + kLegendHeadroom * std::max(m.y.hi - m.y.lo, 1e-9));
}

void stroke_error_bar(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel&) {
  const Colour c = palette(mk.colour);
  const double x = f.px(mk.position), cap = 5;
  const double lo = usable(mk.a) ? f.py(mk.a) : f.area().y + f.area().h, hi = usable(mk.c) ? f.py(mk.c) : f.area().y;
  set_colour(cr, c);
  cairo_set_line_width(cr, 1.5);
  cairo_move_to(cr, x, lo);
  cairo_line_to(cr, x, hi);
  for (double y : {lo, hi}) {
    cairo_move_to(cr, x - cap, y);
    cairo_line_to(cr, x + cap, y);
  }
  cairo_stroke(cr);
}

void stroke_ribbon(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel&) {
  ZAV_ASSERT(mk.ys.size() == mk.xs.size() && mk.ys2.size() == mk.xs.size());
  if (mk.xs.empty()) return;
  set_colour(cr, palette(mk.colour), mk.alpha);
  for (std::size_t k = 0; k < mk.xs.size(); ++k) {
    if (k == 0) cairo_move_to(cr, f.px(mk.xs[k]), f.py(mk.ys2[k]));
    else cairo_line_to(cr, f.px(mk.xs[k]), f.py(mk.ys2[k]));
  }
  for (std::size_t k = mk.xs.size(); k-- > 0;) cairo_line_to(cr, f.px(mk.xs[k]), f.py(mk.ys[k]));
  cairo_close_path(cr);
  cairo_fill(cr);
}

void stroke_column(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel&) {
  ZAV_ASSERT(mk.xs.size() == 2 * mk.ys.size() && mk.ys2.size() == mk.ys.size() && "x0, x1, base and top per bar");
  const Colour c = palette(mk.colour);
  for (std::size_t k = 0; k < mk.ys.size(); ++k) {
    const double x0 = f.px(mk.xs[2 * k]), x1 = f.px(mk.xs[2 * k + 1]);
    const double y0 = f.py(mk.ys[k]), y1 = f.py(mk.ys2[k]);
    cairo_rectangle(cr, x0, std::min(y0, y1), x1 - x0, std::fabs(y1 - y0));
    set_colour(cr, c, mk.alpha);
    cairo_fill_preserve(cr);
    set_colour(cr, c);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
}

void stroke_vertical_box(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel&) {
  const Colour c = palette(mk.colour);
  const BoxStatistics& s = mk.stats;
  const double x = f.px(mk.position), half = std::fabs(f.px(mk.position + mk.b) - x);
  cairo_rectangle(cr, x - half, f.py(s.upper_hinge), 2 * half, f.py(s.lower_hinge) - f.py(s.upper_hinge));
  set_colour(cr, c, 0.25);
  cairo_fill_preserve(cr);
  set_colour(cr, c);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  cairo_move_to(cr, x - half, f.py(s.median));
  cairo_line_to(cr, x + half, f.py(s.median));
  cairo_move_to(cr, x, f.py(s.upper_hinge));
  cairo_line_to(cr, x, f.py(s.upper_whisker));
  cairo_move_to(cr, x, f.py(s.lower_hinge));
  cairo_line_to(cr, x, f.py(s.lower_whisker));
  for (double w : {s.lower_whisker, s.upper_whisker}) {
    cairo_move_to(cr, x - half / 2, f.py(w));
    cairo_line_to(cr, x + half / 2, f.py(w));
  }
  cairo_stroke(cr);
  for (double o : s.outliers) {
    cairo_new_path(cr);
    cairo_arc(cr, x, f.py(o), 3, 0, 2 * M_PI);
    cairo_stroke(cr);
  }
}

void draw_factoids(cairo_t* cr, const output::GraphRecord& graph, const Area& area) {
  std::vector<std::string> labels, values;
  for (const output::FactoidRecord& factoid : graph.factoids)
    for (const output::FactRecord& fact : factoid.facts) {
      labels.push_back(fact.label);
      values.push_back(fact.text);
    }
  if (labels.empty()) return;
  draw_text_box(cr, kFactoidInset, labels, values, text_box_at(cr, kFactoidInset, labels, values, area.x + 6, area.y + 6));
}

}  // namespace platform::render
