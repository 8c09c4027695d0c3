// Regression statistics of one observation (see obs_statistics.h). The
// formulas are those of D. A. Belsley, E. Kuh and R. E. Welsch, "Regression
// Diagnostics", Wiley 1980, for a weighted fit: h = w x'(X'WX)^- x, the
// residual's variance mse (1 - h) / w, and the deleted variance
// s(i)^2 = (mse df - w r^2 / (1 - h)) / (df - 1).
#include "modelling/numeric/obs_statistics.h"

#include <cmath>
#include <cstdarg>

#include "host/module_entry.h"
#include "modelling/design/model_spec.h"
#include "modelling/numeric/probability_helpers.h"

namespace zav {

namespace {

// Turns the fit and observation inputs of one record into its diagnostics. The setter completes
// the request bits and stores the inputs. The computation resets the outputs to missing, then
// works from the residual and leverage through the limits and residual statistics to those of the
// deleted fit. It returns early where a later step lacks a usable input, so whatever was not
// reached stays missing. It tests only a few of the bits, which is why they must be completed
// beforehand.
bool finite(double v) { return !is_model_missing(v); }

// A request in one group switches on the whole group and the leverage bit, without which
// compute_statistics stops after the residual. Bytes 0x02, 0, 0 become 0xF2, 0x10, 0. A second
// call changes nothing.
void complete_requests(std::uint8_t* b) {
  b[0] |= 0x80 | 0x40;
  if (b[0] & 0x32) {
    b[0] |= 0x02 | 0x20 | 0x10;
    b[1] |= 0x10;
  }
  if ((b[1] & 0x80) || (b[0] & (0x08 | 0x04))) {
    b[1] |= 0x80;
    b[0] |= 0x08 | 0x04;
    b[1] |= 0x10;
  }
  if ((b[1] & (0x28 | 0x40)) || (b[0] & 0x01)) {
    b[1] |= 0x08 | 0x20 | 0x40 | 0x10;
    b[0] |= 0x01;
  }
  // The p-value is taken from rstudent, so asking for it must also switch on OBS_REQ_RSTUDENT.
  if ((b[1] & 0x06) || (b[2] & 0x80)) b[1] |= 0x04 | 0x02 | 0x10;
  if (b[1] & 0x01) b[1] |= 0x10;
}

// Steps 7a to 7c: the statistics of the fit without the observation.
void deleted_statistics(ObsStatistics* r, double missing) {
  const std::uint8_t* b = r->requests;
  const double h = r->leverage, q = r->one_minus_leverage;
  const bool wanted = (b[1] & OBS_REQ_RSTUDENT) || (b[1] & OBS_REQ_COVRATIO) || (b[2] & OBS_REQ_RSTUDENT_P);
  if (!(finite(q) && q > 1e-12 && r->error_df > 1.0 && wanted && r->weight > 0)) return;
  // With mse 4, 10 error df, weight 1, residual 3 and q 0.75 this is (40 - 12) / 9 = 3.11;
  // rstudent is then 1.96 and, with h 0.25, dffits 1.13.
  const double s2 = (r->mse * r->error_df - r->weight * r->residual * r->residual / q) / (r->error_df - 1.0);
  // The negated test also returns for a NaN, which a plain s2 < limit would let through.
  if (!(s2 >= 1.110223024625157e-14)) return;
  const bool in_fit = finite(r->in_fit);
  if ((b[1] & OBS_REQ_RSTUDENT) && in_fit) {
    r->rstudent = std::sqrt(r->weight / (s2 * q)) * r->residual;
    r->dffits = r->rstudent * std::sqrt(h / q);
  }
  if (b[2] & OBS_REQ_RSTUDENT_P) {
    // Only a studentized residual that is a number reaches the incomplete
    // beta; without one the p-value stays missing.
    const std::int32_t df = static_cast<std::int32_t>(r->error_df) - 1;
    // An error_df of 1.5 passes the test above but truncates to 1, so df is 0 and no p-value is
    // formed.
    if (finite(r->rstudent) && df >= 1) {
      const double p = compute_t_p_two_sided(r->rstudent * r->rstudent, df);
      r->rstudent_p = p >= 0 ? p : missing;
    }
  }
  if ((b[1] & OBS_REQ_COVRATIO) && in_fit) r->covratio = std::pow(s2 / r->mse, r->parm_count) / q;
}

}  // namespace

// Each value is read back as a double, in the order below; passing an integer such as 1 for 1.0 is
// undefined behaviour, so callers must convert counts.
void set_obs_statistics_input(std::int32_t kind, ObsStatistics* r, ...) {
  va_list args;
  va_start(args, r);
  switch (kind) {
    case OBS_SET_REQUESTS:
      complete_requests(r->requests);
      break;
    case OBS_SET_FIT:
      r->t_quantile = va_arg(args, double);
      r->error_df = va_arg(args, double);
      r->parm_count = va_arg(args, double);
      break;
    case OBS_SET_LEVERAGE: {
      r->xgx = va_arg(args, double);
      r->weight = va_arg(args, double);
      const double in_fit = va_arg(args, double);
      // Zero and negative values become missing, so that later steps need only test
      // finite(in_fit).
      r->in_fit = finite(in_fit) && !(in_fit > 0) ? host_root->constants->standard_missing_value : in_fit;
      break;
    }
    case OBS_SET_VALUES:
      r->observed = va_arg(args, double);
      r->predicted = va_arg(args, double);
      r->mse = va_arg(args, double);
      break;
    default:
      break;
  }
  va_end(args);
}

namespace {

// compute_obs_statistics, with the residual and 1 - h the caller's when it
// gives them.
void compute_statistics(ObsStatistics* r, const double* residual, const double* one_minus_leverage) {
  const double M = host_root->constants->standard_missing_value;
  // Resets 17 adjacent doubles. An output added outside this range would keep the previous
  // observation's value, and in_fit, an input, must stay behind rstudent_p.
  for (double* out = &r->residual; out <= &r->rstudent_p; ++out) *out = M;
  const std::uint8_t* b = r->requests;
  if (!finite(r->predicted)) return;
  const bool observed = finite(r->observed);
  if (observed) r->residual = residual ? *residual : r->observed - r->predicted;
  if (!(b[1] & OBS_REQ_LEVERAGE)) return;
  if (finite(r->weight) && r->weight >= 0) {
    r->leverage = r->xgx * r->weight;
    r->one_minus_leverage = one_minus_leverage ? *one_minus_leverage : 1.0 - r->leverage;
  }
  const double h = r->leverage, q = r->one_minus_leverage;
  const double mse = r->mse;
  if (finite(mse) && mse >= 0 && r->xgx >= 0) {
    const double t = r->t_quantile;
    if (b[0] & OBS_REQ_MEAN_LIMITS) {
      r->stdp = std::sqrt(r->xgx * mse);
      if (finite(t)) {
        r->lclm = r->predicted - t * r->stdp;
        r->uclm = r->predicted + t * r->stdp;
      }
    }
    if (!finite(r->weight) || !(r->weight > 0)) return;
    if (b[0] & OBS_REQ_INDIVIDUAL_LIMITS) {
      // h already contains the weight, so this is mse / weight + xgx * mse. With xgx 0.25, mse 4
      // and weight 1 it gives sqrt(5) = 2.24.
      r->stdi = std::sqrt((1.0 + h) * mse / r->weight);
      if (finite(t)) {
        r->lcl = r->predicted - t * r->stdi;
        r->ucl = r->predicted + t * r->stdi;
      }
    }
    if (!observed) return;
  }
  if (b[0] & OBS_REQ_RESIDUAL_STATS) {
    const bool in_fit = finite(r->in_fit);
    const bool q_usable = finite(q) && q > 1e-12;
    // Needs no mse, so it is formed before the mse test: residual 3 and q 0.75 give 4.
    if (observed && in_fit && q_usable && r->weight > 0) r->press = r->residual / q;
    if (!finite(mse) || !(mse > 0)) return;
    if (!in_fit) {
      if (r->weight > 0) r->stdr = std::sqrt((1.0 / r->weight + h) * mse);
    } else if (q > 1e-12) {
      r->stdr = std::sqrt(q * mse / r->weight);
    }
    if (observed && in_fit && q > 1e-12 && finite(r->press)) r->cooks_d = r->press * r->press * h * r->weight / (mse * r->parm_count);
    if (observed && finite(r->stdr)) r->student = r->residual / r->stdr;
  }
  deleted_statistics(r, M);
}

}  // namespace

void compute_obs_statistics(ObsStatistics* r) { compute_statistics(r, nullptr, nullptr); }

void compute_obs_statistics(ObsStatistics* r, double residual, double one_minus_leverage) {
  compute_statistics(r, &residual, &one_minus_leverage);
}

}  // namespace zav
