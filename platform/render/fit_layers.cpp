// The first pass of the layers of the fit and diagnostics graphs: fitted
// curves with their confidence and prediction bands, the observations
// (grouped, labelled, or coloured by a value on a ramp), reference and
// cutoff lines, needles, the filled grid of a fitted surface, the table of
// fit statistics, the two sides of a residual-fit spread plot, categories
// with their means and limits, and a smooth of a scatter.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "render/distinct_values.h"
#include "render/plot_model.h"
#include "render/plot_text.h"

namespace platform::render {

namespace {

std::vector<double> numbers_of(const Layer& layer, const GraphInputs& in, const char* role) {
  const Input* input = find_input(layer, role);
  return input ? in.numbers(*input) : std::vector<double>{};
}

std::vector<std::string> texts_of(const Layer& layer, const GraphInputs& in, const char* role) {
  const Input* input = find_input(layer, role);
  return input ? in.texts(*input) : std::vector<std::string>{};
}

double at(const std::vector<double>& v, std::size_t r) { return r < v.size() ? v[r] : NAN; }

// A number or flag input: its number, 1 for a set flag, `otherwise` when absent.
double setting(const Layer& layer, const GraphInputs& in, const char* role, double otherwise) {
  const Input* input = find_input(layer, role);
  if (!input || !in.present(*input)) return otherwise;
  if (input->read == Read::flag) return in.flag(*input) ? 1 : 0;
  const std::optional<double> v = in.number(*input);
  return v ? *v : otherwise;
}

std::optional<double> statistic_of(const Layer& layer, const GraphInputs& in, const char* role) {
  const Input* input = find_input(layer, role);
  return input ? in.statistic(*input) : std::nullopt;
}

// Rows by the value of "by" (all rows one line without it; a number by its
// exact value), each line's rows sorted by x; with each line's group (-1 for
// none) from "group" and the number that sets its tone.
struct Lines {
  std::vector<std::vector<std::size_t>> rows;
  std::vector<int> group;
  std::vector<double> tone_value;
};

Lines lines_of(const Layer& layer, const GraphInputs& in, const std::vector<double>& xs, const Groups& groups) {
  const Input* by = find_input(layer, "by");
  const DistinctValues values = distinct_values(by, in, xs.size());
  std::vector<int> line_of_value(values.count(), -1);
  int whole = -1;  // the one line without "by"
  Lines lines;
  for (std::size_t r = 0; r < xs.size(); ++r) {
    if (!usable(xs[r])) continue;
    const int value = values.of_row[r];
    if (by && value < 0) continue;  // a row of no line
    int& line = by ? line_of_value[static_cast<std::size_t>(value)] : whole;
    if (line < 0) {
      line = static_cast<int>(lines.rows.size());
      lines.rows.emplace_back();
      lines.group.push_back(r < groups.of_row.size() ? groups.of_row[r] : -1);
      const auto k = static_cast<std::size_t>(value);
      lines.tone_value.push_back(!by ? 0.0 : values.numeric ? values.numbers[k] : std::atof(values.texts[k].c_str()));
    }
    lines.rows[static_cast<std::size_t>(line)].push_back(r);
  }
  for (auto& rows : lines.rows)
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) { return xs[a] < xs[b]; });
  return lines;
}

// The most groups (or lines) whose prediction limits are drawn with their
// confidence limits.
constexpr std::size_t kBandedGroups = 3;

bool grouped(const Layer& layer, const GraphInputs& in) {
  const Input* group = find_input(layer, "group");
  return group && in.column(*group);
}

// A band layer's rows: x and the two limits, the groups, and the rows of
// each line.
struct BandRows {
  std::vector<double> xs, lo, hi;
  Groups groups;
  bool by_group = false;
  Lines lines;
};

// The limits drawn as lines: the confidence limits dashed, the prediction
// limits dotted and a little wider; those of many lines lighter.
constexpr double kLimitWidth = 1, kPredictionLimitWidth = 1.2;
constexpr double kManyLimitsAlpha = 0.4;
// The bands' transparency when the graph sends none.
constexpr double kConfidenceTransparency = 0.7, kPredictionTransparency = 0.8;
// A band's fill: its opacity (1 less its transparency) kept within these,
// a group's a share of it; many groups' bands all as faint.
constexpr double kLeastBandAlpha = 0.06, kMostBandAlpha = 0.6, kGroupBandShare = 0.6;
constexpr double kManyBandsAlpha = 0.05;

