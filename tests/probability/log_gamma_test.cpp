// Log gamma, log beta, log1p, log-add-exp and the multivariate log gamma and
// beta against Boost.Math in long double and their defining identities.
#include <gtest/gtest.h>

#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>

#include "common/fp_traps.h"
#include "probability/accuracy.h"
#include "probability/distribution_request.h"
#include "probability/log_gamma.h"
#include "probability/log_scale.h"

using namespace zav;

namespace {

using zav_test::TrapsOff;
using zav_test::WorstError;

long double ref_lgamma(double x) {
  TrapsOff off;
  return boost::math::lgamma(static_cast<long double>(x));
}

TEST(LogGamma, MatchesBoostFromTheSmallestNormalUp) {
  // Absolute error where |ln Gamma| < 1 (around the roots at 1 and 2),
  // relative elsewhere.
  WorstError err("compute_log_gamma, x in [3e-308, 1e300]");
  for (double x = 3e-308; x < 1e300; x *= 1.0137) err.add_log(compute_log_gamma(x), ref_lgamma(x), "x=%g", x);
  for (double x = 0.01; x < 20; x += 0.000731) err.add_log(compute_log_gamma(x), ref_lgamma(x), "x=%g", x);
  EXPECT_LT(err.worst(), 1e-15);
}

TEST(LogGamma, EdgeCases) {
  EXPECT_EQ(compute_log_gamma(1.0), 0.0);
  EXPECT_EQ(compute_log_gamma(2.0), 0.0);
  EXPECT_DOUBLE_EQ(compute_log_gamma(0.5), std::log(2.0) - 0.12078223763524522);  // ln sqrt(pi)
  EXPECT_DOUBLE_EQ(compute_log_gamma(4.5), std::log(3.5 * 2.5 * 1.5) - 0.12078223763524522);
  EXPECT_DOUBLE_EQ(compute_log_gamma(3.0), std::log(2.0));
  EXPECT_EQ(compute_log_gamma(0.0), -99.0);
  EXPECT_EQ(compute_log_gamma(1e-310), -99.0);
  EXPECT_EQ(compute_log_gamma(-3.0), -99.0);
  EXPECT_EQ(compute_log_gamma(std::nan("")), -99.0);
  EXPECT_NEAR(compute_log_gamma(15.0), 25.19122118273868, 1e-13);  // ln 14!
}

TEST(LogBeta, MatchesBoostOnAGrid) {
  WorstError err("compute_log_beta, a, b in [1e-6, 2e9]");
  for (double a = 1e-6; a < 2.2e9; a *= 2.7) {
    for (double b = 1e-6; b < 2.2e9; b *= 3.1) {
      long double beta;
      {
        // B itself, not a difference of log gammas: that difference cancels
        // even in long double when one argument is large.
        TrapsOff off;
        beta = boost::math::beta(static_cast<long double>(a), static_cast<long double>(b));
      }
      if (!(beta > 0)) continue;  // beyond the long double range
      const long double ref = std::log(beta);
      err.add_log(compute_log_beta(a, b), ref, "a=%g b=%g", a, b);
    }
  }
  // The Stirling-corrected form cancels two large log gammas analytically;
  // ln Gamma of the smaller argument and b ln a still cancel in part.
  EXPECT_LT(err.worst(), 1e-13);
  EXPECT_EQ(compute_log_beta(0.0, 3.0), 99.0);
  EXPECT_EQ(compute_log_beta(3.0, -1.0), 99.0);
  EXPECT_EQ(compute_log_beta(1.0, 1.0), 0.0);
  EXPECT_NEAR(compute_log_beta(20.0, 0.5), -0.919251844406604, 1e-14);  // ln B(20, 1/2), mpmath
}

TEST(Log1p, MatchesTheLibraryLog1pAcrossTheSeriesBoundary) {
  WorstError err("compute_log1p, x in (-1, 1e3]");
  for (double x = -0.999; x < 1e3; x = x < 0.1 ? x + 0.000137 : x * 1.01) {
    if (x != 0.0) err.add_relative(compute_log1p(x), std::log1p(static_cast<long double>(x)), "x=%g", x);
  }
  for (double x = 1e-300; x < 0.1; x *= 1.37) {
    err.add_relative(compute_log1p(x), std::log1p(static_cast<long double>(x)), "x=%g", x);
    err.add_relative(compute_log1p(-x), std::log1p(-static_cast<long double>(x)), "x=-%g", x);
  }
  // Just above 1/32 the library log of the rounded 1 + x costs ~1/(32 x) ulps.
  EXPECT_LT(err.worst(), 5e-15);
  EXPECT_EQ(compute_log1p(-0.5), std::log(0.5));
}

TEST(LogAddExp, IsTheLogOfTheSum) {
  EXPECT_DOUBLE_EQ(compute_log_add_exp(-3.0, -3.0), -3.0 + std::log(2.0));
  EXPECT_DOUBLE_EQ(compute_log_add_exp(std::log(2.0), std::log(3.0)), std::log(5.0));
  EXPECT_DOUBLE_EQ(compute_log_add_exp(-1000.0, -1001.0), -1000.0 + std::log1p(std::exp(-1.0)));
  EXPECT_DOUBLE_EQ(compute_log_add_exp(-1001.0, -1000.0), -1000.0 + std::log1p(std::exp(-1.0)));
}

TEST(MultivariateLogGamma, IsASumOfLogGammas) {
  for (int p = 1; p <= 7; ++p) {
    for (double x : {3.5, 4.0, 10.25, 100.0}) {
      double got;
      ASSERT_EQ(compute_log_mv_gamma(x, p, &got), 0);
      long double ref = p * (p - 1) / 4.0L * std::log(3.14159265358979323846L);
      for (int j = 0; j < p; ++j) ref += ref_lgamma(x - j / 2.0);
      EXPECT_NEAR(got, static_cast<double>(ref), 1e-13 * std::fabs(static_cast<double>(ref)) + 1e-14)
          << "x=" << x << " p=" << p;
    }
  }
  double out = 0;
  EXPECT_EQ(compute_log_mv_gamma(0.8, 3, &out), 1);  // 0.8 - 1 <= 0
  EXPECT_TRUE(is_missing_result(out));
  EXPECT_EQ(compute_log_mv_gamma(2.0, 0, &out), 1);
  ASSERT_EQ(compute_log_mv_gamma(2.7, 1, &out), 0);
  EXPECT_EQ(out, compute_log_gamma(2.7));
}

TEST(MultivariateLogBeta, CombinesThreeMultivariateGammas) {
  double out, ga, gb, gc;
  ASSERT_EQ(compute_log_mv_beta(2.5, 3.5, 1, &out), 0);
  EXPECT_EQ(out, compute_log_beta(2.5, 3.5));
  ASSERT_EQ(compute_log_mv_beta(4.0, 5.5, 3, &out), 0);
  ASSERT_EQ(compute_log_mv_gamma(4.0, 3, &ga), 0);
  ASSERT_EQ(compute_log_mv_gamma(5.5, 3, &gb), 0);
  ASSERT_EQ(compute_log_mv_gamma(9.5, 3, &gc), 0);
  EXPECT_DOUBLE_EQ(out, ga + gb - gc);
  out = 7.0;
  EXPECT_EQ(compute_log_mv_beta(1.0, 5.0, 3, &out), 1);  // a <= (p - 1)/2
  EXPECT_EQ(out, 7.0);
  EXPECT_EQ(compute_log_mv_beta(3.0, 3.0, -1, &out), 1);
}

}  // namespace
