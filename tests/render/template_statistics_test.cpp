// The template statistics against R 4.2 on public data sets of R's
// datasets package: sleep$extra (Student 1908), women$weight and the
// sprays-C counts of InsectSprays (Beall 1942). Each expected value was
// printed by the R call beside it (options(digits = 17)).
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "common/fp_traps.h"
#include "render/template_statistics.h"

namespace platform::render {
namespace {

const std::vector<double> kSleep = {0.7, -1.6, -0.2, -1.2, -0.1, 3.4, 3.7, 0.8, 0.0, 2.0,
                                    1.9, 0.8,  1.1,  0.1,  -0.1, 4.4, 5.5, 1.6, 4.6, 3.4};
const std::vector<double> kWomen = {115, 117, 120, 123, 126, 129, 132, 135, 139, 142, 146, 150, 154, 159, 164};
const std::vector<double> kSpraysC = {0, 1, 7, 2, 3, 1, 2, 1, 3, 0, 1, 4};

struct HistogramCase {
  const char* data;
  const std::vector<double>* values;
  std::vector<double> breaks;
  std::vector<int> counts;
};

TEST(TemplateStatistics, HistogramBreaksAndCountsAsR) {
  const HistogramCase cases[] = {
      // hist(sleep$extra, breaks = "Sturges")$breaks / $counts
      {"sleep", &kSleep, {-2, -1, 0, 1, 2, 3, 4, 5, 6}, {2, 4, 4, 4, 0, 3, 2, 1}},
      // hist(women$weight, breaks = "Sturges")
      {"women", &kWomen, {110, 120, 130, 140, 150, 160, 170}, {3, 3, 3, 3, 2, 1}},
      // hist(InsectSprays$count[InsectSprays$spray == "C"], breaks = "Sturges"):
      // values on the breaks go to the class on their left, 0 into the first
      {"sprays C", &kSpraysC, {0, 1, 2, 3, 4, 5, 6, 7}, {6, 2, 2, 1, 0, 0, 1}},
  };
  for (const HistogramCase& c : cases) {
    const HistogramBins bins = histogram_bins(*c.values);
    EXPECT_EQ(bins.breaks, c.breaks) << c.data;
    EXPECT_EQ(bins.counts, c.counts) << c.data;
  }
}

TEST(TemplateStatistics, KernelDensityAsR) {
  // bw.nrd0(sleep$extra), bw.nrd0(women$weight), bw.nrd0(sprays C)
  EXPECT_NEAR(silverman_bandwidth(kSleep), 0.99756314322336614, 1e-14);
  EXPECT_NEAR(silverman_bandwidth(kWomen), 8.1155763667102612, 1e-13);
  EXPECT_NEAR(silverman_bandwidth(kSpraysC), 0.81720583239385847, 1e-14);
  struct Case {
    const std::vector<double>* values;
    std::vector<double> at, exact, binned;
  };
  const Case cases[] = {
      // sapply(p, function(t) mean(dnorm(t, x, bw.nrd0(x)))), p = c(-1, 0.5, 2, 4);
      // approx(density(x, bw = "nrd0"), xout = p)$y (R bins onto 512 points)
      {&kSleep,
       {-1, 0.5, 2, 4},
       {0.11628400350216031, 0.19199053460559223, 0.13324665529617433, 0.10068517495711403},
       {0.11640489502068169, 0.19206422463161460, 0.13341846449631983, 0.10074505530441316}},
      // the same for women$weight at p = c(110, 130, 150, 170)
      {&kWomen,
       {110, 130, 150, 170},
       {0.0082117643604380352, 0.0208842050060357651, 0.0159658760429796549, 0.0044804482146689880},
       {0.0082237891879277502, 0.0209012490668256355, 0.0159802676418706532, 0.0044879730655780700}},
  };
  for (const Case& c : cases) {
    const std::vector<double> d = kernel_density(*c.values, silverman_bandwidth(*c.values), c.at);
    for (std::size_t k = 0; k < c.at.size(); ++k) {
      EXPECT_NEAR(d[k], c.exact[k], 1e-15 + 1e-13 * c.exact[k]) << c.at[k];
      EXPECT_NEAR(d[k], c.binned[k], 2e-3 * c.binned[k]) << c.at[k];  // density()'s binning error
    }
  }
}

// Many values: the binned estimate against the direct sum of the kernel
// over every value, worked here, to 1e-6 of the peak, on
// data of known shapes made from their quantile functions (so that no
// generator is involved), at the 161 points of the drawn curve and at
// points not evenly spaced.
TEST(TemplateStatistics, KernelDensityOfManyValuesAsTheDirectSum) {
  const auto quantiles = [](int n, auto quantile) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(quantile((i + 0.5) / n));
    return v;
  };
  std::vector<double> bimodal = quantiles(60000, [](double p) { return normal_quantile(p); });
  for (double x : quantiles(40000, [](double p) { return 6 + 0.3 * normal_quantile(p); })) bimodal.push_back(x);
  std::vector<double> ties;  // three values only: the estimate is three kernels
  for (int i = 0; i < 30000; ++i) ties.push_back(i % 3 == 0 ? 0.0 : i % 3 == 1 ? 1.0 : 2.5);
  struct Case {
    const char* data;
    std::vector<double> values;
    bool even;  // the curve's points, else points at uneven places
  };
  const Case cases[] = {
      {"normal", quantiles(100000, [](double p) { return 10 + 2 * normal_quantile(p); }), true},
      {"two modes", bimodal, true},
      {"ties", ties, true},
      {"exponential", quantiles(50000, [](double p) { return -std::log1p(-p); }), true},
      // a far-reaching tail: the grid would be too long, the windowed sum serves
      {"Cauchy", quantiles(20000, [](double p) { return std::tan(M_PI * (p - 0.5)); }), true},
      {"normal, uneven points", quantiles(8000, [](double p) { return normal_quantile(p); }), false},
  };
  for (const Case& c : cases) {
    const HistogramBins bins = histogram_bins(c.values);
    const double lo = bins.breaks.front(), hi = bins.breaks.back();
    std::vector<double> at;
    for (int k = 0; k <= 160; ++k) at.push_back(c.even ? lo + (hi - lo) * k / 160.0 : lo + (hi - lo) * (k * k) / 25600.0);
    const double h = silverman_bandwidth(c.values);
    const std::vector<double> d = kernel_density(c.values, h, at);
    ASSERT_EQ(d.size(), at.size()) << c.data;
    std::vector<double> exact;
    double peak = 0;
    for (double x : at) {
      double sum = 0;
      for (double v : c.values) sum += std::exp(-0.5 * ((x - v) / h) * ((x - v) / h));
      exact.push_back(sum / (std::sqrt(2 * M_PI) * h * static_cast<double>(c.values.size())));
      peak = std::max(peak, exact.back());
    }
    for (std::size_t k = 0; k < at.size(); ++k) EXPECT_NEAR(d[k], exact[k], 1e-6 * peak) << c.data << " at " << at[k];
  }
}

TEST(TemplateStatistics, KernelCurvesAsTheDirectSumAndFineNearEveryValue) {
  // The curve's points lie within [lo, hi], at most bandwidth / 8 apart
  // within four bandwidths of every value, and its heights are the direct
  // sum's (to 1e-6 of the peak) also where many values take the fast
  // transform cluster by cluster: a normal sample with far outliers, and
  // a sample of two clusters 10^4 bandwidths apart.
  const auto quantiles = [](int n, double centre, double spread) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(centre + spread * normal_quantile((i + 0.5) / n));
    return v;
  };
  std::vector<double> outliers = quantiles(6000, 0, 1);
  outliers.push_back(1e4);
  outliers.push_back(-3e3);
  std::vector<double> two = quantiles(5000, 0, 1);
  for (double x : quantiles(30, 2000, 0.01)) two.push_back(x);
  struct Case {
    const char* data;
    std::vector<double> values;
  };
  const Case cases[] = {{"few values and an outlier", {9.2, 9.7, 10.0, 10.1, 10.4, 10.8, 1000}},
                        {"many values and far outliers", outliers},
                        {"many values in two clusters", two}};
  for (const Case& c : cases) {
    const double h = silverman_bandwidth(c.values);
    const auto [mn, mx] = std::minmax_element(c.values.begin(), c.values.end());
    const double lo = *mn - 3 * h, hi = *mx + 3 * h;
    const CurvePoints curve = kernel_curve(c.values, h, lo, hi);
    ASSERT_EQ(curve.xs.size(), curve.ys.size()) << c.data;
    ASSERT_LE(curve.xs.size(), 8192u + 2 * c.values.size()) << c.data;
    EXPECT_EQ(curve.xs.front(), lo) << c.data;
    EXPECT_EQ(curve.xs.back(), hi) << c.data;
    EXPECT_TRUE(std::is_sorted(curve.xs.begin(), curve.xs.end())) << c.data;
    for (double v : c.values) {
      // The points around each value: none more than h / 8 from the next.
      const auto after = std::lower_bound(curve.xs.begin(), curve.xs.end(), v);
      ASSERT_NE(after, curve.xs.end()) << c.data;
      ASSERT_NE(after, curve.xs.begin()) << c.data;
      EXPECT_LE(*after - *(after - 1), h / 8 * (1 + 1e-9)) << c.data << " at " << v;
    }
    double peak = 0;
    std::vector<double> exact;
    for (double x : curve.xs) {
      double sum = 0;
      for (double v : c.values) sum += std::exp(-0.5 * ((x - v) / h) * ((x - v) / h));
      exact.push_back(sum / (std::sqrt(2 * M_PI) * h * static_cast<double>(c.values.size())));
      peak = std::max(peak, exact.back());
    }
    for (std::size_t k = 0; k < curve.xs.size(); k += 7)
      EXPECT_NEAR(curve.ys[k], exact[k], 1e-6 * peak) << c.data << " at " << curve.xs[k];
    EXPECT_NEAR(*std::max_element(curve.ys.begin(), curve.ys.end()), peak, 1e-6 * peak) << c.data;
  }
}

