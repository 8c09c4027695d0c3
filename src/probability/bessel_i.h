// Modified Bessel function of the first kind I_nu(x) for real order and
// argument: plain, scaled by e^-x, or as a natural logarithm; and the
// adapter that extends it to orders between -1 and 0.
#pragma once

#include <cstdint>

// BesselIWork::result_mode values; any other value gives plain I_nu(x).
namespace zav {

inline constexpr uint32_t BESSEL_EXP_SCALED = 1;  // e^-x I_nu(x)
inline constexpr uint32_t BESSEL_LOG = 2;         // ln I_nu(x)

// Work block of one evaluation, owned by the caller, who sets argument, nu
// and result_mode (the rest is the evaluator's).
struct BesselIWork {
  double argument;                  // x >= 0
  double half_argument;             // x/2
  double quarter_argument_squared;  // x^2/4
  double nu;                        // order nu >= 0
  double nu_fraction;               // nu minus its integer part
  double two_over_argument;         // 2/x (recurrence region)
  double eval_nu;                   // order at which the series or Debye form is evaluated
  double seed_high;                 // ln I at the higher seed order
  double seed_low;                  // ln I at the lower seed order
  double value;                     // the result
  int32_t nu_integer;               // integer part of nu
  int32_t seed_nu;                  // integer part of the lower seed order
  uint32_t exp_scaled;              // the method produced ln(e^-x I)
  uint32_t result_mode;             // BESSEL_EXP_SCALED, BESSEL_LOG, or plain
  int32_t failed;                   // the evaluation failed or a series did not settle
};

// Evaluates I_nu(x) as result_mode asks into work->value. Returns 0, or 1
// when nu or x is negative (value -DBL_MAX), when a plain or scaled result
// would overflow (value keeps the log), or when a series did not settle
// (value computed from the terms summed).
int eval_bessel_i(BesselIWork* work);

// ln I at eval_nu by the power series (sets failed when it does not settle).
double sum_bessel_series(BesselIWork* work);

// ln I at eval_nu by Debye's uniform expansion for large order.
double eval_bessel_debye(BesselIWork* work);

// The eleven Debye terms u_k(t)/n^k, k = 1..11, from t_over_n = t/n and t.
void compute_debye_terms(double t_over_n, double t, double terms[11]);

// ln(e^-x I_nu(x)) by Hankel's asymptotic expansion for large x.
double eval_bessel_hankel(BesselIWork* work);

// ln I_nu(x) by backward recurrence from the two seeds.
double recur_bessel_down(BesselIWork* work);

// ln I_nu(x) for any order nu > -1 (result_mode BESSEL_LOG): orders below 0
// come from I_nu = I_{nu+2} + 2(nu+1)/x I_{nu+1}. Status as eval_bessel_i.
int eval_bessel_i_any_order(BesselIWork* work);

}  // namespace zav
