// The template statistics (methods named in template_statistics.h).
//
// Histogram breaks follow the "pretty" construction: the cell is the range
// divided by the number of classes, the unit is the power of ten below it
// times 1, 2, 5 or 10, preferring the larger unit with a bias of 1.5 (2.75
// for 5), and the breaks run from the last multiple of the unit at or below
// the smallest value to the first at or above the largest. Counting uses a
// fuzz of 1e-7 times the median class width, so that values lying on a
// break (up to rounding) fall in the class to its left.
#include "render/template_statistics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <numeric>

#include "render/wide_range.h"
#include "zav/verify.h"

namespace platform::render {

int sturges_classes(int n) { return n < 1 ? 1 : static_cast<int>(std::ceil(std::log2(n) + 1)); }

std::vector<double> pretty_breaks(double lo, double hi, int classes) {
  constexpr double bias = 1.5, bias5 = 0.5 + 1.5 * bias, rounding_eps = 1e-10;
  constexpr int min_classes = 1;
  int ndiv = std::max(classes, 1);
  // Values as far apart as -1e308 and 1e308: their span by parts.
  const double dx = hi - lo;
  double cell;
  bool small;
  if (dx == 0 && hi == 0) {
    cell = 1;
    small = true;
  } else {
    cell = std::max(std::fabs(lo), std::fabs(hi));
    const double u = (1 + (bias5 >= 1.5 * bias + 0.5 ? 1 / (1 + bias) : 1.5 / (1 + bias5))) * ndiv * DBL_EPSILON;
    small = dx < cell * u * 3;
  }
  if (small) {
    if (cell > 10) cell = 9 + cell / 10;
    cell *= 0.75;
  } else {
    cell = std::isfinite(dx) ? dx / ndiv : hi / ndiv - lo / ndiv;
  }
  const double base = std::pow(10.0, std::floor(std::log10(cell)));
  double unit = base;
  if (2 * base - cell < bias * (cell - unit)) {
    unit = 2 * base;
    if (5 * base - cell < bias5 * (cell - unit)) {
      unit = 5 * base;
      if (10 * base - cell < bias * (cell - unit)) unit = 10 * base;
    }
  }
  double ns = std::floor(lo / unit + rounding_eps), nu = std::ceil(hi / unit - rounding_eps);
  while (ns * unit > lo + rounding_eps * unit) ns -= 1;
  while (nu * unit < hi - rounding_eps * unit) nu += 1;
  int k = static_cast<int>(0.5 + nu - ns);
  if (k < min_classes) {
    k = min_classes - k;
    if (ns >= 0) {
      nu += k / 2;
      ns -= k / 2 + k % 2;
    } else {
      ns -= k / 2;
      nu += k / 2 + k % 2;
    }
    k = min_classes;
  }
  std::vector<double> breaks(static_cast<std::size_t>(k) + 1);
  const double first = ns * unit, last = nu * unit;
  if (!std::isfinite(first) || !std::isfinite(last)) {
    // Breaks past the largest double (values near it): the multiples of the
    // unit between, and the last break on either side the largest double.
    for (int i = 0; i <= k; ++i) breaks[i] = held((ns + i) * unit);
    return breaks;
  }
  const bool finite_span = std::isfinite(last - first);
  const double zero_within = finite_span ? 1e-14 * (last - first) / k : 1e-14 * (last / k - first / k);
  for (int i = 0; i <= k; ++i) {
    breaks[i] = i == k        ? last
                : finite_span ? first + (last - first) * i / k
                              : between(first, last, static_cast<double>(i) / k);
    if (std::fabs(breaks[i]) < zero_within) breaks[i] = 0;  // a break at zero is zero
  }
  return breaks;
}

HistogramBins histogram_bins(const std::vector<double>& values) {
  if (values.empty()) return {};
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  return histogram_counts(values, pretty_breaks(*lo, *hi, sturges_classes(static_cast<int>(values.size()))));
}

HistogramBins histogram_counts(const std::vector<double>& values, std::vector<double> breaks) {
  HistogramBins bins;
  if (breaks.size() < 2) return bins;
  bins.breaks = std::move(breaks);
  const std::size_t k = bins.breaks.size() - 1;
  bins.counts.assign(k, 0);
  std::vector<double> widths;
  for (std::size_t i = 0; i < k; ++i) widths.push_back(bins.breaks[i + 1] - bins.breaks[i]);
  std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
  double median = widths[widths.size() / 2];
  if (widths.size() % 2 == 0) {
    median = (median + *std::max_element(widths.begin(), widths.begin() + widths.size() / 2)) / 2;
  }
  const double fuzz = 1e-7 * median;
  for (double v : values) {
    // Class i holds (b[i] + fuzz, b[i+1] + fuzz]; the first reaches down to b[0] - fuzz.
    std::size_t i = 0;
    while (i + 1 < k && v > bins.breaks[i + 1] + fuzz) ++i;
    if (v >= bins.breaks[0] - fuzz && v <= bins.breaks[k] + fuzz) ++bins.counts[i];
  }
  bins.sums.assign(bins.counts.begin(), bins.counts.end());
  return bins;
}

namespace {

// Sums of values near the largest double pass it, and the squares of
// deviations near 1e-300 fall below the smallest one: where the plain sum
// would, the mean is the sum of each value's share and the sum of squares
// that of the deviations (taken by halves) over the largest of them,
// scaled back after the square root.

// The mean of the values, each `weights[k]` times (once without weights).
double mean_by_shares(const std::vector<double>& values, const std::vector<double>* weights, double n) {
  double sum = 0;
  for (std::size_t k = 0; k < values.size(); ++k) sum += (weights ? (*weights)[k] / n : 1 / n) * values[k];
  return sum;
}

// The root of the sum of the squared deviations from mean over divisor,
// where the plain sum ss passed the doubles' range or fell near its floor;
// infinite where the root itself passes the largest double.
double spread_by_scale(const std::vector<double>& values, const std::vector<double>* weights, double mean,
                       double divisor, double ss) {
  if (std::isfinite(ss) && ss > 1e-280) return std::sqrt(ss / divisor);
  double largest = 0;
  for (double v : values) largest = std::max(largest, std::fabs(v / 2 - mean / 2));
  if (!(largest > 0)) return 0;
  double scaled = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const double d = (values[k] / 2 - mean / 2) / largest;
    scaled += (weights ? (*weights)[k] : 1) * d * d;
  }
  return 2 * largest * std::sqrt(scaled / divisor);  // infinite where it passes the largest double
}

// The midpoint of two values (of values near the largest double by halves).
double middle(double a, double b) {
  const double sum = a + b;
  return std::isfinite(sum) ? 0.5 * sum : a / 2 + b / 2;
}

// Whether v lies past the fences 1.5 hinge spreads beyond the hinges h1
// and h3 (fences past the largest double by halves).
bool past_fences(double v, double h1, double h3) {
  const double reach = 1.5 * (h3 - h1);
  if (std::isfinite(h1 - reach) && std::isfinite(h3 + reach)) return v < h1 - reach || v > h3 + reach;
  const double half = 1.5 * (h3 / 2 - h1 / 2);
  return v / 2 < h1 / 2 - half || v / 2 > h3 / 2 + half;
}

// A third of the interquartile range's normal-scale width, iqr / 1.34.
double iqr_spread(double q1, double q3) {
  const double iqr = q3 - q1;
  return std::isfinite(iqr) ? iqr / 1.34 : q3 / 1.34 - q1 / 1.34;
}

// (x - v) / h, of values near the largest double by parts.
double kernel_z(double x, double v, double h) {
  const double d = x - v;
  return std::isfinite(d) ? d / h : x / h - v / h;
}

// The kernel sum's density: sum / (sqrt(2 pi) h n).
double kernel_height(double sum, double h, double n) {
  const double hn = h * n;
  return std::isfinite(hn) ? sum * 0.398942280401432677939946059934 / hn
                           : sum * 0.398942280401432677939946059934 / h / n;
}

}  // namespace

