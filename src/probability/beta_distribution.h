// Regularised incomplete beta function and the beta distribution: the direct
// routine compute_betainc_ratio and the request engine eval_beta_dist with
// its steps.
#pragma once

#include "probability/distribution_request.h"

namespace zav {

int eval_beta_dist(BetaRequest* request);
int check_beta_request(BetaRequest* request);

// The log tails a DIST_LOG_CDF step stores: both (with the moments), or
// only ln I_x (log_cdf) or only ln(1 - I_x) (log_sf), which spares the
// moments and, where that tail is the one the fraction gives, the
// complement; the other field is then left as it was.
enum BetaTails { BETA_BOTH_TAILS, BETA_LOWER_TAIL, BETA_UPPER_TAIL };

int compute_beta_log_cdf(BetaRequest* request, BetaTails tails = BETA_BOTH_TAILS);  // the DIST_LOG_CDF step
int compute_beta_log_tails(BetaRequest* request, BetaTails tails = BETA_BOTH_TAILS);
int eval_beta_fraction(BetaRequest* request);
int eval_beta_log_density(BetaRequest* request);  // the DIST_LOG_DENSITY step
int compute_beta_log_density(double x, double a, double b, double* result);
int solve_beta_quantile(BetaRequest* request);    // the DIST_QUANTILE step
int check_beta_quantile_bounds(BetaRequest* request);
double start_beta_quantile(BetaRequest* request);
int refine_beta_quantile(BetaRequest* request);
int search_beta_quantile(BetaRequest* request);
int probe_beta_quantile(BetaRequest* request, double c);
int integrate_beta_log_cdf(BetaRequest* request);
// Integrand of integrate_beta_log_cdf; `request` is the BetaRequest.
int beta_integrand(double t, void* request, double* value);

// I_x(a, b) and the beta density at x. 0 ok; 1 when a or b exceeds
// 2147483647 (the ratio and density then keep what they held); -1 for a bad argument
// or a fraction that did not settle (ratio -1, density 0).
int compute_betainc_ratio(double x, double a, double b, double* ratio, double* density);

}  // namespace zav
