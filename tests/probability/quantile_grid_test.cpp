// The t, F and chi-square quantiles of the engines against Boost.Math in
// long double over a grid of degrees of freedom from 0.5 to 1e7 and
// probabilities from 1e-300 to 1 - 1e-16 in both tails; the t and
// chi-square quantiles of the engines and of the bracket-and-secant search
// alone in units in the last place against 50-digit references; and the
// noncentral t log tails where the engine sums its series, against
// Boost.Math.
#include <gtest/gtest.h>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/non_central_t.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/fp_traps.h"
#include "probability/accuracy.h"
#include "probability/chi_square_distribution.h"
#include "probability/f_distribution.h"
#include "probability/t_distribution.h"

using namespace zav;

namespace {

using zav_test::TrapsOff;

struct ExactQuantile {
  char kind;  // 't' or 'c' (chi-square)
  double df, p;
  long double x;
};

constexpr ExactQuantile kExactQuantiles[] = {
#include "probability/quantile_reference_table.h"
};
using zav_test::WorstError;

constexpr double kDegrees[] = {0.5, 1.0, 2.0, 3.0, 7.5, 30.0, 250.0, 1e3, 1e5, 1e7};
// Tail probabilities q: each is asked for as the lower quantile at p = q
// and, up to the search's cap of p at 1 - 2^-26.5, as the upper one at
// p = 1 - q.
constexpr double kTails[] = {1e-300, 1e-100, 1e-20, 1e-12, 1e-8, 1e-4, 0.01, 0.025, 0.1, 0.3, 0.5};
// Upper-tail probabilities below the search's cap of 2^-26.5, where the
// engines refuse the quantile.
constexpr double kRefusedTails[] = {1e-8, 1e-12, 1e-16};

// One grid point: the probability, and the reference quantile, or 0 when
// the reference has no value in the double range.
struct Reference {
  double p;
  long double x;
};

// The references of a distribution over the tails, both sides.
template <class Dist>
std::vector<Reference> references(const Dist& d) {
  std::vector<Reference> out;
  TrapsOff off;
  for (double q : kTails) {
    for (bool upper : {false, true}) {
      if (upper && (q == 0.5 || 1.0 - q > QUANTILE_PROBABILITY_CAP)) continue;
      // The upper side is asked for at p = 1 - q as a double, whose own
      // complement 1 - p is exact.
      const double p = upper ? 1.0 - q : q;
      long double x = 0;
      try {
        x = upper ? quantile(complement(d, static_cast<long double>(1.0 - p))) : quantile(d, static_cast<long double>(p));
      } catch (...) {
        x = 0;
      }
      out.push_back({p, x});
    }
  }
  return out;
}

// Quantiles whose magnitude lies in [1e-280, 1e150] are within reach of the
// engines (t squared and the beta and gamma arguments stay finite); beyond,
// a refusal is an answer too.
bool within_reach(long double x) {
  const long double a = std::fabs(x);
  return a == 0 || (a >= 1e-280L && a <= 1e150L);
}

// Below 1e-12 in either tail the bracket-and-secant search of the t and
// chi-square engines may end without converging (status 1): its factor
// brackets reach only 1.5^50 or 0.7^50 of the start.
bool far_tail(double p) { return p < 1e-12 || 1.0 - p < 1e-12; }

TEST(QuantileGrid, FAgainstBoost) {
  WorstError near("F quantile, df<=1e5: rel. error of x");
  WorstError far("F quantile, a df=1e7: rel. error of x");
  int refused = 0;
  for (double d1 : kDegrees) {
    for (double d2 : kDegrees) {
      for (const Reference& ref : references(boost::math::fisher_f_distribution<long double>(d1, d2))) {
        FDistRequest r;
        std::memset(&r, 0, sizeof r);
        r.flags = DIST_QUANTILE;
        r.probability = ref.p;
        r.df1 = d1;
        r.df2 = d2;
        const int status = eval_f_dist(&r);
        if (!within_reach(ref.x) || ref.x == 0) {
          refused += status != 0;
          continue;
        }
        ASSERT_EQ(status, 0) << "d1=" << d1 << " d2=" << d2 << " p=" << ref.p;
        (d1 > 1e6 || d2 > 1e6 ? far : near).add_relative(r.x_value, ref.x, "d1=%g d2=%g", d1, d2);
      }
    }
  }
  std::printf("[accuracy] F quantile: %d points beyond the double range refused\n", refused);
  // The distribution function is good to ~1e-11 in ln p up to 1e5 df and to
  // ~3e-6 at 1e7 (the beta prefactor's cancellation); the quantile inherits it.
  EXPECT_LT(near.worst(), 1e-9);
  EXPECT_LT(far.worst(), 1e-5);
}

TEST(QuantileGrid, TAgainstBoost) {
  WorstError worst("t quantile grid: rel. error of t");
  int refused = 0;
  for (double df : kDegrees) {
    for (const Reference& ref : references(boost::math::students_t_distribution<long double>(df))) {
      TDistRequest r;
      std::memset(&r, 0, sizeof r);
      r.flags = DIST_QUANTILE;
      r.probability = ref.p;
      r.df = df;
      const int status = eval_t_dist(&r);
      if (!within_reach(ref.x) || (ref.x == 0 && ref.p != 0.5)) continue;
      if (status != 0 && far_tail(ref.p)) {
        ++refused;
        continue;
      }
      ASSERT_EQ(status, 0) << "df=" << df << " p=" << ref.p;
      if (ref.p == 0.5) {
        EXPECT_NEAR(r.x_value, 0.0, 1e-6);
        continue;
      }
      worst.add_relative(r.x_value, ref.x, "df=%g p=%g", df, ref.p);
    }
  }
  std::printf("[accuracy] t quantile grid: %d far-tail points not found by the secant search\n", refused);
  EXPECT_LT(worst.worst(), 1e-6);
}

TEST(QuantileGrid, ChiSquareAgainstBoost) {
  WorstError worst("chisq quantile grid: rel. error of x");
  int refused = 0;
  for (double df : kDegrees) {
    for (const Reference& ref : references(boost::math::chi_squared_distribution<long double>(df))) {
      ChiSquareRequest r;
      std::memset(&r, 0, sizeof r);
      r.flags = DIST_QUANTILE;
      r.probability = ref.p;
      r.df = df;
      const int status = eval_chisq_dist(&r);
      if (!within_reach(ref.x) || ref.x == 0) continue;
      if (status != 0 && far_tail(ref.p)) {
        ++refused;
        continue;
      }
      ASSERT_EQ(status, 0) << "df=" << df << " p=" << ref.p;
      worst.add_relative(r.x_value, ref.x, "df=%g p=%g", df, ref.p);
    }
  }
  std::printf("[accuracy] chisq quantile grid: %d far-tail points not found by the secant search\n", refused);
  EXPECT_LT(worst.worst(), 5e-6);
}

// The engine's quantile, or with `secant` the bracket-and-secant search
// alone on a block normalised as the engine normalises a zero-filled one.
int quantile_of(const ExactQuantile& q, bool secant, double* x) {
  int status;
  if (q.kind == 't') {
    TDistRequest r{};
    r.flags = DIST_QUANTILE;
    r.probability = q.p;
    r.df = q.df;
    if (secant) {
      r.tolerance = ENGINE_TOLERANCE_FLOOR;
      r.abs_tolerance = r.rel_tolerance = STEP_REL_TOLERANCE;
      status = search_t_quantile(&r);
    } else {
      status = eval_t_dist(&r);
    }
    *x = r.x_value;
    return status;
  }
  ChiSquareRequest r{};
  r.flags = DIST_QUANTILE;
  r.probability = q.p;
  r.df = q.df;
  if (secant) {
    r.tolerance = ENGINE_TOLERANCE_FLOOR;
    r.abs_tolerance = SMALLEST_NORMAL_HIGH / ENGINE_TOLERANCE_FLOOR;
    status = search_chisq_quantile(&r);
  } else {
    status = eval_chisq_dist(&r);
  }
  *x = r.x_value;
  return status;
}

// |x - exact| in units in the last place of the exact quantile.
double ulps_from(double x, long double exact) {
  const long double ulp = std::ldexp(1.0L, std::ilogb(static_cast<double>(exact)) - 52);
  return static_cast<double>(std::fabs(x - exact) / ulp);
}

// The bound on a quantile's error in ulps: what the distribution functions'
// own error allows (the quantile inherits it, amplified by 1/df in the far
// tails of a df below 1 and near the median), far below the searches'
// relative step tolerances of 2^-26.5 (t) and 1e-7 (chi-square), which are
// 10^7 and more ulps.
double ulp_bound(double df) {
  if (df < 1) return 1e4;
  if (df <= 1e5) return 1e3;
  return 1e5;  // the beta and gamma engines at shapes of 5e6
}

TEST(QuantileGrid, TAndChiSquareInUlpsAgainst50DigitReferences) {
  // Both searches on every point of the table: the engine's answer (third-
  // order steps, or the secant search where they do not settle) and the
  // secant search's, each within the bound. (Which of the two is closer
  // varies from point to point within the distribution functions' own
  // error; tools/quantile_accuracy measures that over a broad grid.)
  double sum[2][2] = {}, worst[2][2] = {};
  int count[2] = {}, refused = 0;
  for (const ExactQuantile& q : kExactQuantiles) {
    const int kind = q.kind == 't' ? 0 : 1;
    double x[2] = {};
    ASSERT_EQ(quantile_of(q, false, &x[0]), 0) << q.kind << " df=" << q.df << " p=" << q.p;
    if (quantile_of(q, true, &x[1]) != 0) {
      // The secant's factor brackets may not reach a far-tail quantile.
      ASSERT_TRUE(far_tail(q.p)) << q.kind << " df=" << q.df << " p=" << q.p;
      ++refused;
      x[1] = x[0];
    }
    ++count[kind];
    for (int secant = 0; secant < 2; ++secant) {
      const double e = ulps_from(x[secant], q.x);
      EXPECT_LE(e, ulp_bound(q.df)) << q.kind << " df=" << q.df << " p=" << q.p << " secant=" << secant
                                    << " x=" << x[secant];
      sum[kind][secant] += e;
      worst[kind][secant] = std::fmax(worst[kind][secant], e);
    }
  }
  std::printf("[accuracy] %d far-tail points not found by the secant search (the engine's answer counted for both)\n",
              refused);
  for (int kind = 0; kind < 2; ++kind) {
    std::printf("[accuracy] %s quantile, %d points: engine mean %.3g ulp (worst %.3g), secant mean %.3g ulp (worst %.3g)\n",
                kind == 0 ? "t" : "chisq", count[kind], sum[kind][0] / count[kind], worst[kind][0],
                sum[kind][1] / count[kind], worst[kind][1]);
  }
}

TEST(QuantileGrid, ProbabilitiesAboveTheCapAreRefused) {
  for (double df : kDegrees) {
    for (double q : kRefusedTails) {
      const double p = 1.0 - q;
      if (p <= QUANTILE_PROBABILITY_CAP) continue;
      TDistRequest t;
      std::memset(&t, 0, sizeof t);
      t.flags = DIST_QUANTILE;
      t.probability = p;
      t.df = df;
      EXPECT_EQ(eval_t_dist(&t), 1) << df << " " << q;
      FDistRequest f;
      std::memset(&f, 0, sizeof f);
      f.flags = DIST_QUANTILE;
      f.probability = p;
      f.df1 = df;
      f.df2 = 5.0;
      EXPECT_EQ(eval_f_dist(&f), 1) << df << " " << q;
      ChiSquareRequest c;
      std::memset(&c, 0, sizeof c);
      c.flags = DIST_QUANTILE;
      c.probability = p;
      c.df = df;
      EXPECT_EQ(eval_chisq_dist(&c), 1) << df << " " << q;
    }
  }
}

TEST(QuantileGrid, FQuantileInvertsTheEnginesOwnDistributionFunction) {
  // The Halley search stops on a relative step of 2^-26.5 and returns the
  // point of that step: the logit there matches the target to the
  // precision of the distribution function.
  WorstError worst("F quantile: |L(x) - T|/(1 + |T|) at the result");
  for (double d1 : {1.0, 4.0, 30.0}) {
    for (double d2 : {2.0, 12.0, 500.0}) {
      for (double p : {1e-30, 1e-6, 0.05, 0.5, 0.95, 0.999999}) {
        FDistRequest r;
        std::memset(&r, 0, sizeof r);
        r.flags = DIST_QUANTILE;
        r.probability = p;
        r.df1 = d1;
        r.df2 = d2;
        ASSERT_EQ(eval_f_dist(&r), 0);
        const double x = r.x_value;
        std::memset(&r, 0, sizeof r);
        r.flags = DIST_LOG_CDF;
        r.x_value = x;
        r.df1 = d1;
        r.df2 = d2;
        ASSERT_EQ(eval_f_dist(&r), 0);
        const double target = std::log(p / (1.0 - p));
        worst.add_absolute((r.log_cdf - r.log_sf - target) / (1.0 + std::fabs(target)), 0.0L, "d1=%g d2=%g", d1, d2);
      }
    }
  }
  EXPECT_LT(worst.worst(), 1e-12);
}

TEST(NoncentralTSeries, LogTailsAgainstBoost) {
  // t > 0 with delta > 0 (and their mirror image) is where the engine sums
  // the series; both tails, from the bulk to 1e-12.
  WorstError worst("noncentral t series region: |d ln p|");
  for (double df : {1.0, 3.0, 10.0, 50.0, 1e3, 1e5}) {
    for (double delta : {0.05, 0.5, 1.5, 4.0, 10.0, 19.0}) {
      boost::math::non_central_t_distribution<long double> ref(df, delta);
      for (double q : {1e-12, 1e-6, 0.01, 0.2, 0.5}) {
        for (bool upper : {false, true}) {
          long double t;
          {
            TrapsOff off;
            t = upper ? quantile(complement(ref, static_cast<long double>(q))) : quantile(ref, static_cast<long double>(q));
          }
          if (!(t > 0) || t > 1e6) continue;
          for (double sign : {1.0, -1.0}) {
            TDistRequest r;
            std::memset(&r, 0, sizeof r);
            r.flags = DIST_LOG_CDF;
            r.x_value = sign * static_cast<double>(t);
            r.df = df;
            r.noncentrality = sign * delta;
            ASSERT_EQ(eval_t_dist(&r), 0) << "t=" << r.x_value << " df=" << df << " ncp=" << r.noncentrality;
            TrapsOff off;
            const long double x = static_cast<double>(t);
            const long double lo = std::log(cdf(ref, x)), hi = std::log(cdf(complement(ref, x)));
            worst.add_log(sign > 0 ? r.log_cdf : r.log_sf, lo, "df=%g ncp=%g", df, delta);
            worst.add_log(sign > 0 ? r.log_sf : r.log_cdf, hi, "df=%g ncp=%g", df, delta);
          }
        }
      }
    }
  }
  // The series inherits the beta engine's error at large shapes (~1e-11).
  EXPECT_LT(worst.worst(), 1e-10);
}

}  // namespace
