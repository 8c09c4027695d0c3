// The fit of a model's response as its own solution gives it (see
// model_fit.h).
#include "fitgraphs/model_fit.h"

#include <cmath>

#include "fitgraphs/fit_model.h"
#include "graphrequest/graph_request.h"
#include "modelling/numeric/model_quantities.h"
#include "modelling/design/model_spec.h"
#include "modelling/numeric/sscp_services.h"

namespace zav {

namespace {

bool finite(double v) { return !zav::is_model_missing(v); }

// The total sum of squares of response r: about the weighted mean when the
// model has an intercept (the first design column), else about 0.
double total_sum_of_squares(zav::ModelState* model, int32_t r, const ModelFit& fit) {
  const double* raw = static_cast<const double*>(zav::get_model_quantity(model, zav::QUANTITY_RESPONSE_SSCP, r));
  const double uncorrected = raw ? *raw : 0.0;
  if (model->spec->flags & zav::SPEC_NO_INTERCEPT) return uncorrected;
  if (!(model->sweep_flags & zav::SWEEP_IN_PLACE)) {
    const auto* S = static_cast<const double*>(zav::get_model_quantity(model, zav::QUANTITY_SSCP));
    const int32_t y = model->column_count + r;
    if (S && S[0] > 0) {
      const double sum = S[zav::compute_packed_index(0, y)];
      const double corrected = S[zav::compute_packed_index(y, y)] - sum * sum / S[0];
      return corrected > 0 ? corrected : 0.0;
    }
    return uncorrected;
  }
  // The crossproducts were swept in place: the model sum of squares of the
  // test of every column but the intercept completes the error sum.
  const double model_ss = fit.sd && fit.sd->quad_forms ? fit.sd->quad_forms[zav::compute_packed_index(r, r)] : 0.0;
  return fit.sse + (finite(model_ss) && model_ss > 0 ? model_ss : 0.0);
}

}  // namespace

ModelFit solve_model_fit(GraphRequest* request, int32_t r) {
  zav::ModelState* model = fit_model(request);
  const int32_t p = model->spec->column_count;
  ModelFit fit;
  auto* rows = static_cast<double*>(graph_pool_allocate(request, sizeof(double) * static_cast<uint64_t>(p) * p));
  if (rows) {
    for (int32_t i = 1; i < p; ++i) rows[static_cast<int64_t>(i) * p + i] = 1.0;
    zav::HypothesisRequest hypothesis{p, 0, rows};
    fit.sd = static_cast<zav::HypothesisResult*>(
        zav::get_model_quantity(model, zav::QUANTITY_HYPOTHESIS, &hypothesis, int32_t{-1}, "sd"));
    graph_pool_release(request, rows);
  }
  fit.hypothesis_rank = fit.sd ? fit.sd->rank : 0;
  if (const auto* C = static_cast<const double*>(zav::get_model_quantity(model, zav::QUANTITY_SWEPT_CHOLESKY)))
    for (int32_t i = 0; i < p; ++i) {
      const double d = C[zav::compute_packed_index(i, i)];
      if (d != 0 && !std::isnan(d)) ++fit.rank;
    }
  fit.error_df = model->rows_used - fit.rank;
  const auto* error = static_cast<const double*>(zav::get_model_quantity(model, zav::QUANTITY_ERROR_SSCP, r));
  fit.sse = error && *error >= FIT_TINY_SUM_OF_SQUARES ? *error : 0.0;
  if (fit.error_df > 0) {
    const double q = fit.sse / fit.error_df;
    fit.mse = q > 0 ? q : 0.0;
  }
  fit.sst = total_sum_of_squares(model, r, fit);
  return fit;
}

void release_to_model(zav::ModelState* model, void* block) {
  zav::HostAllocator* allocator = model->host_context->allocator;
  if (block) allocator->free(allocator, block, -1, 4);
}

void release_hypothesis(zav::ModelState* model, zav::HypothesisResult* result) {
  if (!result) return;
  release_to_model(model, result->quad_forms);
  release_to_model(model, result->estimates);
  release_to_model(model, result->covariance);
  release_to_model(model, result);
}

}  // namespace zav