double WeightedValues::total() const {
  double n = 0;
  for (double w : weights) n += w;
  return n;
}

double weighted_mean(const WeightedValues& s) {
  const double n = s.total();
  if (!(n > 0)) return 0;
  double sum = 0;
  for (std::size_t k = 0; k < s.values.size(); ++k) sum += s.weights[k] * s.values[k];
  return std::isfinite(sum) ? sum / n : mean_by_shares(s.values, &s.weights, n);
}

double weighted_standard_deviation(const WeightedValues& s) {
  const double n = s.total();
  if (!(n >= 2)) return 0;
  const double mean = weighted_mean(s);
  double ss = 0;
  for (std::size_t k = 0; k < s.values.size(); ++k) ss += s.weights[k] * (s.values[k] - mean) * (s.values[k] - mean);
  return spread_by_scale(s.values, &s.weights, mean, n - 1, ss);
}

HistogramBins weighted_histogram(const WeightedValues& s, std::vector<double> breaks) {
  HistogramBins bins;
  if (s.values.empty()) return bins;
  if (breaks.size() < 2) {
    const auto [lo, hi] = std::minmax_element(s.values.begin(), s.values.end());
    const double n = s.total();
    breaks = pretty_breaks(*lo, *hi, n < 1 ? 1 : static_cast<int>(std::ceil(std::log2(n) + 1)));
  }
  // The classes as the unweighted count makes them, each value once; then
  // the weights summed into the class each value fell in.
  std::vector<double> one(1);
  bins.breaks = breaks;
  bins.counts.assign(breaks.size() - 1, 0);
  bins.sums.assign(breaks.size() - 1, 0.0);
  for (std::size_t r = 0; r < s.values.size(); ++r) {
    one[0] = s.values[r];
    const HistogramBins single = histogram_counts(one, breaks);
    for (std::size_t i = 0; i < single.counts.size(); ++i)
      if (single.counts[i] > 0) {
        ++bins.counts[i];
        bins.sums[i] += s.weights[r];
        break;
      }
  }
  return bins;
}

