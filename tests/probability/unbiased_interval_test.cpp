// Tests of the unbiased chi-square interval points and their helpers: the
// two defining conditions checked with Boost.Math, the points against an
// independent long double solution of the same two conditions, and the
// edge cases of the plain quantile, partner and distribution function.
#include <gtest/gtest.h>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/non_central_chi_squared.hpp>
#include <boost/math/tools/roots.hpp>
#include <cmath>

#include "common/fp_traps.h"
#include "probability/accuracy.h"
#include "probability/unbiased_chi_square.h"

using namespace zav;

namespace {

using zav_test::TrapsOff;
using zav_test::WorstError;

// The root below nu of nu ln c - c = k, by bisection in long double.
long double reference_partner(long double c, long double nu) {
  const long double k = nu * std::log(c) - c;
  auto f = [&](long double x) { return nu * std::log(x) - x - k; };
  boost::math::tools::eps_tolerance<long double> tol(60);
  boost::uintmax_t iterations = 500;
  auto r = boost::math::tools::bisect(f, 1e-300L, nu, tol, iterations);
  return (r.first + r.second) / 2;
}

// The unbiased points solved independently: c2 such that the coverage of
// [partner(c2), c2] is 1 - alpha.
void reference_points(long double alpha, long double nu, long double* c1, long double* c2) {
  TrapsOff off;
  boost::math::chi_squared_distribution<long double> chi(nu);
  auto coverage = [&](long double c) { return cdf(chi, c) - cdf(chi, reference_partner(c, nu)) - (1 - alpha); };
  boost::math::tools::eps_tolerance<long double> tol(60);
  boost::uintmax_t iterations = 500;
  auto r = boost::math::tools::bisect(coverage, nu * (1 + 1e-9L), nu * 5 + 50, tol, iterations);
  *c2 = (r.first + r.second) / 2;
  *c1 = reference_partner(*c2, nu);
}

TEST(UnbiasedInterval, PointsMeetBothConditions) {
  WorstError worst("umpu chi-square points: rel. error");
  // Up to ten million degrees of freedom: large samples reach the lower
  // series of the incomplete gamma function far past its first 2000 terms.
  for (double nu : {3.0, 4.0, 10.0, 29.0, 100.0, 1000.0, 5000.0, 3e5, 1e6, 1e7}) {
    for (double alpha : {0.5, 0.1, 0.05, 0.01, 0.001}) {
      double c1 = 0, c2 = 0;
      ASSERT_EQ(find_umpu_chisq_points(alpha, nu, &c1, &c2), 0) << nu << " " << alpha;
      EXPECT_LT(c1, nu);
      EXPECT_GT(c2, nu);
      long double r1, r2;
      reference_points(alpha, nu, &r1, &r2);
      worst.add_relative(c1, r1, "c1 nu=%g alpha=%g", nu, alpha);
      worst.add_relative(c2, r2, "c2 nu=%g alpha=%g", nu, alpha);
      // The two conditions hold to the last Newton step (at most 1e-5 c2),
      // c1 being the partner of the final c2.
      TrapsOff off;
      boost::math::chi_squared_distribution<long double> chi(nu);
      const double step = 1e-5 * c2;
      const double f1 = static_cast<double>(pdf(chi, static_cast<long double>(c1)));
      const double f2 = static_cast<double>(pdf(chi, static_cast<long double>(c2)));
      const double slope = std::fabs((1 - nu / c2) / (1 - nu / c1));
      EXPECT_NEAR(static_cast<double>(cdf(chi, static_cast<long double>(c2)) - cdf(chi, static_cast<long double>(c1))),
                  1 - alpha, step * (f2 + f1 * slope) + 1e-9);
      EXPECT_NEAR(nu * std::log(c1) - c1, nu * std::log(c2) - c2, step * std::fabs(nu / c2 - 1) + 1e-6 * nu);
    }
  }
  // The Newton stop test is a step of 1e-5 c2; the step after it is far
  // smaller, and c1 is the partner of the returned c2.
  EXPECT_LT(worst.worst(), 1e-8);
}

TEST(UnbiasedInterval, EdgeCases) {
  double c1 = -1, c2 = -1, x = -1;
  EXPECT_EQ(find_umpu_chisq_points(0.05, 2.5, &c1, &c2), 1);
  EXPECT_EQ(c1, -1);  // outputs untouched
  EXPECT_EQ(compute_chisq_quantile(0.0, 5, &x), 0);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(compute_chisq_quantile(0.9999999999999, 5, &x), 1);
  // The partner lies below the mode; a point already below it is its own.
  ASSERT_EQ(find_equal_density_partner(20.0, 10, &x), 0);
  EXPECT_NEAR(x, static_cast<double>(reference_partner(20.0L, 10.0L)), 1e-6 * x);
  ASSERT_EQ(find_equal_density_partner(4.0, 10, &x), 0);
  EXPECT_NEAR(x, 4.0, 4e-6);
  double p = -1, q = -1;
  EXPECT_EQ(compute_noncentral_chisq_cdf(0.0, 3, 1, &p, &q), 0);
  EXPECT_EQ(p, 0.0);
  EXPECT_EQ(q, 1.0);
  EXPECT_EQ(compute_noncentral_chisq_cdf(-1.0, 3, 1, &p, &q), 1);
}

TEST(UnbiasedInterval, PlainQuantileAndDistributionFunction) {
  WorstError quantile_error("compute_chisq_quantile: rel. error");
  WorstError cdf_error("compute_noncentral_chisq_cdf: abs. error of P, Q");
  for (double nu : {0.5, 1.0, 3.0, 10.0, 250.0, 1e4}) {
    for (double p : {1e-10, 0.001, 0.025, 0.5, 0.975, 0.999999}) {
      double x = 0;
      ASSERT_EQ(compute_chisq_quantile(p, nu, &x), 0) << nu << " " << p;
      long double want;
      {
        TrapsOff off;
        want = quantile(boost::math::chi_squared_distribution<long double>(nu), static_cast<long double>(p));
      }
      quantile_error.add_relative(x, want, "nu=%g p=%g", nu, p);
    }
    for (double lambda : {0.0, 0.7, 12.0, 150.0}) {
      for (double x : {0.05, 1.0, 9.0, 40.0, 300.0}) {
        double p = 0, q = 0;
        const int status = compute_noncentral_chisq_cdf(x, nu, lambda, &p, &q);
        if (status == 1 && lambda > 0) continue;  // first term below the exponent range
        ASSERT_EQ(status, 0) << x << " " << nu << " " << lambda;
        TrapsOff off;
        long double want;
        if (lambda == 0) {
          want = cdf(boost::math::chi_squared_distribution<long double>(nu), static_cast<long double>(x));
        } else {
          want = cdf(boost::math::non_central_chi_squared_distribution<long double>(nu, lambda), static_cast<long double>(x));
        }
        cdf_error.add_absolute(p, want, "nu=%g ncp=%g", nu, lambda);
        cdf_error.add_absolute(q, 1 - want, "nu=%g ncp=%g", nu, lambda);
      }
    }
  }
  // The Newton stop test is |p - P| <= 1e-7 min(p, 1 - p).
  EXPECT_LT(quantile_error.worst(), 1e-6);
  EXPECT_LT(cdf_error.worst(), 1e-13);
}

}  // namespace
