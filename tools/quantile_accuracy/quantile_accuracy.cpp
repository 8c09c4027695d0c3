// Accuracy survey of the t and chi-square quantiles: the exact quantiles of
// a broad grid of (p, df), computed with Boost.Math in 50-digit binary
// floating point and checked by their round trip through the distribution
// function, against the engines' answers, in units in the last place of
// the exact value. Two searches are measured side by side: the engine's
// own (third-order steps, falling back to the secant search) and the
// bracket-and-secant search alone.
//
//   quantile_accuracy references FILE   writes the exact quantiles (slow: minutes)
//   quantile_accuracy survey FILE       ulp statistics of both searches
//   quantile_accuracy worst FILE [t|c [MAX_DF]]
//                                       the 40 points where the engine trails the
//                                       secant most (of one distribution, with
//                                       1 <= df <= MAX_DF)
//   quantile_accuracy searches FILE     both searches on a smooth distribution
//                                       function (Boost.Math in long double), so
//                                       that only the searches' own errors remain
//   quantile_accuracy table FILE        the C++ table of the grid test on stdout
//                                       (tests/probability/quantile_reference_table.h)
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "probability/chi_square_distribution.h"
#include "probability/log_gamma.h"
#include "probability/quantile_newton.h"
#include "probability/t_distribution.h"

using namespace zav;

namespace {

using Exact = boost::multiprecision::cpp_bin_float_50;

// Probabilities: the far tails, the procedure's usual levels and the bulk;
// those above the engines' cap of 1 - 2^-26.5 are refused by both searches.
std::vector<double> probabilities() {
  return {1e-300, 1e-200, 1e-100, 1e-50,  1e-30, 1e-20, 1e-15, 1e-12, 1e-10, 1e-8,   1e-6,
          1e-5,   1e-4,   5e-4,   1e-3,   0.005, 0.01,  0.025, 0.05,  0.1,   0.2,    0.3,
          0.4,    0.45,   0.49,   0.51,   0.6,   0.7,   0.8,   0.9,   0.95,  0.975,  0.99,
          0.995,  0.999,  0.9995, 0.9999, 1 - 1e-5, 1 - 1e-6, 1 - 1e-7, QUANTILE_PROBABILITY_CAP};
}

// Degrees of freedom: fractions below 1, every integer to 1000, and a
// ladder up to the engines' limit of 2147483647.
std::vector<double> degrees() {
  std::vector<double> out = {0.1, 0.2, 0.3, 0.5, 0.75, 1.5, 2.5, 3.5, 7.5, 15.5};
  for (int df = 1; df <= 1000; ++df) out.push_back(df);
  for (double df : {1500.0, 2000.0, 5000.0, 1e4, 3e4, 1e5, 3e5, 1e6, 1e7, 1e8, 1e9, 2147483647.0}) out.push_back(df);
  return out;
}

struct Point {
  char kind;  // 't' or 'c'
  double df, p;
  std::string exact;  // the exact quantile, 40 digits; "-" outside the double range
};

// The exact quantile, refined by Newton steps in 50 digits until it inverts
// the 50-digit distribution function to 40 digits.
template <class Dist>
std::string exact_quantile(const Dist& d, double p) try {
  const Exact target(p);
  Exact x = quantile(d, target);
  for (int i = 0; i < 5; ++i) {
    const Exact miss = cdf(d, x) - target;
    if (abs(miss) <= 1e-40 * (target < 0.5 ? target : Exact(1) - target)) break;
    x -= miss / pdf(d, x);
  }
  if (!(abs(x) < 1e300) || (x != 0 && abs(x) < 1e-300)) return "-";
  return x.str(40, std::ios_base::scientific);
} catch (const std::exception&) {
  return "-";  // beyond the range of the 50-digit type as well
}

int write_references(const char* path) {
  std::vector<Point> points;
  for (char kind : {'t', 'c'}) {
    for (double df : degrees()) {
      for (double p : probabilities()) points.push_back({kind, df, p, ""});
    }
  }
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next++) < points.size();) {
      Point& q = points[i];
      q.exact = q.kind == 't' ? exact_quantile(boost::math::students_t_distribution<Exact>(q.df), q.p)
                              : exact_quantile(boost::math::chi_squared_distribution<Exact>(q.df), q.p);
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  std::ofstream out(path);
  for (const Point& q : points) {
    char head[64];
    std::snprintf(head, sizeof head, "%c %.17g %.17g ", q.kind, q.df, q.p);
    out << head << q.exact << "\n";
  }
  return 0;
}

