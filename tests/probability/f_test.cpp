// Tests of the F engine: central and noncentral log tails and densities
// against Boost.Math in long double over grids of degrees of freedom up to
// 2^31 - 1 and both tails; the large-group folded F case; the quantile;
// the identities with the t distribution and the central case; the request
// protocol and the engine's edge cases.
#include <gtest/gtest.h>

#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/non_central_f.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <cstring>

#include "common/fp_traps.h"
#include "probability/accuracy.h"
#include "probability/f_distribution.h"
#include "probability/protocol_cases.h"
#include "probability/tail_probabilities.h"
#include "probability/t_distribution.h"

using namespace zav;

namespace {

using zav_test::TrapsOff;
using zav_test::WorstError;

FDistRequest f_at(double x, double d1, double d2, double lambda, int* status, int32_t flags = DIST_LOG_CDF) {
  FDistRequest r;
  std::memset(&r, 0, sizeof r);
  r.flags = flags;
  r.x_value = x;
  r.df1 = d1;
  r.df2 = d2;
  r.noncentrality = lambda;
  *status = eval_f_dist(&r);
  return r;
}

const double kFDegrees[] = {0.5, 1, 2, 5, 30, 1e3, 1e5, 6e5, 1e7, 2147483647.0};

TEST(FDistribution, CentralTailsAndDensityAgainstBoost) {
  WorstError tails("F log tails, central, df<=1e5: |d ln p|");
  WorstError large("F log tails, central, a df>=6e5: |d ln p|");
  WorstError density("F log density, central, df<=1e5: |d ln f|");
  WorstError large_density("F log density, central, a df>=6e5: |d ln f|");
  for (double d1 : kFDegrees) {
    for (double d2 : kFDegrees) {
      boost::math::fisher_f_distribution<long double> ref(d1, d2);
      for (long double p : zav_test::kTailProbabilities) {
        for (bool upper : {false, true}) {
          long double x;
          {
            TrapsOff off;
            try {
              x = upper ? quantile(complement(ref, p)) : quantile(ref, p);
            } catch (...) {
              continue;
            }
          }
          if (!(x > 1e-290L) || x > 1e290L) continue;
          int status = 0;
          FDistRequest r = f_at(static_cast<double>(x), d1, d2, 0, &status, DIST_LOG_CDF | DIST_LOG_DENSITY);
          ASSERT_EQ(status, 0) << "x=" << r.x_value << " d1=" << d1 << " d2=" << d2;
          TrapsOff off;
          const long double xv = r.x_value;
          const long double c = cdf(ref, xv), s = cdf(complement(ref, xv));
          WorstError& w = d1 > 1e5 || d2 > 1e5 ? large : tails;
          if (c > 0) w.add_absolute(r.log_cdf, std::log(c), "d1=%g d2=%g", d1, d2);
          if (s > 0) w.add_absolute(r.log_sf, std::log(s), "d1=%g d2=%g", d1, d2);
          // The density's beta argument y = d1 x/(d1 x + d2) rounds to 0 or 1
          // beyond these bounds, where the beta density does not exist.
          const double q = r.x_value * d1 / d2;
          const long double f = pdf(ref, xv);
          if (q > 1e-290 && q < 1e15 && f > 0 && std::isfinite(f)) {
            (d1 > 1e5 || d2 > 1e5 ? large_density : density)
                .add_absolute(r.log_density, std::log(f), "d1=%g d2=%g", d1, d2);
          }
        }
      }
    }
  }
  EXPECT_LT(tails.worst(), 1e-10);
  // With shapes in the millions and above, ln B(a, b) and the prefactor
  // a ln y + b ln(1 - y) are each ~df in size: their rounding, ~df 1e-16,
  // is the error of the tails.
  EXPECT_LT(large.worst(), 1e-5);
  EXPECT_LT(density.worst(), 1e-10);
  EXPECT_LT(large_density.worst(), 1e-5);
}

TEST(FDistribution, FoldedFForLargeGroupsNearOne) {
  // Two groups of about 600,000 observations: F near 1 is the common case,
  // where the beta fraction needs far more than 399 terms.
  WorstError worst("folded F, df ~ 6e5..2e9, F near 1: |d ln p|");
  for (double df : {6e5, 2e6, 5e7, 2147483647.0}) {
    for (double x : {0.99, 0.999, 0.9999, 1.0, 1.0001, 1.001, 1.01}) {
      int status = 0;
      const double df2 = std::fmin(df * 1.01, 2147483647.0);
      FDistRequest r = f_at(x, df, df2, 0, &status);
      ASSERT_EQ(status, 0) << df << " " << x;
      TrapsOff off;
      boost::math::fisher_f_distribution<long double> ref(df, df2);
      const long double c = cdf(ref, static_cast<long double>(x)), s = cdf(complement(ref, static_cast<long double>(x)));
      if (c > 0) worst.add_absolute(r.log_cdf, std::log(c), "df=%g x=%g", df, x);
      if (s > 0) worst.add_absolute(r.log_sf, std::log(s), "df=%g x=%g", df, x);
    }
  }
  // Accurate to the rounding of the ~df-sized log prefactor (see above).
  EXPECT_LT(worst.worst(), 1e-5);
}

TEST(FDistribution, NoncentralAgainstBoost) {
  WorstError series("F log tails, ncp<=500 (series): |d ln p|");
  WorstError integral("F log tails, ncp>500 (integration): |d ln p|");
  WorstError density("F log density, noncentral: |d ln f|");
  for (double d1 : {1.0, 3.0, 10.0, 100.0}) {
    for (double d2 : {5.0, 30.0, 1000.0}) {
      for (double lambda : {0.5, 5.0, 50.0, 400.0, 600.0}) {
        boost::math::non_central_f_distribution<long double> ref(d1, d2, lambda);
        for (double p : {1e-10, 1e-4, 0.05, 0.5}) {
          for (bool upper : {false, true}) {
            long double x;
            {
              TrapsOff off;
              x = upper ? quantile(complement(ref, p)) : quantile(ref, p);
            }
            int status = 0;
            FDistRequest r = f_at(static_cast<double>(x), d1, d2, lambda, &status, DIST_LOG_CDF | DIST_LOG_DENSITY);
            ASSERT_EQ(status, 0) << "x=" << r.x_value << " d1=" << d1 << " d2=" << d2 << " ncp=" << lambda;
            TrapsOff off;
            const long double xv = r.x_value;
            WorstError& w = lambda > 500 ? integral : series;
            w.add_absolute(r.log_cdf, std::log(cdf(ref, xv)), "d1=%g d2=%g", d1, d2);
            w.add_absolute(r.log_sf, std::log(cdf(complement(ref, xv))), "d1=%g d2=%g", d1, d2);
            density.add_absolute(r.log_density, std::log(pdf(ref, xv)), "d1=%g ncp=%g", d1, lambda);
          }
        }
      }
    }
  }
  EXPECT_LT(series.worst(), 1e-9);
  EXPECT_LT(integral.worst(), 1e-6);
  EXPECT_LT(density.worst(), 1e-9);
}

TEST(FDistribution, QuantileInvertsTheDistributionFunction) {
  WorstError worst("F quantile: rel. error of x");
  for (double d1 : {1.0, 4.0, 30.0, 1e5}) {
    for (double d2 : {2.0, 9.0, 1e3, 1e7}) {
      for (double lambda : {0.0, 2.0}) {
        // The noncentral series' first term underflows far from the mean
        // when d1 is large, and the integration, laid out around d2/2 with a
        // step of 0.5/sqrt(d2/2), cannot reach a chi-square mass near d1:
        // such points fail (status 1) rather than give a value.
        if (lambda > 0 && d1 > 1e3) continue;
        for (double p : {1e-12, 0.025, 0.5, 0.975, QUANTILE_PROBABILITY_CAP}) {
          FDistRequest r;
          std::memset(&r, 0, sizeof r);
          r.flags = DIST_QUANTILE;
          r.probability = p;
          r.df1 = d1;
          r.df2 = d2;
          r.noncentrality = lambda;
          ASSERT_EQ(eval_f_dist(&r), 0) << d1 << " " << d2 << " " << lambda << " " << p;
          long double want;
          {
            TrapsOff off;
            want = lambda == 0 ? quantile(boost::math::fisher_f_distribution<long double>(d1, d2), static_cast<long double>(p))
                               : quantile(boost::math::non_central_f_distribution<long double>(d1, d2, lambda),
                                          static_cast<long double>(p));
          }
          worst.add_relative(r.x_value, want, "d1=%g d2=%g", d1, d2);
        }
      }
    }
  }
  // The search stops on a relative step of 2^-26.5 between its last points.
  EXPECT_LT(worst.worst(), 1e-6);
}

TEST(FDistribution, Identities) {
  for (double v : {0.7, 3.0, 25.0, 4e4}) {
    for (double t : {0.05, 1.3, 4.0, 40.0}) {
      int status = 0;
      // F(1, v) upper tail at t^2 equals twice the t upper tail at t.
      FDistRequest f = f_at(t * t, 1, v, 0, &status);
      ASSERT_EQ(status, 0);
      TDistRequest tr;
      std::memset(&tr, 0, sizeof tr);
      tr.flags = DIST_LOG_CDF;
      tr.x_value = t;
      tr.df = v;
      ASSERT_EQ(eval_t_dist(&tr), 0);
      EXPECT_NEAR(f.log_sf, tr.log_sf + std::log(2.0), 1e-12 * (1 + std::fabs(f.log_sf))) << v << " " << t;
      // A vanishing noncentrality tends to the central value.
      FDistRequest n = f_at(t * t, 1, v, 1e-10, &status);
      ASSERT_EQ(status, 0);
      EXPECT_NEAR(n.log_sf, f.log_sf, 1e-8 * (1 + std::fabs(f.log_sf)));
      EXPECT_NEAR(n.log_cdf, f.log_cdf, 1e-8 * (1 + std::fabs(f.log_cdf)));
      for (const FDistRequest& r : {f, n}) EXPECT_NEAR(std::exp(r.log_cdf) + std::exp(r.log_sf), 1.0, 4e-16);
    }
  }
}

TEST(FDistribution, EngineEdgeCases) {
  int status = 0;
  FDistRequest r = f_at(0.0, 1, 5, 0, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(r.log_cdf, -1.7976931348623157e308);
  EXPECT_EQ(r.log_sf, 0.0);
  EXPECT_EQ(r.log_density, 1.7976931348623157e308);
  // Moments: d2 = 2 has neither, d2 = 3 a mean only.
  r = f_at(1.0, 4, 2, 0, &status);
  EXPECT_TRUE(is_missing_result(r.mean) && is_missing_result(r.std_dev));
  r = f_at(1.0, 4, 3, 1.5, &status);
  EXPECT_DOUBLE_EQ(r.mean, 3 * (4 + 1.5) / 4);
  EXPECT_TRUE(is_missing_result(r.std_dev));
  EXPECT_EQ(r.moments_done, 0);  // the F step recomputes them every time
  // The series raises the tolerance it is given and leaves it raised; a
  // noncentrality above 500 skips it.
  std::memset(&r, 0, sizeof r);
  r.x_value = 2;
  r.df1 = 3;
  r.df2 = 8;
  r.noncentrality = 4;
  ASSERT_EQ(compute_f_log_cdf(&r), 0);
  EXPECT_EQ(r.tolerance, 5.551115123125785e-16);
  r.tolerance = 0;
  r.noncentrality = 600;
  r.x_value = 150;
  ASSERT_EQ(compute_f_log_cdf(&r), 0);
  EXPECT_EQ(r.tolerance, 0.0);
  // Degrees of freedom outside (2^-10, 2^31 - 1].
  f_at(1.0, 0.0009765625, 5, 0, &status);
  EXPECT_EQ(status, 1);
  f_at(1.0, 3, 2147483648.0, 0, &status);
  EXPECT_EQ(status, 1);
  // The quantile start takes the smaller root for p <= 0.5 when positive.
  std::memset(&r, 0, sizeof r);
  r.df1 = 5;
  r.df2 = 12;
  r.probability = 0.2;
  const double low = compute_f_quantile_start(&r);
  r.probability = 0.8;
  const double high = compute_f_quantile_start(&r);
  EXPECT_LT(low, 1.0);
  EXPECT_GT(high, 1.0);
  EXPECT_EQ(r.bracket_up, 1.5);
  EXPECT_EQ(r.bracket_down, 0.7);
  // The engine always sets the absolute step floor to 2^-53.
  std::memset(&r, 0, sizeof r);
  r.flags = DIST_LOG_CDF;
  r.x_value = 1;
  r.df1 = r.df2 = 4;
  r.abs_tolerance = 0.5;
  ASSERT_EQ(eval_f_dist(&r), 0);
  EXPECT_EQ(r.abs_tolerance, 1.110223024625157e-16);
  EXPECT_EQ(r.tolerance, 8.881784197001256e-16);
  EXPECT_EQ(r.rel_tolerance, 1.053671212772351e-08);
}

TEST(FDistribution, PlainRoutines) {
  for (double lambda : {0.0, 3.0, 40.0}) {
    double p = -1;
    ASSERT_EQ(compute_noncentral_f_cdf(1.7, 4, 11, lambda, &p), 0);
    TrapsOff off;
    const long double want = lambda == 0 ? cdf(boost::math::fisher_f_distribution<long double>(4, 11), 1.7L)
                                         : cdf(boost::math::non_central_f_distribution<long double>(4, 11, lambda), 1.7L);
    EXPECT_NEAR(p, static_cast<double>(want), 1e-14);
  }
  double lc = 0, ls = 0;
  EXPECT_EQ(compute_f_log_tails_fallback(-1, 2, 3, 0, &lc, &ls), F_TAILS_BAD_ARGUMENT);
  ASSERT_EQ(compute_f_log_tails_fallback(0, 2, 3, 0, &lc, &ls), 0);
  EXPECT_EQ(lc, -1.3407807929943e154);
  ASSERT_EQ(compute_f_log_tails_fallback(2.5, 2, 30, 0, &lc, &ls), 0);
  TrapsOff off;
  EXPECT_NEAR(ls, static_cast<double>(std::log(cdf(complement(boost::math::fisher_f_distribution<long double>(2, 30), 2.5L)))),
              1e-8);
}

TEST(FDistribution, RequestProtocol) {
  zav_test::check_request_protocol<FDistRequest>(eval_f_dist, [](FDistRequest* r) {
    r->x_value = 1.5;
    r->df1 = 3;
    r->df2 = 7;
    r->probability = 0.3;
  });
}

}  // namespace
