// Per-call cost of the t, F and chi-square distribution functions and
// quantiles and of the noncentral t distribution function (the chi-square
// and noncentral t ones also in their plain forms), side by side
// with Boost.Math (double precision throughout, no promotion to long
// double) and R's standalone math library. Each benchmark cycles through a
// fixed set of arguments so that no single point is measured alone.
#include <benchmark/benchmark.h>

#include <Rmath.h>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/non_central_t.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <cstring>
#include <vector>

#include "probability/chi_square_distribution.h"
#include "probability/f_distribution.h"
#include "probability/t_distribution.h"
#include "probability/unbiased_chi_square.h"

using namespace zav;

namespace {

using Policy = boost::math::policies::policy<boost::math::policies::promote_double<false>>;

struct Point {
  double x, df1, df2, p;
};

// Points typical of the procedure: t statistics and F ratios over small to
// large groups, probabilities of confidence limits and p-values.
const std::vector<Point>& points() {
  static const std::vector<Point> v = [] {
    std::vector<Point> out;
    const double dfs[] = {3, 9, 24, 57, 120, 480, 2500, 40000};
    const double xs[] = {0.4, 1.3, 2.1, 3.7};
    const double ps[] = {0.975, 0.95, 0.025, 0.995};
    for (double df : dfs) {
      for (int i = 0; i < 4; ++i) out.push_back({xs[i], df, df * 1.5 + 2, ps[i]});
    }
    return out;
  }();
  return v;
}

template <class F>
void run(benchmark::State& state, F f) {
  const auto& v = points();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(v[i]));
    if (++i == v.size()) i = 0;
  }
}

