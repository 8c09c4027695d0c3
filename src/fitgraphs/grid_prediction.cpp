// predict_grid_point and the scale of a grid point (see grid_prediction.h).
#include "fitgraphs/grid_prediction.h"

#include "fitgraphs/fit_model.h"
#include "fitgraphs/model_fit.h"
#include "graphrequest/fit_plot_info.h"
#include "graphrequest/obs_labels.h"
#include "host/module_entry.h"
#include "modelling/design/model_obs.h"
#include "modelling/numeric/design_rows.h"
#include "modelling/numeric/model_quantities.h"
#include "modelling/numeric/vector_kernels.h"
#include "zav/verify.h"

namespace zav {

namespace {

double grid_missing_value() { return host_root->constants->standard_missing_value; }

// Each effect's product of its continuous members and, unless the coding
// is full rank, its level combination; the OBS_* flags of what is unusable.
int32_t check_effects(zav::ModelState* model) {
  zav::ModelSpec* spec = model->spec;
  int32_t flags = 0;
  for (int32_t e = 0; e < spec->effect_count; ++e) {
    const zav::EffectSpec& effect = spec->effects[e];
    double product = 1.0;
    for (int32_t m = 0; m < effect.cont_member_count; ++m) {
      const double v = model->cont_values[effect.cont_members[m]];
      if (zav::is_model_missing(product) || zav::is_model_missing(v)) {
        product = grid_missing_value();
      } else {
        product *= v;
      }
    }
    spec->effect_values[e].product = product;
    if (zav::is_model_missing(product)) flags |= zav::OBS_MISSING_PRODUCT;
  }
  if (!(spec->flags & zav::SPEC_FULL_RANK)) {
    for (int32_t e = 0; e < spec->effect_count; ++e) {
      const zav::EffectSpec& effect = spec->effects[e];
      const int32_t combination = zav::find_level_combination(&effect, model->level_index);
      spec->effect_values[e].combination = combination;
      if (combination >= effect.combination_count) flags |= zav::OBS_INCOMPLETE;
    }
  }
  return flags;
}

}  // namespace

void clear_grid_statistics(zav::ObsStatistics* stats) {
  const double missing = grid_missing_value();
  for (double* out = &stats->residual; out <= &stats->rstudent_p; ++out) *out = missing;
  stats->predicted = missing;
}

void standardize_grid_point(GraphRequest* request) {
  zav::ModelState* model = fit_model(request);
  const zav::ModelSpec* spec = model->spec;
  for (int32_t i = 0; i < spec->cont_count; ++i) {
    double& v = model->cont_values[i];
    if (zav::is_model_missing(v)) continue;
    const zav::ContVarSpec& cv = spec->cont_vars[i];
    // The fit saw each value standardised by its variable's range; a grid
    // point on the data's scale must be too, or the coefficients would be
    // applied to values of another scale.
    if (cv.variable && !(spec->flags & zav::SPEC_NO_STANDARDIZE)) v = cv.scale > 0 ? (v - cv.centre) / cv.scale : 0;
    if (request->standardize) v = request->scales[i] > 0 ? (v - request->centers[i]) / request->scales[i] : 0;
  }
}

void predict_grid_point(GraphRequest* request, int32_t model_limits, zav::ObsStatistics* stats, int32_t r,
                        const double* weight, zav::HypothesisRequest* hypothesis, double* design_row,
                        const ModelFit* fit) {
  ZAV_ASSERT(stats && design_row);
  zav::ModelState* model = fit_model(request);
  const int32_t p = model->spec->column_count;
  standardize_grid_point(request);
  if (check_effects(model) != 0) {
    clear_grid_statistics(stats);
    return;
  }
  zav::build_design_row(model, model->cont_values, model->level_index, design_row);
  clear_grid_statistics(stats);

  const FitPlotInfo* info = request->fit_plot;
  if (info && info->predict_callback) {
    if (info->predict_callback(request, r, model->cont_values, model->level_index, design_row) != 0)
      stats->predicted = grid_missing_value();
    return;
  }
  if (!model_limits) {
    if (const ExternalCoefficients* ext = request->ext_coefficients) {
      stats->predicted = ext->constant + zav::compute_dot_checked(ext->coefficients, design_row, p);
    } else if (fit && !fit->estimates.empty()) {
      // Limits switched off and no coefficients of the caller's: the
      // model's own solution still gives the prediction.
      stats->predicted = predict_from_fit(*fit, design_row, p);
    } else if (const auto* b = static_cast<const double*>(zav::get_model_quantity(model, zav::QUANTITY_ESTIMATES, r))) {
      stats->predicted = zav::compute_dot_checked(b, design_row, p);
    }
    return;
  }
  if (fit && fit->solution) {
    // The fit's estimates give the prediction and its inverse the variance.
    const double xgx = static_cast<double>(fit_variance_factor(*fit, design_row, p));
    zav::set_obs_statistics_input(zav::OBS_SET_LEVERAGE, stats, xgx, *weight, 1.0);
    compute_fit_obs_statistics(*fit, stats, design_row[p + r], predict_from_fit(*fit, design_row, p), nullptr, nullptr);
    stats->weight = 0;
    return;
  }
  hypothesis->rows = design_row;
  hypothesis->row_count = 1;
  auto* result = static_cast<zav::HypothesisResult*>(
      zav::get_model_quantity(model, zav::QUANTITY_HYPOTHESIS, hypothesis, int32_t{-1}, "ev"));
  if (!result) return;
  // Without the fit's solution (no fit, or no observation to fit: its
  // estimates are then empty too) the "ev" result gives the prediction and
  // its variance.
  zav::set_obs_statistics_input(zav::OBS_SET_LEVERAGE, stats, result->covariance[0], *weight, 1.0);
  zav::set_obs_statistics_input(zav::OBS_SET_VALUES, stats, design_row[p + r], result->estimates[r],
                                fit ? fit_mse(*fit) : 0.0);
  zav::compute_obs_statistics(stats);
  stats->weight = 0;
  release_hypothesis(model, result);
}

}  // namespace zav
