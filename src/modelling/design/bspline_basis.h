// The two numeric kernels of the spline columns: the d + 1 B-spline basis
// functions that are nonzero at a point (the Cox-de Boor recursion after a
// search for the knot span; C. de Boor, "A Practical Guide to Splines",
// Springer 1978, routine BSPLVB), and a power function that reports overflow
// and domain errors by status instead of raising them.
#pragma once

#include <cstdint>

namespace zav {

// Basis values N[0..d] at x for degree d and the K knots t. span (in/out)
// starts at the caller's value (the spline code passes d) and ends at the
// index of the first knot above x; the values belong to the basis functions
// that start at knots span - 1 - d to span - 1. Returns 0 inside the knot
// range, 1 above it (N[d] = 1), -1 below it (N[0] = 1). left and right hold
// d doubles each.
std::int32_t compute_bspline_basis(double x, std::int32_t d, std::int32_t K, std::int32_t* span, const double* t,
                                   double* N, double* left, double* right);

// Status values of compute_power_checked.
inline constexpr std::int32_t POWER_OK = 0;
inline constexpr std::int32_t POWER_OVERFLOW = 1;
inline constexpr std::int32_t POWER_NEGATIVE_BASE = 2;  // with a power that is not an integer
inline constexpr std::int32_t POWER_ZERO_BASE = 3;      // with a power that is not positive

// a to the power b; with a nonzero status the result is the host's standard
// missing value. Never raises a floating-point exception.
double compute_power_checked(double a, double b, std::int32_t* status);

}  // namespace zav
