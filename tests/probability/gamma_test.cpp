// Incomplete gamma and the gamma distribution: the engine's log tails, log
// density and quantile and the direct P and Q against Boost.Math in long
// double over shapes from 1e-8 to 2e9, both tails down to the underflow
// limit; the identities between the tails; the edge cases of each method.
#include <gtest/gtest.h>

#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <vector>

#include "common/fp_traps.h"
#include "probability/accuracy.h"
#include "probability/distribution_request.h"
#include "probability/gamma_distribution.h"

using namespace zav;

namespace {

using zav_test::TrapsOff;
using zav_test::WorstError;

struct GammaRefTails {
  long double log_p, log_q;
};

// The smaller tail from Boost, the larger as its complement in long double;
// logs below -11300 come from denormal long doubles and are marked unusable.
GammaRefTails gamma_ref_tails(double s, double x) {
  TrapsOff off;
  const long double ls = s, lx = x;
  const long double lower = boost::math::gamma_p(ls, lx), upper = boost::math::gamma_q(ls, lx);
  GammaRefTails r;
  if (lower < upper) {
    r = {std::log(lower), std::log1p(-lower)};
  } else {
    r = {std::log1p(-upper), std::log(upper)};
  }
  if (r.log_p < -11300) r.log_p = -HUGE_VALL;
  if (r.log_q < -11300) r.log_q = -HUGE_VALL;
  return r;
}

// Points of a shape: log-spaced across both tails and dense around the mode.
std::vector<double> gamma_grid_for(double s) {
  std::vector<double> xs;
  for (double m = 1e-7; m < 1e4; m *= 1.13) xs.push_back(s * m);
  for (double k = -40; k <= 40; k += 0.37) {
    const double x = s + k * std::sqrt(s);
    if (x > 0) xs.push_back(x);
  }
  return xs;
}

GammaRequest gamma_cdf_request(double s, double x) {
  GammaRequest r{};
  r.flags = DIST_LOG_CDF;
  r.shape = s;
  r.x_value = x;
  return r;
}

// Accuracy the methods used here reach, in ln P and ln Q relative to
// max(1, |ln|). Below shape 1 the tail that comes as 1 minus the other
// cancels (about 1e-16/Q); for large shapes the density factor's terms of
// size s cost about s ulps.
struct ShapeCase {
  double shape;
  double bound;
};
const ShapeCase kGammaShapes[] = {{1e-8, 2e-8}, {1e-3, 2e-11}, {0.3, 5e-12}, {0.5, 2e-12}, {1, 5e-15},
                             {2, 5e-15},   {3.5, 1e-14},  {10, 2e-14},  {30, 2e-14},  {100, 5e-14},
                             {1e3, 3e-13}, {1e4, 3e-12},  {1e5, 3e-11}, {1e6, 3e-10}, {1e8, 2e-8},
                             {9.9e8, 2e-7}, {2e9, 2e-7}};

TEST(GammaEngine, LogTailsMatchBoostOverShapesAndBothTails) {
  WorstError all("eval_gamma_dist log tails (log scale)");
  WorstError identity("exp(log cdf) + exp(log sf) - 1, gamma");
  for (const ShapeCase& c : kGammaShapes) {
    char name[64];
    std::snprintf(name, sizeof name, "  gamma log tails, shape %g", c.shape);
    WorstError err(name);
    int failures = 0;
    for (double x : gamma_grid_for(c.shape)) {
      GammaRequest r = gamma_cdf_request(c.shape, x);
      if (eval_gamma_dist(&r) != 0) {
        ++failures;
        continue;
      }
      const GammaRefTails ref = gamma_ref_tails(c.shape, x);
      identity.add_absolute(std::exp(r.log_cdf) + std::exp(r.log_sf), 1.0L, "x=%g s=%g", x, c.shape);
      for (auto [got, want] : {std::pair{r.log_cdf, ref.log_p}, std::pair{r.log_sf, ref.log_q}}) {
        if (std::isinf(want)) continue;  // below even the long double range
        err.add_log(got, want, "x=%.17g", x);
        all.add_log(got, want, "x=%g s=%g", x, c.shape);
      }
    }
    // Near the mode of shapes from about 1e5 up neither the series nor the
    // fractions settle and the integration fallback answers, to the
    // precision sqrt(tolerance) of its convergence test; at the largest
    // shapes below the Wilson-Hilferty range it may fail (reported).
    const double bound = c.shape >= 1e6 ? std::max(c.bound, 1e-6) : c.bound;
    EXPECT_LT(err.worst(), bound) << "shape " << c.shape;
    if (c.shape < 5e8) {
      EXPECT_EQ(failures, 0) << "shape " << c.shape;
    } else if (failures > 0) {
      std::printf("[accuracy]   gamma shape %g: %d of the points refused (status 1)\n", c.shape, failures);
    }
  }
  EXPECT_LT(identity.worst(), 5e-16);
}

TEST(GammaEngine, UniformExpansionAndFiniteSumsAtTheirEdges) {
  // Shapes on both sides of where Temme's expansion takes over (20) and of
  // the last finite sum (40, integer and half-integer), at points across
  // the expansion's reach of 0.4 a about the mode and its bound of 10 on
  // a eta^2/2, both tails: each method meets Boost to a few ulps of ln p
  // (beyond that bound, at 5e4, the series' terms of size s cost s ulps).
  WorstError err("gamma log tails at the method edges");
  WorstError large("gamma log tails at the method edges, shape 5e4");
  for (double s : {1.5, 4.5, 7.0, 12.0, 19.5, 19.999, 20.0, 20.5, 39.5, 40.0, 40.5, 41.0, 250.0, 5e4}) {
    for (double m : {-0.45, -0.4, -0.3, -0.1, -0.01, 0.0, 0.01, 0.1, 0.3, 0.4, 0.45}) {
      for (double spread : {0.0, 1.0, 3.0, 4.4, 4.6, 6.0}) {
        // x at a relative distance m, or at `spread` standard deviations.
        const double x = spread == 0.0 ? s * (1.0 + m) : s + (m < 0 ? -spread : spread) * std::sqrt(s);
        if (!(x > 0.0)) continue;
        GammaRequest r = gamma_cdf_request(s, x);
        ASSERT_EQ(eval_gamma_dist(&r), 0) << "s=" << s << " x=" << x;
        const GammaRefTails ref = gamma_ref_tails(s, x);
        (s > 1e3 ? large : err).add_log(r.log_cdf, ref.log_p, "s=%g x=%g", s, x);
        (s > 1e3 ? large : err).add_log(r.log_sf, ref.log_q, "s=%g x=%g", s, x);
      }
    }
  }
  EXPECT_LT(err.worst(), 2e-14);
  EXPECT_LT(large.worst(), 3e-12);
}

TEST(GammaEngine, LargeShapesBeyondTheExpansionAndFarFiniteSums) {
  // Where the series and fractions answer for large shapes: near the mode
  // beyond the expansion's bound of 10 on a eta^2/2 (4.5 to 20 standard
  // deviations, within 0.3 a) the density factor comes from mu - ln(1 + mu),
  // farther out from ln(x/a); formed as (a - 1) ln x - ln Gamma(a) it cost
  // about a ulps (7e-13 at a = 5e5). And the finite sums of half-integer
  // shapes past x = 700, where erfc(sqrt x) and e^-x leave the doubles but
  // their scaled forms do not. What remains at 3e6 (about 2e-14) is the
  // rounding of the series' ten thousand terms.
  WorstError err("gamma log tails, large shapes beyond the expansion");
  for (double s : {150.5, 1e3, 2e4, 5e5, 3e6}) {
    std::vector<double> xs;
    for (double k : {4.6, 6.0, 8.0, 12.0, 20.0}) {
      for (double sign : {-1.0, 1.0}) {
        const double x = s + sign * k * std::sqrt(s);
        if (std::fabs(x / s - 1.0) <= 0.3) xs.push_back(x);
      }
    }
    for (double m : {0.05, 0.3, 0.6, 1.5, 3.0, 30.0}) xs.push_back(s * m);
    for (double x : xs) {
      GammaRequest r = gamma_cdf_request(s, x);
      ASSERT_EQ(eval_gamma_dist(&r), 0) << "s=" << s << " x=" << x;
      const GammaRefTails ref = gamma_ref_tails(s, x);
      if (!std::isinf(ref.log_p)) err.add_log(r.log_cdf, ref.log_p, "s=%g x=%g", s, x);
      if (!std::isinf(ref.log_q)) err.add_log(r.log_sf, ref.log_q, "s=%g x=%g", s, x);
    }
  }
  for (double s : {17.5, 39.5}) {
    for (double x : {720.0, 1500.0}) {
      GammaRequest r = gamma_cdf_request(s, x);
      ASSERT_EQ(eval_gamma_dist(&r), 0) << "s=" << s << " x=" << x;
      const GammaRefTails ref = gamma_ref_tails(s, x);
      err.add_log(r.log_sf, ref.log_q, "s=%g x=%g", s, x);
    }
  }
  EXPECT_LT(err.worst(), 4e-14);
}

TEST(GammaEngine, TemmeInversionStartsWithinItsStatedError) {
  // The start of the chi-square quantile: within 1e-7 of the exact
  // quantile from shape 12 on, closer as the shape grows; refused below 12
  // and where |z|/sqrt(shape) exceeds 1.
  WorstError near("Temme inversion start, shapes 12..20");
  WorstError far("Temme inversion start, shapes >= 100");
  for (double s : {12.0, 12.5, 15.0, 20.0, 100.0, 1e3, 1e5, 1e7}) {
    for (double z : {-3.29, -2.58, -1.96, -0.5, 0.0, 0.3, 1.64, 1.96, 2.58, 3.29}) {
      double x = 0.0;
      if (!invert_gamma_temme(s, z, &x)) {
        EXPECT_GT(std::fabs(z) / std::sqrt(s), 1.0) << "s=" << s << " z=" << z;
        continue;
      }
      long double exact;
      {
        TrapsOff off;
        const long double p = 0.5L * std::erfc(-static_cast<long double>(z) / std::sqrt(2.0L));
        exact = boost::math::gamma_p_inv(static_cast<long double>(s), p);
      }
      (s <= 20.0 ? near : far).add_relative(x, exact, "s=%g z=%g", s, z);
    }
  }
  EXPECT_LT(near.worst(), 1e-7);
  EXPECT_LT(far.worst(), 1e-10);
  double x = 0.0;
  EXPECT_FALSE(invert_gamma_temme(11.9, 0.0, &x));
  EXPECT_FALSE(invert_gamma_temme(16.0, 4.5, &x));
}

TEST(GammaEngine, LogDensityMatchesBoost) {
  WorstError err("compute_gamma_log_density (log scale)");
  for (const ShapeCase& c : kGammaShapes) {
    char name[64];
    std::snprintf(name, sizeof name, "  gamma log density, shape %g", c.shape);
    WorstError shape_err(name);
    for (double m = 1e-3; m < 1e3; m *= 1.7) {
      const double x = c.shape * m;
      double got;
      ASSERT_EQ(compute_gamma_log_density(x, c.shape, &got), 0);
      long double ref;
      {
        TrapsOff off;
        const long double ls = c.shape, lx = x;
        ref = (ls - 1) * std::log(lx) - lx - boost::math::lgamma(ls);
      }
      err.add_log(got, ref, "x=%g s=%g", x, c.shape);
      shape_err.add_log(got, ref, "x=%g s=%g", x, c.shape);
    }
    // Terms of size s cancel in the log density: about s ulps.
    EXPECT_LT(shape_err.worst(), 5e-16 * std::max(30.0, c.shape)) << c.shape;
  }
}

double lp_of(double p) { return std::log(p); }

TEST(GammaEngine, QuantileRoundTripsAndMatchesBoost) {
  WorstError err("eval_gamma_dist quantile vs Boost (relative x)");
  WorstError trip("gamma cdf(quantile(p)) vs p (log scale)");
  // The large shapes guard the search against stopping after a secant step
  // through a far bracketing point (1.5 s lies hundreds of spreads away).
  for (double s : {0.1, 0.5, 1.0, 2.0, 7.5, 30.0, 300.0, 3e3, 3e4, 3e5, 3e6, 1e8}) {
    for (double lp = -700; lp < 0; lp += 6.1) {
      for (double p : {std::exp(lp), 1.0 - std::exp(lp)}) {
        if (!(p > 0.0 && p <= QUANTILE_PROBABILITY_CAP)) continue;
        GammaRequest r{};
        r.flags = DIST_QUANTILE;
        r.shape = s;
        r.probability = p;
        if (eval_gamma_dist(&r) != 0) {
          // Only a quantile below the smallest double may fail.
          long double ref;
          {
            TrapsOff off;
            ref = boost::math::gamma_p_inv(static_cast<long double>(s), static_cast<long double>(p));
          }
          EXPECT_LT(ref, 1e-300L) << "s=" << s << " p=" << p;
          continue;
        }
        trip.add_log(r.log_cdf, std::log(static_cast<long double>(p)), "p=%g s=%g", p, s);
        // ln F at the quantile carries the x error times x f(x)/F(x), which
        // grows like sqrt(s).
        EXPECT_NEAR(r.log_cdf, lp_of(p), 5e-8 * std::max(1.0, std::sqrt(s) / 100) * std::fabs(lp_of(p)))
            << "s=" << s << " p=" << p;
        long double ref;
        {
          TrapsOff off;
          ref = boost::math::gamma_p_inv(static_cast<long double>(s), static_cast<long double>(p));
        }
        if (ref > 1e-290L) err.add_relative(r.x_value, ref, "p=%g s=%g", p, s);
      }
    }
  }
  // The search stops when a step is below 1e-7 |x| against both secant
  // points; the secant is then already much closer.
  EXPECT_LT(err.worst(), 1e-9);
}

TEST(GammaDirect, PAndQMatchBoost) {
  WorstError err("compute_gammainc_pq P and Q (relative)");
  for (double s : {1e-6, 0.01, 0.5, 1.0, 3.0, 25.0, 700.0, 1e4, 1e6}) {
    for (double m = 1e-4; m < 1e3; m *= 1.21) {
      const double x = s * m;
      double p, q, d;
      if (compute_gammainc_pq(x, s, &p, &q, &d) != 0) {
        // The direct routine has no fallback: only huge shapes near the mode fail.
        EXPECT_GT(s, 1e4) << x;
        continue;
      }
      long double rp, rq;
      {
        TrapsOff off;
        rp = boost::math::gamma_p(static_cast<long double>(s), static_cast<long double>(x));
        rq = boost::math::gamma_q(static_cast<long double>(s), static_cast<long double>(x));
      }
      // The tail computed as 1 minus the other is good only absolutely.
      if (rp > 1e-290L) err.add_relative(p, rp, "P x=%g s=%g", x, s);
      if (rq > 1e-290L) err.add_relative(q, rq, rq > 1e-3L ? "Q x=%g s=%g" : "small Q x=%g s=%g", x, s);
    }
  }
  EXPECT_LT(err.worst(), 1e-6);
}

TEST(GammaDirect, EdgeCases) {
  double p, q, d;
  EXPECT_EQ(compute_gammainc_pq(0.0, 0.0, &p, &q, &d), 0);
  EXPECT_EQ(p, 1.0);
  EXPECT_EQ(q, 0.0);
  EXPECT_EQ(compute_gammainc_pq(-1.0, 2.0, &p, &q, &d), 1);
  EXPECT_EQ(p, -2.0);
  EXPECT_EQ(q, -2.0);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(compute_gammainc_pq(0.0, 1.0, &p, &q, &d), 0);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(compute_gammainc_pq(std::nan(""), 1.0, &p, &q, &d), 1);
  // Wilson-Hilferty for huge shapes near the mode: Q(s, s) is near 1/2.
  ASSERT_EQ(compute_gammainc_pq(2e9, 2e9, &p, &q, &d), 0);
  EXPECT_NEAR(q, 0.5 - 1.0 / (3.0 * std::sqrt(2.0 * 3.14159265358979 * 2e9)), 1e-9);
}

TEST(GammaEngine, EdgeCasesOfTheMethods) {
  // x = 0: the log tails of the boundary and the density's limit.
  GammaRequest r = gamma_cdf_request(0.5, 0.0);
  ASSERT_EQ(eval_gamma_dist(&r), 0);
  EXPECT_EQ(r.log_cdf, LOG_OF_ZERO);
  EXPECT_EQ(r.log_sf, 0.0);
  EXPECT_EQ(r.log_density, LOG_OF_INFINITY);
  r = gamma_cdf_request(0.5, 0.0);
  r.flags = DIST_LOG_CDF | DIST_LOG_DENSITY;
  ASSERT_EQ(eval_gamma_dist(&r), 0);
  EXPECT_TRUE(is_missing_result(r.log_density));
  // The exponential distribution: ln Q = -x (upper fraction settles at once).
  r = gamma_cdf_request(1.0, 3.0);
  ASSERT_EQ(eval_gamma_dist(&r), 0);
  EXPECT_DOUBLE_EQ(r.log_sf, -3.0);
  // Far upper tail: the asymptotic series for s >= 0.5, the fraction below.
  for (double s : {2.0, 0.4}) {
    r = gamma_cdf_request(s, 500.0);
    ASSERT_EQ(eval_gamma_dist(&r), 0);
    EXPECT_NEAR(r.log_sf, static_cast<double>(gamma_ref_tails(s, 500.0).log_q), 1e-13 * 500) << s;
  }
  // Shape below 1, lower side: working shape 1.3 and the raised term added back.
  r = gamma_cdf_request(0.3, 0.1);
  ASSERT_EQ(eval_gamma_dist(&r), 0);
  EXPECT_NEAR(r.log_cdf, static_cast<double>(gamma_ref_tails(0.3, 0.1).log_p), 1e-15);
  EXPECT_EQ(r.shape, 0.3);  // the caller's shape is kept
  // Huge shape near the mode: Wilson-Hilferty through the normal log tails.
  r = gamma_cdf_request(2e9, 2e9 + 1000.0);
  ASSERT_EQ(eval_gamma_dist(&r), 0);
  EXPECT_NEAR(r.log_sf, static_cast<double>(gamma_ref_tails(2e9, 2e9 + 1000.0).log_q), 1e-7);
}

}  // namespace