std::vector<Point> read_references(const char* path) {
  std::vector<Point> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    Point q;
    s >> q.kind >> q.df >> q.p >> q.exact;
    out.push_back(q);
  }
  return out;
}

// The engine's quantile (status 0 with x) ...
int engine_quantile(char kind, double df, double p, double* x) {
  if (kind == 't') {
    TDistRequest r{};
    r.flags = DIST_QUANTILE;
    r.probability = p;
    r.df = df;
    const int status = eval_t_dist(&r);
    *x = r.x_value;
    return status;
  }
  ChiSquareRequest r{};
  r.flags = DIST_QUANTILE;
  r.probability = p;
  r.df = df;
  const int status = eval_chisq_dist(&r);
  *x = r.x_value;
  return status;
}

// ... and the secant search alone, on a block normalised as the engine
// normalises a zero-filled one.
int secant_quantile(char kind, double df, double p, double* x) {
  if (kind == 't') {
    TDistRequest r{};
    r.probability = p;
    r.df = df;
    r.tolerance = ENGINE_TOLERANCE_FLOOR;
    r.abs_tolerance = STEP_REL_TOLERANCE;
    r.rel_tolerance = STEP_REL_TOLERANCE;
    const int status = search_t_quantile(&r);
    *x = r.x_value;
    return status;
  }
  ChiSquareRequest r{};
  r.probability = p;
  r.df = df;
  r.tolerance = ENGINE_TOLERANCE_FLOOR;
  r.abs_tolerance = SMALLEST_NORMAL_HIGH / ENGINE_TOLERANCE_FLOOR;
  const int status = search_chisq_quantile(&r);
  *x = r.x_value;
  return status;
}

// The logit of the engine's own distribution function at x, minus the
// target; false when the log-CDF step fails there.
bool logit_miss(char kind, double df, double p, double x, double* miss) {
  double log_cdf, log_sf;
  if (kind == 't') {
    TDistRequest r{};
    r.flags = DIST_LOG_CDF;
    r.x_value = x;
    r.df = df;
    if (eval_t_dist(&r) != 0) return false;
    log_cdf = r.log_cdf;
    log_sf = r.log_sf;
  } else {
    ChiSquareRequest r{};
    r.flags = DIST_LOG_CDF;
    r.x_value = x;
    r.df = df;
    if (eval_chisq_dist(&r) != 0) return false;
    log_cdf = r.log_cdf;
    log_sf = r.log_sf;
  }
  *miss = (log_cdf - log_sf) - std::log(p / (1.0 - p));
  return true;
}

// The root of the engine's own distribution function to the last bit: the
// double at which its logit crosses the target, by bisection over the
// doubles around x (the logit rises with x). Where the logit is not
// monotone at the scale of one ulp the bisection still ends on a crossing.
// False when no crossing lies within a relative 1e-6 of x.
bool own_root(char kind, double df, double p, double x, double* root) {
  double lo = x - std::fabs(x) * 1e-6, hi = x + std::fabs(x) * 1e-6, m_lo, m_hi;
  if (kind == 'c' && !(lo > 0)) lo = x / 2;
  if (!logit_miss(kind, df, p, lo, &m_lo) || !logit_miss(kind, df, p, hi, &m_hi)) return false;
  if (!(m_lo <= 0 && m_hi >= 0)) return false;
  while (std::nextafter(lo, hi) != hi) {
    double mid = lo + (hi - lo) / 2;
    if (mid == lo || mid == hi) break;
    double m;
    if (!logit_miss(kind, df, p, mid, &m)) return false;
    (m < 0 ? lo : hi) = mid;
    (m < 0 ? m_lo : m_hi) = m;
  }
  *root = -m_lo < m_hi ? lo : hi;
  return true;
}

// (x - exact) in units in the last place of the exact value.
double ulp_error(double x, const Exact& exact) {
  const double e = static_cast<double>(exact);
  const double ulp = std::ldexp(1.0, std::ilogb(e) - 52);
  return static_cast<double>((Exact(x) - exact) / Exact(ulp));
}