namespace {

// The values sorted with their weights, and the running totals: the
// repeated sample's order statistic j (0-based) is the first value whose
// running total passes j.
struct SortedWeighted {
  std::vector<double> values, cumulative;
  explicit SortedWeighted(const WeightedValues& s) {
    std::vector<std::size_t> order(s.values.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return s.values[a] < s.values[b]; });
    double run = 0;
    for (std::size_t k : order) {
      run += s.weights[k];
      values.push_back(s.values[k]);
      cumulative.push_back(run);
    }
  }
  double order_statistic(double j) const {
    const auto at = std::upper_bound(cumulative.begin(), cumulative.end(), j);
    return values[std::min<std::size_t>(static_cast<std::size_t>(at - cumulative.begin()), values.size() - 1)];
  }
  // Hyndman and Fan's definition 7 on the repeated sample.
  double quantile(double p) const {
    const double h = (cumulative.back() - 1) * p, lo = std::floor(h);
    const double a = order_statistic(lo), b = order_statistic(lo + 1 > cumulative.back() - 1 ? lo : lo + 1);
    return between(a, b, h - lo);
  }
};

}  // namespace

double weighted_silverman_bandwidth(const WeightedValues& s) {
  const double n = s.total();
  if (s.values.empty() || !(n >= 2)) return 1;
  const SortedWeighted sorted(s);
  const double sd = weighted_standard_deviation(s);
  double lo = std::min(sd, iqr_spread(sorted.quantile(0.25), sorted.quantile(0.75)));
  if (!(lo > 0)) lo = sd;
  if (!(lo > 0)) lo = std::fabs(s.values[0]);
  if (!(lo > 0)) lo = 1;
  return 0.9 * lo * std::pow(n, -0.2);
}

std::vector<double> weighted_kernel_density(const WeightedValues& s, double bandwidth, const std::vector<double>& at) {
  const double n = s.total();
  std::vector<double> density;
  density.reserve(at.size());
  for (double x : at) {
    double sum = 0;
    for (std::size_t k = 0; k < s.values.size(); ++k) {
      const double z = kernel_z(x, s.values[k], bandwidth);
      sum += s.weights[k] * std::exp(-0.5 * z * z);
    }
    density.push_back(n > 0 ? kernel_height(sum, bandwidth, n) : 0);
  }
  return density;
}

