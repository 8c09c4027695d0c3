// What the noncentral chi-square and F integrands share: the noncentral
// density is a mixture over t whose kernel is the modified Bessel function
// I_order(sqrt(lambda t)) against exp(-(sqrt(lambda) - sqrt(t))^2 / 2);
// both integrate it on the log scale of a QuadratureControl.
#pragma once

#include <cstdint>

#include "probability/quadrature.h"

// The two log terms of the kernel at t: ln(e^-root I_order(root)) with
// root = sqrt(lambda t), and -(sqrt_lambda - sqrt(t))^2 / 2. Returns the
// Bessel evaluation's status (0 when it succeeded).
namespace zav {

int bessel_mixture_log_terms(double t, double lambda, double sqrt_lambda, double order, double* log_scaled_bessel,
                             double* log_gauss);

// The integrand's value e^(log_value - E)/2 on the quadrature's running
// exponent E, which is first raised to trunc(log_value) + headroom when
// log_value exceeds it; 1 when log_value lies outside +-bound (no exponent
// holds it), else 0.
int scaled_mixture_value(QuadratureControl* q, double log_value, double bound, int32_t headroom, double* value);

}  // namespace zav
