// The first pass of the procedure's layers (see procedure_layers.h): what
// each layer shows in data coordinates, from the observations and the
// statistics the graph sends.
#include "render/procedure_layers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <span>

#include "output/listing.h"
#include "output/table_templates.h"
#include "output/value_format.h"
#include "render/distinct_values.h"
#include "render/line_density.h"
#include "render/template_statistics.h"
#include "render/wide_range.h"
#include "zav/verify.h"

namespace platform::render {

namespace {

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

// The frequency of each row of the object that holds `values`, where its
// rows carry their frequencies (a "Frequency" column); else empty.
std::vector<double> row_frequencies(const Input& values, const GraphInputs& in) {
  const Input frequency{"frequency", Read::fixed_column, "Frequency", values.data, false};
  if (!in.column(frequency)) return {};
  return in.numbers(frequency);
}

// Values and their frequencies, rows without a usable value or frequency
// (or, on the log scale, a value above 0) left out.
WeightedValues weighted_rows(const std::vector<double>& values, const std::vector<double>& frequencies, bool take_log) {
  WeightedValues s;
  for (std::size_t r = 0; r < values.size(); ++r) {
    const double v = values[r], w = frequencies.empty() ? 1.0 : (r < frequencies.size() ? frequencies[r] : NAN);
    if (!usable(v) || !(w > 0) || !usable(w) || (take_log && !(v > 0))) continue;
    s.values.push_back(take_log ? std::log(v) : v);
    s.weights.push_back(w);
  }
  return s;
}

// The step's WEIGHT of each row of the object that holds `values`, read by
// the row's observation number (the object's "Observation...NoMiss"
// column, which numbers every row and each repeat); empty when the step
// has no WEIGHT.
std::vector<double> row_weights(const Input& values, const GraphInputs& in) {
  const ObservationWeights& w = in.weights();
  const output::DataObjectRecord* object = nullptr;
  if (!w.any() || !in.column(values, &object) || !object) return {};
  for (const output::ColumnRecord& c : object->columns) {
    const std::string& name = c.name;
    if (name.rfind("Observation", 0) != 0 || name.size() < 17 || name.compare(name.size() - 6, 6, "NoMiss") != 0)
      continue;
    std::vector<double> weights = in.numbers({"observation", Read::fixed_column, name, values.data, false});
    for (double& x : weights) x = w.of(x);
    return weights;
  }
  return {};
}

// What a graph states of a layer's values (of the rows of one group where
// groups are given; their logs with take_log) when the step has a WEIGHT:
// the tables' weighted N, mean and standard deviation. Nothing without a
// WEIGHT: the statistics of the values drawn are the tables' then.
std::optional<WeightedStatistics> stated_statistics(const Input& values, const GraphInputs& in, bool take_log,
                                                    const std::vector<int>* group_of_row = nullptr, int group = 0) {
  const std::vector<double> weights = row_weights(values, in);
  if (weights.empty()) return std::nullopt;
  const std::vector<double> v = in.numbers(values);
  const std::vector<double> frequencies = row_frequencies(values, in);
  std::vector<double> xs, fs, ws;
  for (std::size_t r = 0; r < v.size() && r < weights.size(); ++r) {
    if (group_of_row && (r >= group_of_row->size() || (*group_of_row)[r] != group)) continue;
    const double x = v[r], f = frequencies.empty() ? 1.0 : (r < frequencies.size() ? frequencies[r] : NAN), w = weights[r];
    if (!usable(x) || !(f > 0) || !usable(f) || !usable(w) || !(w > 0) || (take_log && !(x > 0))) continue;
    xs.push_back(take_log ? std::log(x) : x);
    fs.push_back(f);
    ws.push_back(w);
  }
  return analysis_weighted_statistics(xs, fs, ws);
}

// The note of a plot whose marks are drawn from the observations, each
// once, while the step's WEIGHT weights the statistics it states.
const char* const kUnweighted = "unweighted observations";

// The power of two the values of a density curve are worked on scaled by
// (its exponent): 2^0 for values of ordinary size, else the one that
// brings the largest of them near 1 (values near the largest double, whose spread passes it, or
// near 1e-300, whose squares and whose density's heights pass the
// doubles' range).
int working_scale(const std::vector<double>& v) {
  double largest = 0;
  for (double x : v) largest = std::max(largest, std::fabs(x));
  if (!(largest > 1e250 || (largest > 0 && largest < 1e-250))) return 0;
  return -std::ilogb(largest);
}

// A statistic of the inset in the format the statistics table shows its
// column in (by the column's name), so that graph and table agree digit
// for digit.
std::string table_text(const char* column, double v) {
  const output::NumberFormat* format = output::template_column_format("Quor.Borva.Statistics", column);
  return output::format_number(v, format ? *format : output::NumberFormat{});
}

// The lines of the statistics inset. A lognormal analysis states the
// geometric mean and the coefficient of variation, as its tables do. A
// statistic that one value does not give (a spread) is left out rather
// than shown missing.
std::vector<std::string> inset_lines(const WeightedValues& s, bool lognormal,
                                     const std::optional<WeightedStatistics>& stated,
                                     const std::optional<WeightedStatistics>& stated_logs) {
  if (stated && stated_logs) {
    // The step's WEIGHT: the tables' statistics, and a word on the bars.
    std::vector<std::string> lines = {"N " + table_text("N", stated->n)};
    if (lognormal) {
      if (usable(stated_logs->mean)) lines.push_back("Geom Mean " + table_text("GeomMean", std::exp(stated_logs->mean)));
      const double cv = std::sqrt(std::expm1(stated_logs->sd * stated_logs->sd));
      if (usable(cv)) lines.push_back("CV " + table_text("CV", cv));
    } else {
      if (usable(stated->mean)) lines.push_back("Mean " + table_text("Mean", stated->mean));
      if (usable(stated->sd)) lines.push_back("Std Dev " + table_text("StdDev", stated->sd));
    }
    lines.push_back(std::string("Bars, kernel: ") + kUnweighted);
    return lines;
  }
  const double n = s.total();
  std::vector<std::string> lines = {"N " + table_text("N", n)};
  WeightedValues logs;
  for (std::size_t k = 0; k < s.values.size(); ++k)
    if (s.values[k] > 0) {
      logs.values.push_back(std::log(s.values[k]));
      logs.weights.push_back(s.weights[k]);
    }
  if (lognormal && !logs.values.empty() && logs.values.size() == s.values.size()) {
    lines.push_back("Geom Mean " + table_text("GeomMean", std::exp(table_mean(logs))));
    const double cv = std::sqrt(std::expm1(std::pow(weighted_standard_deviation(logs), 2)));
    if (n >= 2 && usable(cv)) lines.push_back("CV " + table_text("CV", cv));
  } else {
    lines.push_back("Mean " + table_text("Mean", table_mean(s)));
    // A spread past the largest double, which the table shows missing.
    const double sd = weighted_standard_deviation(s);
    if (n >= 2 && usable(sd)) lines.push_back("Std Dev " + table_text("StdDev", sd));
  }
  return lines;
}

// The classes of a plot's histogram: the breaks its panel shares, else its own.
HistogramBins bins_of(const PlotModel& m, const std::vector<double>& v) {
  return m.shared_breaks.size() >= 2 ? histogram_counts(v, m.shared_breaks) : histogram_bins(v);
}

// One value (or values all equal) has no classes to speak of: a spike of
// 100 percent at the value, narrow on an axis as wide as one class of
// its pretty breaks, centred on it.
void add_spike(PlotModel& m, double value) {
  const std::vector<double> one = pretty_breaks(value, value, 1);
  const double half = difference(one.front(), one.back()) / 2;
  Mark bars{Mark::bar};
  bars.xs = {held(value - half / 25), held(value + half / 25)};
  bars.ys = {100};
  m.x.add(held(value - half));
  m.x.add(held(value + half));
  m.y.add(0);
  m.y.add(100);
  m.y_from_zero = true;
  m.marks.push_back(std::move(bars));
}

// A layer's distribution as its histogram, curves and inset share it: the
// values (on the log scale for a lognormal analysis's histogram and
// curves) with their frequencies, their classes, their total and one
// class's width.
struct Distribution {
  WeightedValues sample;
  bool weighted = false;   // rows carry their frequencies
  bool lognormal = false;
  HistogramBins bins;
  double n = 0;            // the values' count, or their frequencies' total
  double class_width = 1;  // the width of a class (1 with a single break)
};

// The percent axis follows the classes, so that a curve's heights in
// percent of a class compare with the bars'.
constexpr double kPercent = 100;
// A curve more than this many times as high as the highest class is cut at the top.
constexpr double kCurveCapOverBars = 2;
// The kernel is drawn this many bandwidths past the values on either side.
constexpr double kKernelReach = 3;
constexpr double kCurveWidth = 2;
constexpr std::size_t kNormalColour = 1, kKernelColour = 2;

// The bars of the classes, each as high as its percent of the values.
void add_histogram(PlotModel& m, const Distribution& d) {
  Mark bars{Mark::bar};
  for (std::size_t k = 0; k < d.bins.sums.size(); ++k) {
    bars.xs.push_back(d.bins.breaks[k]);
    bars.xs.push_back(d.bins.breaks[k + 1]);
    bars.ys.push_back(kPercent * d.bins.sums[k] / d.n);
    m.y.add(kPercent * d.bins.sums[k] / d.n);
  }
  m.x.add(d.bins.breaks.front());
  m.x.add(d.bins.breaks.back());
  m.y.add(0);
  m.y_from_zero = true;
  m.marks.push_back(std::move(bars));
}

// The kernel density of the values scaled by 2^scale, over its own values'
// range, kKernelReach bandwidths past them either side, sampled finely
// near every value, back in the data's units (past the largest double the
// curve ends there), in percent of a class. Returns its highest point.
double kernel_points(Mark& curve, const Distribution& d, const WeightedValues& scaled, int scale, double bandwidth) {
  const std::vector<double>& vs = scaled.values;
  const auto [vlo, vhi] = std::minmax_element(vs.begin(), vs.end());
  const double from = held(*vlo - kKernelReach * bandwidth), to = held(*vhi + kKernelReach * bandwidth);
  const CurvePoints k = d.weighted ? weighted_kernel_curve(scaled, bandwidth, from, to)
                                   : kernel_curve(vs, bandwidth, from, to);
  ZAV_ASSERT(k.xs.size() == k.ys.size());
  double top = 0;
  for (std::size_t j = 0; j < k.xs.size(); ++j) {
    curve.xs.push_back(held(std::ldexp(k.xs[j], -scale)));
    curve.ys.push_back(kPercent * std::ldexp(d.class_width, scale) * k.ys[j]);
    top = std::max(top, curve.ys.back());
  }
  return top;
}

// The normal density curve or the kernel density of the values, with its
// legend entry. Neither curve widens the axis, which follows the classes.
void add_density(PlotModel& m, const Layer& layer, const GraphInputs& in, const Distribution& d) {
  const bool kernel = layer.kind == LayerKind::kernel_density;
  // Values near the largest double, or near 1e-300, are worked on scaled
  // by a power of two (exactly), so that their spreads, deviations and
  // heights stay within the doubles' range: the curves' heights in
  // percent of a class do not depend on the scale.
  const int scale = working_scale(d.sample.values);
  WeightedValues scaled = d.sample;
  for (double& x : scaled.values) x = std::ldexp(x, scale);
  const std::vector<double>& vs = scaled.values;
  // A kernel density needs a bandwidth, a normal curve a spread: one
  // value, or values all equal, get neither.
  // The normal curve of the step's WEIGHT is that of the tables' mean
  // and standard deviation; the kernel is the observations'.
  const Input* values = find_input(layer, "values");
  const std::optional<WeightedStatistics> stated =
      values && !kernel ? stated_statistics(*values, in, d.lognormal) : std::nullopt;
  const double mu = stated ? std::ldexp(stated->mean, scale) : d.weighted ? weighted_mean(scaled) : mean_of(vs);
  const double sd = stated     ? std::ldexp(stated->sd, scale)
                    : d.weighted ? weighted_standard_deviation(scaled)
                                 : standard_deviation(vs);
  if (d.n < 2 || !(sd > 0) || !usable(sd)) return;
  const double bandwidth = d.weighted ? weighted_silverman_bandwidth(scaled) : silverman_bandwidth(vs);
  // A curve more than twice as high as the highest class (a spike of a
  // bandwidth next to nothing) is cut at the top rather than flattening
  // every bar. The cap is the bars' alone, the same for both curves,
  // whichever is drawn first.
  double highest_bar = 0;
  for (double c : d.bins.sums) highest_bar = std::max(highest_bar, kPercent * c / d.n);
  const double cap = m.y_from_zero && highest_bar > 0 ? kCurveCapOverBars * highest_bar : INFINITY;
  Mark curve{Mark::curve};
  curve.colour = kernel ? kKernelColour : kNormalColour;
  curve.width = kCurveWidth;
  if (kernel) {
    m.y.add(std::min(kernel_points(curve, d, scaled, scale, bandwidth), cap));
  } else {
    // The normal curve spans the whole plot, sampled once the axis is
    // known (spans_axis): here its mean, spread and peak height.
    curve.spans_axis = true;
    curve.a = std::ldexp(mu, -scale);
    curve.b = std::ldexp(sd, -scale);
    curve.c = kPercent * std::ldexp(d.class_width, scale) / (sd * std::sqrt(2 * M_PI));
    m.y.add(std::min(curve.c, cap));
  }
  m.legend.push_back({d.lognormal && layer.kind == LayerKind::normal_density ? "Lognormal" : caption_of(layer, in),
                      Mark::curve, curve.colour});
  m.marks.push_back(std::move(curve));
}

// The statistics inset: the values' statistics, or the tables' where the
// step has a WEIGHT.
void add_inset(PlotModel& m, const Layer& layer, const GraphInputs& in, const Distribution& d) {
  Mark text{Mark::text};
  const Input* values = find_input(layer, "values");
  const std::optional<WeightedStatistics> stated = values ? stated_statistics(*values, in, false) : std::nullopt;
  const std::optional<WeightedStatistics> logs = values ? stated_statistics(*values, in, true) : std::nullopt;
  text.lines = inset_lines(d.sample, d.lognormal, stated, logs);
  m.marks.push_back(std::move(text));
}

// A histogram, density curve or statistics inset of a layer's values.
void add_distribution(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  // A lognormal analysis draws its distributions on the log scale, where
  // its model is the normal curve (the axis shows the data's units); the
  // inset states its statistics in the data's units.
  // Rows that carry their frequencies count each value that many times.
  Distribution d;
  d.lognormal = layer_flag(layer, in, "lognormal");
  d.sample = distribution_sample(layer, in, &d.weighted);
  const std::vector<double>& v = d.sample.values;
  if (v.empty()) return;
  if (d.lognormal && layer.kind != LayerKind::inset) m.log_x = true;
  const auto [low, high] = std::minmax_element(v.begin(), v.end());
  const bool one_value = *low == *high && m.shared_breaks.size() < 2;
  d.bins = d.weighted ? weighted_histogram(d.sample, m.shared_breaks) : bins_of(m, v);
  ZAV_ASSERT(d.bins.breaks.size() == d.bins.sums.size() + 1 && "a class between each two breaks");
  d.n = d.weighted ? d.sample.total() : static_cast<double>(v.size());
  d.class_width = d.bins.breaks.size() > 1 ? difference(d.bins.breaks[0], d.bins.breaks[1]) : 1;
  switch (layer.kind) {
    case LayerKind::histogram:
      if (one_value) add_spike(m, *low);
      else add_histogram(m, d);
      break;
    case LayerKind::normal_density:
    case LayerKind::kernel_density: add_density(m, layer, in, d); break;
    case LayerKind::inset: add_inset(m, layer, in, d); break;
    default: break;
  }
}

void add_box(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  const Input* values = find_input(layer, "values");
  if (!values) return;
  const std::vector<double> v = in.numbers(*values);
  const std::vector<double> frequencies = row_frequencies(*values, in);
  const Groups groups = group_rows(layer, in, v.size());
  const std::size_t g = groups.keys.size();
  // A lognormal analysis's boxes stand on the log scale (its quartiles,
  // whiskers and outliers those of the logs), with the geometric mean.
  const bool lognormal = layer_flag(layer, in, "lognormal");
  if (lognormal) m.log_x = true;
  m.categorical_y = true;
  bool unweighted = false;  // the step's WEIGHT weights the means, not the boxes
  for (std::size_t k = 0; k < g; ++k) {
    std::vector<double> group_values(v.size(), NAN);
    for (std::size_t r = 0; r < v.size(); ++r)
      if (groups.of_row[r] == static_cast<int>(k)) group_values[r] = v[r];
    const WeightedValues group = weighted_rows(group_values, frequencies, lognormal);
    const std::vector<double>& members = group.values;
    const double position = static_cast<double>(g - k);  // first group on top
    if (!groups.labels[k].empty()) m.y_ticks[position] = groups.labels[k];
    m.y.add(position - 0.6);
    m.y.add(position + 0.6);
    if (members.empty()) continue;
    Mark box{Mark::box};
    box.stats = frequencies.empty() ? box_statistics(members) : weighted_box_statistics(group);
    box.position = position;
    // The mean as a filled diamond; the geometric mean of a lognormal analysis.
    Mark mean{Mark::points};
    const std::optional<WeightedStatistics> stated =
        stated_statistics(*values, in, lognormal, &groups.of_row, static_cast<int>(k));
    if (stated) unweighted = true;
    mean.xs = {stated ? stated->mean : frequencies.empty() ? mean_of(members) : weighted_mean(group)};
    mean.ys = {position};
    mean.colour = 1;
    mean.width = 4.5;
    mean.dashed = true;
    for (double x : members) m.x.add(x);
    m.marks.push_back(std::move(box));
    m.marks.push_back(std::move(mean));
  }
  if (unweighted) {
    Mark note{Mark::text};
    note.lines = {std::string(g == 1 ? "Box: " : "Boxes: ") + kUnweighted};
    m.marks.push_back(std::move(note));
  }
}

// A value on the plot's x axis: its log on a lognormal analysis's log
// axis (none for a value not above 0).
std::optional<double> on_axis(std::optional<double> v, bool log_axis) {
  if (!v || !log_axis) return v;
  if (!(*v > 0)) return std::nullopt;
  return std::log(*v);
}

void add_band_or_line(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  const bool log_axis = layer_flag(layer, in, "lognormal");
  if (layer.kind == LayerKind::reference_line) {
    const Input* value = find_input(layer, "value");
    if (!value || !in.present(*value)) return;
    const std::optional<double> x = on_axis(in.value(*value), log_axis);
    if (!x) return;
    if (log_axis) m.log_x = true;
    Mark line{Mark::vline};
    line.a = *x;
    line.colour = 5;
    line.dashed = true;
    // An equivalence bound is held on the axis only while it leaves the
    // data room (axis_ranges); past that it is marked at the frame's edge.
    line.equivalence = layer.style == "bound";
    if (line.equivalence) m.bounds.push_back(*x);
    else m.x.add(*x);
    if (!layer.caption.empty()) m.legend.push_back({layer.caption, Mark::vline, 5, true});
    m.marks.push_back(std::move(line));
    return;
  }
  const Input* lower = find_input(layer, "lower");
  const Input* upper = find_input(layer, "upper");
  if (!lower || !upper) return;
  std::optional<double> lo = on_axis(in.value(*lower), log_axis), hi = on_axis(in.value(*upper), log_axis);
  if (log_axis) m.log_x = true;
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
      if (const std::optional<double> v = on_axis(in.number(*view), log_axis)) {
        m.x.add(*v);
        (std::string(role) == "view_min" ? viewed_low : viewed_high) = true;
      }
  }
  // An open side's far point below 0 has no place on a log axis, and one
  // past the largest double (a limit near it) none on any: the band runs
  // to the frame's edge there.
  if (!lo && open_low) lo = NAN;
  if (!hi && open_high) hi = NAN;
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

// Ratios (of means, of geometric means) are drawn on a log axis, where a
// ratio and its reciprocal stand as far from 1 on either side and the
// limits of a geometric mean ratio are even about it: when every value
// the rows state (estimates, closed limits, null values, bounds) is above
// 0. An open side's far point below 0 then stands as far out in logs as
// it stood out from the estimate. The rows' values turn to their logs.
bool rows_on_log_axis(std::vector<Mark>& rows, bool ratio) {
  if (!ratio || rows.empty()) return false;
  // Missing values are NaN, which an ordered comparison would trap on.
  auto positive = [](double v) { return usable(v) && v > 0; };
  for (const Mark& row : rows) {
    const double stated[] = {row.kind == Mark::interval ? row.b : row.a, row.open_low ? NAN : row.a,
                             row.open_high ? NAN : row.c};
    for (double v : stated)
      if (usable(v) && !positive(v)) return false;
  }
  auto log_of = [&](double v) { return positive(v) ? std::log(v) : NAN; };
  for (Mark& row : rows) {
    if (row.kind == Mark::vline) {
      row.a = log_of(row.a);
      continue;
    }
    // An open side's far point below 0 stands as far past the estimate in
    // logs as it would stand on a linear axis: 1.25 times the closed side.
    auto far_point = [&](double far, double closed) -> double {
      if (positive(far)) return std::log(far);
      if (!usable(far) || !positive(closed) || !positive(row.b)) return NAN;
      return std::log(row.b) - (std::log(closed) - std::log(row.b)) * 1.25;
    };
    const double a = row.a, c = row.c;
    row.a = row.open_low ? far_point(a, c) : log_of(a);
    row.c = row.open_high ? far_point(c, a) : log_of(c);
    row.b = log_of(row.b);
  }
  return true;
}

void add_intervals(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  m.categorical_y = true;
  const bool tost = layer_flag(layer, in, "tost");
  std::vector<Mark> rows;  // the bars and null-value lines, in their order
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
    // how far out to draw. With TOST every row is a closed interval. A
    // limit that is missing (one value, or degrees of freedom past the
    // distribution functions' range) is neither: nothing is drawn on its
    // side, and a note says so.
    bar.open_low = !tost && input("lower_open") && in.flag(*input("lower_open")) && usable(bar.c);
    bar.open_high = !tost && input("upper_open") && in.flag(*input("upper_open")) && usable(bar.a);
    const bool no_low = !usable(bar.a) && !bar.open_low, no_high = !usable(bar.c) && !bar.open_high;
    if (no_low || no_high)
      bar.lines = {no_low && no_high ? "limits not available"
                   : no_low          ? "lower limit not available"
                                     : "upper limit not available"};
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
    const double null_value = first("null");
    if (usable(null_value)) {
      Mark line{Mark::vline};
      line.a = null_value;
      line.colour = 5;
      line.dashed = true;
      if (std::none_of(m.legend.begin(), m.legend.end(), [](const LegendEntry& e) { return e.text == "Null value"; }))
        m.legend.push_back({"Null value", Mark::vline, 5, true});
      rows.push_back(std::move(line));
    }
    if (bar.equivalence && std::none_of(m.legend.begin(), m.legend.end(), [&](const LegendEntry& e) {
          return e.text == label;
        }))
      m.legend.push_back({label.empty() ? procedure_text(kEquivalenceBoundsText) : label, Mark::interval, 2});
    rows.push_back(std::move(bar));
  }
  if (rows_on_log_axis(rows, layer_flag(layer, in, "ratio"))) m.log_x = true;
  // The equivalence bounds' row is held on the axis only while it leaves
  // the intervals room (axis_ranges).
  for (Mark& row : rows) {
    if (row.kind == Mark::vline) m.x.add(row.a);
    for (double x : {row.a, row.c})
      if (row.kind == Mark::interval && usable(x)) row.equivalence ? m.bounds.push_back(x) : m.x.add(x);
    if (row.kind == Mark::interval) m.x.add(row.b);
    m.marks.push_back(std::move(row));
  }
}

// The rows of each line of a series layer, lines in the order of their
// first rows: one line per value of "by", a number by its exact value (a
// subject's number of seven digits or more is not told apart by its text
// of six), a text as it is; rows without a "by" value one line together.
// Rows without both coordinates are left out. Line k's rows, in their
// order, are rows[starts[k]] to rows[starts[k + 1] - 1]: two arrays for a
// million subjects rather than a million arrays.
// Room for the marks of the layers drawn after a series layer's lines (the
// means, the points of each group, reference lines).
constexpr std::size_t kLaterMarks = 256;

struct SeriesRows {
  std::vector<std::size_t> starts;
  std::vector<std::size_t> rows;
};

SeriesRows series_rows(const Layer& layer, const GraphInputs& in, const ColumnNumbers& xs, const ColumnNumbers& ys,
                       std::size_t rows) {
  DistinctValues values = distinct_values(find_input(layer, "by"), in, rows);
  // Lines numbered as they first come; of the values only their rows'
  // numbering is needed.
  constexpr std::size_t kNone = SIZE_MAX;
  std::vector<std::size_t> line_of_value(values.count(), kNone);
  std::vector<double>().swap(values.numbers);
  std::vector<std::string>().swap(values.texts);
  std::size_t lines = 0;
  std::size_t no_value = kNone;
  for (std::size_t r = 0; r < rows; ++r) {
    if (!usable(xs[r]) || !usable(ys[r])) continue;
    const int value = values.of_row[r];
    std::size_t& line = value >= 0 ? line_of_value[static_cast<std::size_t>(value)] : no_value;
    if (line == kNone) line = lines++;
  }
  // Each row's line (kNone: none), read again at each pass rather than
  // kept for a million rows.
  auto line_of = [&](std::size_t r) {
    if (!usable(xs[r]) || !usable(ys[r])) return kNone;
    const int value = values.of_row[r];
    return value >= 0 ? line_of_value[static_cast<std::size_t>(value)] : no_value;
  };
  // The rows counted into their lines, in order: each line's rows placed
  // from its start, which then stands at the next line's start, and the
  // starts moved back by one line.
  SeriesRows out;
  out.starts.assign(lines + 1, 0);
  for (std::size_t r = 0; r < rows; ++r)
    if (const std::size_t line = line_of(r); line != kNone) ++out.starts[line + 1];
  for (std::size_t k = 0; k < lines; ++k) out.starts[k + 1] += out.starts[k];
  out.rows.resize(out.starts[lines]);
  for (std::size_t r = 0; r < rows; ++r)
    if (const std::size_t line = line_of(r); line != kNone) out.rows[out.starts[line]++] = r;
  for (std::size_t k = lines; k > 0; --k) out.starts[k] = out.starts[k - 1];
  out.starts[0] = 0;
  return out;
}

// A group's legend text: its label; a crossover sequence's with the
// number the tables give it ("A-B (Sequence 1)").
std::string group_legend(const Layer& layer, const GraphInputs& in, const Groups& groups, std::size_t g) {
  // The means of a lognormal analysis are its geometric means.
  if (groups.labels[g].empty())
    return layer.caption == "Mean" && layer_flag(layer, in, "lognormal") ? "Geometric Mean" : layer.caption;
  if (layer.style == "sequences" && !groups.keys[g].empty() && groups.keys[g] != groups.labels[g])
    return groups.labels[g] + " (Sequence " + groups.keys[g] + ")";
  return groups.labels[g];
}

// A scatter or series layer's rows as its marks read them: the columns
// (read where the rows are kept), the rows both have, and their groups.
struct LayerPoints {
  ColumnNumbers xs, ys;
  std::size_t rows = 0;
  Groups groups;
  bool mean_layer = false;  // the layer of the groups' means
};

// The sizes of the points and the widths of the lines, the means' larger.
constexpr double kPointSize = 3, kMeanPointSize = 5;
constexpr double kSubjectLineWidth = 1, kMeanLineWidth = 3;

// The points of each group, a mark per group with points; the means as
// filled diamonds, an ungrouped mean in a colour of its own.
void add_scatter(PlotModel& m, const Layer& layer, const GraphInputs& in, const LayerPoints& p) {
  const std::size_t colour_base = p.mean_layer && p.groups.keys.size() == 1 ? 1 : 0;
  for (std::size_t g = 0; g < p.groups.keys.size(); ++g) {
    Mark points{Mark::points};
    points.colour = colour_base + g;
    points.width = p.mean_layer ? kMeanPointSize : kPointSize;
    points.dashed = p.mean_layer;  // filled diamond for means
    for (std::size_t r = 0; r < p.rows; ++r) {
      if (p.groups.of_row[r] != static_cast<int>(g)) continue;
      const double x = p.xs[r], y = p.ys[r];
      if (!usable(x) || !usable(y)) continue;
      points.xs.push_back(x);
      points.ys.push_back(y);
      m.x.add(x);
      m.y.add(y);
    }
    if (points.xs.empty()) continue;
    m.legend.push_back({group_legend(layer, in, p.groups, g), Mark::points, points.colour, p.mean_layer});
    m.marks.push_back(std::move(points));
  }
}

// Line k's rows, put in the order of their x (rows of one x keep theirs).
std::span<std::size_t> line_rows_by_x(SeriesRows& lines, std::size_t k, const ColumnNumbers& xs) {
  const auto rs = std::span(lines.rows).subspan(lines.starts[k], lines.starts[k + 1] - lines.starts[k]);
  std::stable_sort(rs.begin(), rs.end(), [&](std::size_t a, std::size_t b) { return xs[a] < xs[b]; });
  return rs;
}

// The points of rows rs appended to a mark, the plot's ranges taken over them.
void append_points(PlotModel& m, const LayerPoints& p, std::span<const std::size_t> rs, Mark& mark) {
  for (std::size_t r : rs) {
    const double x = p.xs[r], y = p.ys[r];
    mark.xs.push_back(x);
    mark.ys.push_back(y);
    m.x.add(x);
    m.y.add(y);
  }
}

// Lines by the hundred thousand: one density per group (and one for the
// lines of no group), its lines' points one after another with a NaN
// between lines.
void add_line_densities(PlotModel& m, const Layer& layer, const LayerPoints& p, SeriesRows& lines) {
  const Groups& groups = p.groups;
  const std::size_t line_count = lines.starts.size() - 1;
  std::vector<Mark> densities(groups.keys.size() + 1, Mark{Mark::density});
  auto density_of = [&](std::size_t line) -> Mark& {
    const int g = groups.of_row[lines.rows[lines.starts[line]]];
    return densities[g < 0 ? groups.keys.size() : static_cast<std::size_t>(g)];
  };
  // Room made once: a million lines' points are never moved to a larger array.
  std::vector<std::size_t> room(densities.size(), 0);
  for (std::size_t k = 0; k < line_count; ++k)
    room[static_cast<std::size_t>(&density_of(k) - densities.data())] += lines.starts[k + 1] - lines.starts[k] + 1;
  for (std::size_t g = 0; g < densities.size(); ++g) {
    densities[g].xs.reserve(room[g]);
    densities[g].ys.reserve(room[g]);
  }
  for (std::size_t k = 0; k < line_count; ++k) {
    const std::span<std::size_t> rs = line_rows_by_x(lines, k, p.xs);
    Mark& density = density_of(k);
    if (!density.xs.empty()) {
      density.xs.push_back(NAN);
      density.ys.push_back(NAN);
    }
    append_points(m, p, rs, density);
  }
  for (std::size_t g = 0; g < densities.size(); ++g) {
    Mark& density = densities[g];
    if (density.xs.empty()) continue;
    density.colour = g < groups.keys.size() ? g : 0;
    const std::string label = g < groups.keys.size() && !groups.labels[g].empty() ? groups.labels[g] : layer.caption;
    m.legend.push_back({label, Mark::density, density.colour});
    m.marks.push_back(std::move(density));
  }
}

// A line per subject (or per group's mean), a legend entry per group.
void add_lines(PlotModel& m, const Layer& layer, const GraphInputs& in, const LayerPoints& p, SeriesRows& lines) {
  const Groups& groups = p.groups;
  const std::size_t line_count = lines.starts.size() - 1;
  std::vector<bool> in_legend(groups.keys.size(), false);
  // Room made once for the lines and for the few marks of the layers after
  // this one, so that a million lines are never moved to a larger array.
  m.marks.reserve(m.marks.size() + line_count + kLaterMarks);
  for (std::size_t k = 0; k < line_count; ++k) {
    const std::span<std::size_t> rs = line_rows_by_x(lines, k, p.xs);
    Mark line{Mark::polyline};
    line.xs.reserve(rs.size());
    line.ys.reserve(rs.size());
    const int g = groups.of_row[rs.front()];
    // A group (a crossover sequence) has one colour in every graph; its
    // mean is the thicker line.
    // An ungrouped mean stands out from the subjects in a colour of its own.
    line.colour =
        g < 0 || (p.mean_layer && groups.keys.size() == 1) ? (p.mean_layer ? 1 : 0) : static_cast<std::size_t>(g);
    line.width = p.mean_layer ? kMeanLineWidth : kSubjectLineWidth;
    line.edged = p.mean_layer;
    append_points(m, p, rs, line);
    if (g >= 0 && !in_legend[g]) {
      in_legend[g] = true;
      LegendEntry entry{group_legend(layer, in, groups, static_cast<std::size_t>(g)), Mark::polyline, line.colour};
      entry.width = line.width;
      m.legend.push_back(entry);
    }
    m.marks.push_back(std::move(line));
  }
}

// A scatter layer's points, or a series layer's lines: one line per value
// of "by", coloured by group. Rows whose "by" has no value (or that have
// no "by") make one line together.
void add_points(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  const Input* x_in = find_input(layer, "x");
  const Input* y_in = find_input(layer, "y");
  if (!x_in || !y_in) return;
  // A layer whose x or y the graph does not name (an effect plot's
  // observations sent without their smoother) draws nothing.
  if (!in.column(*x_in) || !in.column(*y_in)) return;
  // Read where the rows are kept: a million subjects' columns are not copied.
  // A lognormal analysis draws its responses on log axes, where its
  // geometric means are the means: the profiles' y axis, both axes of the
  // agreement plot (whose line y = x stays y = x).
  const bool logs = layer_flag(layer, in, "lognormal");
  const bool log_x = logs && layer.kind == LayerKind::scatter;
  LayerPoints p;
  p.xs = log_x ? in.number_column(*x_in).logs() : in.number_column(*x_in);
  p.ys = logs ? in.number_column(*y_in).logs() : in.number_column(*y_in);
  if (logs) m.log_y = true;
  if (log_x) m.log_x = true;
  // Columns of one data object have a value for each of its rows.
  ZAV_ASSERT(x_in->data != y_in->data || p.xs.size() == p.ys.size());
  p.rows = std::min(p.xs.size(), p.ys.size());
  p.groups = group_rows(layer, in, p.rows);
  p.mean_layer = layer.caption == "Mean";
  if (layer.kind == LayerKind::scatter) {
    add_scatter(m, layer, in, p);
    return;
  }
  SeriesRows lines = series_rows(layer, in, p.xs, p.ys, p.rows);
  if (!p.mean_layer && lines.starts.size() - 1 > kLinesAsDensity) add_line_densities(m, layer, p, lines);
  else add_lines(m, layer, in, p, lines);
}

void add_qq(PlotModel& m, const Layer& layer, const GraphInputs& in) {
  // A point per observation: rows that carry frequencies give none (the
  // module sends no such graph).
  if (const Input* values = find_input(layer, "values"); values && !row_frequencies(*values, in).empty()) return;
  std::vector<double> v = layer_values(layer, in, layer_flag(layer, in, "lognormal"));
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  const std::vector<double> z = normal_plot_positions(static_cast<int>(v.size()));
  ZAV_ASSERT(z.size() == v.size() && "a plotting position for each value");
  Mark points{Mark::points};
  points.xs = z;
  points.ys = v;
  points.width = 3;
  for (double x : z) m.x.add(x);
  for (double y : v) m.y.add(y);
  // The line of the tables' mean and standard deviation (weighted by the
  // step's WEIGHT, while each observation is one point).
  const std::optional<WeightedStatistics> stated =
      stated_statistics(*find_input(layer, "values"), in, layer_flag(layer, in, "lognormal"));
  const double mu = stated ? stated->mean : mean_of(v), sd = stated ? stated->sd : standard_deviation(v);
  if (stated) {
    Mark note{Mark::text};
    note.lines = {std::string("Points: ") + kUnweighted};
    m.marks.push_back(std::move(note));
  }
  Mark line{Mark::curve};
  line.colour = 1;
  line.xs = {z.front(), z.back()};
  line.ys = {mu + sd * z.front(), mu + sd * z.back()};
  m.marks.push_back(std::move(line));
  m.marks.push_back(std::move(points));
}

}  // namespace

