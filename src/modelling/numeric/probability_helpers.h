// Tail probabilities and quantiles of the F and t distributions on top of
// the regularised incomplete beta function of the probability library, and
// the inverse of that function. Arguments that are not numbers count as bad
// arguments; no routine compares a NaN.
#pragma once

#include <cstdint>

namespace zav {

// P(F > f) with (df1, df2) degrees of freedom; -1 for bad arguments (f < 0,
// df1 or df2 <= 0), -2 when the incomplete beta fails.
double compute_f_upper_tail(double f, double df1, double df2);
// The same with a status: 0 ok, -1 bad arguments (p = MISSING_RESULT), -2
// failure. For f = +infinity the status is 0 and p stays MISSING_RESULT.
std::int32_t compute_f_upper_tail_status(double f, double df1, double df2, double* p);

// The quantile of Student's t with df degrees of freedom at probability p:
// 0 ok, 1 failure (p outside (0, 1), df <= 0, or the inversion failed; t is
// then 0).
std::int32_t compute_t_quantile(double p, double df, double* t);

// x in [0, 1] with I_x(a, b) = p: 0 ok, 1 failure (x then -1).
std::int32_t invert_betainc_ratio(double p, double a, double b, double* x);

// P(|T| > |t|) from t squared; -2 on failure. No argument test.
double compute_t_p_two_sided(double t_squared, std::int32_t df);
double compute_t_p_two_sided_real(double t_squared, double df);
// The same with a status: 0 ok, -1 bad arguments (p = MISSING_RESULT), -2
// failure.
std::int32_t compute_t_p_two_sided_status(double t_squared, double df, double* p);

}  // namespace zav
