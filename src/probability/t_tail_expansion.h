// The upper tail of the central t distribution for many degrees of freedom,
// by an expansion of its incomplete beta function in incomplete gamma
// functions of half-integer order (t_tail_expansion.cpp).
#pragma once

// ln P(T > t) for t > 0 with df degrees of freedom, given q = t^2/df, and,
// unless log_density is null, the log density ln f(t). Returns 1, storing
// nothing, outside the region where the expansion reaches full precision
// (fewer than 20 degrees of freedom, or ln(1 + q) beyond 1.5); the caller
// then uses the incomplete beta engine.
namespace zav {

int expand_t_upper_tail(double df, double q, double* log_upper, double* log_density);

}  // namespace zav
