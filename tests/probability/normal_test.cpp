// Normal family: erf, erfc, Phi, its log tails, quantile and Mills ratio
// against Boost.Math in long double, the identities between them, and the
// edge cases of the argument ranges.
#include <gtest/gtest.h>

#include <boost/math/distributions/normal.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>
#include <cmath>
#include <vector>

#include "common/fp_traps.h"
#include "probability/accuracy.h"
#include "probability/distribution_request.h"
#include "probability/normal_distribution.h"

using namespace zav;

namespace {

using zav_test::TrapsOff;
using zav_test::WorstError;
using LNormal = boost::math::normal_distribution<long double>;

long double ref_erfc(double x) {
  TrapsOff off;
  return boost::math::erfc(static_cast<long double>(x));
}
long double ref_erf(double x) {
  TrapsOff off;
  return boost::math::erf(static_cast<long double>(x));
}
long double ref_log_cdf(double x) {
  TrapsOff off;
  return std::log(boost::math::cdf(LNormal(), static_cast<long double>(x)));
}
long double ref_quantile(long double p) {
  TrapsOff off;
  return boost::math::quantile(LNormal(), p);
}

TEST(ErrorFunction, MatchesBoostOverTheRange) {
  WorstError erfc_err("compute_erfc, x in [-26, 26.5]");
  WorstError erf_err("compute_erf, x in [-6, 6]");
  for (double x = -26.0; x <= 26.5; x += 0.00731) {
    erfc_err.add_relative(compute_erfc(x), ref_erfc(x), "x=%g", x);
  }
  for (double x = -6.0; x <= 6.0; x += 0.00377) {
    if (x != 0.0) erf_err.add_relative(compute_erf(x), ref_erf(x), "x=%g", x);
  }
  // Cody's sets reach a few units in the last place; the large-argument
  // branch forms exp(-x^2) from the rounded x^2, which costs x^2 ulps.
  EXPECT_LT(erf_err.worst(), 1e-15);
  EXPECT_LT(erfc_err.worst(), 2e-13);
}

// e^(x^2) erfc(x) from the rational factors alone: no e^(-x^2) is formed, so
// the error stays a few units in the last place out to x = 1e5, where
// erfc itself is far below the double range. References in 50 digits:
// Boost.Math's erfc up to x = 26, beyond it the asymptotic series
// e^(x^2) erfc(x) = (1/(x sqrt pi)) sum_n (-1)^n (2n - 1)!!/(2 x^2)^n
// (Abramowitz and Stegun 7.1.23), whose terms fall below 1e-50 by then.
TEST(ErrorFunction, ScaledComplementMatchesBoostOutToLargeArguments) {
  using Exact = boost::multiprecision::cpp_bin_float_50;
  WorstError worst("compute_erfc_scaled, x in (0.46875, 1e5]");
  for (double x = 0.46876; x <= 1e5; x *= 1.0137) {
    long double want;
    {
      TrapsOff off;
      const Exact e(x);
      if (x <= 26.0) {
        want = static_cast<long double>(exp(e * e) * boost::math::erfc(e));
      } else {
        Exact sum = 1, term = 1;
        for (int n = 1; n < 40; ++n) {
          term *= -(2 * n - 1) / (2 * e * e);
          sum += term;
        }
        want = static_cast<long double>(sum / (e * sqrt(boost::math::constants::pi<Exact>())));
      }
    }
    worst.add_relative(compute_erfc_scaled(x), want, "x=%g", x);
  }
  EXPECT_LT(worst.worst(), 1e-15);
}

TEST(ErrorFunction, EdgeCases) {
  EXPECT_EQ(compute_erfc(27.0), 0.0);   // 27^2 is beyond the exponential cut-off
  EXPECT_EQ(compute_erfc(-27.0), 2.0);
  EXPECT_EQ(compute_erf(2000.0), 1.0);
  EXPECT_EQ(compute_erf(-2000.0), -1.0);
  EXPECT_EQ(compute_erf(0.0), 0.0);
  // Below 4.2e-16 the small-argument branch takes x^2 as 0: erf(x) = 2x/sqrt(pi)
  // (and erfc(1e-17) rounds to 1).
  EXPECT_DOUBLE_EQ(compute_erf(1e-17), 1.1283791670955126e-17);
  EXPECT_EQ(compute_erfc(1e-17), 1.0);
  EXPECT_DOUBLE_EQ(compute_erfc(-1e-17), 1.0);
  EXPECT_NEAR(compute_norm_cdf(0.0), 0.5, 0);
}

TEST(NormalLogTails, BothTailsDownToTheUnderflowLimit) {
  WorstError err("compute_norm_log_tails (log scale), |x|<=38");
  WorstError density_err("compute_norm_log_tails density (log)");
  WorstError identity("exp(log cdf) + exp(log sf) - 1, normal");
  for (double x = -38.0; x <= 38.0; x += 0.01173) {
    double lc, ls, ld;
    ASSERT_EQ(compute_norm_log_tails(x, &lc, &ls, &ld), 0) << x;
    err.add_log(lc, ref_log_cdf(x), "x=%g (cdf)", x);
    err.add_log(ls, ref_log_cdf(-x), "x=%g (sf)", x);
    density_err.add_log(ld, -static_cast<long double>(x) * x / 2 - 0.918938533204672741780L, "x=%g", x);
    identity.add_absolute(std::exp(lc) + std::exp(ls), 1.0L, "x=%g", x);
  }
  EXPECT_LT(err.worst(), 5e-15);
  EXPECT_LT(density_err.worst(), 2e-16);
  EXPECT_LT(identity.worst(), 3e-16);
}

TEST(NormalLogTails, EdgeCases) {
  double lc, ls, ld;
  ASSERT_EQ(compute_norm_log_tails(0.0, &lc, &ls, &ld), 0);
  EXPECT_DOUBLE_EQ(lc, std::log(0.5));
  EXPECT_DOUBLE_EQ(ls, std::log(0.5));
  // x = 6 uses the Mills ratio; the large tail is log1p of a tiny negative.
  ASSERT_EQ(compute_norm_log_tails(6.0, &lc, &ls, &ld), 0);
  const double small = 9.865876450376981e-10;  // Phi(-6), mpmath
  EXPECT_NEAR(lc, std::log1p(-small), 1e-14 * small);
  // Beyond sqrt(DBL_MAX) the square would overflow: the limits instead.
  ASSERT_EQ(compute_norm_log_tails(1e160, &lc, &ls, &ld), 0);
  EXPECT_EQ(ls, LOG_OF_ZERO);
  EXPECT_EQ(lc, 0.0);
}

TEST(NormalQuantile, MatchesBoostInBothTails) {
  WorstError err("compute_norm_quantile, p in [1e-300, 1-1e-16]");
  WorstError round_trip("Phi(quantile(p)) / p - 1, normal (log)");
  for (double lp = -690.0; lp < -0.01; lp += 0.0731) {  // p = e^lp
    const double p = std::exp(lp);
    const double z = compute_norm_quantile(p);
    err.add_relative(z, ref_quantile(p), "p=%g", p);
    double lc, ls, ld;
    ASSERT_EQ(compute_norm_log_tails(z, &lc, &ls, &ld), 0);
    round_trip.add_log(lc, lp, "p=%g", p);
    if (p > 1e-16) {
      const double q = 1.0 - p;  // upper tail; the reference takes the same rounded q
      err.add_relative(compute_norm_quantile(q), ref_quantile(q), "q=1-%g", p);
    }
  }
  // The rational approximation reaches about 1e-15 relative, worse just
  // around p = 1/2 where sqrt(-2 ln a) - sqrt(2 ln 2) cancels; the Newton
  // tail stops at 1e-12 |ln p| in ln Phi.
  EXPECT_LT(err.worst(), 1e-14);
  EXPECT_LT(round_trip.worst(), 1e-12);
}

TEST(NormalQuantile, EdgeCases) {
  EXPECT_EQ(compute_norm_quantile(0.5), 0.0);
  EXPECT_EQ(compute_norm_quantile(0.0), -37.64030867301701);
  EXPECT_EQ(compute_norm_quantile(1.0), 7.941345326170997);
  EXPECT_NEAR(compute_norm_quantile(1e-17), -8.49379322410946, 1e-9);  // Boost
  // Outside [0, 1] there is no quantile: the undefined result, not a number
  // taken from the nearest end.
  EXPECT_TRUE(is_missing_result(compute_norm_quantile(-0.1)));
  EXPECT_TRUE(is_missing_result(compute_norm_quantile(1.5)));
  EXPECT_EQ(compute_norm_quantile(std::nan("")), -37.64030867301701);
}

TEST(MillsRatio, MatchesTheTailOverTheDensity) {
  WorstError err("compute_mills_ratio, x in [-37, 0)");
  WorstError fraction_err("compute_mills_ratio, x in [0, 140]");
  for (double x = -37.0; x < 140; x = x < 10 ? x + 0.0137 : x * 1.01) {
    double m;
    ASSERT_EQ(compute_mills_ratio(x, &m), 0) << x;
    long double ref;
    {
      TrapsOff off;
      const long double lx = x;
      ref = boost::math::cdf(boost::math::complement(LNormal(), lx)) /
            boost::math::pdf(LNormal(), lx);
    }
    (x < 0 ? err : fraction_err).add_relative(m, ref, "x=%g", x);
  }
  // exp(x^2/2) of a negative x carries the rounding of x^2, about x^2/2 ulps.
  EXPECT_LT(err.worst(), 2e-13);
  EXPECT_LT(fraction_err.worst(), 1e-14);
}

TEST(MillsRatio, EdgeCasesAndTheOverflowBelowMinus37) {
  double m;
  // Below -10 the factor Phi(-x) is taken as 1.
  ASSERT_EQ(compute_mills_ratio(-12.0, &m), 0);
  EXPECT_DOUBLE_EQ(m, std::exp(72.0 + 0.9189385332046728));
  ASSERT_EQ(compute_mills_ratio(5.0, &m), 0);  // continued fraction
  EXPECT_NEAR(m, 0.19280810471531576, 4e-16);  // mpmath
  // 1/phi(x) exceeds the double range below about -37.68: reported as a
  // failure with the largest double, never an overflow.
  EXPECT_EQ(compute_mills_ratio(-37.7, &m), 1);
  EXPECT_EQ(m, LOG_OF_INFINITY);
  EXPECT_EQ(compute_mills_ratio(-1e200, &m), 1);
  EXPECT_EQ(compute_mills_ratio(-37.6, &m), 0);
}

TEST(InverseGaussian, MatchesTheClosedForm) {
  WorstError err("compute_invgauss_cdf");
  for (double lambda : {0.1, 1.0, 4.0, 30.0, 300.0}) {
    for (double x = 0.01; x < 20; x *= 1.1) {
      long double ref;
      {
        TrapsOff off;
        // F(x) = Phi(sqrt(l/x)(x - 1)) + e^(2l) Phi(-sqrt(l/x)(x + 1)), mean 1.
        const long double lx = x, ll = lambda, r = std::sqrt(ll / lx);
        ref = boost::math::cdf(LNormal(), r * (lx - 1)) +
              std::exp(2 * ll) * boost::math::cdf(LNormal(), -r * (lx + 1));
      }
      if (ref > 1e-300L) err.add_relative(compute_invgauss_cdf(x, lambda), ref, "x=%g l=%g", x, lambda);
    }
  }
  EXPECT_EQ(compute_invgauss_cdf(0.0, 2.0), 0.0);
  EXPECT_LT(err.worst(), 1e-12);
}

TEST(NormalIntervalProbability, WideAndNarrowIntervals) {
  struct Case {
    double lower, upper;
  };
  const std::vector<Case> cases = {{-1, 1}, {2, 3}, {5, 9}, {-9, -5}, {0.3, 0.30005}, {-2, -1.99999}, {7, 7.00001}};
  for (const Case& c : cases) {
    long double ref;
    {
      TrapsOff off;
      ref = boost::math::cdf(boost::math::complement(LNormal(), static_cast<long double>(c.lower))) -
            boost::math::cdf(boost::math::complement(LNormal(), static_cast<long double>(c.upper)));
    }
    const double got = compute_norm_interval_prob(c.upper, c.lower, c.upper - c.lower);
    EXPECT_NEAR(got / static_cast<double>(ref), 1.0, 1e-9) << c.lower << " " << c.upper;
  }
}

}  // namespace