namespace {

// Tukey's box of n values from their order statistics (at(k), the k-th
// from 0) and the values themselves (for the whiskers and the outliers):
// the hinges at depths 1, floor((n+3)/2)/2, (n+1)/2 and their mirrors.
template <class OrderStatistic>
BoxStatistics tukey_box(double n, OrderStatistic at, const std::vector<double>& values) {
  BoxStatistics box;
  const double n4 = std::floor((n + 3) / 2) / 2;
  const double depth[5] = {1, n4, (n + 1) / 2, n + 1 - n4, n};
  double five[5];
  for (int i = 0; i < 5; ++i) five[i] = middle(at(std::floor(depth[i]) - 1), at(std::ceil(depth[i]) - 1));
  box.lower_hinge = five[1];
  box.median = five[2];
  box.upper_hinge = five[3];
  box.lower_whisker = five[4];
  box.upper_whisker = five[0];
  for (double v : values) {
    if (past_fences(v, five[1], five[3])) {
      box.outliers.push_back(v);
    } else {
      box.lower_whisker = std::min(box.lower_whisker, v);
      box.upper_whisker = std::max(box.upper_whisker, v);
    }
  }
  return box;
}

}  // namespace

BoxStatistics weighted_box_statistics(const WeightedValues& s) {
  if (s.values.empty()) return {};
  const SortedWeighted sorted(s);
  return tukey_box(sorted.cumulative.back(), [&](double k) { return sorted.order_statistic(k); }, s.values);
}

namespace {

// Quantile of sorted values by linear interpolation between order
// statistics (the sample quantile of Hyndman and Fan's definition 7).
double sorted_quantile(const std::vector<double>& sorted, double p) {
  const double h = (static_cast<double>(sorted.size()) - 1) * p;
  const std::size_t lo = static_cast<std::size_t>(std::floor(h));
  const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
  return between(sorted[lo], sorted[hi], h - static_cast<double>(lo));
}

}  // namespace

double mean_of(const std::vector<double>& values) {
  if (values.empty()) return 0;
  double sum = 0;
  for (double v : values) sum += v;
  const double n = static_cast<double>(values.size());
  return std::isfinite(sum) ? sum / n : mean_by_shares(values, nullptr, n);
}

double standard_deviation(const std::vector<double>& values) {
  if (values.size() < 2) return 0;
  const double mean = mean_of(values);
  double ss = 0;
  for (double v : values) ss += (v - mean) * (v - mean);
  return spread_by_scale(values, nullptr, mean, static_cast<double>(values.size() - 1), ss);
}

double silverman_bandwidth(const std::vector<double>& values) {
  if (values.size() < 2) return 1;
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  const double sd = standard_deviation(values);
  double lo = std::min(sd, iqr_spread(sorted_quantile(sorted, 0.25), sorted_quantile(sorted, 0.75)));
  if (!(lo > 0)) lo = sd;
  if (!(lo > 0)) lo = std::fabs(values[0]);
  if (!(lo > 0)) lo = 1;
  return 0.9 * lo * std::pow(static_cast<double>(values.size()), -0.2);
}

namespace {

constexpr double kInvSqrt2Pi = 0.398942280401432677939946059934;
// Fewer values than this take the direct sum of their kernels, which then
// costs little; more take the binned transform.
constexpr std::size_t kDirectBelow = 4096;

// The direct sum over every value at every point: exact, for few values.
std::vector<double> direct_density(const std::vector<double>& values, double bandwidth,
                                   const std::vector<double>& at) {
  std::vector<double> density;
  density.reserve(at.size());
  for (double x : at) {
    double sum = 0;
    for (double v : values) {
      const double z = kernel_z(x, v, bandwidth);
      sum += std::exp(-0.5 * z * z);
    }
    density.push_back(values.empty() ? 0 : kernel_height(sum, bandwidth, static_cast<double>(values.size())));
  }
  return density;
}

// The same sum over the sorted values within 40 bandwidths of each point
// (beyond them every term is below the smallest double): exact, and cheap
// where few values lie near the points.
std::vector<double> windowed_density(const std::vector<double>& sorted, double bandwidth,
                                     const std::vector<double>& at) {
  std::vector<double> density;
  density.reserve(at.size());
  for (double x : at) {
    auto first = std::lower_bound(sorted.begin(), sorted.end(), x - 40 * bandwidth);
    const auto last = std::upper_bound(first, sorted.end(), x + 40 * bandwidth);
    double sum = 0;
    for (; first != last; ++first) {
      const double z = kernel_z(x, *first, bandwidth);
      sum += std::exp(-0.5 * z * z);
    }
    density.push_back(kernel_height(sum, bandwidth, static_cast<double>(sorted.size())));
  }
  return density;
}

// An in-place radix-2 transform of a power-of-two length (Cooley and
// Tukey, Math. Comp. 1965): forward with sign -1, backward (unscaled) +1.
void fft(std::vector<std::complex<double>>& a, int sign) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = sign * 2 * M_PI / static_cast<double>(len);
    const std::size_t half = len / 2;
    // The twiddles of this stage computed each from its angle, so that
    // rounding does not build up along a stage.
    std::vector<std::complex<double>> w(half);
    for (std::size_t k = 0; k < half; ++k) w[k] = std::polar(1.0, angle * static_cast<double>(k));
    for (std::size_t i = 0; i < n; i += len)
      for (std::size_t k = 0; k < half; ++k) {
        const std::complex<double> u = a[i + k], t = w[k] * a[i + k + half];
        a[i + k] = u + t;
        a[i + k + half] = u - t;
      }
  }
}

}  // namespace