// Limits as dashed lines (prediction limits dotted) in the tone of their
// line's "by" value, with one legend entry for them all.
void add_limit_lines(PlotModel& m, const Layer& layer, const GraphInputs& in, const BandRows& b) {
  const bool dotted = layer.style == "prediction_lines";
  const Lines& lines = b.lines;
  // Past a few lines their prediction limits are left out, as the bands
  // of many groups are: four limits a line bury the lines.
  if (dotted && lines.rows.size() > kBandedGroups) return;
  Range tones;
  for (double value : lines.tone_value) tones.add(value);
  for (std::size_t k = 0; k < lines.rows.size(); ++k)
    for (const std::vector<double>* limit : {&b.lo, &b.hi}) {
      Mark curve{Mark::curve};
      curve.width = dotted ? kPredictionLimitWidth : kLimitWidth;
      curve.dashed = !dotted;
      curve.dotted = dotted;
      curve.colour = 0;
      // The limits of many lines lighter than the lines they go with.
      if (lines.rows.size() > kBandedGroups) curve.alpha = kManyLimitsAlpha;
      if (tones.hi > tones.lo) curve.tone = (lines.tone_value[k] - tones.lo) / (tones.hi - tones.lo);
      for (std::size_t r : lines.rows[k])
        if (usable(at(*limit, r))) {
          curve.xs.push_back(b.xs[r]);
          curve.ys.push_back((*limit)[r]);
          m.x.add(b.xs[r]);
          m.y.add((*limit)[r]);
        }
      if (!curve.xs.empty()) m.marks.push_back(std::move(curve));
    }
  const std::string caption = caption_of(layer, in);
  const bool drawn = std::any_of(m.marks.begin(), m.marks.end(), [&](const Mark& mk) {
    return mk.kind == Mark::curve && mk.dotted == dotted && mk.dashed == !dotted && mk.width <= kPredictionLimitWidth;
  });
  if (!caption.empty() && drawn) m.legend.push_back({caption, Mark::curve, kGrey, !dotted, dotted});
  m.legend_below = true;
}

// The filled band of each line, between its limits where it has both.
// Which groups' bands were drawn, in `group_drawn`; whether any was.
bool add_filled_bands(PlotModel& m, const BandRows& b, bool prediction, double transparency, bool many,
                      std::vector<bool>& group_drawn) {
  bool any_drawn = false;
  for (std::size_t k = 0; k < b.lines.rows.size(); ++k) {
    const int group = b.lines.group[k];
    Mark band{Mark::area};
    band.colour = b.by_group && group >= 0 ? static_cast<std::size_t>(group) : prediction ? kGrey : 0;
    band.alpha = many ? kManyBandsAlpha
                      : std::clamp(1 - transparency, kLeastBandAlpha, kMostBandAlpha) * (b.by_group ? kGroupBandShare : 1);
    band.edged = many;
    for (std::size_t r : b.lines.rows[k]) {
      if (!usable(at(b.lo, r)) || !usable(at(b.hi, r))) continue;
      band.xs.push_back(b.xs[r]);
      band.ys.push_back(b.lo[r]);
      band.ys2.push_back(b.hi[r]);
      m.x.add(b.xs[r]);
      m.y.add(b.lo[r]);
      m.y.add(b.hi[r]);
    }
    if (band.xs.size() < 2) continue;
    if (b.by_group && group >= 0) group_drawn[static_cast<std::size_t>(group)] = true;
    any_drawn = true;
    m.marks.push_back(std::move(band));
  }
  return any_drawn;
}

// Confidence or prediction bands, filled. Many groups' bands overlap into
// one grey sheet: past kBandedGroups groups the prediction bands (the
// widest) are left out and the confidence bands are lighter fills with
// their edges drawn.
void add_bands(PlotModel& m, const Layer& layer, const GraphInputs& in, const BandRows& b) {
  const bool prediction = layer.style == "prediction";
  const double transparency =
      setting(layer, in, "transparency", prediction ? kPredictionTransparency : kConfidenceTransparency);
  const bool many = b.by_group && b.groups.keys.size() > kBandedGroups;
  if (many && prediction) return;
  std::vector<bool> group_drawn(b.groups.keys.size(), false);
  const bool any_drawn = add_filled_bands(m, b, prediction, transparency, many, group_drawn);
  const std::string caption = caption_of(layer, in);
  if (any_drawn && !caption.empty()) {
    if (many) {
      // The lines name the groups: one entry for all their bands, so
      // that the legend has an entry per group and one per kind of band.
      m.legend.push_back({caption, Mark::area, kGrey, prediction});
    } else if (b.by_group) {
      // Each group's band in its own colour, named with its group.
      for (std::size_t g = 0; g < b.groups.keys.size(); ++g)
        if (group_drawn[g]) m.legend.push_back({caption + ", " + b.groups.labels[g], Mark::area, g, prediction});
    } else {
      m.legend.push_back({caption, Mark::area, m.marks.back().colour, prediction});
    }
  }
  m.legend_below = true;
}

