// Log-scale vocabulary of the probability library: an accurate ln(1 + x),
// log-add-exp, and the small helpers through which every engine says "the log
// of the other tail" and "the two tails from the small one" the same way.
#pragma once

#include <cmath>

// ln(1 + x), accurate for small |x| (series branch for |x| <= 1/32).
namespace zav {

double compute_log1p(double x);

// Beyond this |x| compute_log1p(x) is the library log of 1 + x, bit for bit.
inline constexpr double LOG1P_SERIES_BOUND = 0.03125;

// ln(e^a + e^b); equal arguments (or a NaN) give a + ln 2.
double compute_log_add_exp(double a, double b);

// ln(e^p + sign e^l) for sign +1 or -1, formed around the larger argument
// (ln(1 + v) when p is larger); returns 1 when the sum is not positive
// (cancellation beyond the precision), *result then left as it was.
int compute_log_add_signed(double p, double l, double sign, double* result);

// Adds a series correction S = s e^exponent (s nonzero) to the two tails
// whose logs are pc and ps: ln(e^pc + S) into *log_cdf and ln(e^ps - S)
// into *log_sf, each capped at 0. Returns 1, leaving both as they were,
// when either sum is not positive.
int add_log_tail_correction(double pc, double ps, double s, double exponent, double* log_cdf, double* log_sf);

// ln of the complement of a probability given by its log h: ln(1 - e^h).
inline double log_complement(double log_p) { return compute_log1p(-std::exp(log_p)); }

// The same complement for the beta engine, which meets tails of exactly 1:
// there ln 0 is replaced by the guarded value GUARDED_LOG_OF_ZERO instead of
// being formed (and raising the divide-by-zero exception).
double log_complement_guarded(double log_p);

// Stores the two log tails from the log u of the tail that was computed
// directly: upper side gives log_sf = u, otherwise log_cdf = u; the other
// tail is complement(u).
inline void store_log_tails(double log_tail, bool upper_side, double* log_cdf, double* log_sf,
                            double (*complement)(double) = log_complement) {
  const double other = complement(log_tail);
  if (upper_side) {
    *log_sf = log_tail;
    *log_cdf = other;
  } else {
    *log_cdf = log_tail;
    *log_sf = other;
  }
}

}  // namespace zav