WeightedValues distribution_sample(const Layer& layer, const GraphInputs& in, bool* weighted) {
  const Input* values = find_input(layer, "values");
  if (weighted) *weighted = false;
  if (!values) return {};
  const bool logs = layer.kind != LayerKind::inset && layer_flag(layer, in, "lognormal");
  const std::vector<double> frequencies = row_frequencies(*values, in);
  if (weighted) *weighted = !frequencies.empty();
  return weighted_rows(in.numbers(*values), frequencies, logs);
}

void sample_across_axis(PlotModel& m, const Range& x) {
  for (Mark& mark : m.marks) {
    if (mark.kind != Mark::curve || !mark.spans_axis || x.empty()) continue;
    mark.xs = normal_curve_points(mark.a, mark.b, x.lo, x.hi);
    mark.ys.clear();
    for (double at : mark.xs) mark.ys.push_back(normal_curve_height(at, mark.a, mark.b, mark.c));
  }
}

void add_procedure_layer(PlotModel& m, const Layer& layer, const GraphInputs& in) {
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
    case LayerKind::diagonal:
      m.square = true;
      m.marks.emplace_back(Mark::diagonal);
      break;
    default: ZAV_ASSERT(!"a layer of the fit, effect or odds-ratio graphs"); break;
  }
}

}  // namespace platform::render