// A fit's confidence or prediction limits: as bands, or as lines.
void add_band(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  BandRows b;
  b.xs = numbers_of(layer, in, "x");
  b.lo = numbers_of(layer, in, "lower");
  b.hi = numbers_of(layer, in, "upper");
  if (b.xs.empty() || b.lo.empty() || b.hi.empty()) return;
  b.groups = group_rows(layer, in, b.xs.size());
  b.by_group = grouped(layer, in);
  b.lines = lines_of(layer, in, b.xs, b.groups);
  if (layer.style == "lines" || layer.style == "prediction_lines") add_limit_lines(m, layer, in, b);
  else add_bands(m, layer, in, b);
}

void add_curve(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  const std::vector<double> xs = numbers_of(layer, in, "x"), ys = numbers_of(layer, in, "y");
  if (xs.empty() || ys.empty()) return;
  const Groups groups = group_rows(layer, in, xs.size());
  const bool by_group = grouped(layer, in);
  const bool toned = layer.style == "ramp";  // lines coloured by their "by" value
  const Lines lines = lines_of(layer, in, xs, groups);
  Range tones;
  if (toned)
    for (double value : lines.tone_value) tones.add(value);
  // Lines toned by their value each name it at their right-hand end, in
  // one form for all of them.
  Mark ends{Mark::labels};
  const std::vector<std::string> values = toned ? tick_texts(lines.tone_value) : std::vector<std::string>{};
  for (std::size_t k = 0; k < lines.rows.size(); ++k) {
    Mark curve{Mark::curve};
    const int g = lines.group[k];
    curve.colour = by_group && g >= 0 ? static_cast<std::size_t>(g) : 1;
    curve.width = 2;
    if (toned) {
      curve.tone = tones.hi > tones.lo ? (lines.tone_value[k] - tones.lo) / (tones.hi - tones.lo) : 0.5;
      m.has_ramp = true;
      m.ramp = tones;
    }
    for (std::size_t r : lines.rows[k]) {
      if (!usable(at(ys, r))) continue;
      curve.xs.push_back(xs[r]);
      curve.ys.push_back(ys[r]);
      m.x.add(xs[r]);
      m.y.add(ys[r]);
    }
    if (curve.xs.empty()) continue;
    if (by_group && g >= 0) m.legend.push_back({groups.labels[g], Mark::curve, curve.colour});
    if (toned && lines.rows.size() > 1) {
      ends.xs.push_back(curve.xs.back());
      ends.ys.push_back(curve.ys.back());
      ends.lines.push_back(values[k]);
    }
    m.marks.push_back(std::move(curve));
  }
  if (!ends.xs.empty()) m.marks.push_back(std::move(ends));
  const std::string caption = caption_of(layer, in);
  if (!by_group && !toned && !caption.empty()) m.legend.push_back({caption, Mark::curve, 1});
  if (toned) {
    const Input* title = find_input(layer, "ramp_title");
    if (title) m.ramp_title = in.text(*title);
  }
  m.legend_below = true;
}

