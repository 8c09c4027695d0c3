// Incomplete beta and the beta distribution: the engine's log tails, log
// density and quantile and the direct ratio against Boost.Math in long
// double over shapes from 0.001 to 2e9; the large-parameter cases where the
// continued fraction needs more than its first 399 terms; the argument
// checks of the engine and of compute_betainc_ratio.
#include <gtest/gtest.h>

#include <boost/math/special_functions/beta.hpp>
#include <cmath>
#include <vector>

#include "common/fp_traps.h"
#include "probability/accuracy.h"
#include "probability/beta_distribution.h"
#include "probability/distribution_request.h"

using namespace zav;

namespace {

using zav_test::TrapsOff;
using zav_test::WorstError;

const double kShapes[] = {0.001, 0.1, 0.5, 1, 2, 5, 30, 300, 3e3, 3e4, 3e5, 3e6, 1e8, 2e9};

struct RefTails {
  long double log_cdf, log_sf;
};
// The reference takes the smaller tail from Boost and the larger as its
// complement in long double (Boost's larger tail can be a rounded 1 even in
// long double). Logs below -11300 come from denormal long doubles and are
// marked unusable (infinite).
RefTails ref_tails(double a, double b, double x) {
  TrapsOff off;
  const long double la = a, lb = b, lx = x;
  const long double lower = boost::math::ibeta(la, lb, lx), upper = boost::math::ibetac(la, lb, lx);
  RefTails r;
  if (lower < upper) {
    r = {std::log(lower), std::log1p(-lower)};
  } else {
    r = {std::log1p(-upper), std::log(upper)};
  }
  if (r.log_cdf < -11300) r.log_cdf = -HUGE_VALL;
  if (r.log_sf < -11300) r.log_sf = -HUGE_VALL;
  return r;
}

// Points: mean +- k spreads, and log-spaced towards both ends.
std::vector<double> grid_for(double a, double b) {
  std::vector<double> xs;
  const double mean = a / (a + b), sd = std::sqrt(a * b / ((a + b) * (a + b) * (a + b + 1)));
  for (double k = -40; k <= 40; k += 0.37) {
    const double x = mean + k * sd;
    if (x > 0 && x < 1) xs.push_back(x);
  }
  for (double t = 1e-300; t < 0.5; t *= 1e3) {
    xs.push_back(t);
    xs.push_back(1.0 - t);
  }
  return xs;
}

BetaRequest cdf_request(double a, double b, double x) {
  BetaRequest r{};
  r.flags = DIST_LOG_CDF;
  r.shape_a = a;
  r.shape_b = b;
  r.x_value = x;
  return r;
}

TEST(BetaEngine, LogTailsMatchBoostOverShapesAndBothTails) {
  WorstError all("eval_beta_dist log tails (log scale)");
  WorstError moderate("eval_beta_dist log tails, a, b <= 3e4");
  WorstError identity("exp(log cdf) + exp(log sf) - 1, beta");
  for (double a : kShapes) {
    for (double b : kShapes) {
      // The log density's terms of size max(a, b) cost about that many ulps,
      // and ln Gamma of a tiny shape about 1/shape.
      const double bound = 3e-14 * std::max({100.0, a, b, 1.0 / std::min(a, b)});
      WorstError pair("");
      for (double x : grid_for(a, b)) {
        BetaRequest r = cdf_request(a, b, x);
        if (x == 1.0) continue;  // 1 - t rounded to 1
        ASSERT_EQ(eval_beta_dist(&r), 0) << "a=" << a << " b=" << b << " x=" << x;
        EXPECT_EQ(r.x_value, x);  // the caller's values are put back
        EXPECT_EQ(r.shape_a, a);
        const RefTails ref = ref_tails(a, b, x);
        identity.add_absolute(std::exp(r.log_cdf) + std::exp(r.log_sf), 1.0L, "x=%g", x);
        for (auto [got, want] : {std::pair{r.log_cdf, ref.log_cdf}, std::pair{r.log_sf, ref.log_sf}}) {
          if (std::isinf(want)) continue;
          pair.add_log(got, want, "x=%g", x);
          all.add_log(got, want, "a=%g b=%g", a, b);
          if (std::max(a, b) <= 3e4) moderate.add_log(got, want, "a=%g b=%g", a, b);
        }
      }
      EXPECT_LT(pair.worst(), bound) << "a=" << a << " b=" << b;
    }
  }
  EXPECT_LT(identity.worst(), 5e-16);
}

// Groups of 600,000 observations and more put F near 1 and the beta
// parameters in the hundreds of thousands, where the continued fraction needs
// more than its first 399 terms: the values must stay right, not merely
// finite.
TEST(BetaEngine, LargeParametersNearTheMeanStayAccurate) {
  struct Case {
    double a, b;
  };
  const Case cases[] = {{3e5, 3e5}, {1.5e6, 3e5}, {5e8, 5e8}, {1e9, 1.07e9}};
  for (const Case& c : cases) {
    const double mean = c.a / (c.a + c.b);
    for (double dx : {0.0, 1e-9, -3e-7, 2e-5}) {
      const double x = mean + dx;
      BetaRequest r = cdf_request(c.a, c.b, x);
      ASSERT_EQ(eval_beta_dist(&r), 0) << c.a << " " << x;
      const RefTails ref = ref_tails(c.a, c.b, x);
      const double bound = 1e-14 * std::max(c.a, c.b);
      EXPECT_NEAR(r.log_cdf, static_cast<double>(ref.log_cdf), bound) << c.a << " " << x;
      EXPECT_NEAR(r.log_sf, static_cast<double>(ref.log_sf), bound) << c.a << " " << x;
    }
  }
}

TEST(BetaEngine, LogDensityMatchesBoost) {
  WorstError err("compute_beta_log_density (log scale)");
  for (double a : kShapes) {
    for (double b : kShapes) {
      for (double x : grid_for(a, b)) {
        if (x == 1.0) continue;
        double got;
        ASSERT_EQ(compute_beta_log_density(x, a, b, &got), 0);
        long double ref;
        {
          TrapsOff off;
          ref = std::log(boost::math::ibeta_derivative(static_cast<long double>(a),
                                                       static_cast<long double>(b),
                                                       static_cast<long double>(x)));
        }
        if (!std::isinf(ref)) err.add_log(got, ref, "a=%g b=%g", a, b);
      }
    }
  }
  EXPECT_LT(err.worst(), 1e-14 * 2e9);
}

TEST(BetaDirect, RatioMatchesBoost) {
  WorstError err("compute_betainc_ratio (relative)");
  WorstError small("compute_betainc_ratio, a, b <= 3e4");
  for (double a : kShapes) {
    for (double b : kShapes) {
      for (double x : grid_for(a, b)) {
        if (x == 1.0) continue;
        double ratio, density;
        ASSERT_EQ(compute_betainc_ratio(x, a, b, &ratio, &density), 0) << a << " " << b << " " << x;
        long double ref;
        {
          TrapsOff off;
          ref = boost::math::ibeta(static_cast<long double>(a), static_cast<long double>(b),
                                   static_cast<long double>(x));
        }
        // Below the exponential cut-off the ratio is 0 or 1 by design.
        if (ref < 1e-290L || ref > 1 - 1e-16L) continue;
        err.add_relative(ratio, ref, "a=%g b=%g", a, b);
        if (std::max(a, b) <= 3e4) small.add_relative(ratio, ref, "a=%g b=%g", a, b);
      }
    }
  }
  EXPECT_LT(small.worst(), 5e-11);
  EXPECT_LT(err.worst(), 1e-14 * 2e9);
}

TEST(BetaDirect, ArgumentChecks) {
  double ratio = 7, density = 7;
  // Shapes above 2147483647: status 1, the outputs as the caller left them.
  EXPECT_EQ(compute_betainc_ratio(0.5, 3e9, 2, &ratio, &density), 1);
  EXPECT_EQ(ratio, 7.0);
  EXPECT_EQ(density, 7.0);
  EXPECT_EQ(compute_betainc_ratio(0.5, 2, 3e9, &ratio, &density), 1);
  EXPECT_EQ(ratio, 7.0);
  EXPECT_EQ(density, 7.0);
  // The other argument errors: ratio -1 and density 0.
  EXPECT_EQ(compute_betainc_ratio(1.5, 2, 2, &ratio, &density), -1);
  EXPECT_EQ(density, 0.0);
  EXPECT_EQ(ratio, -1.0);
  EXPECT_EQ(compute_betainc_ratio(0.5, -2, 2, &ratio, &density), -1);
  EXPECT_EQ(compute_betainc_ratio(std::nan(""), 2, 2, &ratio, &density), -1);
  EXPECT_EQ(compute_betainc_ratio(0.0, 2, 3, &ratio, &density), 0);
  EXPECT_EQ(ratio, 0.0);
  EXPECT_EQ(density, 0.0);
  EXPECT_EQ(compute_betainc_ratio(1.0, 2, 3, &ratio, &density), 0);
  EXPECT_EQ(ratio, 1.0);
  // Density below the exponential cut-off: the ratio is the side of the mean.
  EXPECT_EQ(compute_betainc_ratio(0.999, 2, 3000, &ratio, &density), 0);
  EXPECT_EQ(ratio, 1.0);
  EXPECT_EQ(density, 0.0);
}

TEST(BetaEngine, RequestChecks) {
  // flags 0 runs the distribution function and leaves DIST_LOG_CDF.
  BetaRequest r = cdf_request(2, 3, 0.3);
  r.flags = 0;
  ASSERT_EQ(eval_beta_dist(&r), 0);
  EXPECT_EQ(r.flags, DIST_LOG_CDF);
  EXPECT_NEAR(std::exp(r.log_cdf), 0.3483, 1e-12);  // 6x^2 - 8x^3 + 3x^4 at 0.3
  // Bits beyond the three steps ask for nothing: without any of the three
  // the shapes are checked and nothing is computed; with DIST_LOG_CDF among
  // them the distribution function runs.
  struct Flags {
    int32_t flags;
    double a;
    int status;
    bool computed;
  };
  for (const Flags& c : {Flags{8, 2, 0, false}, Flags{16, 2, 0, false}, Flags{8, 0, 1, false},
                         Flags{9, 2, 0, true}, Flags{0x7fffffff, 2, 0, true}}) {
    r = cdf_request(c.a, 3, 0.3);
    r.flags = c.flags;
    r.log_cdf = 42;
    EXPECT_EQ(eval_beta_dist(&r), c.status) << c.flags;
    EXPECT_EQ(r.flags, c.flags);
    if (c.computed) {
      EXPECT_NEAR(std::exp(r.log_cdf), 0.3483, 1e-12) << c.flags;
    } else {
      EXPECT_EQ(r.log_cdf, 42) << c.flags;
    }
  }
  struct Bad {
    double a, b, x;
  };
  for (const Bad& c : {Bad{0, 1, 0.5}, Bad{1, -1, 0.5}, Bad{2, 2, 1.5}, Bad{2, 2, -0.1},
                       Bad{2, 3, 0.0}, Bad{2, 3, 1.0}, Bad{3e9, 2, 0.5}}) {
    r = cdf_request(c.a, c.b, c.x);
    EXPECT_EQ(eval_beta_dist(&r), 1) << c.a << " " << c.b << " " << c.x;
  }
  // Boundaries where the density exists: a = 1 at x = 0, b = 1 at x = 1.
  r = cdf_request(1, 3, 0.0);
  ASSERT_EQ(eval_beta_dist(&r), 0);
  EXPECT_DOUBLE_EQ(r.log_density, std::log(3.0));
  EXPECT_EQ(r.log_sf, 0.0);
  EXPECT_LT(r.log_cdf, -1e150);
  r = cdf_request(4, 1, 1.0);
  ASSERT_EQ(eval_beta_dist(&r), 0);
  EXPECT_EQ(r.log_cdf, 0.0);
  EXPECT_LT(r.log_sf, -1e150);
  double d;
  ASSERT_EQ(compute_beta_log_density(0.0, 2, 3, &d), 0);
  EXPECT_TRUE(is_missing_result(d));
  // Quantile probability outside [0, 1].
  r = BetaRequest{};
  r.flags = DIST_QUANTILE;
  r.shape_a = r.shape_b = 2;
  r.probability = 1.5;
  EXPECT_EQ(eval_beta_dist(&r), 1);
}

TEST(BetaQuantile, RoundTripsAndMatchesBoost) {
  WorstError err("eval_beta_dist quantile vs Boost (relative x)");
  int failed = 0, total = 0;
  for (double a : {0.5, 1.0, 2.0, 5.0, 30.0, 300.0, 3e3}) {
    for (double b : {0.5, 1.0, 2.0, 5.0, 30.0, 300.0, 3e3}) {
      for (double lp = -300; lp < 0; lp += 7.3) {
        for (double p : {std::exp(lp), 1.0 - std::exp(lp)}) {
          if (!(p > 0 && p < 1)) continue;
          BetaRequest r{};
          r.flags = DIST_QUANTILE;
          r.shape_a = a;
          r.shape_b = b;
          r.probability = p;
          ++total;
          const int status = eval_beta_dist(&r);
          long double ref, back;
          try {
            TrapsOff off;
            ref = boost::math::ibeta_inv(static_cast<long double>(a), static_cast<long double>(b),
                                         static_cast<long double>(p));
            back = boost::math::ibeta(static_cast<long double>(a), static_cast<long double>(b), ref);
          } catch (...) {
            continue;  // Boost's own inversion gave up
          }
          if (std::fabs(back / p - 1) > 1e-12L) continue;  // nor trust it when it does not invert
          if (status != 0) {
            ++failed;
            continue;
          }
          // Near 1 the double spacing of x limits the relative error of 1 - x.
          err.add_relative(r.x_value, ref, "a=%g b=%g", a, b);
        }
      }
    }
  }
  std::printf("[accuracy] beta quantile: %d of %d targets refused (outside the probe range or no convergence)\n",
              failed, total);
  // Newton stops at a residual of 1e-7 p and takes one more step; the
  // fallback search in c = -ln(-ln x) stops at steps of 1e-7 |c|.
  EXPECT_LT(err.worst(), 1e-6);
}

TEST(BetaQuantile, EdgeCases) {
  BetaRequest r{};
  r.flags = DIST_QUANTILE;
  r.shape_a = r.shape_b = 3;
  r.probability = 0.999;
  ASSERT_EQ(eval_beta_dist(&r), 0);
  EXPECT_EQ(r.mirrored, 1);
  EXPECT_NEAR(r.x_value, 0.9524481018245423, 1e-13);  // mpmath root of I_x(3, 3) = 0.999
  // F at the lower probe is about 0.51 for a = 0.001: p = 0.1 lies below it.
  r = BetaRequest{};
  r.flags = DIST_QUANTILE;
  r.shape_a = 0.001;
  r.shape_b = 1;
  r.probability = 0.1;
  EXPECT_EQ(eval_beta_dist(&r), 1);
  // Ends of the probability range.
  for (double p : {0.0, 1.0}) {
    r = BetaRequest{};
    r.flags = DIST_QUANTILE;
    r.shape_a = 2;
    r.shape_b = 5;
    r.probability = p;
    ASSERT_EQ(eval_beta_dist(&r), 0);
    EXPECT_EQ(r.x_value, p);
  }
  // A target the fallback search cannot reach ends in two probes clamped to
  // the lower probe: reported, never returned as the quantile.
  r = BetaRequest{};
  r.flags = DIST_QUANTILE;
  r.shape_a = 1;
  r.shape_b = 0.001;
  r.probability = 1.7461829726443296e-293;
  EXPECT_EQ(eval_beta_dist(&r), 1);
}

}  // namespace
