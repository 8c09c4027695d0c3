// The upper tail of the central t distribution for many degrees of freedom.
//
// With q = t^2/df, A = df/2 and u0 = ln(1 + q), P(|T| > t) = I_x(A, 1/2) at
// x = 1/(1 + q), and the substitution s = e^-v in the beta integral gives
//   I_x(A, 1/2) = (1/B(A, 1/2)) int_u0^inf e^(-A v) (1 - e^-v)^(-1/2) dv.
// Since 1 - e^-v = e^(-v/2) v sinh(v/2)/(v/2), the integrand is
// e^(-T v) v^(-1/2) phi(v) with T = A - 1/4 and
// phi(v) = (sinh(v/2)/(v/2))^(-1/2) = sum_n c_n v^(2n), an even function
// whose series converges for |v| < 2 pi. Integrated term by term,
//   I = Gamma(1/2, z)/(B(A, 1/2) sqrt T) sum_n c_n H_2n,  z = T u0,
// with H_k = Gamma(k + 1/2, z)/(Gamma(1/2, z) T^k) from the upward
// recurrence of the upper incomplete gamma function,
//   H_0 = 1,  H_(k+1) = ((k + 1/2) H_k + h u0^k)/T,  h = sqrt(z) e^-z/Gamma(1/2, z),
// whose terms are all positive, and Gamma(1/2, z) = 2 sqrt(pi) Q(sqrt(2 z))
// with Q the upper tail of the standard normal distribution. This is the
// expansion of the incomplete beta function in incomplete gamma functions
// for one large parameter (A. R. DiDonato and A. H. Morris, "Algorithm 708:
// significant digit computation of the incomplete beta function ratios",
// ACM Trans. Math. Software 18, 1992, their BGRAT), here with its half-integer
// orders in closed form. Its leading term is the normal approximation
// Q(sqrt((2 df - 1) ln(1 + q)/2)).
//
// The terms fall like max(u0/(2 pi), 2n/(2 pi T))^(2n): from 20 degrees of
// freedom and for u0 up to 1.5 fewer than 20 of them reach a unit in the
// last place. Beyond that reach (far tails) the caller keeps the beta engine.
#include "probability/t_tail_expansion.h"

#include <array>
#include <cmath>

#include "probability/log_scale.h"
#include "probability/math_constants.h"
#include "probability/normal_distribution.h"

