// Tests of the modified Bessel function I_nu(x): every region of the
// evaluator against Boost.Math in long double, the result modes, the
// negative-order adapter and the failure rules.
#include <gtest/gtest.h>

#include <boost/math/special_functions/bessel.hpp>
#include <cmath>

#include "common/fp_traps.h"
#include "probability/accuracy.h"
#include "probability/bessel_i.h"

using namespace zav;

namespace {

using zav_test::WorstError;

long double boost_log_i(double nu, double x) {
  zav_test::TrapsOff off;
  return std::log(boost::math::cyl_bessel_i(static_cast<long double>(nu), static_cast<long double>(x)));
}

double log_i(double nu, double x, int* status = nullptr) {
  BesselIWork w{};
  w.argument = x;
  w.nu = nu;
  w.result_mode = BESSEL_LOG;
  const int s = eval_bessel_i_any_order(&w);
  if (status) *status = s;
  return w.value;
}

TEST(BesselI, EdgeValuesAndModes) {
  BesselIWork w{};
  w.argument = 0;
  EXPECT_EQ(eval_bessel_i(&w), 0);  // I_0(0) = 1
  EXPECT_EQ(w.value, 1.0);
  w = BesselIWork{};
  w.result_mode = BESSEL_LOG;
  EXPECT_EQ(eval_bessel_i(&w), 0);
  EXPECT_EQ(w.value, 0.0);
  w = BesselIWork{};
  w.nu = 0.5;  // I_0.5(0) = 0
  EXPECT_EQ(eval_bessel_i(&w), 0);
  EXPECT_EQ(w.value, 0.0);
  w.result_mode = BESSEL_LOG;
  EXPECT_EQ(eval_bessel_i(&w), 0);
  EXPECT_EQ(w.value, -1.3407807929943e154);
  // Negative arguments fail with -DBL_MAX.
  w = BesselIWork{};
  w.argument = -1;
  EXPECT_EQ(eval_bessel_i(&w), 1);
  EXPECT_EQ(w.value, -1.7976931348623157e308);
  w = BesselIWork{};
  w.argument = 1;
  w.nu = -0.5;
  EXPECT_EQ(eval_bessel_i(&w), 1);
  // Plain mode at x = 800 overflows: status 1, the log kept.
  w = BesselIWork{};
  w.argument = 800;
  EXPECT_EQ(eval_bessel_i(&w), 1);
  EXPECT_NEAR(w.value, static_cast<double>(boost_log_i(0, 800)), 1e-12 * 800);
  // Exp-scaled mode in the Hankel region never forms e^x.
  w = BesselIWork{};
  w.argument = 800;
  w.result_mode = BESSEL_EXP_SCALED;
  EXPECT_EQ(eval_bessel_i(&w), 0);
  EXPECT_EQ(w.exp_scaled, 1u);
  const double expected = static_cast<double>(std::exp(boost_log_i(0, 800) - 800.0L));
  EXPECT_NEAR(w.value, expected, 1e-12 * expected);
}

TEST(BesselI, RegionsAgainstBoost) {
  struct Case {
    const char* region;
    double nu, x;
    double tolerance;  // relative, on I itself
  };
  // Tolerances: the series, recurrence and Debye forms reach a few ulps times
  // the condition of ln; the Hankel sum stops at 1e-12 of the sum.
  const Case cases[] = {
      {"series", 0, 1.5, 1e-14},       {"series", 3.7, 1.9, 1e-14},  {"series", 40, 10, 1e-13},
      {"hankel", 2, 20, 1e-12},        {"hankel", 0, 800, 1e-12},    {"hankel", 5.5, 300, 1e-12},
      {"recurrence, Debye seeds", 10, 20, 1e-13},                    {"recurrence, Debye seeds", 35, 13, 1e-13},
      {"recurrence, series seeds", 3, 10, 1e-13},                    {"recurrence, series seeds", 0.25, 2.5, 1e-13},
      {"debye", 50, 30, 1e-13},        {"debye", 200, 150, 1e-13},   {"debye", 1000, 5000, 1e-12},
  };
  for (const Case& c : cases) {
    int status = 0;
    const double got = log_i(c.nu, c.x, &status);
    EXPECT_EQ(status, 0) << c.region;
    const long double want = boost_log_i(c.nu, c.x);
    EXPECT_NEAR(got, static_cast<double>(want), c.tolerance * (1 + std::fabs(static_cast<double>(want))))
        << c.region << " nu=" << c.nu << " x=" << c.x;
  }
}

TEST(BesselI, GridWorstRelativeError) {
  // Error of ln I relative to max(1, |ln I|) (for |ln I| <= 1 the relative
  // error of I itself) over a grid that crosses every region boundary;
  // orders below 0 go through the adapter. Points where the long double
  // reference under- or overflows are skipped.
  WorstError worst("bessel_i: |d ln I|/max(1, |ln I|)");
  for (double nu : {-0.9, -0.5, -0.1, 0.0, 0.3, 1.0, 2.5, 7.0, 17.3, 34.9, 35.0, 36.5, 60.0, 250.0, 1500.0}) {
    for (double x = 0.01; x < 3000; x *= 1.37) {
      int status = 0;
      const double got = log_i(nu, x, &status);
      ASSERT_EQ(status, 0) << nu << " " << x;
      const long double want = boost_log_i(nu, x);
      if (!std::isfinite(want)) continue;
      worst.add_log(got, want, "nu=%g x=%g", nu, x);
    }
  }
  EXPECT_LT(worst.worst(), 1e-13);
}

}  // namespace
