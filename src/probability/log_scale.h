// Log-scale vocabulary of the probability library: an accurate ln(1 + x),
// log-add-exp, and the small helpers through which every engine says "the log
// of the other tail" and "the two tails from the small one" the same way.
#pragma once

#include <cmath>

// ln(1 + x), accurate for small |x| (series branch for |x| <= 1/32).
double compute_log1p(double x);

// ln(e^a + e^b); equal arguments (or a NaN) give a + ln 2.
double compute_log_add_exp(double a, double b);

// ln of the complement of a probability given by its log h: ln(1 - e^h).
inline double log_complement(double log_p) { return compute_log1p(-std::exp(log_p)); }

// Stores the two log tails from the log u of the tail that was computed
// directly: upper side gives log_sf = u, otherwise log_cdf = u.
inline void store_log_tails(double log_tail, bool upper_side, double* log_cdf, double* log_sf) {
  const double other = log_complement(log_tail);
  if (upper_side) {
    *log_sf = log_tail;
    *log_cdf = other;
  } else {
    *log_cdf = log_tail;
    *log_sf = other;
  }
}