// ---- t distribution function
void BM_t_cdf_ours(benchmark::State& s) {
  run(s, [](const Point& q) {
    TDistRequest r;
    std::memset(&r, 0, sizeof r);
    r.flags = DIST_LOG_CDF;
    r.x_value = q.x;
    r.df = q.df1;
    eval_t_dist(&r);
    return r.log_sf;
  });
}
void BM_t_cdf_boost(benchmark::State& s) {
  run(s, [](const Point& q) { return cdf(complement(boost::math::students_t_distribution<double, Policy>(q.df1), q.x)); });
}
void BM_t_cdf_rmath(benchmark::State& s) {
  run(s, [](const Point& q) { return pt(q.x, q.df1, 0, 1); });
}
// ---- t quantile
void BM_t_quantile_ours(benchmark::State& s) {
  run(s, [](const Point& q) {
    TDistRequest r;
    std::memset(&r, 0, sizeof r);
    r.flags = DIST_QUANTILE;
    r.probability = q.p;
    r.df = q.df1;
    eval_t_dist(&r);
    return r.x_value;
  });
}
void BM_t_quantile_boost(benchmark::State& s) {
  run(s, [](const Point& q) { return quantile(boost::math::students_t_distribution<double, Policy>(q.df1), q.p); });
}
void BM_t_quantile_rmath(benchmark::State& s) {
  run(s, [](const Point& q) { return qt(q.p, q.df1, 1, 0); });
}
// ---- F distribution function
void BM_f_cdf_ours(benchmark::State& s) {
  run(s, [](const Point& q) {
    FDistRequest r;
    std::memset(&r, 0, sizeof r);
    r.flags = DIST_LOG_CDF;
    r.x_value = q.x;
    r.df1 = q.df1;
    r.df2 = q.df2;
    eval_f_dist(&r);
    return r.log_sf;
  });
}
void BM_f_cdf_boost(benchmark::State& s) {
  run(s, [](const Point& q) { return cdf(complement(boost::math::fisher_f_distribution<double, Policy>(q.df1, q.df2), q.x)); });
}
void BM_f_cdf_rmath(benchmark::State& s) {
  run(s, [](const Point& q) { return pf(q.x, q.df1, q.df2, 0, 1); });
}
// ---- F quantile
void BM_f_quantile_ours(benchmark::State& s) {
  run(s, [](const Point& q) {
    FDistRequest r;
    std::memset(&r, 0, sizeof r);
    r.flags = DIST_QUANTILE;
    r.probability = q.p;
    r.df1 = q.df1;
    r.df2 = q.df2;
    eval_f_dist(&r);
    return r.x_value;
  });
}
void BM_f_quantile_boost(benchmark::State& s) {
  run(s, [](const Point& q) { return quantile(boost::math::fisher_f_distribution<double, Policy>(q.df1, q.df2), q.p); });
}
void BM_f_quantile_rmath(benchmark::State& s) {
  run(s, [](const Point& q) { return qf(q.p, q.df1, q.df2, 1, 0); });
}
// ---- chi-square distribution function (at x = df times the point)
void BM_chisq_cdf_ours(benchmark::State& s) {
  run(s, [](const Point& q) {
    ChiSquareRequest r;
    std::memset(&r, 0, sizeof r);
    r.flags = DIST_LOG_CDF;
    r.x_value = q.x * q.df1;
    r.df = q.df1;
    eval_chisq_dist(&r);
    return r.log_sf;
  });
}
void BM_chisq_cdf_boost(benchmark::State& s) {
  run(s, [](const Point& q) {
    return cdf(complement(boost::math::chi_squared_distribution<double, Policy>(q.df1), q.x * q.df1));
  });
}
// The library's plain chi-square distribution function (P and Q, no
// logarithms), which the unbiased limits of the standard deviation use.
void BM_chisq_cdf_plain_ours(benchmark::State& s) {
  run(s, [](const Point& q) {
    double p = 0, u = 0;
    compute_noncentral_chisq_cdf(q.x * q.df1, q.df1, 0.0, &p, &u);
    return u;
  });
}
void BM_chisq_cdf_rmath(benchmark::State& s) {
  run(s, [](const Point& q) { return pchisq(q.x * q.df1, q.df1, 0, 1); });
}
// ---- chi-square quantile
void BM_chisq_quantile_ours(benchmark::State& s) {
  run(s, [](const Point& q) {
    ChiSquareRequest r;
    std::memset(&r, 0, sizeof r);
    r.flags = DIST_QUANTILE;
    r.probability = q.p;
    r.df = q.df1;
    eval_chisq_dist(&r);
    return r.x_value;
  });
}
void BM_chisq_quantile_boost(benchmark::State& s) {
  run(s, [](const Point& q) { return quantile(boost::math::chi_squared_distribution<double, Policy>(q.df1), q.p); });
}
void BM_chisq_quantile_rmath(benchmark::State& s) {
  run(s, [](const Point& q) { return qchisq(q.p, q.df1, 1, 0); });
}
// ---- noncentral t distribution function (noncentrality 1.5, t = x + 1)
void BM_nct_cdf_ours(benchmark::State& s) {
  run(s, [](const Point& q) {
    TDistRequest r;
    std::memset(&r, 0, sizeof r);
    r.flags = DIST_LOG_CDF;
    r.x_value = q.x + 1.0;
    r.df = q.df1;
    r.noncentrality = 1.5;
    eval_t_dist(&r);
    return r.log_cdf;
  });
}
// The library's plain noncentral t distribution function (series), which
// the engine does not use.
void BM_nct_cdf_plain_ours(benchmark::State& s) {
  run(s, [](const Point& q) {
    double p = 0;
    compute_noncentral_t_cdf(q.x + 1.0, q.df1, 1.5, &p);
    return p;
  });
}
void BM_nct_cdf_boost(benchmark::State& s) {
  run(s, [](const Point& q) { return cdf(boost::math::non_central_t_distribution<double, Policy>(q.df1, 1.5), q.x + 1.0); });
}
void BM_nct_cdf_rmath(benchmark::State& s) {
  run(s, [](const Point& q) { return pnt(q.x + 1.0, q.df1, 1.5, 1, 0); });
}

}  // namespace

BENCHMARK(BM_t_cdf_ours);
BENCHMARK(BM_t_cdf_boost);
BENCHMARK(BM_t_cdf_rmath);
BENCHMARK(BM_t_quantile_ours);
BENCHMARK(BM_t_quantile_boost);
BENCHMARK(BM_t_quantile_rmath);
BENCHMARK(BM_f_cdf_ours);
BENCHMARK(BM_f_cdf_boost);
BENCHMARK(BM_f_cdf_rmath);
BENCHMARK(BM_f_quantile_ours);
BENCHMARK(BM_f_quantile_boost);
BENCHMARK(BM_f_quantile_rmath);
BENCHMARK(BM_chisq_cdf_ours);
BENCHMARK(BM_chisq_cdf_plain_ours);
BENCHMARK(BM_chisq_cdf_boost);
BENCHMARK(BM_chisq_cdf_rmath);
BENCHMARK(BM_chisq_quantile_ours);
BENCHMARK(BM_chisq_quantile_boost);
BENCHMARK(BM_chisq_quantile_rmath);
BENCHMARK(BM_nct_cdf_ours);
BENCHMARK(BM_nct_cdf_plain_ours);
BENCHMARK(BM_nct_cdf_boost);
BENCHMARK(BM_nct_cdf_rmath);

BENCHMARK_MAIN();
