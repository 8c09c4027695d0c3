// The probability rules the analyses share: the t p-value for a requested
// sidedness, and the t and chi-square quantiles used for confidence limits,
// each on a zero-filled request block of the probability library.
#pragma once

#include <cstdint>

namespace zav {

struct BorvaState;

// p-value of the t statistic `t` with `df` degrees of freedom for `sides`
// (Sides): two-sided p-values are the upper tail of F(1, df) at t squared,
// one-sided ones the t tail on the side of the alternative. |t| beyond the
// square root of the largest double gives 0 or 1 without an engine call; a
// failing engine gives the standard missing value.
double t_probability(double t, double df, int32_t sides);

// A t statistic past the largest double: it stands for the infinity of the
// sign of its numerator (the plus- or minus-infinity code), with the p-value
// t_probability gives the largest double of that sign. Each test forms its
// quotient its own way and decides itself when that quotient overflows.
void set_infinite_t(double numerator, double df, int32_t sides, double* t, double* p);

// The t quantile with `df` degrees of freedom at `probability`; false when
// the engine reports failure (the quantile is unavailable).
bool t_quantile(double df, double probability, double* quantile);

// The chi-square quantile with `df` degrees of freedom at `probability`;
// false when the engine reports failure.
bool chisq_quantile(double df, double probability, double* quantile);

// The two chi-square points c1 < c2 of the unbiased (UMPU) interval of a
// normal variance at level 1 - alpha; false when they cannot be found.
bool umpu_chisq_points(double alpha, double df, double* c1, double* c2);

// Upper tail of F(df1, df2) at x; false when the engine reports failure.
bool f_upper_tail(double x, double df1, double df2, double* tail);

}  // namespace zav
