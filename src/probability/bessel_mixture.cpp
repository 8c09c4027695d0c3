// The kernel terms and the log-scaled value of the Bessel-mixture integrands.
#include "probability/bessel_mixture.h"

#include <cmath>

#include "probability/bessel_i.h"

namespace zav {

// Splitting off e^-root leaves a square: (lambda + t)/2 - root equals gap^2/2. For lambda = 4 and
// t = 9, root is 6 and the Gaussian term is -0.5. On a nonzero status neither output is written.
int bessel_mixture_log_terms(double t, double lambda, double sqrt_lambda, double order, double* log_scaled_bessel,
                             double* log_gauss) {
  const double root = std::sqrt(lambda * t);
  BesselIWork bessel{};
  bessel.argument = root;
  bessel.nu = order;
  bessel.result_mode = BESSEL_LOG;
  const int status = eval_bessel_i_any_order(&bessel);
  if (status != 0) return status;
  const double gap = sqrt_lambda - std::sqrt(t);
  *log_scaled_bessel = bessel.value - root;
  *log_gauss = -(0.5 * gap * gap);
  return 0;
}

int scaled_mixture_value(QuadratureControl* q, double log_value, double bound, int32_t headroom, double* value) {
  if (log_value > q->running_exponent) {
    // The range test must precede the cast, since converting an out-of-range double to int32_t is
    // undefined.
    if (!(log_value >= -bound && log_value <= bound)) return 1;
    q->running_exponent = static_cast<int32_t>(log_value) + headroom;
  }
  *value = 0.5 * std::exp(log_value - q->running_exponent);
  return 0;
}

}  // namespace zav
