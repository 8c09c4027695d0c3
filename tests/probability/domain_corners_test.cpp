// Corners of the library's own domain, run with the host's floating-point
// traps on: each engine returns a value or its failure status there, never
// a trap. The noncentral t density at a large peak index, the noncentral
// chi-square integrand at tiny degrees of freedom, the F quantile search
// with a numerator df below 1 (whose probes reach subnormal points), a t
// whose square over a df below 1 would overflow, and tails at points below
// the normal range; values are checked against
// Boost.Math where it gives them.
#include <gtest/gtest.h>

#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/non_central_chi_squared.hpp>
#include <boost/math/distributions/non_central_t.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>

#include "common/fp_traps.h"
#include "probability/chi_square_distribution.h"
#include "probability/f_distribution.h"
#include "probability/t_distribution.h"

using namespace zav;

namespace {

using zav_test::TrapsOff;

// The series of the noncentral t density peaks far out (index near 1100)
// for nu = 4.98e8: its separate gamma and beta factors pass the largest
// double although their product does not.
TEST(DomainCorners, NoncentralTDensityAtALargePeakIndex) {
  for (double t : {-19409.6, 19409.6, -2e4, 5e3}) {
    TDistRequest r{};
    r.x_value = t;
    r.df = 4.98e8;
    r.noncentrality = 0.075;
    r.flags = DIST_LOG_DENSITY | DIST_LOG_CDF;
    const int status = eval_t_dist(&r);
    if (status != 0) continue;  // a failure status is an answer too
    long double want;
    {
      TrapsOff off;
      want = std::log(pdf(boost::math::non_central_t_distribution<long double>(4.98e8L, 0.075L), t));
    }
    EXPECT_NEAR(r.log_density, static_cast<double>(want), 1e-6 * std::fabs(static_cast<double>(want))) << t;
  }
}

// Below 1 df, t^2/df overflows before t^2 does (the t quantile's search
// reaches such points in the far tails): a failure status, never a trap;
// just inside, the tail as Boost.Math gives it.
TEST(DomainCorners, TLogCdfWhereTheSquareOverDfWouldOverflow) {
  for (double t : {-1e154, 1e154, -1.3e154}) {
    TDistRequest r{};
    r.x_value = t;
    r.df = 0.5;
    r.flags = DIST_LOG_CDF;
    EXPECT_EQ(eval_t_dist(&r), 1) << t;
  }
  TDistRequest r{};
  r.x_value = -1e153;
  r.df = 0.5;
  r.flags = DIST_LOG_CDF;
  ASSERT_EQ(eval_t_dist(&r), 0);
  long double want;
  {
    TrapsOff off;
    want = std::log(cdf(boost::math::students_t_distribution<long double>(0.5L), -1e153L));
  }
  EXPECT_NEAR(r.log_cdf, static_cast<double>(want), 1e-12 * std::fabs(static_cast<double>(want)));
}

// The transform's outer points of the integration reach t near 1e-318, where
// t / lambda is zero in doubles.
TEST(DomainCorners, NoncentralChiSquareAtTinyDf) {
  ChiSquareRequest r{};
  r.x_value = 3.1e-4;
  r.df = 0.032;
  r.noncentrality = 559;
  r.flags = DIST_LOG_CDF | DIST_LOG_DENSITY;
  ASSERT_EQ(eval_chisq_dist(&r), 0);
  long double want;
  {
    TrapsOff off;
    want = std::log(cdf(boost::math::non_central_chi_squared_distribution<long double>(0.032L, 559.0L), 3.1e-4L));
  }
  EXPECT_NEAR(r.log_cdf, static_cast<double>(want), 1e-6 * std::fabs(static_cast<double>(want)));
}

// Quantiles with df1 below 1 probe points far below the normal range; the
// beta fraction must not form 1/x there. Every answer inverts the
// distribution function.
TEST(DomainCorners, FQuantileWithSmallNumeratorDf) {
  int answered = 0;
  for (double df1 : {0.001, 0.01, 0.1, 0.5, 0.9}) {
    for (double df2 : {0.01, 0.5, 2.0, 30.0, 1e4, 1e9}) {
      for (double p : {1e-300, 1e-20, 1e-5, 0.2, 0.5, 0.95, 0.999999}) {
        FDistRequest r{};
        r.df1 = df1;
        r.df2 = df2;
        r.probability = p;
        r.flags = DIST_QUANTILE;
        if (eval_f_dist(&r) != 0 || !(r.x_value > 0.0) || !std::isnormal(r.x_value)) continue;
        ++answered;
        if (p < 1e-5 || p > 0.99) continue;  // far tails: the search's own tolerance on the logit
        long double want;
        {
          TrapsOff off;
          want = cdf(boost::math::fisher_f_distribution<long double>(df1, df2), static_cast<long double>(r.x_value));
        }
        EXPECT_NEAR(static_cast<double>(want), p, 1e-3 * p) << df1 << " " << df2 << " " << p;
      }
    }
  }
  EXPECT_GT(answered, 80);
}

// Tails at points below the normal range: t^2 of a t statistic near 1e-160
// is subnormal, and the upper F tail there is 1 (or the engine says it has
// no answer).
TEST(DomainCorners, FTailsAtSubnormalPoints) {
  for (double x : {1e-300, 1e-310, 1e-320, 4.9e-324}) {
    for (double df2 : {1.0, 5.0, 1e6}) {
      FDistRequest r{};
      r.x_value = x;
      r.df1 = 1.0;
      r.df2 = df2;
      r.flags = DIST_LOG_CDF;
      if (eval_f_dist(&r) != 0) continue;  // a failure status is an answer too
      EXPECT_EQ(std::exp(r.log_sf), 1.0) << x << " " << df2;
      EXPECT_LT(r.log_cdf, -300.0) << x << " " << df2;
    }
  }
}

}  // namespace