TEST(TemplateStatistics, NormalCurvePointsSpanTheirRangeAndHoldThePeak) {
  // Across 0..10 with sd 1e-4 at 5: the ends, 512 points across, and
  // points sd / 16 apart within 8 sd of the mean, so that the peak is a
  // point (height exp(0) = 1 times the peak given).
  const std::vector<double> xs = normal_curve_points(5, 1e-4, 0, 10);
  EXPECT_EQ(xs.front(), 0);
  EXPECT_EQ(xs.back(), 10);
  EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
  EXPECT_GE(xs.size(), 512u + 200u);
  double top = 0;
  for (double x : xs) top = std::max(top, normal_curve_height(x, 5, 1e-4, 250));
  EXPECT_DOUBLE_EQ(top, 250);
  // exp(-2) of the peak two sd out.
  EXPECT_NEAR(normal_curve_height(5 + 2e-4, 5, 1e-4, 250), 250 * std::exp(-2.0), 1e-9);
}

TEST(TemplateStatistics, NormalPlotPositionsAsR) {
  // qnorm(ppoints(10)): a = 3/8 for n <= 10
  const std::vector<double> ten = {-1.54663527139922996, -1.00049054561931516, -0.65542350523442672,
                                   -0.37546177023551841, -0.12258084388880239, 0.12258084388880253,
                                   0.37546177023551841,  0.65542350523442672,  1.00049054561931516,
                                   1.54663527139922952};
  // qnorm(ppoints(20)): a = 1/2
  const std::vector<double> twenty = {
      -1.959963984540053827, -1.439531470938455682, -1.150349380376007868, -0.934589291073480211,
      -0.755415026360469311, -0.597760126042478412, -0.453762190169879287, -0.318639363964375144,
      -0.189118426272792489, -0.062706777943213832, 0.062706777943213832,  0.189118426272792378,
      0.318639363964375144,  0.453762190169879620,  0.597760126042478412,  0.755415026360469311,
      0.934589291073479767,  1.150349380376007868,  1.439531470938455904,  1.959963984540053605};
  for (const auto* expected : {&ten, &twenty}) {
    const std::vector<double> z = normal_plot_positions(static_cast<int>(expected->size()));
    ASSERT_EQ(z.size(), expected->size());
    for (std::size_t k = 0; k < z.size(); ++k) EXPECT_NEAR(z[k], (*expected)[k], 1e-15) << k;
  }
  // qnorm(c(1e-10, 0.02, 0.3, 0.975)): both tails and the central region
  EXPECT_NEAR(normal_quantile(1e-10), -6.36134090240405570, 1e-14);
  EXPECT_NEAR(normal_quantile(0.02), -2.05374891063182252, 1e-15);
  EXPECT_NEAR(normal_quantile(0.3), -0.52440051270804067, 1e-15);
  EXPECT_NEAR(normal_quantile(0.975), 1.95996398454005361, 1e-15);
}

