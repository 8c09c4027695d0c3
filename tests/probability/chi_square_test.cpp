// Tests of the chi-square engine: central and noncentral log tails against
// Boost.Math in long double over grids of degrees of freedom, noncentrality
// and both tails down to tiny probabilities; the quantile; the identities;
// the request protocol and the edge cases of the engine.
#include <gtest/gtest.h>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/non_central_chi_squared.hpp>
#include <cmath>
#include <cstring>
#include <string>

#include "common/fp_traps.h"
#include "probability/accuracy.h"
#include "probability/chi_square_distribution.h"
#include "probability/protocol_cases.h"
#include "probability/tail_probabilities.h"

using namespace zav;

namespace {

using zav_test::TrapsOff;
using zav_test::WorstError;

ChiSquareRequest log_cdf_at(double x, double df, double lambda, int* status) {
  ChiSquareRequest r;
  std::memset(&r, 0, sizeof r);
  r.flags = DIST_LOG_CDF;
  r.x_value = x;
  r.df = df;
  r.noncentrality = lambda;
  *status = eval_chisq_dist(&r);
  return r;
}

std::string point(double x, double df, double lambda) {
  return "x=" + std::to_string(x) + " df=" + std::to_string(df) + " ncp=" + std::to_string(lambda);
}

const double kDegrees[] = {0.5, 1, 2, 3.7, 10, 100, 1e3, 1e5, 1e7, 2147483647.0};

TEST(ChiSquare, CentralTailsAgainstBoost) {
  WorstError worst("chisq log tails, central df<=1e5: |d ln p|");
  WorstError large("chisq log tails, central df=1e7: |d ln p|");
  WorstError huge("chisq log tails, central df>=1e9 (W-H): |d ln p|");
  for (double df : kDegrees) {
    boost::math::chi_squared_distribution<long double> ref(df);
    for (long double p : zav_test::kTailProbabilities) {
      for (bool upper : {false, true}) {
        long double x;
        {
          TrapsOff off;
          x = upper ? quantile(complement(ref, p)) : quantile(ref, p);
        }
        if (!(x > 1e-290L) || x > 1e300L) continue;  // outside the normal double range
        int status = 0;
        ChiSquareRequest r = log_cdf_at(static_cast<double>(x), df, 0, &status);
        ASSERT_EQ(status, 0) << point(static_cast<double>(x), df, 0);
        long double want_cdf, want_sf;
        {
          TrapsOff off;
          want_cdf = cdf(ref, static_cast<long double>(r.x_value));
          want_sf = cdf(complement(ref, static_cast<long double>(r.x_value)));
        }
        WorstError& w = df >= 2e9 ? huge : (df > 1e6 ? large : worst);
        if (want_cdf > 0.0L) w.add_absolute(r.log_cdf, std::log(want_cdf), "x=%g df=%g", r.x_value, df);
        if (want_sf > 0.0L) w.add_absolute(r.log_sf, std::log(want_sf), "x=%g df=%g", r.x_value, df);
      }
    }
  }
    EXPECT_LT(worst.worst(), 2e-10);
  // Shape 5e6 near the mode: neither the series nor the fractions settle in
  // their term limits and the gamma engine integrates.
  EXPECT_LT(large.worst(), 1e-8);
  // Shapes of 1e9 and more near the mode use the Wilson-Hilferty normal
  // approximation of the gamma engine.
  // Its error grows into the far tails (p = 1e-1000 and below).
  EXPECT_LT(huge.worst(), 5e-3);
}

TEST(ChiSquare, NoncentralTailsAgainstBoost) {
  WorstError series("chisq log tails, ncp<=500: |d ln p|");
  WorstError integral("chisq log tails, ncp>500: |d ln p|");
  for (double df : {0.5, 1.0, 3.0, 10.0, 100.0, 1e4}) {
    for (double lambda : {0.5, 5.0, 50.0, 400.0, 600.0, 5000.0}) {
      boost::math::non_central_chi_squared_distribution<long double> ref(df, lambda);
      for (double p : {1e-12, 1e-5, 0.01, 0.3, 0.5}) {
        for (bool upper : {false, true}) {
          long double x;
          {
            TrapsOff off;
            x = upper ? quantile(complement(ref, p))
                      : quantile(ref, p);
          }
          if (!(x > 0.0L)) continue;
          int status = 0;
          ChiSquareRequest r = log_cdf_at(static_cast<double>(x), df, lambda, &status);
          ASSERT_EQ(status, 0) << point(static_cast<double>(x), df, lambda);
          long double want_cdf, want_sf;
          {
            TrapsOff off;
            want_cdf = cdf(ref, static_cast<long double>(r.x_value));
            want_sf = cdf(complement(ref, static_cast<long double>(r.x_value)));
          }
          WorstError& w = lambda > 500 ? integral : series;
          w.add_absolute(r.log_cdf, std::log(want_cdf), "df=%g ncp=%g", df, lambda);
          w.add_absolute(r.log_sf, std::log(want_sf), "df=%g ncp=%g", df, lambda);
        }
      }
    }
  }
      EXPECT_LT(series.worst(), 1e-9);
  EXPECT_LT(integral.worst(), 1e-6);
}

TEST(ChiSquare, QuantileInvertsTheDistributionFunction) {
  WorstError worst("chisq quantile: rel. error of x");
  for (double df : kDegrees) {
    for (double lambda : {0.0, 3.0, 700.0}) {
      if (lambda > 0 && df > 1e5) continue;
      for (double p : {1e-300, 1e-20, 0.025, 0.5, 0.975, QUANTILE_PROBABILITY_CAP}) {
        if (lambda > 0 && p < 1e-20) continue;
        long double want;
        {
          TrapsOff off;
          if (lambda == 0) {
            want = quantile(boost::math::chi_squared_distribution<long double>(df), static_cast<long double>(p));
          } else {
            want = quantile(boost::math::non_central_chi_squared_distribution<long double>(df, lambda),
                            static_cast<long double>(p));
          }
        }
        if (!(want > 1e-290L)) continue;  // the quantile underflows a double
        ChiSquareRequest r;
        std::memset(&r, 0, sizeof r);
        r.flags = DIST_QUANTILE;
        r.probability = p;
        r.df = df;
        r.noncentrality = lambda;
        ASSERT_EQ(eval_chisq_dist(&r), 0) << "p=" << p << " df=" << df << " ncp=" << lambda;
        worst.add_relative(r.x_value, want, "df=%g p=%g", df, p);
        // cdf(quantile(p)) = p: the search stops on a relative step of 1e-7
        // between its two last points (or a logit within 1e-7 |T|), which
        // leaves x within a few times 1e-7 of the root: the logit at x is
        // within the logit change over a relative step of 2e-6.
        int status = 0;
        ChiSquareRequest back = log_cdf_at(r.x_value, df, lambda, &status);
        ChiSquareRequest step = log_cdf_at(r.x_value * (1 + 2e-6), df, lambda, &status);
        ASSERT_EQ(status, 0);
        const double target = std::log(p / (1 - p));
        const double logit = back.log_cdf - back.log_sf;
        EXPECT_LE(std::fabs(logit - target),
                  std::fabs(step.log_cdf - step.log_sf - logit) + 1e-7 * std::fabs(target) + 1e-12)
            << "p=" << p << " df=" << df << " ncp=" << lambda;
      }
    }
  }
  EXPECT_LT(worst.worst(), 5e-6);
}

TEST(ChiSquare, Identities) {
  for (double df : {0.7, 4.0, 55.0}) {
    for (double x : {0.01, 1.0, 7.5, 60.0}) {
      int s1 = 0, s2 = 0;
      // Tiny noncentrality through the series tends to the central value.
      ChiSquareRequest central = log_cdf_at(x, df, 0, &s1);
      ChiSquareRequest near = log_cdf_at(x, df, 1e-9, &s2);
      ASSERT_EQ(s1 + s2, 0);
      EXPECT_NEAR(near.log_cdf, central.log_cdf, 1e-8 * (1 + std::fabs(central.log_cdf)));
      EXPECT_NEAR(near.log_sf, central.log_sf, 1e-8 * (1 + std::fabs(central.log_sf)));
      // The two tails add up to one.
      for (const ChiSquareRequest& r : {central, near}) {
        EXPECT_NEAR(std::exp(r.log_cdf) + std::exp(r.log_sf), 1.0, 4e-16);
      }
    }
  }
}

TEST(ChiSquare, EngineEdgeCases) {
  int status = 0;
  log_cdf_at(0.0, 3, 0, &status);  // only positive points
  EXPECT_EQ(status, 1);
  ChiSquareRequest r = log_cdf_at(3.0, 4, 0, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(r.mean, 4.0);
  EXPECT_DOUBLE_EQ(r.std_dev, std::sqrt(8.0));
  EXPECT_EQ(r.moments_done, 1);
  EXPECT_EQ(r.tolerance, 8.881784197001256e-16);
  EXPECT_EQ(r.abs_tolerance, 2.225073858507202e-308 / 8.881784197001256e-16);
  r = log_cdf_at(3.0, 4, 2, &status);
  EXPECT_EQ(r.mean, 6.0);
  EXPECT_DOUBLE_EQ(r.std_dev, 4.0);
  // ncp 501: integration, lower tail directly far below the mean.
  r = log_cdf_at(300.0, 10, 501, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(r.lower_tail_hint, 1);
  {
    TrapsOff off;
    boost::math::non_central_chi_squared_distribution<long double> ref(10, 501);
    EXPECT_NEAR(r.log_cdf, static_cast<double>(std::log(cdf(ref, 300.0L))), 1e-7 * std::fabs(r.log_cdf));
  }
  // The procedure's quantile: central 0.975 point with 10 df.
  r = ChiSquareRequest{};
  r.flags = DIST_QUANTILE;
  r.probability = 0.975;
  r.df = 10;
  ASSERT_EQ(eval_chisq_dist(&r), 0);
  EXPECT_NEAR(r.x_value, 20.4832, 1e-4);  // published tables: 20.483
  // The quantile needs df above 1e-8; the distribution function accepts it.
  r = ChiSquareRequest{};
  r.flags = DIST_QUANTILE;
  r.probability = 0.5;
  r.df = 1e-8;
  EXPECT_EQ(eval_chisq_dist(&r), 1);
  log_cdf_at(1e-3, 1e-8, 0, &status);
  EXPECT_EQ(status, 0);
  // df < 2 with ncp > 0: Bessel order in (-1, 0), through the adapter.
  r = ChiSquareRequest{};
  r.flags = DIST_LOG_DENSITY;
  r.x_value = 0.8;
  r.df = 1.2;
  r.noncentrality = 2.5;
  ASSERT_EQ(eval_chisq_dist(&r), 0);
  {
    TrapsOff off;
    EXPECT_NEAR(r.log_density, static_cast<double>(std::log(
                                   pdf(boost::math::non_central_chi_squared_distribution<long double>(1.2, 2.5), 0.8L))),
                1e-13);
  }
}

TEST(ChiSquare, QuantileThroughTheEngine) {
  double x = -1;
  EXPECT_EQ(compute_chisq_quantile_by_engine(0.0, 4, &x), 0);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(compute_chisq_quantile_by_engine(1.0, 4, &x), 1);
  EXPECT_EQ(compute_chisq_quantile_by_engine(0.5, 0, &x), 1);
  ASSERT_EQ(compute_chisq_quantile_by_engine(0.025, 10, &x), 0);
  EXPECT_NEAR(x, 3.24697, 1e-5);  // published tables: 3.247
}

TEST(ChiSquare, RequestProtocol) {
  zav_test::check_request_protocol<ChiSquareRequest>(eval_chisq_dist, [](ChiSquareRequest* r) {
    r->x_value = 2.5;
    r->df = 6;
    r->probability = 0.3;
  });
}

}  // namespace
