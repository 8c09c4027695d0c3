// F and t tails, t quantiles and the inverse incomplete beta against
// Boost.Math (computed with the traps masked, as a reference library may
// raise flags), with the argument and status edges.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/beta.hpp>

#include "common/fp_traps.h"
#include "modelling/numeric/probability_helpers.h"
#include "probability/distribution_request.h"

using namespace zav;

namespace {

// Compares bit patterns because == on doubles is false for every NaN and cannot tell one NaN from
// another.
bool is_missing_result_bits(double v) { return std::bit_cast<std::uint64_t>(v) == MISSING_RESULT_BITS; }

TEST(FTail, AgainstBoost) {
  const double fs[] = {0.01, 0.3, 1.0, 2.5, 7.0, 40.0};
  const double dfs[] = {1, 2.5, 7, 30, 400};
  for (double f : fs) {
    for (double d1 : dfs) {
      for (double d2 : dfs) {
        double expected;
        {
          // The masking ends with this block, so the library call below runs under the test's
          // normal trap settings. Widening the scope would hide a trap raised by the library.
          zav_test::TrapsOff off;
          // The complement computes the upper tail directly; 1 - cdf would lose its digits when
          // the tail is tiny.
          expected = boost::math::cdf(boost::math::complement(boost::math::fisher_f(d1, d2), f));
        }
        // The tolerance is relative down to a tail of 1e-3 and a fixed 1e-15 below that.
        EXPECT_NEAR(zav::compute_f_upper_tail(f, d1, d2), expected, 1e-12 * std::max(expected, 1e-3))
            << f << " " << d1 << " " << d2;
        double p = 0;
        EXPECT_EQ(zav::compute_f_upper_tail_status(f, d1, d2, &p), 0);
        EXPECT_NEAR(p, expected, 1e-12 * std::max(expected, 1e-3));
      }
    }
  }
}

// The two entry points report edges differently. The plain one returns -1 for bad arguments and 0
// for an infinite F. The status one returns -1 with a missing p for a negative F, but for an
// infinite F it returns status 0, still with a missing p.
TEST(FTail, Edges) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(zav::compute_f_upper_tail(0, 3, 10), 1.0);
  EXPECT_EQ(zav::compute_f_upper_tail(-1, 3, 10), -1.0);
  EXPECT_EQ(zav::compute_f_upper_tail(nan, 3, 10), -1.0);
  EXPECT_EQ(zav::compute_f_upper_tail(2, 0, 10), -1.0);
  EXPECT_EQ(zav::compute_f_upper_tail(inf, 3, 10), 0.0);
  EXPECT_EQ(zav::compute_f_upper_tail(1e308, 30, 10), 0.0);  // f df1 beyond the largest double
  double p = 0;
  EXPECT_EQ(zav::compute_f_upper_tail_status(inf, 3, 10, &p), 0);
  EXPECT_TRUE(is_missing_result_bits(p));
  EXPECT_EQ(zav::compute_f_upper_tail_status(-1, 3, 10, &p), -1);
  EXPECT_TRUE(is_missing_result_bits(p));
  EXPECT_EQ(zav::compute_f_upper_tail_status(0, 3, 10, &p), 0);
  EXPECT_EQ(p, 1.0);
}

TEST(TQuantile, AgainstBoost) {
  const double ps[] = {1e-10, 0.001, 0.025, 0.25, 0.4995, 0.5004, 0.6, 0.975, 0.999999};
  const double dfs[] = {1, 2, 3.5, 10, 29, 1000};
  for (double p : ps) {
    for (double df : dfs) {
      double expected;
      {
        zav_test::TrapsOff off;
        expected = boost::math::quantile(boost::math::students_t(df), p);
      }
      // A start value far from the quantiles near zero, so an output left unwritten shows up
      // there.
      double t = 99;
      ASSERT_EQ(zav::compute_t_quantile(p, df, &t), 0) << p << " " << df;
      // The Newton refinement stops at a relative change of 1e-7 in p.
      EXPECT_NEAR(t, expected, 1e-6 * std::max(1.0, std::fabs(expected))) << p << " " << df;
    }
  }
}

