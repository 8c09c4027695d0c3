// Normal mixtures: validation codes, the ordering of the components, the log
// distribution function, survival function and density against a long
// double sum of Boost normal distributions, and the quantile in all three
// regions.
#include <gtest/gtest.h>

#include <boost/math/distributions/normal.hpp>
#include <cmath>
#include <vector>

#include "common/fp_traps.h"
#include "probability/accuracy.h"
#include "probability/distribution_request.h"
#include "probability/normal_mixture.h"

using namespace zav;

namespace {

using zav_test::TrapsOff;
using zav_test::WorstError;

struct Mixture {
  std::vector<double> weights, means, sds;
  NormalMixtureRequest request(uint8_t mode = 0) {
    NormalMixtureRequest r{};
    r.mode = mode;
    r.component_count = static_cast<int32_t>(weights.size());
    r.component_weights = weights.data();
    r.component_means = means.data();
    r.component_std_devs = sds.data();
    return r;
  }
  // ln P(X <= x), ln P(X > x), ln f(x) in long double.
  void reference(double x, long double* lc, long double* ls, long double* ld) const {
    TrapsOff off;
    long double c = 0, s = 0, d = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
      boost::math::normal_distribution<long double> n(means[i], sds[i]);
      c += weights[i] * boost::math::cdf(n, static_cast<long double>(x));
      s += weights[i] * boost::math::cdf(boost::math::complement(n, static_cast<long double>(x)));
      d += weights[i] * boost::math::pdf(n, static_cast<long double>(x));
    }
    *lc = std::log(c);
    *ls = std::log(s);
    *ld = std::log(d);
  }
};

Mixture three() { return Mixture{{0.2, 0.5, 0.3}, {4.0, -1.0, 0.5}, {2.0, 1.0, 0.25}}; }

TEST(NormalMixture, ValidationCodes) {
  struct Case {
    Mixture m;
    int status;
  };
  const std::vector<Case> cases = {
      {Mixture{{0.5, 0.49}, {0, 1}, {1, 1}}, 20},             // weights sum to 0.99: 10 n
      {Mixture{{0.2, 0.5, 0.3}, {0, 1, 2}, {1, 1, -1}}, 8},  // negative sd at index 2: 2n + i
      {Mixture{{0.5, 0.0, 0.5}, {0, 1, 2}, {1, 1, 1}}, 4},   // weight 0 at index 1: n + i
      {Mixture{{0.7, 0.7}, {0, 1}, {1, 1}}, 20},             // running sum above 1
      {Mixture{{0.5, 0.5}, {0, 1}, {0, 1}}, 0},              // sd 0 is accepted
  };
  for (const Case& c : cases) {
    Mixture m = c.m;
    NormalMixtureRequest r = m.request();
    EXPECT_EQ(check_normal_mixture(&r), c.status);
    EXPECT_EQ(r.validated & 1u, c.status == 0 ? 1u : 0u);
  }
  Mixture m = three();
  NormalMixtureRequest r = m.request();
  r.component_count = -2;
  EXPECT_EQ(check_normal_mixture(&r), -20);
  r.component_count = 0;
  EXPECT_NE(check_normal_mixture(&r), 0);
}

TEST(NormalMixture, QuantileModeSortsTheComponentsTogether) {
  Mixture m{{0.1, 0.2, 0.3, 0.4}, {3, -2, 3, 1}, {0.3, 0.2, 0.33, 0.4}};
  NormalMixtureRequest r = m.request(MIXTURE_QUANTILE_MODE);
  ASSERT_EQ(check_normal_mixture(&r), 0);
  EXPECT_EQ(m.means, (std::vector<double>{-2, 1, 3, 3}));
  EXPECT_EQ(m.weights[0], 0.2);
  EXPECT_EQ(m.sds[1], 0.4);
}

TEST(NormalMixture, LogTailsAndDensityMatchTheSumOfNormals) {
  WorstError err("compute_mixture_log_cdf (log scale)");
  Mixture m = three();
  for (double x = -35; x <= 45; x += 0.0731) {
    NormalMixtureRequest r = m.request();
    r.x_value = x;
    ASSERT_EQ(eval_normal_mixture(&r), 0) << x;
    long double lc, ls, ld;
    m.reference(x, &lc, &ls, &ld);
    err.add_log(r.log_cdf, lc, "x=%g cdf", x);
    err.add_log(r.log_sf, ls, "x=%g sf", x);
    err.add_log(r.log_density, ld, "x=%g density", x);
  }
  EXPECT_LT(err.worst(), 1e-14);
}

TEST(NormalMixture, QuantileInAllThreeRegions) {
  WorstError err("eval_normal_mixture quantile: ln F(x) - ln p");
  Mixture m = three();
  for (double p : {1e-12, 1e-4, 0.05, 0.2, 0.5, 0.6, 0.8, 0.95, 0.9999, 1 - 1e-12}) {
    Mixture copy = m;
    NormalMixtureRequest r = copy.request(MIXTURE_QUANTILE_MODE);
    r.probability = p;
    ASSERT_EQ(eval_normal_mixture(&r), 0) << p;
    long double lc, ls, ld;
    copy.reference(r.x_value, &lc, &ls, &ld);
    // The search stops within 1e-5 of the target in the log of the tail it
    // works on; the Newton step taken to get there is quadratic.
    if (p > 0.5) {
      err.add_absolute(static_cast<double>(ls), std::log1p(-static_cast<long double>(p)), "p=%g", p);
    } else {
      err.add_absolute(static_cast<double>(lc), std::log(static_cast<long double>(p)), "p=%g", p);
    }
  }
  EXPECT_LT(err.worst(), 1e-5);
  Mixture bad = three();
  NormalMixtureRequest r = bad.request(MIXTURE_QUANTILE_MODE);
  r.probability = 0.0;
  EXPECT_EQ(eval_normal_mixture(&r), 1);
}

}  // namespace