namespace zav {

namespace {

// The smallest df served, and the reach in u0.
constexpr double kSmallestDf = 20.0;
constexpr double kReach = 1.5;
constexpr int kTerms = 40;
constexpr double kSumTolerance = 0x1p-56;

// The Taylor coefficients of phi in v^2: the power alpha = -1/2 of
// P(x) = sum_k p_k x^k, p_k = 1/(4^k (2k + 1)!) (sinh(v/2)/(v/2) in x = v^2),
// by J. C. P. Miller's recurrence for the powers of a series (D. E. Knuth,
// The Art of Computer Programming 2, 4.7):
//   c_0 = 1,  c_k = (1/k) sum_(j=1..k) ((alpha + 1) j - k) p_j c_(k-j).
constexpr std::array<double, kTerms> make_phi_coefficients() {
  constexpr double alpha = -0.5;
  std::array<double, kTerms> p{}, c{};
  double factor = 1.0;  // 4^k (2k + 1)!
  for (int k = 0; k < kTerms; ++k) {
    if (k > 0) factor *= 4.0 * (2.0 * k) * (2.0 * k + 1.0);
    p[k] = 1.0 / factor;
  }
  c[0] = 1.0;
  for (int k = 1; k < kTerms; ++k) {
    double s = 0.0;
    for (int j = 1; j <= k; ++j) s += ((alpha + 1.0) * j - k) * p[j] * c[k - j];
    c[k] = s / k;
  }
  return c;
}

constexpr std::array<double, kTerms> kPhi = make_phi_coefficients();
static_assert(kPhi[1] == -1.0 / 48.0);

// ln(Gamma(A + 1/2)/(Gamma(A) sqrt(A))) = sum_k d_k A^-(2k-1) with
// d_k = -(2 - 2^(1-2k)) B_2k/(2k (2k - 1)), the difference of the Stirling
// series of ln Gamma at A + 1/2 and at A (B_n(1/2) = -(1 - 2^(1-n)) B_n);
// ten terms reach 3e-20 from A = 10.
constexpr int kStirlingTerms = 10;
constexpr double kBernoulli[kStirlingTerms][2] = {{1, 6},       {-1, 30}, {1, 42},      {-1, 30},     {5, 66},
                                                  {-691, 2730}, {7, 6},   {-3617, 510}, {43867, 798}, {-174611, 330}};

constexpr std::array<double, kStirlingTerms> make_ratio_coefficients() {
  std::array<double, kStirlingTerms> d{};
  double half_power = 0.5;  // 2^(1-2k)
  for (int k = 1; k <= kStirlingTerms; ++k) {
    const double b = kBernoulli[k - 1][0] / kBernoulli[k - 1][1];
    d[k - 1] = -(2.0 - half_power) * b / ((2.0 * k) * (2.0 * k - 1.0));
    half_power /= 4.0;
  }
  return d;
}

constexpr std::array<double, kStirlingTerms> kRatio = make_ratio_coefficients();
static_assert(kRatio[0] == -1.0 / 8.0);

// ln(Gamma(A + 1/2)/(Gamma(A) sqrt(A))), a small number (about -1/(8 A))
// formed without the cancellation of its log gammas.
double log_gamma_ratio_over_root(double a) {
  const double r = 1.0 / a, r2 = r * r;
  double s = kRatio[kStirlingTerms - 1];
  for (int k = kStirlingTerms - 2; k >= 0; --k) s = s * r2 + kRatio[k];
  return s * r;
}

}  // namespace

int expand_t_upper_tail(double df, double q, double* log_upper, double* log_density) {
  if (!(df >= kSmallestDf) || !(q > 0.0)) return 1;
  // The tail's exponent is about A u0: u0 to a unit in its last place (the
  // library log1p; ln(1 + q) loses the bits of q that 1 + q rounds away).
  const double u0 = std::log1p(q);
  if (!(u0 <= kReach)) return 1;
  const double a = df / 2.0;
  const double t = a - 0.25;
  const double inv_t = 1.0 / t;
  const double z = t * u0;
  // ln Q(sqrt(2 z)) = ln(erfc(sqrt z)/2) and h = sqrt(z) e^-z/Gamma(1/2, z),
  // with erfc(sqrt z) = e^-z s for the scaled complement s of the error
  // function, so that z enters the exponent exactly.
  const double root_z = std::sqrt(z);
  double log_q = 0.0, h = 0.0;
  if (root_z > kErfcScaledFrom) {
    const double scaled = compute_erfc_scaled(root_z);
    log_q = std::log(0.5 * scaled) - z;
    h = root_z / (kSqrtPi * scaled);
  } else {
    const double e = compute_erfc(root_z);
    log_q = std::log(0.5 * e);
    h = root_z * std::exp(-z) / (kSqrtPi * e);
  }
  // sum_n c_n H_2n - 1, two steps of the recurrence a term.
  double hk = 1.0, power = 1.0, rest = 0.0;
  bool settled = false;
  for (int n = 1; n < kTerms; ++n) {
    const double k = 2.0 * n - 2.0;
    hk = ((k + 0.5) * hk + h * power) * inv_t;
    power *= u0;
    hk = ((k + 1.5) * hk + h * power) * inv_t;
    power *= u0;
    const double term = kPhi[n] * hk;
    rest += term;
    if (std::fabs(term) <= kSumTolerance * (1.0 + rest)) {
      settled = true;
      break;
    }
  }
  if (!settled) return 1;
  // sqrt(pi)/(B(A, 1/2) sqrt(A)) = Gamma(A + 1/2)/(Gamma(A) sqrt(A)), and
  // sqrt(A/T) = (1 - 1/(4 A))^(-1/2).
  const double log_ratio = log_gamma_ratio_over_root(a);
  *log_upper = log_q + (log_ratio - 0.5 * compute_log1p(-0.25 / a)) + compute_log1p(rest);
  // f(t) = (1 + q)^-(A + 1/2)/(B(A, 1/2) sqrt(df)), sqrt(df) = sqrt(2 A).
  if (log_density != nullptr) *log_density = log_ratio - kLogSqrtTwoPi - (a + 0.5) * u0;
  return 0;
}

}  // namespace zav