// x - y in units in the last place of y.
double ulp_apart(double x, double y) { return (x - y) / std::ldexp(1.0, std::ilogb(y) - 52); }

struct Stats {
  std::vector<double> errors;  // |ulp error| of each found point
  int failed = 0;
  void add(int status, double e) {
    if (status != 0 || !std::isfinite(e)) {
      ++failed;
      return;
    }
    errors.push_back(std::fabs(e));
  }
  std::string line() {
    if (errors.empty()) return "no points";
    std::sort(errors.begin(), errors.end());
    double sum = 0;
    int rounded = 0;
    for (double e : errors) {
      sum += e;
      rounded += e <= 0.5;
    }
    char buf[200];
    std::snprintf(buf, sizeof buf, "n=%6zu  max %10.3g  mean %9.3g  median %7.3g  p90 %8.3g  <=0.5ulp %5.1f%%  failed %d",
                  errors.size(), errors.back(), sum / errors.size(), errors[errors.size() / 2],
                  errors[errors.size() * 9 / 10], 100.0 * rounded / errors.size(), failed);
    return buf;
  }
};

const char* df_class(double df) {
  if (df < 1) return "df <1       ";
  if (df <= 10) return "df 1..10    ";
  if (df <= 100) return "df 10..100  ";
  if (df <= 1000) return "df 100..1e3 ";
  if (df <= 1e5) return "df 1e3..1e5 ";
  return "df >1e5     ";
}

int survey(const char* path) {
  struct Group {
    Stats engine, secant, own, engine_to_own, secant_to_own;
    int better = 0, worse = 0, same = 0;
  };
  std::map<std::string, Group> groups;
  for (const Point& q : read_references(path)) {
    if (q.exact == "-") continue;
    const Exact exact(q.exact);
    double xe = 0, xs = 0;
    const int se = engine_quantile(q.kind, q.df, q.p, &xe);
    const int ss = secant_quantile(q.kind, q.df, q.p, &xs);
    const double ee = se == 0 ? ulp_error(xe, exact) : NAN, es = ss == 0 ? ulp_error(xs, exact) : NAN;
    double root = 0;
    const bool rooted = se == 0 && own_root(q.kind, q.df, q.p, xe, &root);
    const bool tail = q.p < 1e-4 || q.p > 1 - 1e-4;
    const std::string name = q.kind == 't' ? "t    " : "chisq";
    // The procedure's usual confidence levels at integer df up to 1000.
    const bool usual = q.df == std::floor(q.df) && q.df <= 1000 &&
                       (q.p == 0.975 || q.p == 0.95 || q.p == 0.025 || q.p == 0.05 || q.p == 0.995 || q.p == 0.9995);
    std::vector<std::string> keys = {name + " all              ", name + " " + df_class(q.df) + "     ",
                                     name + (tail ? " tails (<1e-4)    " : " bulk             ")};
    if (usual) keys.push_back(name + " usual p, df 1..1e3");
    for (const std::string& key : keys) {
      Group& g = groups[key];
      g.engine.add(se, ee);
      g.secant.add(ss, es);
      g.own.add(rooted ? 0 : 1, rooted ? ulp_error(root, exact) : NAN);
      if (rooted) {
        g.engine_to_own.add(0, ulp_apart(xe, root));
        g.secant_to_own.add(ss, ulp_apart(xs, root));
      }
      if (se == 0 && ss == 0) {
        if (std::fabs(ee) < std::fabs(es)) ++g.better;
        else if (std::fabs(ee) > std::fabs(es)) ++g.worse;
        else ++g.same;
      }
    }
  }
  for (auto& [key, g] : groups) {
    std::printf("%s engine %s\n", key.c_str(), g.engine.line().c_str());
    std::printf("%s secant %s\n", key.c_str(), g.secant.line().c_str());
    std::printf("%s own root of the distribution function %s\n", key.c_str(), g.own.line().c_str());
    std::printf("%s engine from own root %s\n", key.c_str(), g.engine_to_own.line().c_str());
    std::printf("%s secant from own root %s\n", key.c_str(), g.secant_to_own.line().c_str());
    std::printf("%s engine closer %d, secant closer %d, equal %d\n\n", key.c_str(), g.better, g.worse, g.same);
  }
  return 0;
}

