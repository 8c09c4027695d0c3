// What the model's own solution says of the whole fit of one response, as
// the fit grid and the observation diagnostics both read it: the rank of
// the design, the
// number of observations with each frequency counted as that many rows,
// the error degrees of freedom, SSE and MSE, the total sum of squares
// (about the mean when the model has an intercept) and the estimates the
// predictions use. Blocks the modelling library hands back are given back
// to the model's allocator here too.
//
// The estimates are those of the swept crossproducts refined against the
// data: the normal equations' residual X'W(y - Xb) is summed over the
// observations in long double and solved with the swept inverse
// (b + G X'W(y - Xb)); a step is kept when it does not raise the residual
// sum of squares, and another is taken (a few at most) while the last one
// lowered it by more than its rounding. SSE is that residual sum of
// squares itself, summed over the observations, rather than the swept
// matrix's y'Wy - b'X'Wy, whose cancellation loses the digits of a fit
// whose R-square is near 1. The swept matrix is left as it is.
//
// The whole model's test is read from these sums (the model sum of squares
// is SST - SSE on rank - 1 degrees of freedom with an intercept), not from
// a hypothesis of every column but the intercept: that would form and sweep
// a p x p matrix L G L', O(p^3) with poor locality, where SST and SSE cost
// O(np) beside the sweep the fit makes anyway.
#pragma once

#include <cstdint>
#include <vector>

#include "host/step_memory.h"
#include "modelling/design/model_state.h"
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
  // The estimates of response r by design column of the ModelSpec (a column
  // the crossproducts leave out, or that the sweep aliased, has 0); empty
  // when the model has no swept crossproducts. Both vectors are held in the
  // step's work memory: a trap that ends the step inside the fit leaves
  // them to the host, which takes them back with the step.
  zav::StepVector<double> estimates;
  // Whether the sweep swept each design column of the ModelSpec (false for
  // an aliased column and for one the crossproducts leave out).
  zav::StepVector<bool> estimated;
};

// The fit of response r of the request's model.
ModelFit solve_model_fit(GraphRequest* request, int32_t r);
// The same for a model that no request holds.
ModelFit solve_model_fit(zav::ModelState* model, int32_t r);

// The prediction of the design row `row` (the ModelSpec's column_count
// values) from the fit's estimates, summed in long double.
double predict_from_fit(const ModelFit& fit, const double* row, int32_t column_count);

// Gives a block of the modelling library back to the model's allocator;
// nothing for null.
void release_to_model(zav::ModelState* model, void* block);
// Gives back a hypothesis result and every block it holds; nothing for null.
void release_hypothesis(zav::ModelState* model, zav::HypothesisResult* result);

}  // namespace zav
