// Log gamma, Stirling remainder, log beta, multivariate log gamma and beta,
// and the table of ln Gamma at whole and half-integers.
//
// ln Gamma(x): for x >= 15 Stirling's series with six terms of the remainder
// (Bernoulli numbers B2..B12); below, reduction by the recurrence
// Gamma(x + 1) = x Gamma(x) to [1, 2] and a rational approximation about 1
// or 2 whose constant terms are the derivatives -gamma and 1 - gamma of
// ln Gamma there (in the manner of W. J. Cody and K. E. Hillstrom,
// "Chebyshev approximations for the natural logarithm of the gamma
// function", Math. Comp. 21, 1967). The multivariate gamma follows
// Gamma_p(x) = pi^(p(p-1)/4) prod_j Gamma(x - j/2) (Anderson, "An
// Introduction to Multivariate Statistical Analysis", 1958).
#include "probability/log_gamma.h"

#include <cmath>

#include "probability/distribution_request.h"
#include "probability/log_scale.h"
#include "probability/math_constants.h"

namespace zav {

namespace {

constexpr double kLogGammaThreeHalves = -0.12078223763524522;
constexpr double kUnitTolerance = 1.110223024625157e-16;

// Horner evaluation, coefficients highest power first.
template <int N>
double horner(const double (&c)[N], double t) {
  double r = c[0];
  for (int i = 1; i < N; ++i) r = r * t + c[i];
  return r;
}

constexpr double kP1[] = {0.002126546376940967, 0.05692342633165193, 0.36252537533106266,
                          0.7494577256954738,   0.2079812846119617,  -0.8017986934675778,
                          -0.5772156649015329};
constexpr double kQ1[] = {0.0005124543681927987, 0.026724016735058816, 0.31469269123782706,
                          1.4276752135116328,    2.9550965510668346,   2.8139668163177345,
                          1.0};
constexpr double kP2[] = {9.627912858833401e-05, 0.004410493669232917, 0.05678875296955259,
                          0.3098673634213962,    0.8058203645027399,   0.9712118746069075,
                          0.42278433509846713};
constexpr double kQ2[] = {2.1326962979603636e-05, 0.0016767266689027731, 0.03194668377437606,
                          0.24611091348667924,    0.8949255863507323,    1.5344580849517535,
                          1.0};

// ln Gamma(k/2) for k = 0..kTabledHalves, each formed once, at load, by
// compute_log_gamma (entry 0 is its -99 for x = 0).
constexpr int kTabledHalves = 200;

struct HalfIntegerLogGammas {
  double value[kTabledHalves + 1];
  HalfIntegerLogGammas() {
    for (int k = 0; k <= kTabledHalves; ++k) value[k] = compute_log_gamma(k / 2.0);
  }
};

const HalfIntegerLogGammas kHalfIntegerLogGammas;

}  // namespace

double lookup_log_gamma(double x) {
  const double halves = 2.0 * x;
  if (halves >= 0.0 && halves <= kTabledHalves) {
    const int k = static_cast<int>(halves);
    if (k == halves) return kHalfIntegerLogGammas.value[k];
  }
  return compute_log_gamma(x);
}

double compute_stirling_correction(double x) {
  constexpr double c[] = {-0.0019175269175269176, 0.0008417508417508417, -0.0005952380952380953,
                          0.0007936507936507937,  -0.002777777777777778, 0.08333333333333333};
  const double r = 1.0 / x;  // (1/x)^2 rather than 1/x^2: no overflow for huge x
  return horner(c, r * r) * r;
}

double compute_log_gamma(double x) {
  if (std::isnan(x) || x <= 2.225073858507202e-308) return -99.0;
  if (std::fabs(x - 1.0) < kUnitTolerance || std::fabs(x - 2.0) < kUnitTolerance) return 0.0;
  // ln Gamma(1/2), the second shape of every t distribution's beta function,
  // as the reduction below forms it (ln 2 + ln Gamma(3/2)).
  if (x == 0.5) return kLn2 + kLogGammaThreeHalves;
  if (x >= 15.0) {
    return kLogSqrtTwoPi - x + (x - 0.5) * std::log(x) + compute_stirling_correction(x);
  }
  double factor = 1.0;
  double y = x;
  while (y < 1.0) {
    factor /= y;
    y += 1.0;
  }
  while (y > 2.0) {
    y -= 1.0;
    factor *= y;
  }
  if (std::fabs(x - 0.5 - static_cast<double>(static_cast<int32_t>(x))) < kUnitTolerance) {
    return std::log(factor) + kLogGammaThreeHalves;
  }
  double r;
  if (y >= 1.5) {
    const double t = y - 2.0;
    r = t * horner(kP2, t) / horner(kQ2, t);
  } else {
    const double t = y - 1.0;
    r = t * horner(kP1, t) / horner(kQ1, t);
  }
  return std::log(factor) + r;
}

double compute_log_beta(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return a + b;  // not rejected: NaN flows through
  if (a <= 0.0 || b <= 0.0) return 99.0;
  if (a < b) {
    const double t = a;
    a = b;
    b = t;
  }
  const double c = a + b;
  if (a >= 15.0) {
    return (c - 0.5) * compute_log1p(-b / c) - b * std::log(a) + b + lookup_log_gamma(b) +
           compute_stirling_correction(a) - compute_stirling_correction(c);
  }
  return lookup_log_gamma(a) + lookup_log_gamma(b) - lookup_log_gamma(c);
}

int compute_log_mv_gamma(double x, int32_t p, double* result) {
  *result = MISSING_RESULT;
  if (p <= 0 || std::isnan(x)) return 1;
  const double y = x - (p - 1) / 2.0;
  if (y <= 0.0) return 1;
  // chain[0]: ln Gamma(y + j/2) for the last even j, chain[1] for the last odd j.
  double chain[2];
  chain[0] = compute_log_gamma(y);
  if (chain[0] == -99.0) return 1;
  double s = chain[0] + static_cast<double>(p) * (p - 1) / 4.0 * kLogPi;
  if (p == 1) {
    *result = s;
    return 0;
  }
  chain[1] = compute_log_gamma(y + 0.5);
  if (chain[1] == -99.0) return 1;
  s += chain[1];
  for (int32_t j = 2; j < p; ++j) {
    const double z = y + (j - 2) / 2.0;  // ln Gamma(z + 1) = ln Gamma(z) + ln z
    chain[j % 2] += std::log(z);
    s += chain[j % 2];
  }
  *result = s;
  return 0;
}

int compute_log_mv_beta(double a, double b, int32_t p, double* result) {
  const double d = (p - 1) / 2.0;
  if (p <= 0) return 1;
  // NaN arguments are not rejected here; they fail in the log gammas below.
  if ((!std::isnan(a) && a <= d) || (!std::isnan(b) && b <= d)) return 1;
  if (p == 1) {
    *result = compute_log_beta(a, b);
    return 0;
  }
  double ga, gb, gc;
  if (compute_log_mv_gamma(a, p, &ga) != 0) return 1;
  if (compute_log_mv_gamma(b, p, &gb) != 0) return 1;
  if (compute_log_mv_gamma(a + b, p, &gc) != 0) return 1;
  *result = ga + gb - gc;
  return 0;
}

}  // namespace zav
