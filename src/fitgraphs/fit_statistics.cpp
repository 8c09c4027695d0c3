// Fit statistics of a linear model (see fit_statistics.h). The criteria
// follow the regression-selection literature: Akaike (1974) and Schwarz
// (1978) as n ln(SSE/n) + 2p and + p ln n; Sawa (1978), BIC with
// q = n sigma^2 / SSE; Mallows (1973), Cp; Amemiya (1976), PC; Hocking
// (1976), Sp; and the JP and GMSEP estimates of prediction error.
#include "fitgraphs/fit_statistics.h"

#include <cmath>
#include <limits>

#include "graphrequest/attribute_list.h"
#include "graphrequest/graph_request.h"

namespace zav {

namespace {

// x 2^e, or the missing value (and *overflowed set) beyond the largest double.
double scaled(double x, int32_t e, double missing, bool* overflowed) {
  if (x == 0 || std::isnan(x) || e <= 0 || std::ilogb(x) + e < std::numeric_limits<double>::max_exponent - 1)
    return std::ldexp(x, e);
  *overflowed = true;
  return missing;
}

}  // namespace

FitStatistics compute_fit_statistics(const FitStatisticsInput& in, double missing) {
  bool overflowed = false;
  const double n = in.n;
  const double p = in.rank;
  const double sse = in.sse;
  const double sst = in.sst;
  // The ratios and logarithms are taken on the given scale, the sums
  // themselves shown on their own.
  const double mse = scaled(in.mse, in.exponent, missing, &overflowed);
  const bool mse_known = !std::isnan(mse);
  const double f = sst > 0 ? sse / sst : missing;
  const bool f_finite = sst > 0 && std::isfinite(f);
  FitStatistics s{};
  s.edf = in.error_df;
  s.mse = mse;
  s.sst = scaled(sst, in.exponent, missing, &overflowed);
  const bool rsquare_known = sst > 0 && f <= 1;
  s.rsquare = rsquare_known ? 1 - f : missing;
  s.sigmafull = sst > 0 && n > p ? f / (n - p) : 0;
  // Without an intercept the total is uncorrected and has n degrees of
  // freedom, with one it has n - 1.
  const double total_df = in.intercept ? n - 1 : n;
  s.adjrsq = n > p && rsquare_known ? 1 - total_df * f / (n - p) : 0;
  const double log_term = sse > 0 && n > 0 ? n * (std::log(sse / n) + in.exponent * std::log(2.0)) : 0;
  s.aic = sse > 0 && n > 0 ? log_term + 2 * p : missing;
  s.sbc = sse > 0 && n > 0 ? log_term + p * std::log(n) : missing;
  if (sse > 0 && n > 0 && f_finite && f > 0) {
    const double q = n * s.sigmafull / f;
    s.bic = log_term + 2 * (p + 2) * q - 2 * q * q;
  } else {
    s.bic = missing;
  }
  s.cp = sst > 0 && n > p && s.sigmafull != 0 ? f / s.sigmafull - n + 2 * p : missing;
  s.sp = n - 1 > p && mse_known ? mse / (n - 1 - p) : missing;
  s.gmsep = n - 1 > p && mse_known ? (n + 1) * (n - 2) * s.sp / n : missing;
  s.jp = n > p && mse_known ? mse * (n + p) / n : missing;
  s.pc = n > p && f_finite ? (n + p) * f / (n - p) : missing;
  s.rmse = n > p ? std::ldexp(std::sqrt(in.mse), in.exponent / 2) : 0;
  s.overflowed = overflowed;
  return s;
}

void add_fit_statistics(GraphRequest* request, const FitStatisticsHead& head, const FitStatistics* model) {
  auto add = [request](const char* name, double value) { add_graph_statistic(request, graph_literal(name), value); };
  add("_NOBS", head.nobs);
  add("_SHOWTOTFREQ", head.show_total_frequency ? 1.0 : 0.0);
  add("_TOTFREQ", head.total_frequency);
  add("_NPARM", head.parm_count);
  add("_ALPHA", head.alpha);
  if (!model) return;
  add("_EDF", model->edf);
  add("_MSE", model->mse);
  add("_ADJRSQ", model->adjrsq);
  add("_AIC", model->aic);
  add("_BIC", model->bic);
  add("_CP", model->cp);
  add("_GMSEP", model->gmsep);
  add("_JP", model->jp);
  add("_PC", model->pc);
  add("_RMSE", model->rmse);
  add("_RSQUARE", model->rsquare);
  add("_SBC", model->sbc);
  add("_SIGMAFULL", model->sigmafull);
  add("_SP", model->sp);
  add("_SST", model->sst);
}

}  // namespace zav