void add_observations(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  if (setting(layer, in, "show", 1) == 0) return;
  const std::vector<double> xs = numbers_of(layer, in, "x");
  std::vector<double> ys = numbers_of(layer, in, "y");
  if (xs.empty() || ys.empty()) return;
  if (layer.style == "absolute")
    for (double& y : ys) y = std::fabs(y);
  const Groups groups = group_rows(layer, in, xs.size());
  const bool by_group = grouped(layer, in);
  const std::vector<std::string> labels = texts_of(layer, in, "labels");
  // Points coloured by a value: the residual on a ramp of their own where
  // the graph asks for residuals, else the value on the plot's ramp.
  const bool by_residual = setting(layer, in, "residual", 0) == 1 && !numbers_of(layer, in, "residual_values").empty();
  const std::vector<double> tone_values = by_residual ? numbers_of(layer, in, "residual_values")
                                                      : numbers_of(layer, in, "colour_by");
  const bool toned = !tone_values.empty() && setting(layer, in, "gradient", 1) != 0;
  if (toned) {
    Range& ramp = by_residual ? m.ramp2 : m.ramp;
    for (double v : tone_values) ramp.add(v);  // every row counts, also rows that only widen the range
    if (by_residual) {
      m.has_ramp2 = true;
      const double reach = std::max(std::fabs(ramp.lo), std::fabs(ramp.hi));
      ramp = {-reach, reach};
      const Input* title = find_input(layer, "residual_title");
      m.ramp2_title = title ? in.text(*title) : std::string("Residual");
      if (m.ramp2_title.empty()) m.ramp2_title = "Residual";
    } else {
      m.has_ramp = true;
    }
  }
  const std::size_t count = by_group ? groups.keys.size() + 1 : 1;
  Mark names{Mark::labels};
  for (std::size_t g = 0; g < count; ++g) {
    // Group g; the last pass (or the only one) takes the rows of no group.
    const int want = by_group && g < groups.keys.size() ? static_cast<int>(g) : -1;
    Mark points{Mark::points};
    points.colour = want >= 0 ? static_cast<std::size_t>(want) : by_group ? 5 : 0;  // grey: in no group
    points.width = 3;
    points.outline = setting(layer, in, "outline", 1) != 0;
    points.second_ramp = by_residual;
    for (std::size_t r = 0; r < xs.size() && r < ys.size(); ++r) {
      const int of = by_group ? groups.of_row[r] : -1;
      if (of != want || !usable(xs[r]) || !usable(ys[r])) continue;
      points.xs.push_back(xs[r]);
      points.ys.push_back(ys[r]);
      if (toned) points.zs.push_back(at(tone_values, r));
      m.x.add(xs[r]);
      m.y.add(ys[r]);
      // "outliers": only the points beyond -2 and 2 are named.
      if (r < labels.size() && !labels[r].empty() && (layer.style != "outliers" || std::fabs(ys[r]) > 2)) {
        names.xs.push_back(xs[r]);
        names.ys.push_back(ys[r]);
        names.lines.push_back(labels[r]);
      }
    }
    // A group is in the legend also without points (the legend rows name
    // every group); the rows of no group only when they have points.
    const std::string label = want >= 0 ? groups.labels[static_cast<std::size_t>(want)] : caption_of(layer, in);
    if (!label.empty() && !toned && (want >= 0 || !points.xs.empty()))
      m.legend.push_back({label, Mark::points, points.colour});
    if (points.xs.empty()) continue;
    m.marks.push_back(std::move(points));
  }
  if (!names.xs.empty()) m.marks.push_back(std::move(names));
  if (!m.legend.empty()) m.legend_below = true;
}

// The value of a reference line: its style's constant ("0", "pm2" for
// both +2 and -2) or cutoff ("4/n" of the statistics), else its "value".
std::vector<double> reference_values(const Layer& layer, const GraphInputs& in) {
  if (layer.style == "4/n") {
    const std::optional<double> n = statistic_of(layer, in, "n");
    if (n) return {cooks_d_cutoff(*n)};
    return {};
  }
  if (layer.style == "2p/n") {
    const std::optional<double> n = statistic_of(layer, in, "n"), p = statistic_of(layer, in, "p");
    if (n && p) return {leverage_cutoff(*p, *n)};
    return {};
  }
  if (layer.style.rfind("pm", 0) == 0) {
    const double v = std::atof(layer.style.c_str() + 2);
    return {-v, v};
  }
  if (!layer.style.empty()) return {std::atof(layer.style.c_str())};
  const Input* value = find_input(layer, "value");
  if (value)
    if (const std::optional<double> v = in.value(*value)) return {*v};
  return {};
}

void add_reference(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  const bool horizontal = layer.kind == LayerKind::horizontal_line;
  for (double v : reference_values(layer, in)) {
    if (!usable(v)) continue;
    Mark line{horizontal ? Mark::hline : Mark::vline};
    line.a = v;
    line.colour = 5;
    line.dashed = true;
    (horizontal ? m.y : m.x).add(v);
    m.marks.push_back(std::move(line));
  }
}

