// The fit of a model's response as its own solution gives it (see
// model_fit.h).
#include "fitgraphs/model_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "fitgraphs/fit_model.h"
#include "graphrequest/graph_request.h"
#include "modelling/numeric/design_rows.h"
#include "modelling/numeric/model_quantities.h"
#include "modelling/design/model_spec.h"
#include "modelling/numeric/sscp_services.h"

namespace zav {

namespace {

double centred_sum_of_squares(zav::ModelState* model, int32_t r);

// The total sum of squares of response r: about the weighted mean when the
// model has an intercept (the first design column), else about 0.
double total_sum_of_squares(zav::ModelState* model, int32_t r) {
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
  // The crossproducts were swept in place: their sums are gone, and the
  // observations give the sum about the mean.
  return centred_sum_of_squares(model, r);
}

// What the passes over the fitted observations found.
struct FitPass {
  double replicated = 0;  // observations, each frequency counted as that many
  double sse = 0;         // residual sum of squares of the estimates kept
};

// Refinement steps at most: each costs one pass over the data. A step is
// taken again only while the last one lowered the residual sum of squares
// by more than its rounding, so a well-conditioned fit takes one (two
// passes) and one near the sweep's tolerance a few.
constexpr int kMostRefinementSteps = 8;

bool value_missing(double v) { return zav::is_model_missing(v) || std::isnan(v); }

// Calls visit(weight, frequency, design row, responses) for every
// observation the crossproduct pass adds, found as that pass finds them:
// the model's weight and response getters, the design row of the
// crossproducts (gathered by the column map when there is one) and the
// same tests of the weight and values. The frequency is the observation's
// floored frequency (1 without a frequency variable).
template <class Visit>
void for_each_fitted_row(zav::ModelState* model, Visit visit) {
  zav::ModelSpec* spec = model->spec;
  const int32_t s = spec->column_count;
  const int32_t p = model->column_count;
  const int32_t k = model->fit_response_count;
  // In the step's work memory, as every vector of the fit's frames: a trap
  // inside a pass abandons them to the host, which takes them back.
  zav::StepVector<double> row(static_cast<size_t>(std::max(s, 1)));
  zav::StepVector<double> mapped(static_cast<size_t>(std::max(p, 1)));
  zav::StepVector<double> y(static_cast<size_t>(std::max(k, 1)));
  const bool frequency = spec->freq_var && model->get_values;
  model->start_pass(model);
  while (model->next_obs(model)) {
    double w = 1.0;
    if (!model->get_obs_weight(model, &w, model->weight_arg)) continue;
    if (!model->get_obs_responses(model, y.data(), model->responses_arg)) continue;
    if (value_missing(w) || w == 0) continue;
    zav::build_design_row(model, nullptr, nullptr, row.data());
    const double* x = row.data();
    if (model->column_map) {
      std::fill(mapped.begin(), mapped.end(), 0.0);
      for (int32_t c = 0; c < s; ++c)
        if (model->column_map[c] >= 0) mapped[static_cast<size_t>(model->column_map[c])] += row[static_cast<size_t>(c)];
      x = mapped.data();
    }
    bool missing = false;
    for (int32_t j = 0; j < p && !missing; ++j) missing = value_missing(x[j]);
    for (int32_t j = 0; j < k && !missing; ++j) missing = value_missing(y[static_cast<size_t>(j)]);
    if (missing) continue;
    double f = 1.0;
    if (frequency) {
      model->get_values(model, "f", &f);
      f = !value_missing(f) && f >= 1 ? std::floor(f) : 1.0;
    }
    visit(w, f, x, y.data());
  }
}

// The weighted sum of squares of response r about its weighted mean over
// the fitted observations, in two passes (the mean, then the squares of
// the deviations from it), summed in long double.
double centred_sum_of_squares(zav::ModelState* model, int32_t r) {
  long double weight = 0, sum = 0;
  for_each_fitted_row(model, [&](double w, double, const double*, const double* y) {
    weight += w;
    sum += static_cast<long double>(w) * y[r];
  });
  if (!(weight > 0)) return 0.0;
  const long double mean = sum / weight;
  long double squares = 0;
  for_each_fitted_row(model, [&](double w, double, const double*, const double* y) {
    const long double d = y[r] - mean;
    squares += w * d * d;
  });
  return static_cast<double>(squares);
}

// The refined estimates of response r into fit (see model_fit.h), with
// the rank, the replicated observation count and the residual sum of
// squares. Without swept crossproducts the rank is 0, the estimates are
// empty and SSE is the swept matrix's own.
FitPass refine_and_sum(zav::ModelState* model, int32_t r, double swept_sse, ModelFit* fit) {
  FitPass out;
  out.replicated = model->rows_used;
  out.sse = swept_sse;
  const int32_t s = model->spec->column_count;
  const int32_t p = model->column_count;
  const auto* M = static_cast<const double*>(zav::get_model_quantity(model, zav::QUANTITY_SWEPT_SSCP));
  if (!M || r < 0 || r >= model->fit_response_count) return out;
  // The swept design block holds the inverse of the swept pivots' block and
  // zeros in the rows and columns of the pivots left alone; the response's
  // row holds its estimates.
  zav::StepVector<double> b(static_cast<size_t>(p));
  zav::StepVector<bool> swept(static_cast<size_t>(p));
  for (int32_t j = 0; j < p; ++j) {
    const double pivot = M[zav::compute_packed_index(j, j)];
    swept[static_cast<size_t>(j)] = pivot != 0 && !std::isnan(pivot);
    b[static_cast<size_t>(j)] = swept[static_cast<size_t>(j)] ? M[zav::compute_packed_index(p + r, j)] : 0.0;
    if (swept[static_cast<size_t>(j)]) ++fit->rank;
  }
  // Each pass gives the residual sum of squares of the current estimates
  // and the normal equations' residual X'W(y - Xb); a step b + G X'W(y - Xb)
  // is kept when it does not raise the sum.
  struct Sums {
    long double sse = 0, extra = 0;
    zav::StepVector<long double> gradient;
  };
  auto pass = [&](const zav::StepVector<double>& estimates) {
    Sums sums;
    sums.gradient.assign(static_cast<size_t>(p), 0.0L);
    for_each_fitted_row(model, [&](double w, double f, const double* x, const double* y) {
      long double e = y[r];
      for (int32_t j = 0; j < p; ++j) e -= static_cast<long double>(x[j]) * estimates[static_cast<size_t>(j)];
      const long double we = static_cast<long double>(w) * e;
      sums.sse += we * e;
      for (int32_t j = 0; j < p; ++j) sums.gradient[static_cast<size_t>(j)] += we * x[j];
      sums.extra += f - 1;
    });
    return sums;
  };
  Sums sums = pass(b);
  for (int step = 0; step < kMostRefinementSteps; ++step) {
    zav::StepVector<double> refined(b);
    for (int32_t i = 0; i < p; ++i) {
      if (!swept[static_cast<size_t>(i)]) continue;
      long double change = 0;
      for (int32_t j = 0; j < p; ++j)
        if (swept[static_cast<size_t>(j)])
          change += M[zav::compute_packed_index(i, j)] * sums.gradient[static_cast<size_t>(j)];
      refined[static_cast<size_t>(i)] = static_cast<double>(b[static_cast<size_t>(i)] + change);
    }
    Sums next = pass(refined);
    if (!(next.sse <= sums.sse)) break;
    const bool lowered = sums.sse - next.sse > 4 * std::numeric_limits<double>::epsilon() * sums.sse;
    b = std::move(refined);
    sums = std::move(next);
    if (!lowered) break;
  }
  out.sse = static_cast<double>(sums.sse);
  // The rows the crossproducts counted, each frequency adding its rows
  // beyond the first.
  out.replicated = model->rows_used + static_cast<double>(sums.extra);
  // By design column of the ModelSpec.
  fit->estimates.assign(static_cast<size_t>(s), 0.0);
  fit->estimated.assign(static_cast<size_t>(s), false);
  for (int32_t c = 0; c < s; ++c) {
    const int32_t j = model->column_map ? model->column_map[c] : c;
    if (j < 0 || j >= p) continue;
    fit->estimates[static_cast<size_t>(c)] = b[static_cast<size_t>(j)];
    fit->estimated[static_cast<size_t>(c)] = swept[static_cast<size_t>(j)];
  }
  return out;
}

}  // namespace

ModelFit solve_model_fit(GraphRequest* request, int32_t r) { return solve_model_fit(fit_model(request), r); }

ModelFit solve_model_fit(zav::ModelState* model, int32_t r) {
  ModelFit fit;
  const auto* error = static_cast<const double*>(zav::get_model_quantity(model, zav::QUANTITY_ERROR_SSCP, r));
  const double swept_sse = error ? *error : 0.0;
  const FitPass pass = refine_and_sum(model, r, swept_sse, &fit);
  fit.n = pass.replicated;
  fit.error_df = fit.n - fit.rank;
  fit.sse = pass.sse >= FIT_TINY_SUM_OF_SQUARES ? pass.sse : 0.0;
  if (fit.error_df > 0) {
    const double q = fit.sse / fit.error_df;
    fit.mse = q > 0 ? q : 0.0;
  }
  fit.sst = total_sum_of_squares(model, r);
  return fit;
}

double predict_from_fit(const ModelFit& fit, const double* row, int32_t column_count) {
  long double sum = 0;
  const int32_t n = std::min<int32_t>(column_count, static_cast<int32_t>(fit.estimates.size()));
  for (int32_t c = 0; c < n; ++c) {
    const double b = fit.estimates[static_cast<size_t>(c)];
    if (b != 0) sum += static_cast<long double>(row[c]) * b;
  }
  return static_cast<double>(sum);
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
