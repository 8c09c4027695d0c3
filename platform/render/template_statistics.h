// The statistics the host's graph templates compute from the columns they
// draw: histogram bins, a Gaussian kernel density, normal quantiles for a
// normal quantile plot, and the quartiles and whiskers of a box. Every
// function takes the usable values only (the caller drops missing ones).
// Methods (platform/render/template_statistics.cpp names each in full):
//   bins       Sturges' rule for the number of classes (Sturges, JASA 1926)
//              and "pretty" breaks at 1, 2 or 5 times a power of ten;
//              classes closed on the right, the first closed on both sides.
//   density    Gaussian kernel, bandwidth by Silverman's rule of thumb
//              0.9 min(sd, IQR/1.34) n^(-1/5) (Silverman 1986, eq. 3.31);
//              summed directly for few values, else by linear binning onto
//              a grid of step h/512 or finer and a fast transform (Silverman,
//              Applied Statistics AS 176, 1982), within 1e-6 of the peak.
//   curves     a kernel density drawn through points bandwidth / 8 apart
//              within four bandwidths of every value (so every mode is
//              drawn), straight across the gaps between clusters, where it
//              is within e^-8 of zero; a normal curve through points sd / 16
//              apart within 8 sd of its mean and 512 across its whole span.
//   quantiles  plotting positions (i - a)/(n + 1 - 2a), a = 3/8 for n <= 10
//              else 1/2 (Blom 1958), through the normal quantile function
//              of Wichura (Applied Statistics AS 241, 1988).
//   box        Tukey's five-number summary (hinges), whiskers to the most
//              extreme values within 1.5 times the hinge spread, values
//              beyond them outliers (Tukey, Exploratory Data Analysis 1977).
//   smooth     robust locally weighted linear regression (LOWESS; Cleveland,
//              JASA 1979): at each x the ceil(f n) nearest points, tricube
//              distance weights, a weighted straight line; then robustness
//              iterations with bisquare weights of the residuals over six
//              times their median absolute value.
//   spread     the sorted values against the proportions (i - 0.5) / n of
//              a residual-fit spread plot (Cleveland, Visualizing Data 1993).
//   cutoffs    Cook's distance 4 / n; leverage 2 p / n (Belsley, Kuh and
//              Welsch, Regression Diagnostics 1980).
#pragma once

#include <cmath>
#include <vector>

namespace platform::render {

struct HistogramBins {
  std::vector<double> breaks;  // k + 1 increasing break points
  std::vector<int> counts;     // k class counts
  std::vector<double> sums;    // the weight in each class (the counts, unweighted)
};

// Sturges' number of classes, ceil(log2(n) + 1).
int sturges_classes(int n);
// Pretty break points covering [lo, hi] with about `classes` classes.
std::vector<double> pretty_breaks(double lo, double hi, int classes);
// Classes of `values` with Sturges' number of pretty breaks.
HistogramBins histogram_bins(const std::vector<double>& values);
// The classes of `values` between given breaks (a panel's plots count
// their values into the breaks of the pooled sample).
HistogramBins histogram_counts(const std::vector<double>& values, std::vector<double> breaks);

// Silverman's rule-of-thumb bandwidth (positive; falls back to the standard
// deviation, then |first value|, then 1 when the spread is 0).
double silverman_bandwidth(const std::vector<double>& values);
// The Gaussian kernel density estimate at each point (the direct sum to
// 1e-6 of its peak; exactly it for fewer than 4,096 values).
std::vector<double> kernel_density(const std::vector<double>& values, double bandwidth,
                                   const std::vector<double>& at);

// A kernel density curve over [lo, hi]: the points it is drawn through
// (increasing) and the density at each.
struct CurvePoints {
  std::vector<double> xs, ys;
};
CurvePoints kernel_curve(const std::vector<double>& values, double bandwidth, double lo, double hi);
// The points a normal curve of mean mu and standard deviation sd is drawn
// through across [lo, hi] (increasing, within it).
std::vector<double> normal_curve_points(double mu, double sd, double lo, double hi);
// The height at x of a normal curve of mean mu, standard deviation sd and
// peak height `peak` (for values anywhere in the doubles' range).
double normal_curve_height(double x, double mu, double sd, double peak);

// The normal quantile function (Wichura AS 241, about 16 digits).
double normal_quantile(double p);
// The normal quantiles of the plotting positions of n ordered values.
std::vector<double> normal_plot_positions(int n);

struct BoxStatistics {
  double lower_whisker = 0, lower_hinge = 0, median = 0, upper_hinge = 0, upper_whisker = 0;
  std::vector<double> outliers;  // in the order of the values given
};
BoxStatistics box_statistics(const std::vector<double>& values);

// The LOWESS smooth of (x, y) at each x, the pairs sorted by x (f: the
// share of points in each neighbourhood; iterations: robustness steps).
std::vector<double> lowess(const std::vector<double>& x, const std::vector<double>& y, double f = 2.0 / 3,
                           int iterations = 3);

// The proportions (i - 0.5) / n, i = 1..n, at which a spread plot puts the
// sorted values.
std::vector<double> spread_proportions(int n);

double cooks_d_cutoff(double n);
double leverage_cutoff(double parameters, double n);

// Weighted forms, for rows that carry their frequencies: each value counts
// as many times as its weight, exactly as the sample with every value
// repeated that often would (weights are whole numbers of 1 or more).
struct WeightedValues {
  std::vector<double> values, weights;
  double total() const;  // the sum of the weights: the sample's size
};
double weighted_mean(const WeightedValues& s);
// The standard deviation with divisor total - 1 (0 for a total below 2).
double weighted_standard_deviation(const WeightedValues& s);
// Classes between given breaks, counts the sums of the weights in them;
// Sturges' number of classes for the total when no breaks are given.
HistogramBins weighted_histogram(const WeightedValues& s, std::vector<double> breaks = {});
// Silverman's bandwidth of the repeated sample (its sd and quartiles).
double weighted_silverman_bandwidth(const WeightedValues& s);
// The weighted Gaussian kernel density, summed directly.
std::vector<double> weighted_kernel_density(const WeightedValues& s, double bandwidth, const std::vector<double>& at);
// The kernel density curve (kernel_curve) with each value counting as
// often as its weight, summed directly.
CurvePoints weighted_kernel_curve(const WeightedValues& s, double bandwidth, double lo, double hi);
// Tukey's box of the repeated sample; each outlying value listed once.
BoxStatistics weighted_box_statistics(const WeightedValues& s);

// The statistics the tables give a sample with weights w (WEIGHT) and
// frequencies f (1 for rows that repeat): n = sum f, the mean sum f w x /
// sum f w and the standard deviation sqrt(sum f w (x - mean)^2 / (n - 1))
// (NaN for n below 2).
struct WeightedStatistics {
  double n = 0, mean = NAN, sd = NAN;
};
WeightedStatistics analysis_weighted_statistics(const std::vector<double>& values,
                                                const std::vector<double>& frequencies,
                                                const std::vector<double>& weights);
// The mean as the tables work it out, so that a graph states it to their
// last digit: the first value plus the weighted mean of the deviations
// from it (the plain weighted mean where those pass the doubles' range).
double table_mean(const WeightedValues& s);

// Mean and standard deviation (n - 1 divisor; 0 for fewer than 2 values).
double mean_of(const std::vector<double>& values);
double standard_deviation(const std::vector<double>& values);

}  // namespace platform::render
