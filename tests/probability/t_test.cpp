// Tests of the t engine: central and noncentral log tails and densities
// against Boost.Math in long double over grids of degrees of freedom up to
// 2^31 - 1, noncentrality of both signs and both tails; the quantile; the
// symmetry and limit identities; the request protocol and the edge cases,
// among them the degrees-of-freedom check at t = 0.
#include <gtest/gtest.h>

#include <boost/math/distributions/non_central_t.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/fp_traps.h"
#include "probability/accuracy.h"
#include "probability/protocol_cases.h"
#include "probability/tail_probabilities.h"
#include "probability/t_distribution.h"

using namespace zav;

namespace {

using zav_test::TrapsOff;
using zav_test::WorstError;

TDistRequest t_at(double t, double df, double delta, int* status, int32_t flags = DIST_LOG_CDF) {
  TDistRequest r;
  std::memset(&r, 0, sizeof r);
  r.flags = flags;
  r.x_value = t;
  r.df = df;
  r.noncentrality = delta;
  *status = eval_t_dist(&r);
  return r;
}

TEST(TDistribution, CentralTailsAndDensityAgainstBoost) {
  WorstError tails("t log tails, central, df<=1e5: |d ln p|");
  WorstError density("t log density, central, df<=1e5: |d ln f|");
  WorstError large_tails("t log tails, central, df>=1e7: |d ln p|");
  WorstError large_density("t log density, central, df>=1e7: |d ln f|");
  for (double df : {0.5, 1.0, 2.0, 5.0, 30.0, 1e3, 1e5, 1e7, 2147483647.0}) {
    boost::math::students_t_distribution<long double> ref(df);
    for (long double p : zav_test::kTailProbabilities) {
      for (bool upper : {false, true}) {
        long double x;
        {
          TrapsOff off;
          try {
            x = upper ? quantile(complement(ref, p)) : quantile(ref, p);
          } catch (...) {
            continue;  // beyond the long double range
          }
        }
        int status = 0;
        if (!(std::fabs(x) <= 1.3407807929943e154L)) {
          // t^2 would overflow: reported as a failure, not a value.
          if (std::fabs(x) < 1e300L) {
            t_at(static_cast<double>(x), df, 0, &status);
            EXPECT_EQ(status, 1);
          }
          continue;
        }
        TDistRequest r = t_at(static_cast<double>(x), df, 0, &status, DIST_LOG_CDF | DIST_LOG_DENSITY);
        ASSERT_EQ(status, 0) << "t=" << r.x_value << " df=" << df;
        TrapsOff off;
        const long double t = r.x_value;
        const long double c = cdf(ref, t), s = cdf(complement(ref, t));
        WorstError& wt = df > 1e6 ? large_tails : tails;
        WorstError& wd = df > 1e6 ? large_density : density;
        if (c > 0) wt.add_absolute(r.log_cdf, std::log(c), "t=%g df=%g", r.x_value, df);
        if (s > 0) wt.add_absolute(r.log_sf, std::log(s), "t=%g df=%g", r.x_value, df);
        const long double f = pdf(ref, t);
        if (f > 0) wd.add_absolute(r.log_density, std::log(f), "t=%g df=%g", r.x_value, df);
      }
    }
  }
  EXPECT_LT(tails.worst(), 1e-10);
  EXPECT_LT(density.worst(), 1e-10);
  // For df in the millions and above the beta prefactor (ln B(df/2, 1/2))
  // and ln Gamma(df/2 + 1/2) - ln Gamma(df/2) lose ~df 1e-16 to cancellation.
  EXPECT_LT(large_tails.worst(), 1e-7);
  EXPECT_LT(large_density.worst(), 1e-5);
}

// From 20 degrees of freedom the central tails come from an expansion in
// incomplete gamma functions out to ln(1 + t^2/df) = 1.5, and from the beta
// engine beyond. Both are held to a few units in the last place of ln P
// (relative to max(1, |ln P|), since an exponent near -A ln(1 + q) is only
// as exact as the rounding of t^2/df) against Boost.Math in 50 digits at the
// double t, on both sides of that reach and of 20 df.
TEST(TDistribution, CentralTailsForManyDegreesOfFreedomToTheLastPlaces) {
  using Exact = boost::multiprecision::cpp_bin_float_50;
  constexpr double kUnit = 0x1p-52;
  WorstError within("t log tails, df>=20, ln(1+q)<=1.5: |d ln P|/max(1,|ln P|)");
  WorstError beyond("t log tails, beyond the expansion: |d ln P|/max(1,|ln P|)");
  for (double df : {19.5, 20.0, 23.5, 120.0, 999.0, 1e5, 1e7, 2147483647.0}) {
    const boost::math::students_t_distribution<Exact> ref{Exact(df)};
    for (double u0 : {1e-9, 1e-5, 0.003, 0.04, 0.3, 0.8, 1.2, 1.4999, 1.5001, 2.5}) {
      const double t = std::sqrt(std::expm1(u0) * df);
      for (double sign : {1.0, -1.0}) {
        int status = 0;
        const TDistRequest r = t_at(sign * t, df, 0, &status);  // with the traps on
        ASSERT_EQ(status, 0) << "t=" << sign * t << " df=" << df;
        TrapsOff off;
        const Exact upper = log(cdf(complement(ref, Exact(t))));
        if (!isfinite(upper)) continue;  // a tail below Boost.Math's range (e^-1e9)
        const Exact lower = log1p(-exp(upper));
        WorstError& w = df >= 20.0 && u0 <= 1.5 ? within : beyond;
        const Exact small = sign > 0 ? Exact(r.log_sf) : Exact(r.log_cdf);
        const double scale = std::fmax(1.0, std::fabs(static_cast<double>(upper)));
        w.add_absolute(static_cast<double>(abs(small - upper)) / scale, 0.0L, "t=%g df=%g", sign * t, df);
        // The large tail's log, about -P, relative to itself (where P is a
        // normal double), on the same scale: e^(ln P) carries the error of ln P.
        if (upper < -700) continue;
        const Exact large = sign > 0 ? Exact(r.log_cdf) : Exact(r.log_sf);
        w.add_absolute(static_cast<double>(abs((large - lower) / lower)) / scale, 0.0L, "large tail t=%g df=%g",
                       sign * t, df);
      }
    }
  }
  EXPECT_LT(within.worst(), 4 * kUnit);
  EXPECT_LT(beyond.worst(), 64 * kUnit);
}

TEST(TDistribution, NoncentralAgainstBoost) {
  WorstError tails("t log tails, noncentral: |d ln p|");
  WorstError density("t log density, noncentral: |d ln f|");
  int reported_failures = 0, density_failures = 0;
  for (double df : {1.0, 3.0, 10.0, 50.0, 1e3}) {
    for (double delta : {-5.0, -1.0, 0.5, 2.0, 10.0, 40.0}) {
      boost::math::non_central_t_distribution<long double> ref(df, delta);
      for (double p : {1e-10, 1e-4, 0.05, 0.5}) {
        for (bool upper : {false, true}) {
          long double x;
          {
            TrapsOff off;
            x = upper ? quantile(complement(ref, p)) : quantile(ref, p);
          }
          int status = 0;
          TDistRequest r = t_at(static_cast<double>(x), df, delta, &status);
          if (status != 0 && std::fabs(x) > 1e4) {
            // The integration starts at 2^-26.5 (df < 3) or (ncp/t')^2, and
            // for huge |t| the integrand there is e^-(10^13): a zero centre
            // value, reported as a failure.
            ++reported_failures;
            continue;
          }
          ASSERT_EQ(status, 0) << "t=" << r.x_value << " df=" << df << " ncp=" << delta;
          double log_density = 0;
          const bool density_ok = compute_t_log_density(r.x_value, df, delta, &log_density) == 0;
          // The density integral is laid out around x = 1 with step 1 and 7
          // halvings; with |ncp| >= 2 and a mass far from 1 (|t| large
          // against sqrt(df)) it fails, reported as such.
          if (!density_ok) ++density_failures;
          TrapsOff off;
          const long double t = r.x_value;
          tails.add_absolute(r.log_cdf, std::log(cdf(ref, t)), "df=%g ncp=%g", df, delta);
          tails.add_absolute(r.log_sf, std::log(cdf(complement(ref, t))), "df=%g ncp=%g", df, delta);
          if (density_ok) density.add_absolute(log_density, std::log(pdf(ref, t)), "df=%g ncp=%g", df, delta);
        }
      }
    }
  }
  std::printf("[accuracy] noncentral t: %d of 240 points' tails and %d densities reported as failures\n",
              reported_failures, density_failures);
  EXPECT_LT(reported_failures, 12);
  EXPECT_LT(density_failures, 40);
  EXPECT_LT(tails.worst(), 1e-8);
  EXPECT_LT(density.worst(), 1e-8);
}

TEST(TDistribution, QuantileInvertsTheDistributionFunction) {
  WorstError worst("t quantile: rel. error of t");
  for (double df : {1.0, 2.5, 10.0, 200.0, 1e6, 2147483647.0}) {
    for (double delta : {0.0, -1.5, 3.0}) {
      if (delta != 0 && df > 1e4) continue;
      for (double p : {1e-12, 0.025, 0.3, 0.7, 0.975, QUANTILE_PROBABILITY_CAP}) {
        if (delta != 0 && df < 3 && (p < 1e-6 || p > 0.999999)) continue;  // |t| ~ 1e6 and more, see above
        TDistRequest r;
        std::memset(&r, 0, sizeof r);
        r.flags = DIST_QUANTILE;
        r.probability = p;
        r.df = df;
        r.noncentrality = delta;
        ASSERT_EQ(eval_t_dist(&r), 0) << df << " " << delta << " " << p;
        long double want;
        {
          TrapsOff off;
          want = delta == 0 ? quantile(boost::math::students_t_distribution<long double>(df), static_cast<long double>(p))
                            : quantile(boost::math::non_central_t_distribution<long double>(df, delta),
                                       static_cast<long double>(p));
        }
        worst.add_relative(r.x_value, want, "df=%g p=%g", df, p);
      }
    }
  }
  // Linear secant with a relative step test of 2^-26.5.
  EXPECT_LT(worst.worst(), 1e-6);
}

TEST(TDistribution, Identities) {
  for (double df : {0.6, 3.0, 47.0, 1e6}) {
    for (double t : {0.01, 0.8, 3.0, 25.0}) {
      int s = 0;
      // Central: the two tails mirror each other exactly.
      TDistRequest pos = t_at(t, df, 0, &s);
      TDistRequest neg = t_at(-t, df, 0, &s);
      EXPECT_EQ(neg.log_cdf, pos.log_sf);
      EXPECT_EQ(neg.log_sf, pos.log_cdf);
      EXPECT_NEAR(std::exp(pos.log_cdf) + std::exp(pos.log_sf), 1.0, 4e-16);
      if (df < 1 || df > 1e5) continue;  // noncentral: see LargeDfNoncentral
      // Noncentral mirror: P(T <= t; d) = P(T >= -t; -d).
      TDistRequest a = t_at(t, df, 1.7, &s);
      ASSERT_EQ(s, 0);
      TDistRequest b = t_at(-t, df, -1.7, &s);
      ASSERT_EQ(s, 0);
      EXPECT_NEAR(a.log_cdf, b.log_sf, 1e-12 * (1 + std::fabs(a.log_cdf)));
      EXPECT_NEAR(std::exp(a.log_cdf) + std::exp(a.log_sf), 1.0, 1e-15);
      // A vanishing noncentrality tends to the central value.
      TDistRequest n = t_at(t, df, 1e-9, &s);
      ASSERT_EQ(s, 0);
      EXPECT_NEAR(n.log_cdf, pos.log_cdf, 1e-7 * (1 + std::fabs(pos.log_cdf))) << df << " " << t;
      EXPECT_NEAR(n.log_sf, pos.log_sf, 1e-7 * (1 + std::fabs(pos.log_sf))) << df << " " << t;
    }
  }
}

TEST(TDistribution, LargeDfNoncentral) {
  // The noncentral integral runs over a gamma variable of shape df/2 whose
  // relative width is ~sqrt(2/df); with the step 1/sqrt(std_dev) in ln x and
  // 20 halvings it resolves it up to df of about 1e5. Beyond, the answer is
  // a reported failure or a value within the tolerance below.
  WorstError worst("t log tails, noncentral, df 1e4..2^31: |d ln p|");
  int failures = 0;
  for (double df : {1e4, 1e5, 1e7, 2147483647.0}) {
    for (double delta : {-2.0, 1.0, 6.0}) {
      for (double z : {-3.0, 0.0, 2.5}) {
        const double t = delta + z;
        int status = 0;
        TDistRequest r = t_at(t, df, delta, &status);
        if (status != 0) {
          ++failures;
          continue;
        }
        TrapsOff off;
        boost::math::non_central_t_distribution<long double> ref(df, delta);
        worst.add_absolute(r.log_cdf, std::log(cdf(ref, static_cast<long double>(t))), "df=%g ncp=%g", df, delta);
        worst.add_absolute(r.log_sf, std::log(cdf(complement(ref, static_cast<long double>(t)))), "df=%g ncp=%g", df, delta);
      }
    }
  }
  std::printf("[accuracy] noncentral t, df 1e4..2^31: %d of 36 points reported as failures\n", failures);
  EXPECT_LT(worst.worst(), 1e-6);
}

// The noncentral mean delta sqrt(df/2) Gamma((df - 1)/2)/Gamma(df/2), to
// the last places for many degrees of freedom too (a difference of log
// gammas of size df loses digits there). References worked to 50 digits
// (mpmath, mp.dps = 50: 1.5*sqrt(b)*gamma(b - 1/2)/gamma(b), b = df/2),
// rounded to doubles.
TEST(TDistribution, NoncentralMeanToTheLastPlaces) {
  const struct {
    double df, mean;
  } cases[] = {{3, 2.0729648968280128756},      {10, 1.6255834619087154547},  {30, 1.5388492050148736536},
               {31, 1.537552415798717194},      {32, 1.5363394040628153857},  {200, 1.5056544514466107855},
               {10000, 1.5001125117199805903}, {1e7, 1.5000001125000117188}};
  for (const auto& c : cases) {
    int status = 0;
    const TDistRequest r = t_at(1.0, c.df, 1.5, &status);
    ASSERT_EQ(status, 0) << c.df;
    EXPECT_NEAR(r.mean, c.mean, 1e-15 * c.mean) << "df=" << c.df;
  }
}

TEST(TDistribution, PlainNoncentralDistributionFunction) {
  // Series (even and odd chains) for t > 0 and moderate ncp, the
  // integration for ncp > 20 or t < 0 with ncp > 0, the closed forms at
  // t = 0 and ncp = 0.
  WorstError worst("compute_noncentral_t_cdf: abs. error of P");
  for (double df : {1.0, 4.0, 15.0, 200.0}) {
    for (double delta : {-3.0, 0.0, 0.8, 2.5, 7.0, 25.0}) {
      for (double t : {-4.0, -0.5, 0.0, 0.7, 3.0, 9.0, 30.0}) {
        double p = 0;
        ASSERT_EQ(compute_noncentral_t_cdf(t, df, delta, &p), 0) << t << " " << df << " " << delta;
        TrapsOff off;
        const long double want = delta == 0 ? cdf(boost::math::students_t_distribution<long double>(df), t)
                                            : cdf(boost::math::non_central_t_distribution<long double>(df, delta), t);
        worst.add_absolute(p, want, "df=%g ncp=%g", df, delta);
      }
    }
  }
  EXPECT_LT(worst.worst(), 1e-12);
  double p = 0;
  EXPECT_EQ(compute_noncentral_t_cdf(1.0, -1.0, 1.0, &p), 1);
  EXPECT_TRUE(is_missing_result(p));
}

TEST(TDistribution, EngineEdgeCases) {
  int status = 0;
  TDistRequest r = t_at(0.0, 7, 0, &status, DIST_LOG_CDF | DIST_LOG_DENSITY);
  ASSERT_EQ(status, 0);
  EXPECT_DOUBLE_EQ(r.log_cdf, std::log(0.5));
  EXPECT_DOUBLE_EQ(r.log_sf, std::log(0.5));
  EXPECT_NEAR(r.log_density, std::lgamma(4.0) - std::lgamma(3.5) - 0.5 * std::log(M_PI * 7), 1e-14);
  // The degrees of freedom are checked at t = 0 too.
  for (double bad : {0.0, -3.0, std::nan(""), 3e9}) {
    t_at(0.0, bad, 0, &status);
    EXPECT_EQ(status, 1) << bad;
  }
  // Noncentral needs df >= 0.5, for the distribution function and for the
  // density's integration fallback.
  t_at(1.0, 0.4, 1.0, &status);
  EXPECT_EQ(status, 1);
  double log_density = 0;
  EXPECT_EQ(compute_t_log_density(1.0, 0.4, 3.0, &log_density), 1);
  // Moments.
  r = t_at(1.0, 2, 0, &status);
  EXPECT_EQ(r.mean, 0.0);
  EXPECT_TRUE(is_missing_result(r.std_dev));
  r = t_at(1.0, 2, 1, &status);
  EXPECT_TRUE(is_missing_result(r.mean) && is_missing_result(r.std_dev));
  r = t_at(1.0, 8, 0, &status);
  EXPECT_DOUBLE_EQ(r.std_dev, std::sqrt(8.0 / 6.0));
  EXPECT_EQ(r.moments_done, 1);
  // Moments set by an earlier call are kept.
  r.flags = DIST_LOG_CDF;
  r.mean = 42;
  ASSERT_EQ(eval_t_dist(&r), 0);
  EXPECT_EQ(r.mean, 42.0);
  // Median of the central t: the start 1 is bracketed down 50 times and the
  // secant extrapolates toward 0.
  std::memset(&r, 0, sizeof r);
  r.flags = DIST_QUANTILE;
  r.probability = 0.5;
  r.df = 9;
  ASSERT_EQ(eval_t_dist(&r), 0);
  EXPECT_NEAR(r.x_value, 0.0, 1e-6);
  EXPECT_EQ(r.bracket_up, 1.5);
  // Tolerances written back.
  r = t_at(1.0, 5, 0, &status);
  EXPECT_EQ(r.tolerance, 8.881784197001256e-16);
  EXPECT_EQ(r.abs_tolerance, 1.053671212772351e-08);
  EXPECT_EQ(r.rel_tolerance, 1.053671212772351e-08);
  // A quantile needs df >= 2^-26.5.
  std::memset(&r, 0, sizeof r);
  r.flags = DIST_QUANTILE;
  r.probability = 0.9;
  r.df = 1e-9;
  EXPECT_EQ(eval_t_dist(&r), 1);
}

TEST(TDistribution, RequestProtocol) {
  zav_test::check_request_protocol<TDistRequest>(eval_t_dist, [](TDistRequest* r) {
    r->x_value = 0.75;
    r->df = 6;
    r->probability = 0.3;
  });
}

}  // namespace