TEST(TemplateStatistics, BoxStatisticsAsR) {
  struct Case {
    const char* data;
    const std::vector<double>* values;
    double stats[5];
    std::vector<double> out;
  };
  const Case cases[] = {
      // boxplot.stats(sleep$extra)$stats and $out
      {"sleep", &kSleep, {-1.6, -0.05, 0.95, 3.4, 5.5}, {}},
      // boxplot.stats(women$weight): odd n, hinges at depth 4.5
      {"women", &kWomen, {115, 124.5, 135, 148, 164}, {}},
      // boxplot.stats(sprays C): 7 is beyond 3 + 1.5 * 2, the upper whisker stops at 4
      {"sprays C", &kSpraysC, {0, 1, 1.5, 3, 4}, {7}},
  };
  for (const Case& c : cases) {
    const BoxStatistics b = box_statistics(*c.values);
    const double got[5] = {b.lower_whisker, b.lower_hinge, b.median, b.upper_hinge, b.upper_whisker};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(got[k], c.stats[k], 1e-12) << c.data << " stat " << k;
    EXPECT_EQ(b.outliers, c.out) << c.data;
  }
}

TEST(TemplateStatistics, DegenerateInputsStayFinite) {
  // One value, or all values equal: one class around it, a positive bandwidth.
  const HistogramBins one = histogram_bins({3.0});
  ASSERT_EQ(one.counts.size() + 1, one.breaks.size());
  int total = 0;
  for (int c : one.counts) total += c;
  EXPECT_EQ(total, 1);
  EXPECT_GT(silverman_bandwidth({2.0, 2.0, 2.0}), 0.0);
  EXPECT_TRUE(histogram_bins({}).counts.empty());
  const BoxStatistics single = box_statistics({5.0});
  EXPECT_EQ(single.median, 5.0);
  EXPECT_EQ(single.lower_whisker, 5.0);
  EXPECT_EQ(single.upper_whisker, 5.0);
}