// The points where the engine's answer is farthest behind the secant's.
int worst(const char* path, char only_kind, double max_df) {
  struct Row {
    double gap;
    std::string text;
  };
  std::vector<Row> rows;
  for (const Point& q : read_references(path)) {
    if (q.exact == "-") continue;
    const Exact exact(q.exact);
    double xe = 0, xs = 0, root = 0;
    if (only_kind != 0 && (q.kind != only_kind || q.df < 1 || q.df > max_df)) continue;
    if (engine_quantile(q.kind, q.df, q.p, &xe) != 0 || secant_quantile(q.kind, q.df, q.p, &xs) != 0) continue;
    const double ee = ulp_error(xe, exact), es = ulp_error(xs, exact);
    const double eo = own_root(q.kind, q.df, q.p, xe, &root) ? ulp_error(root, exact) : NAN;
    char buf[200];
    std::snprintf(buf, sizeof buf, "%c df=%-10.6g p=%-10.6g engine %10.3g  secant %10.3g  own root %10.3g  x=%.17g",
                  q.kind, q.df, q.p, ee, es, eo, xe);
    rows.push_back({std::fabs(ee) - std::fabs(es), buf});
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.gap > b.gap; });
  for (size_t i = 0; i < rows.size() && i < 40; ++i) std::printf("%s\n", rows[i].text.c_str());
  return 0;
}

// The searches' own accuracy: the third-order search and the secant search
// run with the same start on Boost.Math's long double distribution
// function, whose error lies far below a double's ulp, so that what remains
// is the searches' own error.
struct SmoothProbe {
  char kind;
  double df;
};

void smooth_log_tails(const SmoothProbe& s, double x, long double* lo, long double* hi) {
  if (s.kind == 't') {
    boost::math::students_t_distribution<long double> d(s.df);
    *lo = std::log(cdf(d, static_cast<long double>(x)));
    *hi = std::log(cdf(complement(d, static_cast<long double>(x))));
  } else {
    boost::math::chi_squared_distribution<long double> d(s.df);
    *lo = std::log(cdf(d, static_cast<long double>(x)));
    *hi = std::log(cdf(complement(d, static_cast<long double>(x))));
  }
}

int smooth_secant_probe(void* work, double x, double* log_cdf, double* log_sf) {
  const auto* s = static_cast<SmoothProbe*>(work);
  if (s->kind == 'c' && !(x > 0)) return 1;
  long double lo, hi;
  try {
    smooth_log_tails(*s, x, &lo, &hi);
  } catch (const std::exception&) {
    return 1;
  }
  *log_cdf = static_cast<double>(lo);
  *log_sf = static_cast<double>(hi);
  return std::isfinite(*log_cdf) && std::isfinite(*log_sf) ? 0 : 1;
}

int smooth_newton_probe(void* work, double x, QuantileProbe* probe) {
  const auto* s = static_cast<SmoothProbe*>(work);
  if (smooth_secant_probe(work, x, &probe->log_cdf, &probe->log_sf) != 0) return 1;
  const double nu = s->df;
  if (s->kind == 't') {
    const double q = x * x / nu, share = q / (1 + q);
    probe->log_scaled_density =
        std::log(std::fabs(x)) - 0.5 * std::log(nu) - compute_log_beta(nu / 2, 0.5) - (nu + 1) / 2 * std::log1p(q);
    probe->scaled_slope = -(nu + 1) * share;
    probe->scaled_curvature = -(nu + 1) * share * (1 - 2 * share);
  } else {
    const double a1 = nu / 2 - 1;
    probe->log_scaled_density = nu / 2 * std::log(x / 2) - x / 2 - compute_log_gamma(nu / 2);
    probe->scaled_slope = a1 - x / 2;
    probe->scaled_curvature = -a1;
  }
  return 0;
}