// Many values: linear binning onto a fine grid and the convolution of the
// bin weights with the kernel by a fast transform (Silverman, Applied
// Statistics AS 176, 1982; Wand, J. Comp. Graph. Stat. 1994). The grid
// runs through the points (equally spaced, all values between the first
// and the last), its step a whole fraction of theirs and at most h / 512:
// the binning error of one value is at most (step/h)^2 / 8 times the
// largest |K''| it meets, and summed over the values that is at most 1.62
// (step/h)^2 / 8 times the peak of the estimate, so the curve agrees with
// the direct sum to 1e-6 of its peak. Points not so placed, and grids
// too long for their values, take the exact windowed sum.
std::vector<double> kernel_density(const std::vector<double>& values, double bandwidth,
                                   const std::vector<double>& at) {
  constexpr std::size_t kLongestGrid = std::size_t{1} << 21;
  constexpr double kStepsPerBandwidth = 512;
  if (values.size() < kDirectBelow || at.size() < 2 || !(bandwidth > 0)) return direct_density(values, bandwidth, at);
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  const double first = at.front(), spacing = (at.back() - at.front()) / static_cast<double>(at.size() - 1);
  bool even = spacing > 0 && sorted.front() >= first && sorted.back() <= at.back();
  for (std::size_t k = 1; even && k < at.size(); ++k)
    even = std::fabs(at[k] - (first + spacing * static_cast<double>(k))) <= 1e-9 * spacing * static_cast<double>(at.size());
  const double per_point = even ? std::ceil(spacing / (bandwidth / kStepsPerBandwidth)) : 0;
  const double cells = per_point * static_cast<double>(at.size() - 1);
  if (!even || cells + 1 > static_cast<double>(kLongestGrid)) return windowed_density(sorted, bandwidth, at);
  const std::size_t step_of_point = static_cast<std::size_t>(per_point), grid = static_cast<std::size_t>(cells) + 1;
  const double step = spacing / per_point;

  // Linear binning: each value shares its weight between its two grid
  // neighbours in proportion to its nearness.
  std::size_t length = 1;
  while (length < 2 * grid) length <<= 1;
  std::vector<std::complex<double>> weights(length), kernel(length);
  for (double v : sorted) {
    const double pos = std::clamp((v - first) / step, 0.0, static_cast<double>(grid - 1));
    const std::size_t j = std::min(static_cast<std::size_t>(pos), grid - 2);
    const double right = pos - static_cast<double>(j);
    weights[j] += 1 - right;
    weights[j + 1] += right;
  }
  // The kernel at every lag of the grid, both signs (the transform's
  // length is at least twice the grid, so the lags never wrap onto others).
  for (std::size_t l = 0; l < grid; ++l) {
    const double z = static_cast<double>(l) * step / bandwidth;
    const double k = std::exp(-0.5 * z * z);
    kernel[l] = k;
    if (l > 0) kernel[length - l] = k;
  }
  fft(weights, -1);
  fft(kernel, -1);
  for (std::size_t i = 0; i < length; ++i) weights[i] *= kernel[i];
  fft(weights, +1);
  const double scale = kInvSqrt2Pi / (bandwidth * static_cast<double>(values.size()) * static_cast<double>(length));
  std::vector<double> density;
  density.reserve(at.size());
  for (std::size_t k = 0; k < at.size(); ++k)
    density.push_back(std::max(0.0, weights[k * step_of_point].real() * scale));
  return density;
}

