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

}  // namespace

void add_effect_fit(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  const Input* x_in = find_input(layer, "x");
  const Input* y_in = find_input(layer, "y");
  if (!x_in || !y_in || !in.column(*x_in) || !in.column(*y_in)) return;
  const std::vector<double> xs = x_positions(m, *x_in, in), ys = in.numbers(*y_in);
  const std::size_t rows = std::min(xs.size(), ys.size());
  const std::vector<double> lower = optional_numbers(layer, in, "lower", rows);
  const std::vector<double> upper = optional_numbers(layer, in, "upper", rows);
  const Groups groups = group_rows(layer, in, rows);
  const std::string style = text_of(layer, in, "style");
  const bool has_limits = std::any_of(lower.begin(), lower.end(), usable) || std::any_of(upper.begin(), upper.end(), usable);
  const bool bars = style == "STACKED" || style == "SIDEBYSIDE" || style == "BARERR";
  // Bars show their limits as error bars only.
  const bool limit_band = has_limits && !bars && (style == "BAND" || style == "ERRBARBAND" || number_of(layer, in, "limits", 0) != 0);
  const bool limit_bars = has_limits && (style == "ERRBAR" || style == "ERRBARCONNECT" || style == "ERRBARBAND" ||
                                         style == "BARERR" || number_of(layer, in, "limit_bars", 0) != 0);
  const bool line = style.empty() || style == "ERRBARCONNECT" || style == "SERIES" || style == "BAND" ||
                    style == "ERRBARBAND" || number_of(layer, in, "connect", 0) != 0;
  const bool points = style == "PLOT" || style == "ERRBAR" || style == "ERRBARCONNECT";
  const double alpha = 1 - std::clamp(number_of(layer, in, "transparency", 0.75), 0.0, 0.95);
  std::string caption = text_of(layer, in, "caption");
  if (caption.empty()) caption = layer.caption;
  std::string limit_caption = text_of(layer, in, "limit_caption");
  if (limit_caption.empty()) limit_caption = "Limits";

  // Bars: each x's groups side by side, or stacked on each other.
  std::set<double> distinct;
  for (std::size_t r = 0; r < rows; ++r)
    if (usable(xs[r])) distinct.insert(xs[r]);
  double step = 1;
  for (auto it = distinct.begin(); it != distinct.end() && std::next(it) != distinct.end(); ++it)
    step = std::min(step == 1 && it == distinct.begin() ? *std::next(it) - *it : step, *std::next(it) - *it);
  const double group_count = static_cast<double>(groups.keys.size());
  std::map<double, double> stack_top;

  bool limits_in_legend = false;
  for (std::size_t g = 0; g < groups.keys.size(); ++g) {
    std::vector<std::size_t> rs;
    for (std::size_t r = 0; r < rows; ++r)
      if (groups.of_row[r] == static_cast<int>(g) && usable(xs[r]) && usable(ys[r])) rs.push_back(r);
    if (rs.empty()) continue;
    std::stable_sort(rs.begin(), rs.end(), [&](std::size_t a, std::size_t b) { return xs[a] < xs[b]; });
    const std::string label = groups.labels[g].empty() ? caption : groups.labels[g];
    if (style == "BOX") {
      std::map<double, std::vector<double>> at;
      for (std::size_t r : rs) at[xs[r]].push_back(ys[r]);
      for (const auto& [x, values] : at) {
        Mark box{Mark::vertical_box};
        box.position = x + (group_count > 1 ? (static_cast<double>(g) - (group_count - 1) / 2) * step * 0.8 / group_count : 0);
        box.stats = box_statistics(values);
        box.b = step * 0.3 / group_count;  // half its width
        box.colour = g;
        m.x.add(box.position - box.b);
        m.x.add(box.position + box.b);
        m.y.add(box.stats.lower_whisker);
        m.y.add(box.stats.upper_whisker);
        for (double o : box.stats.outliers) m.y.add(o);
        m.marks.push_back(std::move(box));
      }
      m.legend.push_back({label, Mark::band, g});
      continue;
    }
    if (limit_band) {
      Mark ribbon{Mark::ribbon};
      ribbon.colour = g;
      ribbon.alpha = 0.35 * alpha + 0.1;
      for (std::size_t r : rs) {
        if (!usable(lower[r]) || !usable(upper[r])) continue;
        ribbon.xs.push_back(xs[r]);
        ribbon.ys.push_back(lower[r]);
        ribbon.ys2.push_back(upper[r]);
        m.y.add(lower[r]);
        m.y.add(upper[r]);
      }
      if (!ribbon.xs.empty()) m.marks.push_back(std::move(ribbon));
    }
    if (bars) {
      const double width = style == "STACKED" ? step * 0.6 : step * 0.8 / group_count;
      Mark column{Mark::column};
      column.colour = g;
      column.alpha = 0.3 + 0.4 * alpha;
      for (std::size_t r : rs) {
        const double centre = style == "STACKED" ? xs[r] : xs[r] + (static_cast<double>(g) - (group_count - 1) / 2) * width;
        const double base = style == "STACKED" ? stack_top[xs[r]] : 0;
        column.xs.push_back(centre - width / 2);
        column.xs.push_back(centre + width / 2);
        column.ys.push_back(base);
        column.ys2.push_back(base + ys[r]);
        if (style == "STACKED") stack_top[xs[r]] = base + ys[r];
        m.x.add(centre - width / 2);
        m.x.add(centre + width / 2);
        m.y.add(base);
        m.y.add(base + ys[r]);
        if (limit_bars && style == "BARERR" && usable(lower[r]) && usable(upper[r])) {
          Mark bar{Mark::error_bar};
          bar.position = centre;
          bar.a = lower[r];
          bar.c = upper[r];
          bar.colour = 5;
          m.y.add(lower[r]);
          m.y.add(upper[r]);
          m.marks.push_back(bar);
        }
      }
      m.marks.insert(m.marks.end() - (style == "BARERR" && limit_bars ? static_cast<long>(rs.size()) : 0), std::move(column));
      m.legend.push_back({label, Mark::band, g});
      continue;
    }
    if (limit_bars) {
      for (std::size_t r : rs) {
        if (!usable(lower[r]) && !usable(upper[r])) continue;
        Mark bar{Mark::error_bar};
        bar.position = xs[r];
        bar.a = lower[r];
        bar.c = upper[r];
        bar.colour = g;
        m.y.add(lower[r]);
        m.y.add(upper[r]);
        m.marks.push_back(bar);
      }
    }
    Mark fit{line ? Mark::polyline : Mark::points};
    fit.colour = g;
    fit.width = line ? (points ? 2 : 2.5) : 4;
    for (std::size_t r : rs) {
      fit.xs.push_back(xs[r]);
      fit.ys.push_back(ys[r]);
      m.x.add(xs[r]);
      m.y.add(ys[r]);
    }
    m.legend.push_back({label, fit.kind, g});
    if ((limit_band || limit_bars) && !limits_in_legend && groups.keys.size() == 1) {
      m.legend.push_back({limit_caption, limit_band ? Mark::band : Mark::polyline, g});
      limits_in_legend = true;
    }
    m.marks.push_back(std::move(fit));
  }
  const double view_min = number_of(layer, in, "view_min", NAN), view_max = number_of(layer, in, "view_max", NAN);
  if (usable(view_min)) m.y.add(view_min);
  if (usable(view_max)) m.y.add(view_max);
  if (bars) m.y.add(0);
  // Room above the fit for the legend at the top right.
  if (!m.y.empty()) m.y.add(m.y.hi + 0.2 * std::max(m.y.hi - m.y.lo, 1e-9));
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
