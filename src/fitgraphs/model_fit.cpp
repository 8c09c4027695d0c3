// The fit of a model's response as its own solution gives it (see
// model_fit.h).
#include "fitgraphs/model_fit.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

#include "fitgraphs/fit_model.h"
#include "fitgraphs/fit_request.h"
#include "graphrequest/graph_request.h"
#include "modelling/numeric/design_rows.h"
#include "modelling/numeric/model_quantities.h"
#include "modelling/design/model_spec.h"
#include "modelling/numeric/sscp_services.h"
#include "zav/verify.h"

namespace zav {

namespace {

// What the passes over the fitted observations found.
struct FitPass {
  double replicated = 0;  // observations, each frequency counted as that many
  long double sse = 0;    // residual sum of squares of the estimates kept
  long double sst = 0;    // total sum of squares (about the mean with an intercept)
};

// Refinement steps at most: each costs one pass over the data. A
// well-conditioned fit takes one (two passes), one near the sweep's
// tolerance a few.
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

// What a pass of the refinement sums: the residual sum of squares of the
// current estimates, a bound on its rounding (each residual is a sum of
// terms that cancel),
// and the normal equations' residual V'W(y - Vc) in the coordinates v of
// the estimates c.
struct RefinementSums {
  long double sse = 0, noise = 0;
  StepVector<long double> gradient;
};

// Refines the estimates c of coordinates v (row(x, y, v) fills v for a
// design row and returns the response in the same coordinates) by steps
// c + G V'W(y - Vc), G from inverse(gradient, change), over the rows
// for_each_row visits. A step is kept while the decrease of the sum that
// the next step predicts (its change times the gradient) falls to a
// quarter of the last one and the sum does not rise beyond its rounding:
// the steps of a converging refinement shrink, and once the estimates are
// as close as the gradient's rounding allows a step is that rounding and
// stops shrinking (it is undone). Returns the sums of the estimates kept.
template <class Row, class Inverse, class ForEachRow>
RefinementSums refine(StepVector<long double>* c, Row row, Inverse inverse, ForEachRow for_each_row, int32_t p) {
  StepVector<long double> v(static_cast<size_t>(p));
  auto pass = [&]() {
    RefinementSums sums;
    sums.gradient.assign(static_cast<size_t>(p), 0.0L);
    for_each_row([&](double w, const double* x, double y) {
      long double e = row(x, y, v.data()), size = std::fabs(e);
      for (int32_t j = 0; j < p; ++j) {
        if (v[static_cast<size_t>(j)] == 0) continue;
        const long double term = v[static_cast<size_t>(j)] * (*c)[static_cast<size_t>(j)];
        e -= term;
        size += std::fabs(term);
      }
      const long double we = static_cast<long double>(w) * e;
      const long double rounding = 4 * std::numeric_limits<long double>::epsilon() * std::fabs(we) * size;
      sums.sse += we * e;
      sums.noise += rounding;
      for (int32_t j = 0; j < p; ++j)
        if (v[static_cast<size_t>(j)] != 0) sums.gradient[static_cast<size_t>(j)] += we * v[static_cast<size_t>(j)];
    });
    sums.noise += 4 * std::numeric_limits<long double>::epsilon() * sums.sse;
    return sums;
  };
  StepVector<long double> change;
  // The step from the sums and the decrease of the sum it predicts.
  auto step_of = [&](const RefinementSums& sums) {
    inverse(sums.gradient, &change);
    long double decrease = 0;
    for (int32_t i = 0; i < p; ++i) decrease += change[static_cast<size_t>(i)] * sums.gradient[static_cast<size_t>(i)];
    return decrease;
  };
  RefinementSums now = pass();
  long double decrease = step_of(now);
  for (int step = 0; step < kMostRefinementSteps && decrease > 0; ++step) {
    const StepVector<long double> kept = *c;
    for (int32_t i = 0; i < p; ++i) (*c)[static_cast<size_t>(i)] += change[static_cast<size_t>(i)];
    RefinementSums next = pass();
    const long double next_decrease = step_of(next);
    if (!(next.sse <= now.sse + now.noise) || !(next_decrease < decrease / 4)) {
      *c = kept;
      break;
    }
    now = std::move(next);
    decrease = next_decrease;
  }
  return now;
}

// The estimates of response r into fit (see model_fit.h), with the rank,
// the replicated observation count, the residual and the total sum of
// squares: the crossproducts about the means are summed and swept
// (centred_sweep.h), and their estimates refined against the data. Without
// an observation the rank is 0, the estimates are empty and the sums 0.
FitPass refine_and_sum(zav::ModelState* model, int32_t r, ModelFit* fit) {
  FitPass out;
  // The design columns and the rows used, as the model's crossproduct
  // pass sets them.
  model->column_count = zav::count_sscp_columns(model);
  const int32_t s = model->spec->column_count;
  const int32_t p = model->column_count;
  if (r < 0 || r >= model->fit_response_count || p <= 0) return out;
  // The intercept is the ModelSpec's first design column.
  const bool has_intercept = !(model->spec->flags & zav::SPEC_NO_INTERCEPT) && s > 0;
  const int32_t intercept = !has_intercept ? -1 : model->column_map ? model->column_map[0] : 0;
  WeightedSums sums(p);
  long double extra = 0;
  int32_t rows = 0;
  for_each_fitted_row(model, [&](double w, double f, const double* x, const double* y) {
    sums.add(w, x, y[r]);
    extra += f - 1;
    ++rows;
  });
  model->rows_used = rows;
  out.replicated = rows;
  if (rows == 0) return out;
  // In step memory, the shared count with it, as the vectors of the sweep.
  auto owned = std::allocate_shared<CentredSweep>(StepAllocator<CentredSweep>());
  fit->solution = owned;
  CentredSweep& solution = *owned;
  start_centred_sweep(&solution, sums, intercept);
  for_each_fitted_row(model, [&](double w, double, const double* x, const double* y) { add_centred_row(&solution, w, x, y[r]); });
  sweep_centred(&solution);
  for (int32_t j = 0; j < p; ++j)
    if (solution.swept[static_cast<size_t>(j)]) ++fit->rank;
  // Refines the estimates b twice: first on the columns' own scale (x, b),
  // which reaches the estimates of the most ill-conditioned designs (high
  // powers) in the fewest steps, then on the centred columns (t, alpha),
  // whose residuals keep the digits of a heavily weighted row's tiny
  // residual.
  StepVector<long double> b = centred_estimates(solution);
  const long double centre_y = solution.centre[static_cast<size_t>(p)];
  RefinementSums last = refine(
      &b,
      [&](const double* x, double y, long double* v) {
        for (int32_t j = 0; j < p; ++j) v[j] = x[j];
        return static_cast<long double>(y);
      },
      [&](const StepVector<long double>& g, StepVector<long double>* change) { apply_raw_inverse(solution, g, change); },
      [&](auto visit) { for_each_fitted_row(model, [&](double w, double, const double* x, const double* y) { visit(w, x, y[r]); }); },
      p);
  set_centred_estimates(&solution, b);
  last = refine(
      &solution.alpha,
      [&](const double* x, double y, long double* v) {
        centre_row(solution, x, v);
        return y - centre_y * (intercept >= 0 ? x[intercept] : 0.0L);
      },
      [&](const StepVector<long double>& g, StepVector<long double>* change) { apply_centred_inverse(solution, g, change); },
      [&](auto visit) { for_each_fitted_row(model, [&](double w, double, const double* x, const double* y) { visit(w, x, y[r]); }); },
      p);
  b = centred_estimates(solution);
  out.sse = last.sse;
  out.sst = solution.total;
  // The rows the crossproducts counted, each frequency adding its rows
  // beyond the first.
  out.replicated = rows + static_cast<double>(extra);
  // By design column of the ModelSpec.
  fit->estimates.assign(static_cast<size_t>(s), 0.0);
  fit->estimated.assign(static_cast<size_t>(s), false);
  fit->column_of.assign(static_cast<size_t>(s), -1);
  for (int32_t c = 0; c < s; ++c) {
    const int32_t j = model->column_map ? model->column_map[c] : c;
    if (j < 0 || j >= p) continue;
    fit->column_of[static_cast<size_t>(c)] = j;
    fit->estimates[static_cast<size_t>(c)] = static_cast<double>(b[static_cast<size_t>(j)]);
    fit->estimated[static_cast<size_t>(c)] = solution.swept[static_cast<size_t>(j)];
  }
  return out;
}

// SSE, SST and MSE of the pass into fit, on the scale 2^exponent that
// brings SST near 1 when it lies outside the normal range of doubles (the
// sums of responses of 1e-160 are near 1e-320). SSE counts as 0 below
// FIT_TINY_SUM_OF_SQUARES, or below that fraction of SST when SST is
// below 1, so that the fit of tiny responses keeps its SSE.
void set_sums_of_squares(const FitPass& pass, ModelFit* fit) {
  const long double sse = pass.sse > 0 ? pass.sse : 0.0L, sst = pass.sst > 0 ? pass.sst : 0.0L;
  const long double largest = std::numeric_limits<double>::max(), normal = std::numeric_limits<double>::min();
  int32_t exponent = 0;
  if (sst > 0 && (sst < 1 / largest * 4 || sst > largest / 4)) exponent = 2 * (std::ilogb(sst) / 2);
  const long double scaled_sse = std::ldexp(sse, -exponent), scaled_sst = std::ldexp(sst, -exponent);
  // SSE never exceeds SST, which the scale brings near 1.
  ZAV_ASSERT(scaled_sse <= largest && scaled_sst <= largest);
  fit->square_exponent = exponent;
  const long double tiny = FIT_TINY_SUM_OF_SQUARES * std::fmin(1.0L, sst);
  const bool zero = sse < tiny;
  fit->sse = zero || scaled_sse < normal ? 0.0 : static_cast<double>(scaled_sse);
  fit->sst = scaled_sst < normal ? 0.0 : static_cast<double>(scaled_sst);
  if (fit->error_df > 0) {
    const double q = fit->sse / fit->error_df;
    fit->mse = q > 0 ? q : 0.0;
  }
}

}  // namespace

ModelFit solve_model_fit(GraphRequest* request, int32_t r) { return solve_model_fit(fit_model(request), r); }

// Each call solves the fit afresh: nothing of a fit is kept from one call
// to the next. Its blocks are the step's work memory (model_fit.h), which
// the host takes back when the step ends, so a fit kept past the call, in a
// cache of the thread, could outlive its step and free blocks the host
// has already taken; and a fit made on the C++ heap for such a cache would
// be lost to a trap that ends the step while it is being made. Each call
// costs a sweep, O(p^3): the fit plot asks twice (its grid and its
// diagnostics) and the fit harness once more (the estimates it prints), and
// at 2,000 CLASS levels (p = 2,001) the whole run still takes less than
// half of R's lm (bench/README.md).
ModelFit solve_model_fit(zav::ModelState* model, int32_t r) {
  ModelFit fit;
  const FitPass pass = refine_and_sum(model, r, &fit);
  fit.n = pass.replicated;
  fit.error_df = fit.n - fit.rank;
  set_sums_of_squares(pass, &fit);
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

namespace {

// The ModelSpec's design row in the fit's crossproduct columns, in the
// thread's scratch row (valid to the next call): it is asked for once an
// observation, and a trap in the arithmetic that reads it leaves the row
// to the thread, which keeps it from step to step (it is never the step's
// memory).
const double* crossproduct_row(const ModelFit& fit, const double* row, int32_t column_count) {
  thread_local std::vector<double> x;
  x.assign(static_cast<size_t>(fit.solution->p), 0.0);
  const int32_t n = std::min<int32_t>(column_count, static_cast<int32_t>(fit.column_of.size()));
  for (int32_t c = 0; c < n; ++c)
    if (fit.column_of[static_cast<size_t>(c)] >= 0) x[static_cast<size_t>(fit.column_of[static_cast<size_t>(c)])] += row[c];
  return x.data();
}

}  // namespace

double fit_mse(const ModelFit& fit) {
  const long double mse = std::ldexp(static_cast<long double>(fit.mse), fit.square_exponent);
  if (std::isnan(mse) || std::isgreater(mse, std::numeric_limits<double>::max())) return zav::host_missing_value();
  return static_cast<double>(mse);
}

long double fit_variance_factor(const ModelFit& fit, const double* row, int32_t column_count) {
  if (!fit.solution) return 0;
  return centred_quadratic_form(*fit.solution, crossproduct_row(fit, row, column_count));
}

long double fit_residual(const ModelFit& fit, const double* row, int32_t column_count, double observed) {
  if (!fit.solution) return observed;
  return centred_residual(*fit.solution, crossproduct_row(fit, row, column_count), observed);
}

void compute_fit_obs_statistics(const ModelFit& fit, zav::ObsStatistics* stats, double observed, double predicted,
                                const long double* residual, const long double* one_minus_leverage) {
  const int32_t half = fit.square_exponent / 2;
  auto to_fit = [half](double v) { return zav::is_model_missing(v) || half == 0 ? v : std::ldexp(v, -half); };
  zav::set_obs_statistics_input(zav::OBS_SET_VALUES, stats, to_fit(observed), to_fit(predicted), fit.mse);
  if (residual && one_minus_leverage)
    zav::compute_obs_statistics(stats, static_cast<double>(std::ldexp(*residual, -half)),
                                static_cast<double>(*one_minus_leverage));
  else
    zav::compute_obs_statistics(stats);
  if (half == 0) return;
  for (double zav::ObsStatistics::*f :
       {&zav::ObsStatistics::observed, &zav::ObsStatistics::predicted, &zav::ObsStatistics::residual,
        &zav::ObsStatistics::stdp, &zav::ObsStatistics::lclm, &zav::ObsStatistics::uclm, &zav::ObsStatistics::stdi,
        &zav::ObsStatistics::lcl, &zav::ObsStatistics::ucl, &zav::ObsStatistics::press, &zav::ObsStatistics::stdr})
    if (!zav::is_model_missing(stats->*f)) stats->*f = std::ldexp(stats->*f, half);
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