double normal_quantile(double p) {
  // Wichura, Algorithm AS 241 (PPND16), Applied Statistics 37 (1988) 477-484.
  if (!(p > 0 && p < 1)) return p == 0 ? -HUGE_VAL : p == 1 ? HUGE_VAL : NAN;
  const double q = p - 0.5;
  if (std::fabs(q) <= 0.425) {
    const double r = 0.180625 - q * q;
    return q * (((((((r * 2509.0809287301226727 + 33430.575583588128105) * r + 67265.770927008700853) * r +
                    45921.953931549871457) * r + 13731.693765509461125) * r + 1971.5909503065514427) * r +
                 133.14166789178437745) * r + 3.387132872796366608) /
           (((((((r * 5226.495278852545925 + 28729.085735721942674) * r + 39307.89580009271061) * r +
                21213.794301586595867) * r + 5394.1960214247511077) * r + 687.1870074920579083) * r +
             42.313330701600911252) * r + 1.0);
  }
  double r = q < 0 ? p : 1 - p;
  r = std::sqrt(-std::log(r));
  double value;
  if (r <= 5) {
    r -= 1.6;
    value = (((((((r * 7.7454501427834140764e-4 + 0.0227238449892691845833) * r + 0.24178072517745061177) * r +
                 1.27045825245236838258) * r + 3.64784832476320460504) * r + 5.7694972214606914055) * r +
              4.6303378461565452959) * r + 1.42343711074968357734) /
            (((((((r * 1.05075007164441684324e-9 + 5.475938084995344946e-4) * r + 0.0151986665636164571966) * r +
                 0.14810397642748007459) * r + 0.68976733498510000455) * r + 1.6763848301838038494) * r +
              2.05319162663775882187) * r + 1.0);
  } else {
    r -= 5;
    value = (((((((r * 2.01033439929228813265e-7 + 2.71155556874348757815e-5) * r + 0.0012426609473880784386) * r +
                 0.026532189526576123093) * r + 0.29656057182850489123) * r + 1.7848265399172913358) * r +
              5.4637849111641143699) * r + 6.6579046435011037772) /
            (((((((r * 2.04426310338993978564e-15 + 1.4215117583164458887e-7) * r + 1.8463183175100546818e-5) * r +
                 7.868691311456132591e-4) * r + 0.0148753612908506148525) * r + 0.13692988092273580531) * r +
              0.59983220655588793769) * r + 1.0);
  }
  return q < 0 ? -value : value;
}

std::vector<double> normal_plot_positions(int n) {
  std::vector<double> z;
  const double a = n <= 10 ? 0.375 : 0.5;
  for (int i = 1; i <= n; ++i) z.push_back(normal_quantile((i - a) / (n + 1 - 2 * a)));
  return z;
}

BoxStatistics box_statistics(const std::vector<double>& values) {
  if (values.empty()) return {};
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  return tukey_box(static_cast<double>(sorted.size()),
                   [&](double k) { return sorted[static_cast<std::size_t>(k)]; }, values);
}

namespace {

// One locally weighted straight line at x[i] over the points nearest to it
// (indexes lo..hi of the sorted x), with extra weights `robust`.
double local_line(const std::vector<double>& x, const std::vector<double>& y, std::size_t i, std::size_t lo,
                  std::size_t hi, const std::vector<double>& robust) {
  const double at = x[i];
  const double h = std::max(at - x[lo], x[hi] - at);
  double sw = 0, sx = 0;
  std::vector<double> w(hi - lo + 1, 0.0);
  for (std::size_t j = lo; j <= hi; ++j) {
    const double d = std::fabs(x[j] - at);
    double weight = 1;
    if (h > 0) {
      const double u = d / h;
      weight = u >= 0.999 ? 0 : u <= 0.001 ? 1 : std::pow(1 - u * u * u, 3);
    }
    weight *= robust[j];
    w[j - lo] = weight;
    sw += weight;
    sx += weight * x[j];
  }
  if (!(sw > 0)) return y[i];
  const double mx = sx / sw;
  double sxx = 0, sxy = 0, sy = 0;
  for (std::size_t j = lo; j <= hi; ++j) {
    const double wj = w[j - lo] / sw;
    sxx += wj * (x[j] - mx) * (x[j] - mx);
    sxy += wj * (x[j] - mx) * y[j];
    sy += wj * y[j];
  }
  const double range = x.back() - x.front();
  // A slope only where the neighbourhood's x values are spread out enough.
  if (std::sqrt(sxx) > 0.001 * range && sxx > 0) return sy + sxy / sxx * (at - mx);
  return sy;
}

}  // namespace

