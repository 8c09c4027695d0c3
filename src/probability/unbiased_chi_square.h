// Points of the uniformly most powerful unbiased confidence interval for a
// normal variance, and the plain chi-square routines they rest on.
#pragma once

// c1 < c2 with F(c2) - F(c1) = 1 - alpha and c1^(df/2) e^(-c1/2) =
// c2^(df/2) e^(-c2/2), F the chi-square distribution function with df
// degrees of freedom: 0 ok, 1 failure (df < 3, a failed step, or 30 Newton
// steps without convergence).
namespace zav {

int find_umpu_chisq_points(double alpha, double df, double* c1, double* c2);

// The root x below the mode df of df ln x - x = df ln c - c: 0 ok, 1 when
// Newton's method did not settle within 29 steps.
int find_equal_density_partner(double c, double df, double* x);

// Chi-square quantile without a request block: 0 ok, 1 failure.
int compute_chisq_quantile(double p, double df, double* x);

// P(X <= x) and 1 - P of the (noncentral) chi-square distribution: 0 ok,
// 1 bad argument or failure, -1 when the series did not settle.
int compute_noncentral_chisq_cdf(double x, double df, double noncentrality, double* p, double* q);

}  // namespace zav
