// The peer of the end-to-end comparison (bench/end_to_end.sh): a plain
// single pass over a CSV file of sorted BY groups that parses each field
// once and prints, for every group and variable, what a t test step shows
// (n, mean, sd, t, p and the confidence limits; with a class variable the
// two-sample pooled and Satterthwaite tests and the folded F test). It also
// writes the data files of the comparison.
//
//   bench_loop generate FILE OBSERVATIONS GROUPS [VARIABLES]
//   bench_loop onesample FILE       (columns g, c, v0...: BY g)
//   bench_loop twosample FILE       (BY g, CLASS c with the values 1 and 2)
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/students_t.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plain_scan.h"

namespace {

constexpr double kAlpha = 0.05;

struct Sums {
  double n = 0, mean = 0, m2 = 0;  // Welford's running mean and squared deviations
  void add(double x) {
    n += 1;
    const double d = x - mean;
    mean += d / n;
    m2 += d * (x - mean);
  }
  double variance() const { return n > 1 ? m2 / (n - 1) : NAN; }
};

double two_sided_p(double t, double df) {
  if (!std::isfinite(t) || !(df > 0)) return NAN;
  return 2 * boost::math::cdf(boost::math::complement(boost::math::students_t(df), std::fabs(t)));
}

double t_quantile(double df) {
  if (!(df > 0)) return NAN;
  return boost::math::quantile(boost::math::students_t(df), 1 - kAlpha / 2);
}

void print_one(long group, size_t var, const Sums& s) {
  const double sd = std::sqrt(s.variance()), se = sd / std::sqrt(s.n), df = s.n - 1;
  const double t = s.mean / se, q = t_quantile(df);
  std::printf("%ld v%zu %.0f %.6g %.6g %.6g %.4g %.6g %.6g\n", group, var, s.n, s.mean, sd, t, two_sided_p(t, df),
              s.mean - q * se, s.mean + q * se);
}

void print_two(long group, size_t var, const Sums& a, const Sums& b) {
  const double va = a.variance(), vb = b.variance(), diff = a.mean - b.mean;
  const double df = a.n + b.n - 2, pooled = ((a.n - 1) * va + (b.n - 1) * vb) / df;
  const double se = std::sqrt(pooled * (1 / a.n + 1 / b.n)), t = diff / se, q = t_quantile(df);
  const double wa = va / a.n, wb = vb / b.n, se_s = std::sqrt(wa + wb);
  const double df_s = (wa + wb) * (wa + wb) / (wa * wa / (a.n - 1) + wb * wb / (b.n - 1));
  const double t_s = diff / se_s, q_s = t_quantile(df_s);
  double f = va / vb, df_num = a.n - 1, df_den = b.n - 1;
  if (f < 1) f = 1 / f, std::swap(df_num, df_den);
  double p_f = NAN;
  if (std::isfinite(f) && df_num > 0 && df_den > 0)
    p_f = std::min(1.0, 2 * boost::math::cdf(boost::math::complement(boost::math::fisher_f(df_num, df_den), f)));
  std::printf("%ld v%zu %.0f %.0f %.6g %.6g %.6g %.6g %.4g %.6g %.6g %.6g %.4g %.6g %.6g %.4g\n", group, var, a.n, b.n,
              diff, std::sqrt(va), std::sqrt(vb), t, two_sided_p(t, df), diff - q * se, diff + q * se, t_s,
              two_sided_p(t_s, df_s), diff - q_s * se_s, diff + q_s * se_s, p_f);
}

int onesample(const char* path) {
  long group = -1;
  std::vector<Sums> sums;
  auto flush = [&] {
    for (size_t v = 0; v < sums.size(); ++v) print_one(group, v, sums[v]);
  };
  int rc = plain_scan(path, [&](const std::vector<double>& x) {
    const long g = static_cast<long>(x[0]);
    if (g != group) {
      if (group >= 0) flush();
      group = g;
      sums.assign(x.size() - 2, Sums{});
    }
    for (size_t v = 2; v < x.size(); ++v) sums[v - 2].add(x[v]);
  });
  if (group >= 0) flush();
  return rc;
}

int twosample(const char* path) {
  long group = -1;
  std::vector<Sums> a, b;
  auto flush = [&] {
    for (size_t v = 0; v < a.size(); ++v) print_two(group, v, a[v], b[v]);
  };
  int rc = plain_scan(path, [&](const std::vector<double>& x) {
    const long g = static_cast<long>(x[0]);
    if (g != group) {
      if (group >= 0) flush();
      group = g;
      a.assign(x.size() - 2, Sums{});
      b.assign(x.size() - 2, Sums{});
    }
    std::vector<Sums>& side = x[1] == 1 ? a : b;
    for (size_t v = 2; v < x.size(); ++v) side[v - 2].add(x[v]);
  });
  if (group >= 0) flush();
  return rc;
}

int generate(const char* path, long observations, long groups, int variables) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return std::perror(path), 1;
  std::fputs("g,c", f);
  for (int v = 0; v < variables; ++v) std::fprintf(f, ",v%d", v);
  std::fputc('\n', f);
  uint64_t state = 12345;
  for (long i = 0; i < observations; ++i) {
    std::fprintf(f, "%ld,%ld", i * groups / observations + 1, i % 2 + 1);
    for (int v = 0; v < variables; ++v) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      std::fprintf(f, ",%.6f", 10.0 + v + static_cast<double>(state >> 40) / 16777216.0);
    }
    std::fputc('\n', f);
  }
  return std::fclose(f) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "generate" && argc >= 5)
    return generate(argv[2], std::atol(argv[3]), std::atol(argv[4]), argc > 5 ? std::atoi(argv[5]) : 10);
  if (mode == "onesample" && argc == 3) return onesample(argv[2]);
  if (mode == "twosample" && argc == 3) return twosample(argv[2]);
  std::fprintf(stderr, "usage: bench_loop generate FILE OBS GROUPS [VARS] | onesample FILE | twosample FILE\n");
  return 2;
}