void add_needles(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  const std::vector<double> xs = numbers_of(layer, in, "x"), ys = numbers_of(layer, in, "y");
  const std::vector<std::string> labels = texts_of(layer, in, "labels");
  Mark needles{Mark::needles}, names{Mark::labels};
  for (std::size_t r = 0; r < xs.size() && r < ys.size(); ++r) {
    if (!usable(xs[r]) || !usable(ys[r])) continue;
    needles.xs.push_back(xs[r]);
    needles.ys.push_back(ys[r]);
    m.x.add(xs[r]);
    m.y.add(ys[r]);
    if (r < labels.size() && !labels[r].empty()) {
      names.xs.push_back(xs[r]);
      names.ys.push_back(ys[r]);
      names.lines.push_back(labels[r]);
    }
  }
  if (needles.xs.empty()) return;
  m.y.add(0);
  m.marks.push_back(std::move(needles));
  if (!names.xs.empty()) m.marks.push_back(std::move(names));
}

// The spacing of a regular grid's coordinates (their smallest positive step).
double grid_step(const std::vector<double>& v) {
  std::set<double> distinct;
  for (double x : v)
    if (usable(x)) distinct.insert(x);
  double step = 0;
  for (auto it = distinct.begin(); it != distinct.end() && std::next(it) != distinct.end(); ++it) {
    const double d = *std::next(it) - *it;
    if (d > 0 && (step == 0 || d < step)) step = d;
  }
  return step;
}

void add_contour(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  const std::vector<double> xs = numbers_of(layer, in, "x"), ys = numbers_of(layer, in, "y"),
                            zs = numbers_of(layer, in, "z");
  if (xs.empty() || ys.empty() || zs.empty()) return;
  Mark cells{Mark::cells};
  cells.a = grid_step(xs);
  cells.b = grid_step(ys);
  for (std::size_t r = 0; r < xs.size() && r < ys.size() && r < zs.size(); ++r) {
    m.ramp.add(zs[r]);
    if (!usable(xs[r]) || !usable(ys[r]) || !usable(zs[r])) continue;
    cells.xs.push_back(xs[r]);
    cells.ys.push_back(ys[r]);
    cells.zs.push_back(zs[r]);
  }
  if (cells.xs.empty()) return;
  // The range of the colours: the surface, and the values that the data
  // sends to widen it (rows of predicted values beyond the grid's, the
  // observed responses, the range of the predictions).
  for (double v : numbers_of(layer, in, "range")) m.ramp.add(v);
  for (double v : numbers_of(layer, in, "range_obs")) m.ramp.add(v);
  m.ramp.add(setting(layer, in, "range_min", NAN));
  m.ramp.add(setting(layer, in, "range_max", NAN));
  const Range xr = [&] { Range r; for (double x : cells.xs) r.add(x); return r; }();
  const Range yr = [&] { Range r; for (double y : cells.ys) r.add(y); return r; }();
  m.x.add(xr.lo - cells.a / 2);
  m.x.add(xr.hi + cells.a / 2);
  m.y.add(yr.lo - cells.b / 2);
  m.y.add(yr.hi + cells.b / 2);
  m.has_ramp = true;
  m.ramp_title = caption_of(layer, in);
  m.exact_axes = true;
  m.marks.push_back(std::move(cells));
}

std::string statistic_text(double v) {
  char buffer[32];
  if (v == std::floor(v) && std::fabs(v) < 1e9)
    std::snprintf(buffer, sizeof buffer, "%.0f", v);
  else if (std::fabs(v) >= 1e-3 && std::fabs(v) < 1e5)
    std::snprintf(buffer, sizeof buffer, "%.4f", v);
  else
    std::snprintf(buffer, sizeof buffer, "%.4g", v);
  return buffer;
}

void add_statistics_table(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  if (setting(layer, in, "show", 1) == 0) return;
  Mark table{Mark::table};
  for (const Input& row : layer.inputs) {
    if (row.role == "show") continue;
    const std::optional<double> v = row.read == Read::statistic ? in.statistic(row) : in.number(row);
    if (!v) continue;
    table.lines.push_back(row.role);
    table.values.push_back(statistic_text(*v));
  }
  if (table.lines.empty()) return;
  m.table_beside = true;
  m.marks.push_back(std::move(table));
}

