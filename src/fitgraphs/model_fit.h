// What the model's own solution says of the whole fit of one response, as
// the fit grid and the observation diagnostics both read it: the test of
// every design column but the first ("sd"), the rank of the design, the
// error degrees of freedom, SSE and MSE, and the total sum of squares
// (about the mean when the model has an intercept). Blocks the modelling
// library hands back are given back to the model's allocator here too.
#pragma once

#include <cstdint>

#include "modelling/design/model_state.h"
#include "modelling/numeric/sscp_services.h"

namespace zav {

struct GraphRequest;

// Sums of squares below this count as 0.
inline constexpr double FIT_TINY_SUM_OF_SQUARES = 1.110223024625157e-16;

struct ModelFit {
  zav::HypothesisResult* sd = nullptr;  // null when it could not be formed
  int32_t rank = 0;                     // nonzero pivots of the swept crossproducts
  int32_t hypothesis_rank = 0;          // rank of the "sd" test
  double error_df = 0;                  // observations used - rank
  double sse = 0;                       // 0 below FIT_TINY_SUM_OF_SQUARES
  double mse = 0;                       // sse / error df; 0 without error df
  double sst = 0;                       // corrected with an intercept, never negative
};

// The fit of response r of the request's model. Release `sd` with
// release_hypothesis.
ModelFit solve_model_fit(GraphRequest* request, int32_t r);

// Gives a block of the modelling library back to the model's allocator;
// nothing for null.
void release_to_model(zav::ModelState* model, void* block);
// Gives back a hypothesis result and every block it holds; nothing for null.
void release_hypothesis(zav::ModelState* model, zav::HypothesisResult* result);

}  // namespace zav