std::vector<double> lowess(const std::vector<double>& x, const std::vector<double>& y, double f, int iterations) {
  const std::size_t n = std::min(x.size(), y.size());
  std::vector<double> fit(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
  if (n < 2) return fit;
  const std::size_t q = std::max<std::size_t>(2, std::min(n, static_cast<std::size_t>(f * static_cast<double>(n) + 1e-7)));
  std::vector<double> robust(n, 1.0);
  for (int step = 0; step <= iterations; ++step) {
    std::size_t lo = 0, hi = q - 1;
    for (std::size_t i = 0; i < n; ++i) {
      // Slide the window of q points while that brings its far end closer.
      while (hi + 1 < n && x[i] - x[lo] > x[hi + 1] - x[i]) {
        ++lo;
        ++hi;
      }
      fit[i] = local_line(x, y, i, lo, hi, robust);
    }
    if (step == iterations) break;
    std::vector<double> residual(n);
    for (std::size_t i = 0; i < n; ++i) residual[i] = std::fabs(y[i] - fit[i]);
    std::vector<double> sorted = residual;
    std::sort(sorted.begin(), sorted.end());
    const double median = n % 2 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
    const double scale = 6 * median;
    double mean_abs = 0;
    for (double r : residual) mean_abs += r / static_cast<double>(n);
    if (scale < 1e-7 * mean_abs || scale <= 0) break;  // a perfect fit: no robustness step
    for (std::size_t i = 0; i < n; ++i) {
      const double u = residual[i] / scale;
      robust[i] = u <= 0.001 ? 1 : u <= 0.999 ? (1 - u * u) * (1 - u * u) : 0;
    }
  }
  return fit;
}

std::vector<double> spread_proportions(int n) {
  std::vector<double> p;
  for (int i = 1; i <= n; ++i) p.push_back((i - 0.5) / n);
  return p;
}

double cooks_d_cutoff(double n) { return n > 0 ? 4 / n : NAN; }
double leverage_cutoff(double parameters, double n) { return n > 0 ? 2 * parameters / n : NAN; }

namespace {

// Around each value the kernel is sampled finely this many bandwidths out,
// this many points to a bandwidth; a curve has at most so many points.
constexpr double kFineReach = 4, kPointsPerBandwidth = 8;
constexpr double kMostCurvePoints = 8192;

// The stretches of [lo, hi] within reach of the sorted values, merged,
// each with the points it is sampled at (equally spaced, its ends among
// them).
struct Stretch {
  double a, b, step;
  std::size_t points;
};
std::vector<Stretch> fine_stretches(const std::vector<double>& sorted, double bandwidth, double lo, double hi) {
  std::vector<Stretch> out;
  const double reach = kFineReach * bandwidth;
  for (double v : sorted) {
    const double a = std::max(lo, held(v - reach)), b = std::min(hi, held(v + reach));
    if (!(a <= b)) continue;
    if (!out.empty() && a <= out.back().b) out.back().b = std::max(out.back().b, b);
    else out.push_back({a, b, 0, 0});
  }
  double length = 0;
  for (const Stretch& s : out) length += difference(s.a, s.b);
  // Many clusters far apart share the points a curve may have.
  const double step = std::max(bandwidth / kPointsPerBandwidth, length / kMostCurvePoints);
  for (Stretch& s : out) {
    const double len = difference(s.a, s.b);
    const double k = std::isfinite(len / step) ? std::max(1.0, std::ceil(len / step)) : 1;
    s.points = static_cast<std::size_t>(std::min(k, kMostCurvePoints)) + 1;
    s.step = len / static_cast<double>(s.points - 1);
  }
  return out;
}

double at_step(const Stretch& s, std::size_t k) {
  return k + 1 == s.points ? s.b : between(s.a, s.b, static_cast<double>(k) / static_cast<double>(s.points - 1));
}

}  // namespace

CurvePoints kernel_curve(const std::vector<double>& values, double bandwidth, double lo, double hi) {
  CurvePoints c;
  if (values.empty() || !(bandwidth > 0)) return c;
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  const std::vector<Stretch> stretches = fine_stretches(sorted, bandwidth, lo, hi);
  for (const Stretch& s : stretches)
    for (std::size_t k = 0; k < s.points; ++k) c.xs.push_back(at_step(s, k));
  if (sorted.size() < kDirectBelow) {
    c.ys = direct_density(sorted, bandwidth, c.xs);
    return c;
  }
  // Many values: each stretch from the values that reach it (within 40
  // bandwidths), on a grid of its own step that takes them all in, so
  // that the fast transform serves it; scaled from their count to all.
  const double n = static_cast<double>(sorted.size());
  for (const Stretch& s : stretches) {
    const auto first = std::lower_bound(sorted.begin(), sorted.end(), held(s.a - 40 * bandwidth));
    const auto last = std::upper_bound(first, sorted.end(), held(s.b + 40 * bandwidth));
    const std::vector<double> near(first, last);
    std::vector<double> grid;
    std::size_t before = 0;
    if (s.points > 1 && s.step > 0 && std::isfinite(s.step)) {
      before = static_cast<std::size_t>(std::max(0.0, std::ceil((s.a - near.front()) / s.step)));
      const std::size_t after = static_cast<std::size_t>(std::max(0.0, std::ceil((near.back() - s.b) / s.step)));
      for (std::size_t k = 0; k < before + s.points + after; ++k)
        grid.push_back(s.a + (static_cast<double>(k) - static_cast<double>(before)) * s.step);
    } else {
      for (std::size_t k = 0; k < s.points; ++k) grid.push_back(at_step(s, k));
    }
    const std::vector<double> d = kernel_density(near, bandwidth, grid);
    const double share = static_cast<double>(near.size()) / n;
    for (std::size_t k = 0; k < s.points; ++k) c.ys.push_back(d[before + k] * share);
  }
  ZAV_ASSERT(c.ys.size() == c.xs.size() && "a height at every point");
  return c;
}

CurvePoints weighted_kernel_curve(const WeightedValues& s, double bandwidth, double lo, double hi) {
  CurvePoints c;
  if (s.values.empty() || !(bandwidth > 0)) return c;
  std::vector<double> sorted = s.values;
  std::sort(sorted.begin(), sorted.end());
  for (const Stretch& st : fine_stretches(sorted, bandwidth, lo, hi))
    for (std::size_t k = 0; k < st.points; ++k) c.xs.push_back(at_step(st, k));
  c.ys = weighted_kernel_density(s, bandwidth, c.xs);
  return c;
}

std::vector<double> normal_curve_points(double mu, double sd, double lo, double hi) {
  std::vector<double> xs;
  constexpr int kAcross = 512, kPerSd = 16, kSds = 8;
  for (int k = 0; k < kAcross; ++k) xs.push_back(between(lo, hi, static_cast<double>(k) / (kAcross - 1)));
  for (int k = -kSds * kPerSd; k <= kSds * kPerSd; ++k) {
    const double x = held(mu + sd * k / kPerSd);
    if (x > lo && x < hi) xs.push_back(x);
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  return xs;
}

double normal_curve_height(double x, double mu, double sd, double peak) {
  const double z = kernel_z(x, mu, sd);
  return peak * std::exp(-0.5 * z * z);
}

WeightedStatistics analysis_weighted_statistics(const std::vector<double>& values,
                                                const std::vector<double>& frequencies,
                                                const std::vector<double>& weights) {
  ZAV_ASSERT(values.size() == frequencies.size() && values.size() == weights.size());
  WeightedStatistics s;
  WeightedValues counted{values, {}};
  for (std::size_t k = 0; k < values.size(); ++k) {
    s.n += frequencies[k];
    counted.weights.push_back(frequencies[k] * weights[k]);
  }
  if (!(counted.total() > 0)) return s;
  s.mean = table_mean(counted);
  if (!(s.n >= 2)) return s;
  double ss = 0;
  for (std::size_t k = 0; k < values.size(); ++k)
    ss += frequencies[k] * weights[k] * (values[k] - s.mean) * (values[k] - s.mean);
  s.sd = std::sqrt(ss / (s.n - 1));
  return s;
}

double table_mean(const WeightedValues& s) {
  const double n = s.total();
  if (s.values.empty() || !(n > 0)) return weighted_mean(s);
  const double first = s.values.front();
  double sum = 0;
  for (std::size_t k = 0; k < s.values.size(); ++k) sum += s.weights[k] * (s.values[k] - first);
  const double mean = sum / n + first;
  return std::isfinite(mean) ? mean : weighted_mean(s);
}

}  // namespace platform::render