TEST(TQuantile, Edges) {
  double t = 5;
  EXPECT_EQ(zav::compute_t_quantile(0.5, 10, &t), 0);
  EXPECT_EQ(t, 0.0);
  EXPECT_EQ(zav::compute_t_quantile(0.975, 1, &t), 0);
  EXPECT_NEAR(t, 12.706204736174698, 1e-6);  // the textbook table value 12.706
  double lo = 0, hi = 0;
  for (double df : {2.0, 7.0, 50.0}) {
    ASSERT_EQ(zav::compute_t_quantile(0.25, df, &lo), 0);
    ASSERT_EQ(zav::compute_t_quantile(0.75, df, &hi), 0);
    // Exact equality is fair here: 0.25, 0.75 and 1 - 0.75 are all exact in binary, so both tails
    // can start from the same number.
    EXPECT_EQ(lo, -hi);
  }
  // Bad arguments give status 1 here, not the -1 of the tail functions. The ends 0 and 1 count as
  // bad, since the quantile there is infinite.
  EXPECT_EQ(zav::compute_t_quantile(1, 10, &t), 1);
  EXPECT_EQ(zav::compute_t_quantile(0, 10, &t), 1);
  EXPECT_EQ(zav::compute_t_quantile(0.3, 0, &t), 1);
  EXPECT_EQ(zav::compute_t_quantile(std::numeric_limits<double>::quiet_NaN(), 4, &t), 1);
}

TEST(InverseIncompleteBeta, AgainstBoost) {
  // Up to 1/2 the search runs on p itself (above it on 1 - p, below).
  const double ps[] = {1e-8, 0.01, 0.2, 0.37, 0.5};
  const double shapes[] = {0.3, 0.5, 1, 2.5, 12, 150};
  for (double p : ps) {
    for (double a : shapes) {
      for (double b : shapes) {
        double expected;
        {
          zav_test::TrapsOff off;
          expected = boost::math::ibeta_inv(a, b, p);
        }
        double x = 0;
        ASSERT_EQ(zav::invert_betainc_ratio(p, a, b, &x), 0) << p << " " << a << " " << b;
        // Converged when I_x is within 1e-7 p of p; check in p and in x.
        double back;
        {
          zav_test::TrapsOff off;
          back = boost::math::ibeta(a, b, x);
        }
        // Checking p alone would pass a poor x where the curve is flat, so x is compared as well.
        // At p = 1e-8 this bound is 2e-15 + 1e-15.
        EXPECT_NEAR(back, p, 2e-7 * std::min(p, 1 - p) + 1e-15) << p << " " << a << " " << b;
        EXPECT_NEAR(x, expected, 1e-5 * std::max(expected, 1e-3)) << p << " " << a << " " << b;
      }
    }
  }
  // Above 1/2: the reflection I_x(a, b) = 1 - I_{1-x}(b, a), exactly.
  for (double p : {0.77, 0.99, 0.99999}) {
    for (double a : shapes) {
      for (double b : shapes) {
        double x = 0, reflected = 0;
        ASSERT_EQ(zav::invert_betainc_ratio(p, a, b, &x), 0);
        ASSERT_EQ(zav::invert_betainc_ratio(1 - p, b, a, &reflected), 0);
        // Holds to the last bit when the library forms 1 - p as the test does and swaps the
        // shapes. For p = 0.77 both calls then search on the same rounded 0.23.
        EXPECT_EQ(x, 1 - reflected) << p << " " << a << " " << b;
      }
    }
  }
  // Starts at neither end, so both exact results below must have been written.
  double x = 0.5;
  EXPECT_EQ(zav::invert_betainc_ratio(0, 2, 3, &x), 0);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(zav::invert_betainc_ratio(1, 2, 3, &x), 0);
  EXPECT_EQ(x, 1.0);
}

TEST(TTwoSided, AgainstBoost) {
  for (double t : {0.0, 0.4, 1.96, 3.1, 12.0}) {
    for (int df : {1, 3, 9, 60}) {
      double expected;
      {
        zav_test::TrapsOff off;
        expected = 2 * boost::math::cdf(boost::math::complement(boost::math::students_t(df), t));
      }
      // The functions take t squared, so 1.96 goes in as 3.8416. The sign is lost, which is why
      // the result is two-sided.
      EXPECT_NEAR(zav::compute_t_p_two_sided(t * t, df), expected, 1e-12 * std::max(expected, 1e-3));
      // Adding 0.0 turns the integer df into a double for this variant.
      EXPECT_NEAR(zav::compute_t_p_two_sided_real(t * t, df + 0.0), expected, 1e-12 * std::max(expected, 1e-3));
      double p = 0;
      EXPECT_EQ(zav::compute_t_p_two_sided_status(t * t, df, &p), 0);
      EXPECT_NEAR(p, expected, 1e-12 * std::max(expected, 1e-3));
    }
  }
  double p = 0;
  // A negative value cannot be a square, so it is refused with a missing p. Zero df and a NaN get
  // the same status.
  EXPECT_EQ(zav::compute_t_p_two_sided_status(-1, 5, &p), -1);
  EXPECT_TRUE(is_missing_result_bits(p));
  EXPECT_EQ(zav::compute_t_p_two_sided_status(4, 0, &p), -1);
  EXPECT_EQ(zav::compute_t_p_two_sided_status(std::numeric_limits<double>::quiet_NaN(), 5, &p), -1);
}

}  // namespace