// Values near the largest double, whose spans and sums pass it, and near
// 1e-300, whose squares fall below the smallest double. Every statistic is
// one of the values over 1e308 (or 1e-300) scaled back: R's values of the
// scaled data, the call beside each, times the scale.
TEST(TemplateStatistics, ValuesAtTheEndsOfTheDoublesRange) {
  zav_test::TrapsOff masked;  // as the host draws: its sums that pass the range are tried first
  const std::vector<double> huge = {1e308, -1e308, 1e308};
  EXPECT_NEAR(mean_of(huge) / 1e308, 1.0 / 3, 1e-15);                              // mean(c(1, -1, 1))
  EXPECT_NEAR(standard_deviation(huge) / 1e308, 1.1547005383792515, 1e-15);        // sd(c(1, -1, 1))
  EXPECT_NEAR(silverman_bandwidth(huge) / 1e308, 0.53915478028672204, 1e-15);      // bw.nrd0(c(1, -1, 1))
  const BoxStatistics box = box_statistics(huge);                                  // fivenum(c(1, -1, 1)): -1 0 1 1 1
  EXPECT_EQ((std::vector<double>{box.lower_whisker, box.lower_hinge, box.median, box.upper_hinge, box.upper_whisker}),
            (std::vector<double>{-1e308, 0, 1e308, 1e308, 1e308}));
  // pretty(c(-1e308, 1e308), 3)
  EXPECT_EQ(pretty_breaks(-1e308, 1e308, 3), (std::vector<double>{-1e308, -5e307, 0, 5e307, 1e308}));
  // Over the whole range the multiples of 1e308 between, the largest double
  // at either end (by hand: a cell of 2 DBL_MAX / 5 takes the unit 1e308).
  EXPECT_EQ(pretty_breaks(-DBL_MAX, DBL_MAX, 5), (std::vector<double>{-DBL_MAX, -1e308, 0, 1e308, DBL_MAX}));
  const HistogramBins bins = histogram_bins(huge);
  EXPECT_EQ(bins.counts, (std::vector<int>{1, 0, 0, 2}));
  // The same sample as frequencies: 1e308 twice, -1e308 once.
  const WeightedValues weighted{{1e308, -1e308}, {2, 1}};
  EXPECT_NEAR(weighted_mean(weighted) / 1e308, 1.0 / 3, 1e-15);
  EXPECT_NEAR(weighted_standard_deviation(weighted) / 1e308, 1.1547005383792515, 1e-15);
  EXPECT_NEAR(weighted_silverman_bandwidth(weighted) / 1e308, 0.53915478028672204, 1e-15);
  const BoxStatistics wbox = weighted_box_statistics(weighted);
  EXPECT_EQ(wbox.lower_hinge, 0.0);
  EXPECT_EQ(wbox.upper_hinge, 1e308);
  // Hinges -1.7 and -0.5 (times 1e308): a reach of 1.8 passes the largest
  // double, the upper fence 1.3 does not, and 1.5 lies past it
  // (R: boxplot.stats(c(-1.75, -1.7, -1, -0.5, 1.5)): stats -1.75 -1.7 -1 -0.5 -0.5, out 1.5).
  const BoxStatistics fenced = box_statistics({-1.75e308, -1.7e308, -1e308, -0.5e308, 1.5e308});
  EXPECT_EQ(fenced.outliers, (std::vector<double>{1.5e308}));
  EXPECT_EQ(fenced.upper_whisker, -0.5e308);
  const std::vector<double> tiny = {1e-300, 2e-300, 4e-300, 3e-300, 2.5e-300};
  EXPECT_NEAR(standard_deviation(tiny) / 1e-300, 1.1180339887498949, 1e-15);       // sd(c(1, 2, 4, 3, 2.5))
  EXPECT_NEAR(silverman_bandwidth(tiny) / 1e-300, 0.48679231142531787, 1e-15);     // bw.nrd0(c(1, 2, 4, 3, 2.5))
  const WeightedValues tiny_weighted{tiny, {1, 1, 1, 1, 1}};
  EXPECT_NEAR(weighted_standard_deviation(tiny_weighted) / 1e-300, 1.1180339887498949, 1e-15);
  // mean(dnorm(2.5, x, bw.nrd0(x))) for x = c(1, 2, 4, 3, 2.5), over 1e-300
  const double at = kernel_density(tiny, silverman_bandwidth(tiny), {2.5e-300}).front();
  EXPECT_NEAR(at * 1e-300, 0.36018519331571786, 1e-14);
}

}  // namespace
// Rows that carry frequencies: each statistic equals R's on the sample with
// every value repeated that often, y <- rep(x, f).
TEST(TemplateStatistics, WeightedStatisticsAsROnTheRepeatedSample) {
  struct Case {
    const char* what;
    WeightedValues sample;
    std::vector<double> breaks, counts;  // hist(y)$breaks, $counts
    double mean, sd, bandwidth;          // mean(y), sd(y), bw.nrd0(y)
    std::vector<double> five;            // boxplot.stats(y)$stats (fivenum within the whiskers)
    std::vector<double> outliers;        // unique(boxplot.stats(y)$out)
    std::vector<double> at, density;     // sapply(at, function(t) mean(dnorm((t - y) / bw)) / bw)
  };
  const std::vector<Case> cases = {
      // x <- c(0.5, 1.5, 2, 3.5, 4); f <- c(2, 5, 3, 1, 4)
      {"spread",
       {{0.5, 1.5, 2, 3.5, 4}, {2, 5, 3, 1, 4}},
       {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0},
       {2, 5, 3, 0, 0, 1, 4},
       2.26666666666667, 1.27988094684437, 0.670183654777725,
       {0.5, 1.5, 2, 3.75, 4},
       {},
       {1, 2.5, 4},
       {0.249462322966648, 0.182243193891164, 0.190358753179606}},
      // x <- c(1, 2, 3, 10, 4.5, 6); f <- c(1, 1, 1, 50, 7, 3): the quartiles
      // all 10, so bw.nrd0 falls back on the sd, and the rest are outliers
      {"one value dominant",
       {{1, 2, 3, 10, 4.5, 6}, {1, 1, 1, 50, 7, 3}},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {2, 1, 0, 7, 3, 0, 0, 0, 50},
       8.81746031746032, 2.42849612846728, 0.954359091338939,
       {10, 10, 10, 10, 10},
       {1, 2, 3, 4.5, 6},
       {2, 5, 10},
       {0.0158053369688107, 0.0527739977183654, 0.331765867044252}},
  };
  for (const Case& c : cases) {
    const HistogramBins bins = weighted_histogram(c.sample);
    EXPECT_EQ(bins.breaks, c.breaks) << c.what;
    EXPECT_EQ(bins.sums, c.counts) << c.what;
    EXPECT_NEAR(weighted_mean(c.sample), c.mean, 1e-13) << c.what;
    EXPECT_NEAR(weighted_standard_deviation(c.sample), c.sd, 1e-13) << c.what;
    const double bw = weighted_silverman_bandwidth(c.sample);
    EXPECT_NEAR(bw, c.bandwidth, 1e-13) << c.what;
    const BoxStatistics box = weighted_box_statistics(c.sample);
    EXPECT_EQ((std::vector<double>{box.lower_whisker, box.lower_hinge, box.median, box.upper_hinge, box.upper_whisker}),
              c.five)
        << c.what;
    std::vector<double> outliers = box.outliers;
    std::sort(outliers.begin(), outliers.end());
    EXPECT_EQ(outliers, c.outliers) << c.what;
    const std::vector<double> d = weighted_kernel_density(c.sample, bw, c.at);
    for (std::size_t k = 0; k < c.at.size(); ++k) EXPECT_NEAR(d[k], c.density[k], 1e-13) << c.what << " at " << c.at[k];
  }
  // A frequency past what rows can repeat counts in full: 1, 2, 3 once and
  // 10 three billion times give Sturges' ceil(log2(3e9 + 3) + 1) = 33
  // classes over 1 to 10 (R: pretty(c(1, 10), 33) steps by 0.2) and a
  // mean of (6 + 3e10) / (3e9 + 3).
  const WeightedValues huge{{1, 2, 3, 10}, {1, 1, 1, 3e9}};
  EXPECT_DOUBLE_EQ(huge.total(), 3e9 + 3);
  EXPECT_NEAR(weighted_mean(huge), (6 + 3e10) / (3e9 + 3), 1e-12);
  const HistogramBins bins = weighted_histogram(huge);
  ASSERT_GE(bins.breaks.size(), 2u);
  EXPECT_NEAR(bins.breaks[1] - bins.breaks[0], 0.2, 1e-12);
  EXPECT_DOUBLE_EQ(bins.sums.back(), 3e9);
}

}  // namespace platform::render
