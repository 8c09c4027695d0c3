// Fit statistics of a linear model for the inset tables of the fit and
// diagnostics graphs: R-square and its adjusted form, root MSE and the
// selection criteria (AIC, Sawa's BIC, Mallows' Cp, Amemiya's PC, Hocking's
// Sp, the JP and GMSEP criteria, Schwarz's SBC), and the statistics pairs
// that carry them on a GraphRequest.
//
// p is the rank of the design (the parameters the fit estimated, not the
// design column count), and the total sum of squares is corrected for the
// mean when the model has an intercept, so that R-square and the criteria
// are those of the textbook regression tables.
#pragma once

#include <cstdint>

namespace zav {

struct GraphRequest;

struct FitStatisticsInput {
  double n;          // observations used
  double rank;       // p
  double sse;        // error sum of squares (already thresholded: tiny counts as 0)
  double sst;        // total sum of squares (corrected with an intercept)
  double mse;        // sse / error df, 0 without error df
  double error_df;   // n - rank
  bool intercept;    // the model has an intercept: adjusted R-square uses n - 1
  // The sums of squares and the MSE are these values times 2^exponent (an
  // even number, 0 unless the sums lie outside the normal double range).
  int32_t exponent = 0;
};

struct FitStatistics {
  double edf, mse, adjrsq, aic, bic, cp, gmsep, jp, pc, rmse, rsquare, sbc, sigmafull, sp, sst;
  bool overflowed;  // a statistic beyond the largest double is missing
};

// Values that cannot be computed are `missing` (or 0 where the tables show 0:
// "_ADJRSQ", "_RMSE" and "_SIGMAFULL" of a saturated fit).
FitStatistics compute_fit_statistics(const FitStatisticsInput& in, double missing);

// The always-present head of the statistics list.
struct FitStatisticsHead {
  double nobs;
  bool show_total_frequency;  // the model has a frequency variable
  double total_frequency;
  double parm_count;
  double alpha;
};

// Appends "_NOBS", "_SHOWTOTFREQ", "_TOTFREQ", "_NPARM", "_ALPHA" and, when
// `model` is given, the fifteen model statistics in the order the graph
// templates read them.
void add_fit_statistics(GraphRequest* request, const FitStatisticsHead& head, const FitStatistics* model);

}  // namespace zav