int searches(const char* path) {
  std::map<std::string, std::pair<Stats, Stats>> groups;
  for (const Point& q : read_references(path)) {
    if (q.exact == "-" || q.df < 1 || q.df > 1e5 || q.p == 0.49 || q.p == 0.51) continue;
    const Exact exact(q.exact);
    SmoothProbe probe{q.kind, q.df};
    double start;
    QuantileSearch secant{};
    if (q.kind == 't') {
      TDistRequest r{};
      r.probability = q.p;
      r.df = q.df;
      start = compute_t_quantile_start(&r);
      secant.bracket_up = r.bracket_up;
      secant.bracket_down = r.bracket_down;
      secant.rel_tolerance = secant.abs_tolerance = STEP_REL_TOLERANCE;
      secant.logit_flat_tolerance = ENGINE_TOLERANCE_FLOOR;
    } else {
      ChiSquareRequest r{};
      r.probability = q.p;
      r.df = q.df;
      start = compute_central_chisq_quantile_start(&r);
      secant.bracket_up = r.bracket_up;
      secant.bracket_down = r.bracket_down;
      secant.rel_tolerance = 1e-7;
      secant.abs_tolerance = SMALLEST_NORMAL_HIGH / ENGINE_TOLERANCE_FLOOR;
      secant.log_scale = 1;
      secant.logit_hit_tolerance = 1e-7;
    }
    secant.evaluate = smooth_secant_probe;
    secant.request = &probe;
    secant.probability = q.p;
    secant.start = start;
    int ss;
    if (q.kind == 't') {
      ss = search_distribution_quantile(&secant);
    } else {
      // The engine's central search: the inner search without the logit
      // test, then the outer one from its answer with it.
      QuantileSearch inner = secant;
      inner.logit_hit_tolerance = 0;
      ss = search_distribution_quantile(&inner);
      if (ss == 0) {
        secant.start = inner.x_value;
        ss = search_distribution_quantile(&secant);
      }
    }
    QuantileNewton newton{};
    newton.evaluate = smooth_newton_probe;
    newton.request = &probe;
    newton.probability = q.p;
    newton.start = start;
    newton.rel_tolerance = secant.rel_tolerance;
    newton.abs_tolerance = secant.abs_tolerance;
    const int sn = refine_quantile_newton(&newton);
    const std::string key = std::string(q.kind == 't' ? "t    " : "chisq") + " " + df_class(q.df);
    groups[key].first.add(sn, sn == 0 ? ulp_error(newton.x_value, exact) : NAN);
    groups[key].second.add(ss, ss == 0 ? ulp_error(secant.x_value, exact) : NAN);
  }
  for (auto& [key, g] : groups) {
    std::printf("%s third-order %s\n", key.c_str(), g.first.line().c_str());
    std::printf("%s secant      %s\n", key.c_str(), g.second.line().c_str());
  }
  return 0;
}

// The grid test's table: a subset of the grid with 21-digit references.
int write_table(const char* path) {
  const double dfs[] = {0.1, 0.5, 1, 2, 3, 4, 5, 7, 9, 10, 19, 24, 29, 49, 99, 120, 999, 1e5, 1e7};
  const double ps[] = {1e-300, 1e-20, 1e-8, 5e-4, 0.005, 0.025, 0.05, 0.3, 0.49, 0.95, 0.975, 0.995, 0.9995, 1 - 1e-6};
  std::printf("// The exact t and chi-square quantiles of the grid test, written by\n"
              "// tools/quantile_accuracy (table): Boost.Math in 50 binary digits, each\n"
              "// refined until it inverts the 50-digit distribution function.\n"
              "// {kind, df, p, exact quantile}\n");
  for (const Point& q : read_references(path)) {
    if (q.exact == "-") continue;
    if (std::find(std::begin(dfs), std::end(dfs), q.df) == std::end(dfs)) continue;
    if (std::find(std::begin(ps), std::end(ps), q.p) == std::end(ps)) continue;
    // t beyond 1e150 has no t^2 in doubles: the engine refuses it.
    if (q.kind == 't' && abs(Exact(q.exact)) > 1e150) continue;
    std::printf("{'%c', %.17g, %.17g, %sL},\n", q.kind, q.df, q.p, Exact(q.exact).str(21, std::ios_base::scientific).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "references") == 0) return write_references(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "survey") == 0) return survey(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "searches") == 0) return searches(argv[2]);
  if (argc >= 3 && argc <= 5 && std::strcmp(argv[1], "worst") == 0) {
    return worst(argv[2], argc >= 4 ? argv[3][0] : 0, argc == 5 ? std::atof(argv[4]) : 1e300);
  }
  if (argc == 3 && std::strcmp(argv[1], "table") == 0) return write_table(argv[2]);
  std::fprintf(stderr, "usage: quantile_accuracy references|survey|searches|table FILE, worst FILE [t|c [MAX_DF]]\n");
  return 2;
}
