// What the model's own solution says of the whole fit of one response, as
// the fit grid and the observation diagnostics both read it: the rank of
// the design, the number of observations with each frequency counted as
// that many rows, the error degrees of freedom, SSE and MSE, the total sum
// of squares (about the mean when the model has an intercept) and the
// estimates the predictions use. Blocks the modelling library hands back
// are given back to the model's allocator here too.
//
// The estimates come from the fit's own crossproducts about the means,
// summed and swept in long double (centred_sweep.h), refined against the
// data: the normal equations' residual X'W(y - Xb) is summed over the
// observations in long double and solved with the swept inverse, first on
// the columns' own scale and then on the centred columns, a step kept
// while the decrease of the sum of squares the next one predicts shrinks.
// SSE is the residual sum of squares itself, summed over the observations,
// rather than y'Wy - b'X'Wy, whose cancellation loses the digits of a fit
// whose R-square is near 1; SST is the centred response's. The model's own
// crossproducts are not read.
//
// The whole model's test is read from these sums (the model sum of squares
// is SST - SSE on rank - 1 degrees of freedom with an intercept), not from
// a hypothesis of every column but the intercept: that would form and sweep
// a p x p matrix L G L', O(p^3) with poor locality, where SST and SSE come
// with the fit.
//
// Every block a fit holds, its vectors, its sweep and the frames that make
// them, is the step's work memory (host/step_memory.h): a floating-point
// trap ends the step inside the fit without running a destructor, and the
// host takes those blocks back with the step. A ModelFit therefore lives
// within the step that solved it.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "fitgraphs/centred_sweep.h"
#include "host/step_memory.h"
#include "modelling/design/model_state.h"
#include "modelling/numeric/obs_statistics.h"
#include "modelling/numeric/sscp_services.h"

namespace zav {

struct GraphRequest;

// Sums of squares below this count as 0.
inline constexpr double FIT_TINY_SUM_OF_SQUARES = 1.110223024625157e-16;

struct ModelFit {
  int32_t rank = 0;                     // design pivots the sweep swept: the estimated parameters
  double n = 0;                         // rows_used, each frequency counted as that many rows
  double error_df = 0;                  // n - rank
  double sse = 0;                       // 0 below FIT_TINY_SUM_OF_SQUARES
  double mse = 0;                       // sse / error df; 0 without error df
  double sst = 0;                       // corrected with an intercept, never negative
  // SSE, MSE and SST are those sums times 2^square_exponent: 0 unless SST
  // lies outside the normal range of doubles.
  int32_t square_exponent = 0;
  // The estimates of response r by design column of the ModelSpec (a column
  // the crossproducts leave out, or that the sweep aliased, has 0); empty
  // when the model has no observation to fit.
  zav::StepVector<double> estimates;
  // Whether the sweep swept each design column of the ModelSpec (false for
  // an aliased column and for one the crossproducts leave out).
  zav::StepVector<bool> estimated;
  // The crossproducts about the means the estimates come from, swept
  // (centred_sweep.h), and the crossproduct column of each design column
  // of the ModelSpec (-1 for one they leave out). The sweep and its
  // shared count are made in step memory (allocate_shared).
  std::shared_ptr<const CentredSweep> solution;
  zav::StepVector<int32_t> column_of;
};

// The fit of response r of the request's model.
ModelFit solve_model_fit(GraphRequest* request, int32_t r);
// The same for a model that no request holds.
ModelFit solve_model_fit(zav::ModelState* model, int32_t r);

// The prediction of the design row `row` (the ModelSpec's column_count
// values) from the fit's estimates, summed in long double.
double predict_from_fit(const ModelFit& fit, const double* row, int32_t column_count);

// The fit's MSE on its own scale (mse times 2^square_exponent), missing
// when that is beyond the largest double.
double fit_mse(const ModelFit& fit);

// x' G x for the ModelSpec's design row `row` (column_count values), G
// the inverse of the fit's crossproducts; 0 without swept crossproducts.
long double fit_variance_factor(const ModelFit& fit, const double* row, int32_t column_count);

// The residual observed - x'b of the ModelSpec's design row `row`, formed
// in long double from the centred row (centred_residual).
long double fit_residual(const ModelFit& fit, const double* row, int32_t column_count, double observed);

// compute_obs_statistics for an observation or grid point whose xgx,
// weight and in-fit value are set, with the fit's MSE: the response's
// values (observed, predicted and the residual, when given with 1 - h)
// enter on the fit's scale 2^(square_exponent / 2), so that the statistics
// of responses of 1e-160 or 1e155 are formed from normal numbers, and the
// outputs on the response's scale are carried back.
void compute_fit_obs_statistics(const ModelFit& fit, zav::ObsStatistics* stats, double observed, double predicted,
                                const long double* residual, const long double* one_minus_leverage);

// Gives a block of the modelling library back to the model's allocator;
// nothing for null.
void release_to_model(zav::ModelState* model, void* block);
// Gives back a hypothesis result and every block it holds; nothing for null.
void release_hypothesis(zav::ModelState* model, zav::HypothesisResult* result);

}  // namespace zav
