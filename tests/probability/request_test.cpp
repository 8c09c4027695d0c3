// The request-block protocol of the gamma engine (bad flags, quantile-only
// flags, the tolerances written back, the probability cap) and the shared
// quantile search on a distribution with a closed-form quantile.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "probability/distribution_request.h"
#include "probability/gamma_distribution.h"
#include "probability/normal_distribution.h"

using namespace zav;

namespace {

GammaRequest gamma_request(int32_t flags, double shape, double x, double p) {
  GammaRequest r;
  std::memset(&r, 0, sizeof r);
  r.flags = static_cast<uint32_t>(flags);
  r.shape = shape;
  r.x_value = x;
  r.probability = p;
  return r;
}

TEST(GammaRequestProtocol, BadFlagsLeaveTheBlockUntouched) {
  for (uint32_t flags : {0u, 8u, 9u, 15u, 0x80000000u}) {
    GammaRequest r = gamma_request(0, 2.0, 1.0, 0.5);
    r.flags = flags;
    const GammaRequest before = r;
    EXPECT_EQ(eval_gamma_dist(&r), 1) << flags;
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << flags;
  }
}

TEST(GammaRequestProtocol, TolerancesAreRaisedAndWrittenBack) {
  struct Case {
    double tolerance, abs_tolerance;  // as the caller wrote them
    double want_tolerance, want_abs;  // after the call
  };
  const Case cases[] = {
      {0.0, 0.0, 8.881784197001256e-16, 2.225073858507202e-305 / 8.881784197001256e-16},
      {1e-10, 0.0, 1e-10, 2.225073858507202e-305 / 1e-10},
      {0.0, 1e-3, 8.881784197001256e-16, 1e-3},
      {1e-17, 0.0, 8.881784197001256e-16, 2.225073858507202e-305 / 8.881784197001256e-16},
  };
  for (const Case& c : cases) {
    GammaRequest r = gamma_request(DIST_LOG_CDF, 2.0, 1.0, 0.0);
    r.tolerance = c.tolerance;
    r.abs_tolerance = c.abs_tolerance;
    ASSERT_EQ(eval_gamma_dist(&r), 0);
    // The engine floor 2^-50 (two ulps high) lies above the step's 5.55e-16.
    EXPECT_EQ(r.tolerance, c.want_tolerance);
    EXPECT_DOUBLE_EQ(r.abs_tolerance, c.want_abs);
  }
}

TEST(GammaRequestProtocol, QuantileFlagsRunTheQuantileAloneAndKeepTheFlags) {
  for (int32_t flags : {4, 5, 6, 7}) {
    GammaRequest r = gamma_request(flags, 3.0, 0.0, 0.25);
    ASSERT_EQ(eval_gamma_dist(&r), 0) << flags;
    EXPECT_EQ(r.flags, static_cast<uint32_t>(flags));
    EXPECT_NEAR(r.x_value, 1.7272994178605194, 1e-9) << flags;  // mpmath: P(3, x) = 0.25
  }
}

TEST(GammaRequestProtocol, ProbabilityCap) {
  struct Case {
    double p;
    int status;
  };
  const Case cases[] = {
      {0.0, 1}, {-0.25, 1}, {0.99999999, 1}, {1.0, 1}, {std::nan(""), 1},
      {0.9999999894632878, 0},  // exactly 1 - 2^-26.5: the search runs
      {1e-300, 0},
  };
  for (const Case& c : cases) {
    GammaRequest r = gamma_request(DIST_QUANTILE, 2.0, 0.0, c.p);
    EXPECT_EQ(eval_gamma_dist(&r), c.status) << c.p;
  }
  GammaRequest r = gamma_request(DIST_QUANTILE, 1e-10, 0.0, 0.5);  // shape at or below 1e-9
  EXPECT_EQ(eval_gamma_dist(&r), 1);
}

TEST(GammaRequestProtocol, DensityFailureAndCdfFailure) {
  // The log-CDF step fails for x < 0: the density is not computed.
  GammaRequest r = gamma_request(DIST_LOG_CDF | DIST_LOG_DENSITY, 2.0, -1.0, 0.0);
  r.log_density = 42.0;
  EXPECT_EQ(eval_gamma_dist(&r), 1);
  EXPECT_EQ(r.log_density, 42.0);
  r = gamma_request(DIST_LOG_DENSITY, 2.0, 3.0, 0.0);
  ASSERT_EQ(eval_gamma_dist(&r), 0);
  EXPECT_DOUBLE_EQ(r.log_density, std::log(3.0) - 3.0);  // x e^-x / Gamma(2)
}

// The exponential distribution as a test engine: F(x) = 1 - e^-x, quantile
// -ln(1 - p). It counts its evaluations and can be told to fail at one.
struct ExponentialEngine {
  int evaluations = 0;
  int fail_at = -1;
  std::vector<double> points;
  static int evaluate(void* self, double x, double* log_cdf, double* log_sf) {
    auto* e = static_cast<ExponentialEngine*>(self);
    e->points.push_back(x);
    if (e->evaluations++ == e->fail_at || x <= 0) return 1;
    *log_sf = -x;
    *log_cdf = std::log(-std::expm1(-x));
    return 0;
  }
};

QuantileSearch exponential_search(ExponentialEngine* e, double p, double start, bool log_scale) {
  QuantileSearch s{};
  s.evaluate = ExponentialEngine::evaluate;
  s.request = e;
  s.probability = p;
  s.start = start;
  s.bracket_up = 1.5;
  s.bracket_down = 0.7;
  s.rel_tolerance = STEP_REL_TOLERANCE;
  s.abs_tolerance = STEP_ABS_TOLERANCE;
  s.log_scale = log_scale ? 1 : 0;
  return s;
}

TEST(QuantileSearch, FindsTheQuantileFromEitherSideOnBothScales) {
  for (bool log_scale : {true, false}) {
    for (double p : {1e-200, 1e-6, 0.3, 0.5, 0.9, 0.9999999894632878}) {
      for (double start : {1e-3, 1.0, 40.0}) {
        // 50 factors of 0.7 do not reach 1e-200 and a linear secant then
        // overshoots below 0: that combination is the logarithmic scale's.
        if (!log_scale && p < 1e-100) continue;
        ExponentialEngine e;
        QuantileSearch s = exponential_search(&e, p, start, log_scale);
        ASSERT_EQ(search_distribution_quantile(&s), 0) << p << " " << start << " " << log_scale;
        const double want = -std::log1p(-p);
        EXPECT_NEAR(s.x_value, want, 1e-7 * want) << p << " " << start << " " << log_scale;
        EXPECT_LT(e.evaluations, 1 + 50 + 70);
      }
    }
  }
}

TEST(QuantileSearch, StartAtTheQuantileNeedsOneEvaluation) {
  ExponentialEngine e;
  const double x = 2.0;
  const double p = -std::expm1(-x);
  QuantileSearch s = exponential_search(&e, p, x, true);

  ASSERT_EQ(search_distribution_quantile(&s), 0);
  EXPECT_EQ(e.evaluations, 1);
  EXPECT_EQ(s.x_value, x);
}

TEST(QuantileSearch, AFailedEvaluationEndsTheSearchAtItsPoint) {
  for (int fail_at : {0, 1, 3}) {
    ExponentialEngine e;
    e.fail_at = fail_at;
    QuantileSearch s = exponential_search(&e, 0.999, 0.5, true);
    EXPECT_EQ(search_distribution_quantile(&s), 1) << fail_at;
    EXPECT_EQ(s.x_value, e.points.back());
  }
}

TEST(QuantileSearch, ExtraStopTests) {
  // The hit test ends the search at the first point within 1e-7 |T|.
  ExponentialEngine e;
  QuantileSearch s = exponential_search(&e, 0.6, 0.916, true);  // quantile 0.91629
  s.logit_hit_tolerance = 1e-1;
  ASSERT_EQ(search_distribution_quantile(&s), 0);
  EXPECT_EQ(e.evaluations, 1);
  // The flat test ends with the point before the last.
  ExponentialEngine f;
  QuantileSearch flat = exponential_search(&f, 0.6, 0.5, false);
  flat.logit_flat_tolerance = 1e6;  // any two points look flat
  ASSERT_EQ(search_distribution_quantile(&flat), 0);
  EXPECT_EQ(flat.x_value, f.points[f.points.size() - 2]);
  // A secant point below the floor fails (the gamma search's rule).
  ExponentialEngine g;
  QuantileSearch low = exponential_search(&g, 1e-300, 1.0, true);
  low.min_secant_x = 1e-10;
  EXPECT_EQ(search_distribution_quantile(&low), 1);
}

// A narrow normal far from 0, as a gamma or chi-square of large degrees of
// freedom looks to the search: the bracketing factor 1.5 lands hundreds of
// spreads away, and the chord through that point is far steeper than the
// logit near the root. The first secant step is then tiny without being
// near the quantile, and must not be taken for convergence.
struct NarrowNormal {
  double mean = 3e5, sd = 547.7;
  static int evaluate(void* self, double x, double* log_cdf, double* log_sf) {
    auto* n = static_cast<NarrowNormal*>(self);
    double log_density;
    return compute_norm_log_tails((x - n->mean) / n->sd, log_cdf, log_sf, &log_density);
  }
};

TEST(QuantileSearch, ASmallStepThroughAFarPointIsNotConvergence) {
  NarrowNormal n;
  for (double p : {1e-12, 0.0122, 0.5, 0.9}) {
    const double want = n.mean + n.sd * compute_norm_quantile(p);
    QuantileSearch s{};
    s.evaluate = NarrowNormal::evaluate;
    s.request = &n;
    s.probability = p;
    s.start = want - 1.3;  // close, as a normal-approximation start is
    s.bracket_up = 1.5;
    s.bracket_down = 0.7;
    s.rel_tolerance = 1e-7;
    s.abs_tolerance = STEP_ABS_TOLERANCE;
    s.log_scale = 1;
    ASSERT_EQ(search_distribution_quantile(&s), 0) << p;
    EXPECT_NEAR(s.x_value, want, 1e-3) << p;
  }
}

}  // namespace