void add_spread(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  std::vector<double> v;
  for (double x : numbers_of(layer, in, "values"))
    if (usable(x)) v.push_back(x);
  const int facet = static_cast<int>(m.facets.size());
  m.facets.push_back(caption_of(layer, in));
  m.x.add(0);
  m.x.add(1);
  if (v.empty()) return;
  if (layer.style == "centred") {
    const double mean = mean_of(v);
    for (double& x : v) x -= mean;
  }
  std::sort(v.begin(), v.end());
  Mark points{Mark::points};
  points.xs = spread_proportions(static_cast<int>(v.size()));
  points.ys = v;
  points.width = 2.5;
  points.facet = facet;
  for (double y : v) m.y.add(y);
  m.marks.push_back(std::move(points));
}

// The position of a category on the x axis (1, 2, ... in order of first use).
double category_place(PlotModel& m, const std::string& text) {
  auto found = std::find(m.categories.begin(), m.categories.end(), text);
  if (found == m.categories.end()) {
    m.categories.push_back(text);
    const double place = static_cast<double>(m.categories.size());
    m.x_ticks[place] = text;
    m.x.add(place - 0.5);
    m.x.add(place + 0.5);
    return place;
  }
  return static_cast<double>(found - m.categories.begin() + 1);
}

// Groups side by side within a category: each this far from the next, at
// most, and all of them within this part of a category's width.
constexpr double kMostGroupStep = 0.12, kGroupsWidth = 0.6;
// The means as filled diamonds joined by thin lines, other values as
// small dots; a mean's confidence bar, and its prediction bar (dotted)
// just beside it.
constexpr double kMeanSize = 5, kValueSize = 2.5;
constexpr double kJoinWidth = 1.5, kConfidenceBarWidth = 2;
constexpr double kPredictionBarShift = 0.03;

// Where group g stands within its category, from the category's place.
double group_offset(int g, std::size_t g_count) {
  if (g < 0 || g_count < 2) return 0.0;
  return (g - (static_cast<double>(g_count) - 1) / 2) * std::min(kMostGroupStep, kGroupsWidth / g_count);
}

// A category layer's limits: the confidence and prediction limits of each row.
struct CategoryLimits {
  std::vector<double> lo, hi, pred_lo, pred_hi;
  bool confidence_drawn = false, prediction_drawn = false;
};

// The bars of a mean's limits at x where row r has them, in its colour.
void add_mean_limit_bars(PlotModel& m, std::size_t r, double x, std::size_t colour, CategoryLimits& limits) {
  if (usable(at(limits.lo, r)) && usable(at(limits.hi, r))) {
    Mark bar{Mark::curve};
    bar.colour = colour;
    bar.width = kConfidenceBarWidth;
    bar.xs = {x, x};
    bar.ys = {limits.lo[r], limits.hi[r]};
    m.y.add(limits.lo[r]);
    m.y.add(limits.hi[r]);
    m.marks.push_back(std::move(bar));
    limits.confidence_drawn = true;
  }
  if (usable(at(limits.pred_lo, r)) && usable(at(limits.pred_hi, r))) {
    Mark bar{Mark::curve};
    bar.colour = colour;
    bar.width = kPredictionLimitWidth;
    bar.dotted = true;
    bar.xs = {x + kPredictionBarShift, x + kPredictionBarShift};
    bar.ys = {limits.pred_lo[r], limits.pred_hi[r]};
    m.y.add(limits.pred_lo[r]);
    m.y.add(limits.pred_hi[r]);
    m.marks.push_back(std::move(bar));
    limits.prediction_drawn = true;
  }
}

// The legend entries of the limits' bars: in their colour where they all
// have one (no groups), else in grey for every group's.
void add_limits_legend(PlotModel& m, const Layer& layer, const GraphInputs& in, const CategoryLimits& limits,
                       bool by_group, std::size_t g_count, bool means) {
  const std::size_t bar_colour = !by_group ? (means ? 1 : 0) : g_count > 1 ? kGrey : 0;
  auto caption = [&](const char* role, const char* otherwise) {
    const Input* input = find_input(layer, role);
    const std::string text = input ? in.text(*input) : std::string();
    return text.empty() ? std::string(otherwise) : text;
  };
  if (limits.confidence_drawn)
    m.legend.push_back({caption("confidence_caption", "Confidence Limits"), Mark::curve, bar_colour});
  if (limits.prediction_drawn)
    m.legend.push_back({caption("prediction_caption", "Prediction Limits"), Mark::curve, bar_colour, false, true});
}

