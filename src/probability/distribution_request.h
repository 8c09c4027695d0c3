// Request blocks and shared conventions of the distribution engines: the
// request flags, the undefined result, the tolerance floors, the caller-owned
// request blocks of the F, t, chi-square, gamma and beta engines, and the
// quantile search that the F, t, chi-square and gamma engines share.
//
// Convention: the caller zero-fills a block, writes the parameters and the
// flags word, calls the engine once and reads natural-log results back from
// the same block. Status 0 is success; after a failure the outputs are
// undefined and the caller stores its own missing value.
#pragma once

#include <bit>
#include <cstdint>

namespace zav {

struct QuadratureControl;  // the integration driver's control block

// Request flags (the `flags` word).
inline constexpr int32_t DIST_LOG_CDF = 1;      // ln P(X <= x) and ln P(X > x)
inline constexpr int32_t DIST_LOG_DENSITY = 2;  // ln of the density at x
inline constexpr int32_t DIST_QUANTILE = 4;     // x with P(X <= x) = probability
inline constexpr int32_t DIST_ALL_FLAGS = DIST_LOG_CDF | DIST_LOG_DENSITY | DIST_QUANTILE;

// The library's undefined result: a quiet NaN with the host's standard
// missing code 0xD1 in the byte after the top 16 bits.
inline constexpr uint64_t MISSING_RESULT_BITS = 0xFFFFD10000000000ull;
inline constexpr double MISSING_RESULT = std::bit_cast<double>(MISSING_RESULT_BITS);

// A value counts as missing inside the library when its top 16 bits are all
// ones (MISSING_RESULT and every other host missing code).
inline bool is_missing_result(double value) {
  return (std::bit_cast<uint64_t>(value) >> 48) == 0xFFFF;
}

// Logarithm sentinels: ln 0 and ln infinity where an engine stores a limit.
inline constexpr double LOG_OF_ZERO = -1.7976931348623157e308;     // -DBL_MAX
inline constexpr double LOG_OF_INFINITY = 1.7976931348623157e308;  // +DBL_MAX
// The finite log of 0 of the gamma and beta tails (minus the square root of
// the largest double): a tail of exactly 1 leaves this as the log of the other.
inline constexpr double GUARDED_LOG_OF_ZERO = -1.3407807929943e154;

// Tolerance floors. Several are a few units in the last place away from the
// power of two they stand for; the exact literals matter.
inline constexpr double ENGINE_TOLERANCE_FLOOR = 8.881784197001256e-16;  // 2^-50, two ulps high
inline constexpr double SERIES_TOLERANCE_FLOOR = 5.551115123125785e-16;  // 2^-51 region
inline constexpr double STEP_ABS_TOLERANCE = 1.110223024625157e-16;      // 2^-53, two ulps high
inline constexpr double STEP_REL_TOLERANCE = 1.053671212772351e-08;      // 2^-26.5
inline constexpr double SMALLEST_NORMAL_HIGH = 2.225073858507202e-308;   // DBL_MIN, one ulp high
// Largest probability a quantile search accepts: 1 - 2^-26.5.
inline constexpr double QUANTILE_PROBABILITY_CAP = 0.9999999894632878;
// An exponent below this is taken as giving 0.
inline constexpr double EXP_UNDERFLOW_CUTOFF = -708.3964185;
// e, the base of the log-scaled integrations.
inline constexpr double QUADRATURE_SCALE_BASE_E = 2.718281828459045;

// F and noncentral F (eval_f_dist).
struct FDistRequest {
  double x_value;        // x >= 0; result of DIST_QUANTILE
  double df1;            // numerator degrees of freedom, (2^-10, 2147483647]
  double df2;            // denominator degrees of freedom, same range
  double noncentrality;  // >= 0; 0 is the central F
  double log_cdf;        // result ln P(F <= x)
  double log_sf;         // result ln P(F > x)
  double log_density;    // result ln f(x)
  double tolerance;      // convergence tolerance (raised by the engine)
  int32_t lower_tail_hint;  // work: 1 when the integration computes the lower tail
  int32_t flags;            // request flags
  double gamma_scale;         // work: df2/(2 x df1)
  double bessel_order;        // work: df1/2 - 1
  double half_bessel_order;   // work: (df1/2 - 1)/2
  double half_df2;            // work: df2/2
  double half_df2_minus_one;  // work: df2/2 - 1
  double sqrt_noncentrality;  // work: sqrt(noncentrality)
  double log_gamma_half_df2;  // work: ln Gamma(df2/2)
  double log_noncentrality;   // work: ln noncentrality
  double bracket_up;          // quantile work: 1.5
  double bracket_down;        // quantile work: 0.7
  double probability;         // input of DIST_QUANTILE
  QuadratureControl* active_quadrature;  // integration in progress (during a call only)
  int32_t moments_done;       // nonzero: mean and std_dev are not recomputed
  double mean;                // mean or MISSING_RESULT
  double std_dev;             // standard deviation or MISSING_RESULT
  double abs_tolerance;       // absolute floor of the quantile step test
  double rel_tolerance;       // relative step tolerance of the quantile search
};

// t and noncentral t (eval_t_dist).
struct TDistRequest {
  int32_t flags;          // request flags
  double x_value;         // the point t (any sign); result of DIST_QUANTILE
  double df;              // degrees of freedom, at most 2147483647
  double noncentrality;   // any sign; 0 is the central t
  double log_cdf;         // result ln P(T <= t)
  double log_sf;          // result ln P(T > t)
  double log_density;     // result ln f(t)
  double probability;     // input of DIST_QUANTILE
  double tolerance;       // convergence tolerance
  int32_t lower_tail_hint;  // work: 1 when t < noncentrality
  int32_t sign_flipped;     // work: t and noncentrality negated
  double abs_t;              // work: |t|
  double t_squared;          // work: t^2
  double t_squared_over_df;  // work: t^2/df
  double scaled_t;           // work: t sqrt(2)/sqrt(df)
  double half_df;            // work: df/2
  double half_df_minus_one;  // work: df/2 - 1
  double log_gamma_half_df;  // work: ln Gamma(df/2)
  double bracket_up;         // quantile work: 1.5 (positive quantile) or 0.7
  double bracket_down;       // quantile work: 0.7 (positive quantile) or 1.5
  QuadratureControl* active_quadrature;  // integration in progress
  int32_t quadrature_point_limit;  // point_limit of the noncentral integration; <= 0 default
  int32_t moments_done;            // set to 1 once mean and std_dev are computed
  double mean;                     // mean or MISSING_RESULT
  double std_dev;                  // standard deviation or MISSING_RESULT
  double abs_tolerance;            // absolute floor of the quantile step test
  double rel_tolerance;            // relative step tolerance of the quantile search
};

// Chi-square and noncentral chi-square (eval_chisq_dist).
struct ChiSquareRequest {
  double probability;     // input of DIST_QUANTILE
  double x_value;         // the point x; result of DIST_QUANTILE
  double df;              // degrees of freedom, at least 1e-8
  double noncentrality;   // >= 0; 0 is the central chi-square
  double log_cdf;         // result ln P(X <= x)
  double log_sf;          // result ln P(X > x)
  double log_density;     // result ln f(x)
  double tolerance;       // convergence tolerance
  int32_t lower_tail_hint;  // work: 1 when the integration computes the lower tail
  int32_t flags;            // request flags
  double bessel_order;        // work: (df - 2)/2
  double half_bessel_order;   // work: (df - 2)/4
  double sqrt_noncentrality;  // work: sqrt(noncentrality)
  double bracket_up;          // quantile work: 1.5
  double bracket_down;        // quantile work: 0.7
  QuadratureControl* active_quadrature;  // integration in progress
  int32_t moments_done;       // set to 1 once mean and std_dev are computed
  double mean;                // df + noncentrality
  double std_dev;             // sqrt(2 (df + 2 noncentrality))
  double abs_tolerance;       // absolute floor of the quantile step test
};

// Standard gamma distribution with shape s and unit scale (eval_gamma_dist).
struct GammaRequest {
  uint32_t flags;         // request flags, 1..7
  double probability;     // input p of DIST_QUANTILE
  double x_value;         // x >= 0; output of DIST_QUANTILE
  double shape;           // shape s (never changed by the engine)
  double log_cdf;         // result ln P(X <= x)
  double log_sf;          // result ln P(X > x)
  double log_density;     // result ln density (also a by-product of DIST_LOG_CDF)
  double tolerance;       // relative tolerance of series and fractions
  double shape_minus_1;   // work: f - 1 for the working shape f
  double tail_value;      // work: tail divided by the density factor
  double bracket_up;      // quantile work: 1.5
  double bracket_down;    // quantile work: 0.7
  QuadratureControl* active_quadrature;  // integration in progress
  double abs_tolerance;   // absolute floor of the quantile step test
};

// Beta distribution with shapes a and b (eval_beta_dist).
struct BetaRequest {
  int32_t flags;            // request flags
  double x_value;           // x in [0, 1]; output of DIST_QUANTILE
  double shape_a;           // a > 0
  double shape_b;           // b > 0
  double log_cdf;           // result ln I_x(a, b)
  double log_sf;            // result ln(1 - I_x(a, b))
  double log_density;       // result ln density
  double tolerance;         // relative tolerance of the continued fraction
  double fraction_value;    // work: value of the continued fraction
  double complement;        // work: 1 - x of the oriented problem
  double first_minus_1;     // work: a - 1, or the unraised first parameter
  double second_minus_1;    // work of the quadrature variant
  double shape_sum;         // work: a + b
  double log_beta_oriented;     // work of the quadrature variant
  double integrand_shape_sum;   // work of the quadrature variant
  double saved_x;           // copies taken by the DIST_LOG_CDF step
  double saved_a;
  double saved_b;
  double probability;       // input p of DIST_QUANTILE
  int32_t raised;           // the fraction raised its first parameter by 1
  int32_t upper_tail;       // the fraction works on the mirrored problem
  int32_t newton_mode;      // 1: second-order Newton term in the quantile
  QuadratureControl* active_quadrature;  // quadrature variant's control
  int32_t moments_done;     // mean and std_dev computed
  double mean;              // a/(a + b)
  double std_dev;           // sqrt(ab/((a+b)^2 (a+b+1)))
  double secant_tolerance;  // 1e-7: step tolerance of the fallback search
  double quantile_start;    // start of the quantile's Newton steps
  double target_probability;  // p' = min(p, 1 - p)
  double oriented_a;        // parameters of the oriented quantile problem
  double oriented_b;
  uint8_t probe_bound;      // 0 inside, 1 clamped low, 2 clamped high
  uint8_t mirrored;         // the Newton problem is the mirrored one
  double lower_probe;       // 2.225073858507202e-293
  double upper_probe;       // 0.999999999999889
  double log_probability;   // ln p
};

// The shared quantile search (bracketing by factors, then a secant on the
// logit of the distribution function; converged when a step is small against
// both points of the secant). An engine describes itself through
// this record; `evaluate` stores x in the engine's block, runs its log-CDF
// step there and returns that step's status and the two log tails.
struct QuantileSearch {
  int (*evaluate)(void* request, double x, double* log_cdf, double* log_sf);
  void* request;            // the engine's request block
  double probability;       // p, already checked by the engine
  double start;             // start value x0
  double bracket_up;        // factor moving x upward
  double bracket_down;      // factor moving x downward
  double rel_tolerance;     // epsilon of the step test
  double abs_tolerance;     // absolute floor of the step test
  int32_t log_scale;        // 1: secant in ln x; 0: in x
  double logit_flat_tolerance;  // > 0: |L(b) - L(a)| < this |T| ends with x = a
  double logit_hit_tolerance;   // > 0: |T - L(x)| < this |T| after any evaluation ends
  double min_secant_x;      // > 0: a secant point below it fails the search
  double x_value;           // result: the last point evaluated
};

// Runs the search described by `search`: status 0 with the quantile in
// search->x_value, 1 on a failed evaluation or no convergence (the last
// trial point is then in search->x_value).
int search_distribution_quantile(QuantileSearch* search);

}  // namespace zav
