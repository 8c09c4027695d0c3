// Regularised incomplete gamma function P(s, x), Q(s, x) and the standard
// gamma distribution in log scale.
//
// Methods: for shapes of 20 and more near the mode Temme's uniform
// asymptotic expansion; otherwise for x below the shape (or below 1) the
// power series of gamma(s, x) (Abramowitz and Stegun 6.5.29) or, for huge
// shapes, its continued fraction; above, for integer and half-integer
// shapes up to 40 the finite sum of Gamma(s, x) in log form
// (ln Q = ln S - x, the half-integers' erfc scaled by e^x), else Legendre's
// continued fraction for Gamma(s, x) (A&S 6.5.31; its even part for shapes
// of 1 and more); for
// x/s >= 100 the asymptotic expansion of Gamma(s, x)
// (A&S 6.5.32); for shapes of 1e9 and more near the mode the Wilson-Hilferty
// cube-root normal approximation (E. B. Wilson and M. M. Hilferty, Proc. Nat.
// Acad. Sci. 17, 1931; A&S 26.4.14). Shapes below 1 are raised by one through
// P(s, x) = P(s + 1, x) + x^s e^-x / Gamma(s + 1). The series and fractions
// are scaled by the density factor x^(s-1) e^-x/Gamma(s), whose log takes
// Stirling's series with ln(x/s) for shapes beyond 100, and for shapes of 10
// and more near the mode mu - ln(1 + mu) (mu = x/s - 1) formed without
// cancellation. When the series and
// fractions do not settle, the upper tail is integrated with the library's
// log-scaled trapezoid quadrature. The plain P and Q (compute_gammainc_pq)
// take the series or Legendre's plain fraction (Wilson-Hilferty for huge
// shapes near the mode), the tail as exp(ln c + ln density factor), with
// no expansion and no integration: the unbiased limits' values rest on
// this form, bit for bit.
#include "probability/gamma_distribution.h"

#include <cmath>

#include "probability/distribution_engine.h"
#include "probability/gamma_temme_coefficients.h"
#include "probability/log_gamma.h"
#include "probability/log_scale.h"
#include "probability/math_constants.h"
#include "probability/normal_distribution.h"

#include "probability/quadrature.h"