// A value (or a mean with its limits) per row at its category, the groups
// side by side; a group's means joined across the categories.
void add_category_points(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  const std::vector<std::string> cats = texts_of(layer, in, "x");
  const std::vector<double> ys = numbers_of(layer, in, "y");
  if (cats.empty()) return;
  CategoryLimits limits{numbers_of(layer, in, "lower"), numbers_of(layer, in, "upper"),
                        numbers_of(layer, in, "prediction_lower"), numbers_of(layer, in, "prediction_upper")};
  const Groups groups = group_rows(layer, in, cats.size());
  const bool by_group = grouped(layer, in);
  const std::size_t g_count = by_group ? std::max<std::size_t>(groups.keys.size(), 1) : 1;
  const bool means = layer.style == "means";
  std::map<int, Mark> joined;  // means of a group joined across categories
  std::map<int, Mark> dots;
  for (std::size_t r = 0; r < cats.size(); ++r) {
    if (cats[r].empty()) continue;
    const double place = category_place(m, cats[r]);
    const int g = by_group ? groups.of_row[r] : -1;
    const double x = place + group_offset(g, g_count);
    const double y = at(ys, r);
    if (!usable(y)) continue;
    m.y.add(y);
    auto [it, added] = dots.try_emplace(g, Mark{Mark::points});
    Mark& dot = it->second;
    if (added) {
      dot.colour = g >= 0 ? static_cast<std::size_t>(g) : means ? 1 : 0;
      dot.width = means ? kMeanSize : kValueSize;
      dot.dashed = means;  // filled diamonds
    }
    dot.xs.push_back(x);
    dot.ys.push_back(y);
    if (!means) continue;
    Mark& line = joined.try_emplace(g, Mark{Mark::curve}).first->second;
    line.colour = dot.colour;
    line.width = kJoinWidth;
    line.xs.push_back(x);
    line.ys.push_back(y);
    add_mean_limit_bars(m, r, x, dot.colour, limits);
  }
  for (auto& [g, line] : joined)
    if (line.xs.size() > 1 && by_group) m.marks.push_back(std::move(line));
  for (auto& [g, dot] : dots) {
    const std::string label = g >= 0 ? groups.labels[static_cast<std::size_t>(g)] : caption_of(layer, in);
    if (!label.empty()) m.legend.push_back({label, means && g >= 0 ? Mark::curve : Mark::points, dot.colour, means && g < 0});
    m.marks.push_back(std::move(dot));
  }
  add_limits_legend(m, layer, in, limits, by_group, g_count, means);
  m.legend_below = true;
}

void add_smooth(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  const std::vector<double> xs = numbers_of(layer, in, "x"), ys = numbers_of(layer, in, "y");
  std::vector<std::pair<double, double>> points;
  for (std::size_t r = 0; r < xs.size() && r < ys.size(); ++r)
    if (usable(xs[r]) && usable(ys[r])) points.push_back({xs[r], ys[r]});
  if (points.size() < 3) return;
  std::stable_sort(points.begin(), points.end());
  std::vector<double> x, y;
  for (const auto& [a, b] : points) {
    x.push_back(a);
    y.push_back(b);
  }
  Mark curve{Mark::curve};
  curve.colour = 1;
  curve.width = 2;
  curve.xs = x;
  curve.ys = lowess(x, y);
  for (double v : curve.ys) m.y.add(v);
  const std::string caption = caption_of(layer, in);
  if (!caption.empty()) m.legend.push_back({caption, Mark::curve, 1});
  m.legend_below = true;
  m.marks.push_back(std::move(curve));
}

}  // namespace

void add_fit_layer(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  switch (layer.kind) {
    case LayerKind::fit_band: add_band(m, layer, in); break;
    case LayerKind::fit_curve: add_curve(m, layer, in); break;
    case LayerKind::observations: add_observations(m, layer, in); break;
    case LayerKind::horizontal_line:
    case LayerKind::cutoff_line: add_reference(m, layer, in); break;
    case LayerKind::needles: add_needles(m, layer, in); break;
    case LayerKind::contour: add_contour(m, layer, in); break;
    case LayerKind::statistics_table: add_statistics_table(m, layer, in); break;
    case LayerKind::spread: add_spread(m, layer, in); break;
    case LayerKind::category_points: add_category_points(m, layer, in); break;
    case LayerKind::smooth: add_smooth(m, layer, in); break;
    default: break;
  }
}

}  // namespace platform::render