namespace zav {

namespace {

constexpr double kHugeShape = 1e9;
constexpr double kRescaleLow = 1.491668147e-154;
constexpr double kRescaleHigh = 1.3407807929943e154;
constexpr double kGuardedLogZero = -1.3407807929943e154;
constexpr double kExpLimit = 709.782712893384;

struct WorkingShape {
  double f;       // s, or s + 1 when s < 1
  bool raised;    // f = s + 1
};

WorkingShape working_shape(double s) { return s >= 1.0 ? WorkingShape{s, false} : WorkingShape{s + 1.0, true}; }

// l = ln(x^(f-1) e^-x / Gamma(f)), the density of shape f at x > 0. The
// plain P and Q (compute_gammainc_pq), on which the unbiased limits rest
// bit for bit, and the density step keep this form; the log tails take
// log_density_factor_tabled below, which does not carry the rounding of
// x/f times f into l near the mode of large shapes.
double log_density_factor(double x, double f) {
  if (f >= 10.0 && std::fabs(x / f - 1.0) <= 0.3) {
    return (f - 1.0) * std::log(x / f) - kLogSqrtTwoPi - 0.5 * std::log(f) -
           compute_stirling_correction(f) + f - x;
  }
  return (f - 1.0) * std::log(x) - x - compute_log_gamma(f);
}

double log1p_minus_x_from_ratio(double s);

// l = ln(x^(f-1) e^-x / Gamma(f)) for the log tails: as log_density_factor,
// with ln Gamma(f) looked up (lookup_log_gamma), and for shapes of 10 and
// more with Stirling's series for Gamma(f); near the mode (|x/f - 1| <= 0.3)
// in terms of mu = x/f - 1 and D = mu - ln(1 + mu):
//   l = -(f - 1) D - mu - ln sqrt(2 pi f) - (ln Gamma(f) - Stirling),
// D formed without cancellation from s = (x - f)/(x + f) (x - f exact
// there). Forming ln(x/f) and multiplying it by f - 1 would carry the
// rounding of x/f, times f, into l: a relative error of up to f times
// 1e-16 in the tail.
double log_density_factor_tabled(double x, double f) {
  const double ratio = x / f;
  if (f >= 10.0) {
    const bool near_mode = std::fabs(ratio - 1.0) <= 0.3;
    // Beyond the table, the same form in ln(x/f) where x/f is far from the
    // limits of the doubles: (f - 1) ln x - ln Gamma(f) would lose the
    // digits of their difference.
    if (near_mode || (f > 100.0 && ratio >= 1e-3 && ratio <= 1e3)) {
      const double rest = -kLogSqrtTwoPi - 0.5 * std::log(f) - compute_stirling_correction(f);
      if (!near_mode) return (f - 1.0) * std::log(ratio) + (f - x) + rest;
      const double d = x - f;
      return -(f - 1.0) * log1p_minus_x_from_ratio(d / (x + f)) - d / f + rest;
    }
  }
  return (f - 1.0) * std::log(x) - x - lookup_log_gamma(f);
}

bool uses_upper_side(double x, double f) { return x > f && x > 1.0; }

// Scales the four values of a recurrence by 2 to minus the older
// numerator's exponent (the rare path of rescale_recurrence, kept out of line
// so that the test inlines into the fraction's loop).
[[gnu::noinline]] void rescale_by_exponent(double* older_num, double* newer_num, double* older_den,
                                           double* newer_den) {
  int e;
  std::frexp(*older_num, &e);
  *older_num = std::ldexp(*older_num, -e);
  *newer_num = std::ldexp(*newer_num, -e);
  *older_den = std::ldexp(*older_den, -e);
  *newer_den = std::ldexp(*newer_den, -e);
}

// Keeps the numerators and denominators of a three-term recurrence in range:
// when the older numerator leaves [2^-511, 2^511] or so, all four values are
// scaled by 2 to minus its exponent.
inline void rescale_recurrence(double* older_num, double* newer_num, double* older_den, double* newer_den) {
  const double m = std::fabs(*older_num);
  if (m >= kRescaleLow && m <= kRescaleHigh) return;
  rescale_by_exponent(older_num, newer_num, older_den, newer_den);
}

// x sum t_k, t_0 = 1/f, t_k = t_(k-1) x/(f + k): the lower tail over the
// density factor. `limit` is the last term index at which the stop test may
// hold; `formed` the number of terms formed after the first.
int gamma_series(double x, double f, double tol, int limit, int formed, double* value) {
  double term = 1.0 / f;
  double sum = term;
  for (int k = 1; k <= formed; ++k) {
    term *= x / (f + k);
    sum += term;
    if (term <= tol * sum) {
      *value = x * sum;
      return k <= limit ? 0 : 1;
    }
  }
  *value = x * sum;
  return 1;
}

// The forward recurrence of a continued fraction: from index `first` to
// `last`, N_i = b_i N_(i-1) + a_i N_(i-2) and D_i the same, with the
// partial numerator and denominator {a_i, b_i} from `coefficients(i)`
// (called once for each i, in order), (n_old, n_new) and (d_old, d_new) the
// two convergents' numerators and denominators before `first` and
// `previous` the convergent they give. Stops when a convergent moves by
// less than `test` times itself; stores it and returns 0 (1 when that
// happened only at index `last`). Without convergence stores the last
// convergent and returns 1.
struct FractionStep {
  double a, b;
};
template <class Coefficients>
int run_fraction(int first, int last, double n_old, double n_new, double d_old, double d_new, double previous,
                 double test, Coefficients coefficients, double* value) {
  for (int i = first; i <= last; ++i) {
    const FractionStep c = coefficients(i);
    const double n = c.b * n_new + c.a * n_old;
    const double d = c.b * d_new + c.a * d_old;
    n_old = n_new;
    d_old = d_new;
    n_new = n;
    d_new = d;
    rescale_recurrence(&n_old, &n_new, &d_old, &d_new);
    const double current = n_new / d_new;
    if (std::fabs(current - previous) < test * current) {
      *value = current;
      return i < last ? 0 : 1;
    }
    previous = current;
  }
  *value = previous;
  return 1;
}

// The fractions of the form c_1/(1 + c_2/(1 + ...)): run_fraction with
// every partial denominator 1, up to index 1000.
template <class Coefficient>
int run_gamma_fraction(int first, double n_old, double n_new, double d_old, double d_new, double previous,
                       double tol, Coefficient coefficient, double* value) {
  return run_fraction(first, 1000, n_old, n_new, d_old, d_new, previous, tol,
                      [&coefficient](int i) { return FractionStep{coefficient(i), 1.0}; }, value);
}

// The lower fraction (x/f)/(1 + w1/(1 + w2/(1 + ...))).
int gamma_lower_fraction(double x, double f, double tol, double* value) {
  const double b_new = 1.0 - x / (f + 1.0);
  return run_gamma_fraction(2, x / f, x / f, 1.0, b_new, (x / f) / b_new, tol, [x, f](int i) {
    const int k = i / 2;
    return (i % 2 == 0) ? k * x / ((f + 2 * k - 1) * (f + 2 * k))
                        : -(f + k) * x / ((f + 2 * k) * (f + 2 * k + 1));
  }, value);
}

// The even part of Legendre's fraction (A&S 6.5.31 contracted two steps at
// a time; DLMF 8.9.2): the upper tail over the density factor as
//   x/(b_1 + a_2/(b_2 + a_3/(b_3 + ...))),  b_n = x + 2n - 1 - f,
//   a_n = (n - 1)(f - n + 1),
// whose convergents are every second one of gamma_upper_fraction's. Each
// step is one product pair and one quotient where the plain fraction takes
// two coefficient quotients and two convergents. The convergents run to
// the value from one side, so the step between two of them bounds the
// remaining error only up to the factor 1/(1 - r) of the rate r: the stop
// test asks a quarter of the tolerance. Stops as run_gamma_fraction does,
// after at most 500 steps (its 1000).
int gamma_upper_even_fraction(double x, double f, double tol, double* value) {
  // (A_0, A_1) = (0, x) and (B_0, B_1) = (1, b_1); b_n steps by 2.
  const double b_1 = x + 1.0 - f;
  double b = b_1;
  return run_fraction(2, 500, 0.0, x, 1.0, b_1, x / b_1, 0.25 * tol, [&b, f](int i) {
    b += 2.0;
    return FractionStep{(i - 1) * (f - (i - 1)), b};
  }, value);
}

// Legendre's fraction 1/(1 + a0/(1 + a1/(1 + ...))), a_2k = (k + 1 - f)/x,
// a_2k+1 = (k + 1)/x: the upper tail over the density factor.
int gamma_upper_fraction(double x, double f, double tol, double* value) {
  // N_-2 = 0, N_-1 = 1, D_-2 = D_-1 = 1.
  return run_gamma_fraction(0, 0.0, 1.0, 1.0, 1.0, 1.0, tol, [x, f](int i) {
    const int k = i / 2;
    return (i % 2 == 0) ? (k + 1 - f) / x : (k + 1) / x;
  }, value);
}

// 1/k and 1/(k + 1/2) for k = 0..40 (entry 0 of the first unused): the
// factors of the finite sums' terms, so that a term is two products.
struct FiniteSumFactors {
  double whole[41], half[41];
  constexpr FiniteSumFactors() : whole{}, half{} {
    for (int k = 1; k <= 40; ++k) whole[k] = 1.0 / k;
    for (int k = 0; k <= 40; ++k) half[k] = 1.0 / (k + 0.5);
  }
};
constexpr FiniteSumFactors kFiniteSumFactors;

// Q(f, x) of a whole or half-integer shape f (1 <= f <= 40) above the mode
// as the finite sum it is (A&S 6.5.13 and 6.5.15 with 6.5.19):
//   Q(f, x) = e^-x sum_{k<f} x^k/k!                         (whole f),
//   Q(f, x) = erfc(sqrt x) + e^-x sqrt x sum_{k<n} x^k/Gamma(k + 3/2)
//                                                          (f = n + 1/2),
// as ln Q = -x + ln S with S the sum, plus e^x erfc(sqrt x) (the scaled
// erfc, no exponential) for a half-integer f: one logarithm, and neither
// ln x nor ln Gamma(f). The terms are positive and formed forward,
// t_k = t_(k-1) x/k (or x/(k + 1/2)). Also Q itself, as e^-x S, where e^-x
// (formed beside the sum) is a normal double, so that the complement does
// not wait for the exponential of ln Q; else from e^(ln Q), which is 0 below
// -746. False where f has no such sum.
bool gamma_finite_upper_tail(double x, double f, double* log_q, double* q) {
  if (!(f <= 40.0)) return false;
  const int n = static_cast<int>(f);
  const bool whole = n == f;
  if (!whole && n + 0.5 != f) return false;
  const double scale = x < -EXP_UNDERFLOW_CUTOFF ? std::exp(-x) : 0.0;
  double term = 1.0, sum = 1.0;
  if (whole) {
    for (int k = 1; k < n; ++k) {
      term *= x * kFiniteSumFactors.whole[k];
      sum += term;
    }
  } else {
    // The sum over Gamma(k + 3/2) in units of its first term 1/Gamma(3/2),
    // with the scaled erfc.
    for (int k = 1; k < n; ++k) {
      term *= x * kFiniteSumFactors.half[k];
      sum += term;
    }
    const double root = std::sqrt(x);
    sum = compute_erfc_scaled(root) + root * sum * (2.0 / kSqrtPi);
  }
  const double h = std::log(sum) - x;
  *log_q = h;
  *q = scale > 0.0 ? at_most(scale * sum, 1.0) : (h < -746.0 ? 0.0 : std::exp(h));
  return true;
}

// The uniform asymptotic expansion of N. M. Temme ("The asymptotic
// expansion of the incomplete gamma functions", SIAM J. Math. Anal. 10,
// 1979; DLMF 8.12): with mu = x/a - 1 and eta^2/2 = mu - ln(1 + mu) (eta of
// the sign of mu),
//   Q(a, x) = erfc(eta sqrt(a/2))/2 + R,  P(a, x) = erfc(-eta sqrt(a/2))/2 - R,
//   R = e^(-a eta^2/2)/sqrt(2 pi a) sum_k c_k(eta) a^-k,
// the c_k as Taylor series in eta (gamma_temme_coefficients.h). It serves
// for shapes of 20 and more within 0.4 a of the mode while y^2 = a eta^2/2 is
// at most 10 (tails down to 1e-6 or so): there nine terms and polynomials of
// degree 20 reach the double precision, in a fixed number of operations
// where the series and fractions run O(sqrt a) steps. Beyond y^2 = 10 the
// error of the erfc grows with y^2 times that of its argument. eta comes
// from s = (x - a)/(x + a) without cancellation: mu - ln(1 + mu) =
// 2 s^2 (1/(1 - s) - s T(s^2)), T(u) = sum_{j>=1} u^(j-1)/(2j + 1).
constexpr double kTemmeShape = 20.0;
constexpr double kTemmeReach = 0.4;
constexpr double kTemmeSquareLimit = 10.0;

template <int N>
double ascending_horner(const double (&c)[N], double t) {
  double r = c[N - 1];
  for (int i = N - 2; i >= 0; --i) r = r * t + c[i];
  return r;
}

// The powers t, t^2, t^4, t^8 and t^16 that estrin() reads.
struct EstrinPowers {
  double p[5];
  explicit EstrinPowers(double t) {
    p[0] = t;
    for (int i = 1; i < 5; ++i) p[i] = p[i - 1] * p[i - 1];
  }
};

// sum_{n<N} c[n] t^n (N <= 32) by Estrin's scheme: the lower half plus
// t^m times the upper half, m the largest power of two below N, each half
// alike. Its additions nest about log2 N deep where Horner's rule nests N
// deep, so that the terms, small against the leading ones for the |t| < 1
// it serves, are summed in a fraction of the latency.
template <int N>
[[gnu::always_inline]] inline double estrin(const double* c, const EstrinPowers& t) {
  static_assert(N >= 1 && N <= 32);
  if constexpr (N == 1) {
    return c[0];
  } else if constexpr (N == 2) {
    return c[0] + c[1] * t.p[0];
  } else {
    constexpr int m = N > 16 ? 16 : (N > 8 ? 8 : (N > 4 ? 4 : 2));
    constexpr int level = m == 16 ? 4 : (m == 8 ? 3 : (m == 4 ? 2 : 1));
    return estrin<m>(c, t) + estrin<N - m>(c + m, t) * t.p[level];
  }
}

template <int N>
[[gnu::always_inline]] inline double estrin(const double (&c)[N], const EstrinPowers& t) {
  return estrin<N>(&c[0], t);
}

// T(u) = sum_{j>=1} u^(j-1)/(2j + 1) to 15 terms, for u = s^2 <= 1/16 (the
// next term is below 1e-18).
double odd_reciprocal_series(double u) {
  constexpr double kOdd[] = {1.0 / 3,  1.0 / 5,  1.0 / 7,  1.0 / 9,  1.0 / 11, 1.0 / 13, 1.0 / 15, 1.0 / 17,
                             1.0 / 19, 1.0 / 21, 1.0 / 23, 1.0 / 25, 1.0 / 27, 1.0 / 29, 1.0 / 31};
  return estrin(kOdd, EstrinPowers(u));
}

// mu - ln(1 + mu) = 2 s^2 (1/(1 - s) - s T(s^2)) for s = mu/(2 + mu),
// |s| <= 1/4.
double log1p_minus_x_from_ratio(double s) {
  const double u = s * s;
  return 2.0 * u * (1.0 / (1.0 - s) - s * odd_reciprocal_series(u));
}

// Both log tails at x for shape a by the expansion; false where it does not
// serve (the caller then runs the series or a fraction).
bool temme_log_tails(double x, double a, double* log_cdf, double* log_sf) {
  const double d = x - a;
  if (!(a >= kTemmeShape && a < kHugeShape && std::fabs(d) <= kTemmeReach * a)) return false;
  const double s = d / (x + a);
  const double u = s * s;  // at most 1/16 within the reach
  const double t = odd_reciprocal_series(u);
  const double root = std::sqrt(1.0 / (1.0 - s) - s * t);
  const double eta = 2.0 * s * root;
  const double y2 = a * (2.0 * u * root * root);
  if (!(y2 <= kTemmeSquareLimit)) return false;
  // sum_k c_k(eta) a^-k, each c_k and the sum over k by Estrin's scheme.
  const EstrinPowers e(eta);
  const double c[] = {estrin(kTemme0, e), estrin(kTemme1, e), estrin(kTemme2, e), estrin(kTemme3, e), estrin(kTemme4, e),
                      estrin(kTemme5, e), estrin(kTemme6, e), estrin(kTemme7, e), estrin(kTemme8, e)};
  const double series = estrin(c, EstrinPowers(1.0 / a));
  const double r = std::exp(-y2) * series * kInvSqrtTwoPi / std::sqrt(a);
  const bool upper = d > 0.0;
  const double small = 0.5 * compute_erfc(std::sqrt(y2)) + (upper ? r : -r);
  if (!(small > 0.0 && small < 1.0)) return false;
  const double h = std::log(small), other = compute_log1p(-small);
  *log_sf = upper ? h : other;
  *log_cdf = upper ? other : h;
  return true;
}

}  // namespace

// The inversion's error falls as a^-4: below 1e-7 from shape 12 on (2e-8 at 20).
constexpr double kTemmeInversionShape = 12.0;

bool invert_gamma_temme(double a, double z, double* x) {
  if (!(a >= kTemmeInversionShape && a < kHugeShape)) return false;
  const double eta0 = z / std::sqrt(a);
  if (!(std::fabs(eta0) <= 1.0)) return false;
  const double w = 1.0 / a;
  const double eta = eta0 + w * (ascending_horner(kTemmeInverse1, eta0) +
                                 w * (ascending_horner(kTemmeInverse2, eta0) +
                                      w * ascending_horner(kTemmeInverse3, eta0)));
  *x = a + a * ascending_horner(kTemmeMu, eta);
  return *x > 0.0;
}

double compute_log1p_guarded(double y) {
  if (std::isnan(y) || y == -1.0) return kGuardedLogZero;
  return compute_log1p(y);
}

int eval_gamma_dist(GammaRequest* r) {
  if (!is_valid_request_flags(static_cast<int32_t>(r->flags))) return 1;
  r->tolerance = std::fmax(r->tolerance, ENGINE_TOLERANCE_FLOOR);
  r->abs_tolerance = std::fmax(r->abs_tolerance, 2.225073858507202e-305 / r->tolerance);
  return run_distribution_engine(r, solve_gamma_quantile, compute_gamma_log_cdf, [](GammaRequest* q) {
    return compute_gamma_log_density(q->x_value, q->shape, &q->log_density);
  });
}

double compute_gamma_log_density_factor(double x, double f) { return log_density_factor_tabled(x, f); }

int compute_gamma_log_density(double x, double s, double* result) {
  if (std::isnan(x) || std::isnan(s) || x < 0.0 || s <= 0.0) return 1;
  if (x == 0.0) {
    *result = s == 1.0 ? 0.0 : MISSING_RESULT;
    return 0;
  }
  *result = log_density_factor(x, s);
  return 0;
}

namespace {

int gamma_log_tails(GammaRequest* r, bool with_density);

// compute_gamma_log_cdf; without the density its by-product log_density is
// left unset where forming it would be extra work (the tails are the same).
int gamma_log_cdf(GammaRequest* r, bool with_density) {
  const double x = r->x_value;
  const double s = r->shape;
  if (std::isnan(x) || std::isnan(s) || x < 0.0 || s <= 1e-9) return 1;
  if (x == 0.0) {
    r->log_cdf = LOG_OF_ZERO;
    r->log_sf = 0.0;
    r->log_density = s > 1.0 ? LOG_OF_ZERO : (s == 1.0 ? 0.0 : LOG_OF_INFINITY);
    return 0;
  }
  r->tolerance = at_least(r->tolerance, SERIES_TOLERANCE_FLOOR);
  int status = (x / s >= 100.0 && s >= 0.5) ? compute_gamma_asymptotic_tail(r)
                                            : gamma_log_tails(r, with_density);
  if (status != 0) status = integrate_gamma_log_cdf(r);
  if (status == 0 && (r->log_cdf > 0.0 || r->log_sf > 0.0)) return 1;
  return status;
}

// compute_gamma_log_tails; without the density, log_density is left unset
// where the expansion or a finite sum gives the tails.
int gamma_log_tails(GammaRequest* r, bool with_density) {
  const double x = r->x_value;
  const double s = r->shape;
  const WorkingShape w = working_shape(s);
  const double f = w.f;
  r->shape_minus_1 = f - 1.0;
  const bool upper = uses_upper_side(x, f);
  // The expansion and the finite sums need no density factor: formed after
  // them only for a caller that wants it.
  if (!w.raised && temme_log_tails(x, f, &r->log_cdf, &r->log_sf)) {
    if (with_density) r->log_density = log_density_factor_tabled(x, f);
    return 0;
  }
  double h, q;
  if (!w.raised && upper && gamma_finite_upper_tail(x, f, &h, &q)) {
    if (with_density) r->log_density = log_density_factor_tabled(x, f);
    r->log_sf = h;
    r->log_cdf = compute_log1p_guarded(-q);
    return 0;
  }
  const double l = log_density_factor_tabled(x, f);
  r->log_density = l;
  const double density = !w.raised && l > EXP_UNDERFLOW_CUTOFF && l < kExpLimit ? std::exp(l) : 0.0;
  int status;
  if (f >= kHugeShape) {
    if (std::fabs(x - f) <= 0.02 * f + 0.7 * std::sqrt(f)) return compute_gamma_wh_log_tails(r);
    status = upper ? eval_gamma_upper_fraction(r) : eval_gamma_lower_fraction(r);
  } else if (upper) {
    status = eval_gamma_upper_fraction(r);
  } else {
    status = sum_gamma_series(r);
    if (status != 0) status = eval_gamma_lower_fraction(r);
  }
  if (status != 0) return 1;
  const double v = r->tail_value;
  if (w.raised) {
    if (upper) {
      if (!(v > 1.0)) return 1;
      h = std::log(v - 1.0) + l;
    } else {
      h = compute_log1p_guarded(v) + l;
    }
    r->log_density = std::log(s) - std::log(x) + l;
  } else {
    if (!(v > 0.0)) return 1;
    h = std::log(v) + l;
  }
  // The other tail from the tail itself, v e^l, where e^l (formed beside
  // the series or fraction) is a normal double: the complement then does not
  // wait for the exponential of ln v + l. Else from e^h, which is 0 below
  // -746 (no exponential formed there).
  const double tail = !w.raised && density > 0.0 ? at_most(density * v, 1.0) : (h < -746.0 ? 0.0 : std::exp(h));
  const double other = compute_log1p_guarded(-tail);
  if (upper) {
    r->log_sf = h;
    r->log_cdf = other;
  } else {
    r->log_cdf = h;
    r->log_sf = other;
  }
  return 0;
}

}  // namespace

int compute_gamma_log_cdf(GammaRequest* r) { return gamma_log_cdf(r, true); }

int compute_gamma_log_tails(GammaRequest* r) { return gamma_log_tails(r, true); }

// Kept out of line: inlined into a caller that reads the point and the
// shape from its own block and stores the tails back, the compiler moves
// both pairs as 16-byte loads, each of which waits for the two 8-byte
// stores it reads to reach the cache (some 20 cycles apiece).
[[gnu::noinline]] int compute_gamma_log_tail_pair(double x, double shape, double tolerance, double* log_cdf,
                                                  double* log_sf) {
  GammaRequest r;
  r.x_value = x;
  r.shape = shape;
  r.tolerance = tolerance;
  r.active_quadrature = nullptr;
  if (gamma_log_cdf(&r, false) != 0) return 1;
  *log_cdf = r.log_cdf;
  *log_sf = r.log_sf;
  return 0;
}

int sum_gamma_series(GammaRequest* r) {
  return gamma_series(r->x_value, r->shape_minus_1 + 1.0, r->tolerance, 1999, 2001, &r->tail_value);
}

int eval_gamma_lower_fraction(GammaRequest* r) {
  return gamma_lower_fraction(r->x_value, r->shape_minus_1 + 1.0, r->tolerance, &r->tail_value);
}

int eval_gamma_upper_fraction(GammaRequest* r) {
  const double f = r->shape_minus_1 + 1.0;
  // A raised shape subtracts 1 from the value, which would magnify the
  // even part's error: there the plain fraction.
  if (r->shape < 1.0) return gamma_upper_fraction(r->x_value, f, r->tolerance, &r->tail_value);
  return gamma_upper_even_fraction(r->x_value, f, r->tolerance, &r->tail_value);
}

int compute_gamma_wh_log_tails(GammaRequest* r) {
  const double s = r->shape;
  const double z = (std::cbrt(r->x_value / s) - 1.0 + 1.0 / (9.0 * s)) * std::sqrt(9.0 * s);
  double density;
  return compute_norm_log_tails(z, &r->log_cdf, &r->log_sf, &density);
}

int compute_gamma_asymptotic_tail(GammaRequest* r) {
  const double x = r->x_value;
  const double s = r->shape;
  r->shape_minus_1 = s - 1.0;
  double term = 1.0;
  double sum = 0.0;
  int status = 1;
  for (int k = 1; k <= 100; ++k) {
    if (k > 1 && std::fabs(term) <= 1e-12 * std::fabs(sum)) {
      status = k - 1 <= 98 ? 0 : 1;
      break;
    }
    term *= (s - k) / x;
    sum += term;
  }
  r->log_density = (s - 1.0) * std::log(x) - compute_log_gamma(s) - x;
  r->log_sf = compute_log1p_guarded(sum) + r->log_density;
  r->log_cdf = compute_log1p_guarded(-std::exp(r->log_sf));
  return status;
}

int gamma_integrand(double t, void* request, double* value) {
  GammaRequest* r = static_cast<GammaRequest*>(request);
  QuadratureControl* q = r->active_quadrature;
  const double lambda = r->shape_minus_1 * std::log(t) - t;
  if (lambda > q->running_exponent) {
    if (!(std::fabs(lambda) <= 2147483647.0)) return 1;
    q->running_exponent = static_cast<int32_t>(lambda);
  }
  *value = std::exp(lambda - q->running_exponent);
  return 0;
}

int integrate_gamma_log_cdf(GammaRequest* r) {
  const double x = r->x_value;
  const double s = r->shape;
  const WorkingShape w = working_shape(s);
  const double f = w.f;
  r->shape_minus_1 = f - 1.0;
  QuadratureControl q = make_log_scaled_quadrature(QUADRATURE_HALF_LINE, r->tolerance, 30, gamma_integrand, r);
  q.range_lower = x;
  q.initial_step = 1.0 / std::fmax(std::log(f), 1.0);
  const double mode = std::fmax(f - 1.0, 0.0);
  q.start = x <= mode ? mode : x * (1.0 / f + 1.0);
  q.early_exit = 1;
  r->active_quadrature = &q;
  double result;
  const int failed = integrate_quadrature(&q, &result);
  r->active_quadrature = nullptr;
  if (failed != 0 || !(result > 0.0)) return 1;
  const double log_gamma_f = compute_log_gamma(f);
  const double big_l = std::log(result) + q.running_exponent - log_gamma_f;
  if (!w.raised) {
    r->log_density = (f - 1.0) * std::log(x) - log_gamma_f - x;
    r->log_sf = std::fmin(big_l, 0.0);
  } else {
    const double d = s * std::log(x) - log_gamma_f - x;
    if (big_l <= d) return 1;
    r->log_sf = std::fmin(big_l + compute_log1p_guarded(-std::exp(d - big_l)), 0.0);
    r->log_density = std::log(s) - std::log(x) + d;
  }
  r->log_cdf = compute_log1p_guarded(-std::exp(r->log_sf));
  return 0;
}

double start_gamma_quantile(GammaRequest* r) {
  r->bracket_up = 1.5;
  r->bracket_down = 0.7;
  const double s = r->shape;
  return std::fmax(s + std::sqrt(s) * compute_norm_quantile(r->probability), 1.0);
}

int solve_gamma_quantile(GammaRequest* r) {
  const double s = r->shape;
  const double p = r->probability;
  if (std::isnan(s) || s <= 1e-9) return 1;
  // A negative p has no logarithm: rejected here rather than left to fail
  // inside the search.
  if (std::isnan(p) || p <= 0.0 || p > QUANTILE_PROBABILITY_CAP) return 1;
  QuantileSearch search{};
  search.evaluate = evaluate_log_cdf_probe<GammaRequest, compute_gamma_log_cdf>;
  search.start = start_gamma_quantile(r);
  search.rel_tolerance = 1e-7;
  search.abs_tolerance = r->abs_tolerance;
  search.log_scale = 1;
  search.min_secant_x = SMALLEST_NORMAL_HIGH;
  return run_quantile_search(r, search);
}

double compute_gamma_wilson_hilferty(double f, double x, double* q) {
  const double ratio = x / f;
  if (ratio > 1000.0) {
    *q = 0.0;
    return 1.0;
  }
  if (ratio < 0.001) {
    *q = 1.0;
    return 0.0;
  }
  const double k = 9.0 * f;
  const double root_k = std::sqrt(k);
  const double z = (std::cbrt(ratio) - 1.0 + 1.0 / k) * root_k;
  const double z2 = z * z;
  const double phi = kInvSqrtTwoPi * std::exp(-z2 / 2.0);
  const double delta = phi * ((z2 / 3.0 - 1.0) * z / 4.0 - (7.0 - z2 * (4.0 + z2)) / (15.0 * root_k)) / k;
  const double t = compute_norm_cdf(-std::fabs(z));
  double p;
  if (z > 0.0) {
    *q = t - delta;
    p = 1.0 - *q;
  } else {
    p = t + delta;
    *q = 1.0 - p;
  }
  return p;
}

int compute_gammainc_pq(double x, double s, double* p, double* q, double* density) {
  constexpr double tol = SERIES_TOLERANCE_FLOOR;
  auto fail = [&]() {
    *p = *q = -2.0;
    *density = 0.0;
    return 1;
  };
  if (std::isnan(x) || std::isnan(s) || x < 0.0 || s < 0.0) return fail();
  if (s == 0.0) {
    *p = 1.0;
    *q = 0.0;
    *density = 0.0;
    return 0;
  }
  if (x == 0.0) {
    *p = 0.0;
    *q = 1.0;
    *density = s == 1.0 ? 1.0 : 0.0;
    return 0;
  }
  const WorkingShape w = working_shape(s);
  const double f = w.f;
  const double l = log_density_factor(x, f);
  bool upper = uses_upper_side(x, f);
  double tail;
  if (f >= kHugeShape && std::fabs(x - f) <= 0.02 * f + 0.7 * std::sqrt(f)) {
    double wq;
    const double wp = compute_gamma_wilson_hilferty(f, x, &wq);
    upper = !(wp < wq);
    tail = upper ? wq : wp;
    *density = std::exp(l);
  } else {
    double c;
    int status;
    if (upper) {
      status = gamma_upper_fraction(x, f, tol, &c);
    } else if (f >= kHugeShape) {
      status = gamma_lower_fraction(x, f, tol, &c);
    } else {
      // The terms fall off over a few standard deviations sqrt(f) of the
      // shape, so large shapes need more of them than the fixed 2000.
      const int terms = 2000 + static_cast<int>(12.0 * std::sqrt(f));
      status = gamma_series(x, f, tol, terms, terms, &c);
    }
    if (status != 0 || !(c > 0.0)) return fail();
    tail = std::exp(std::log(c) + l);
    double d = l < -kExpLimit ? 0.0 : (l > kExpLimit ? 1.7976931348623157e308 : std::exp(l));
    if (w.raised) {
      tail = upper ? tail - d : tail + d;
      d = d * s / x;
    }
    *density = d;
  }
  tail = std::fmax(std::fmin(tail, 1.0), 0.0);
  if (upper) {
    *q = tail;
    *p = 1.0 - tail;
  } else {
    *p = tail;
    *q = 1.0 - tail;
  }
  return 0;
}

}  // namespace zav
