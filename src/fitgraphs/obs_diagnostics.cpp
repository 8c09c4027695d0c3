// Observation diagnostics and fit statistics (see obs_diagnostics.h): one
// pass over the model's data of the current BY group writes a row of
// "PhantomObs" for every observation the fit used (design and continuous
// values, observed and predicted response, residual, influence statistics
// and limits, level texts, ID values and outlier labels), after the legend
// rows; then the fit statistics go into the request's statistics list.
//
// Predictions come from the fitting procedure's callback when the fit plot
// has one, from the model's own solution (which also gives the influence
// statistics, limits and fit statistics), or from coefficients the caller
// supplied in place of the solution.
#include "fitgraphs/obs_diagnostics.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "fitgraphs/diagnostics_legend.h"
#include "fitgraphs/diagnostics_object.h"
#include "fitgraphs/fit_plot_classification.h"
#include "fitgraphs/fit_request.h"
#include "fitgraphs/fit_statistics.h"
#include "fitgraphs/fit_data_output.h"
#include "fitgraphs/grid_prediction.h"
#include "fitgraphs/level_odometer.h"
#include "fitgraphs/level_text.h"
#include "fitgraphs/model_fit.h"
#include "graphrequest/attribute_list.h"
#include "graphrequest/fit_plot_info.h"
#include "graphrequest/obs_labels.h"
#include "host/host_services.h"
#include "host/message_id.h"
#include "host/object_messages.h"
#include "modelling/design/model_obs.h"
#include "modelling/numeric/design_rows.h"
#include "modelling/numeric/model_quantities.h"
#include "modelling/numeric/probability_helpers.h"
#include "modelling/numeric/sscp_services.h"
#include "modelling/numeric/vector_kernels.h"
#include "module_messages.h"

namespace zav {

using Model = zav::ModelState;
using Stats = zav::ObsStatistics;

namespace {

bool diagnostic_finite(double v) { return !zav::is_model_missing(v); }

// The request's standardisation of the continuous values, and the effect
// products recomputed from them.
void standardize_values(GraphRequest* request, Model* model) {
  ModelSpec* spec = model->spec;
  for (int32_t i = 0; i < spec->cont_count; ++i) {
    const double s = request->scales[i];
    model->cont_values[i] = s > 0 ? (model->cont_values[i] - request->centers[i]) / s : 0.0;
  }
  for (int32_t e = 0; e < spec->effect_count; ++e) {
    const zav::EffectSpec& effect = spec->effects[e];
    double product = 1.0;
    for (int32_t m = 0; m < effect.cont_member_count; ++m) product *= model->cont_values[effect.cont_members[m]];
    spec->effect_values[e].product = product;
  }
}

// Back to the original scale: value s x + c, with the request's scales
// when it standardised, else the ModelSpec's ranges; a zero scale leaves the value.
void undo_standardization(GraphRequest* request, Model* model, double* buffer) {
  ModelSpec* spec = model->spec;
  const int32_t first = spec->column_count + model->response_count + 1;
  auto scale_of = [&](int32_t i, double* s, double* c) {
    if (request->standardize) {
      *s = request->scales[i];
      *c = request->centers[i];
    } else {
      *s = spec->cont_vars[i].scale;
      *c = spec->cont_vars[i].centre;
    }
    return *s != 0 && !std::isnan(*s);
  };
  double s = 0, c = 0;
  for (int32_t e = 0; e < spec->effect_count; ++e) {
    const zav::EffectSpec& effect = spec->effects[e];
    if (effect.cont_member_count != 1 || effect.class_member_count != 0) continue;
    if (scale_of(effect.cont_members[0], &s, &c)) buffer[effect.first_column] = s * buffer[effect.first_column] + c;
  }
  for (int32_t i = 0; i < spec->cont_count; ++i)
    if (scale_of(i, &s, &c)) buffer[first + i] = s * buffer[first + i] + c;
}

// The level texts and group number of the observation for the fit plot.
void fill_observation_levels(Model* model, FitPlotInfo* fit) {
  const ModelSpec* spec = model->spec;
  if (fit->class_text_length > 0)
    fill_level_text(fit, spec, FIT_ROLE_PLOTTED, model->level_index);
  if (fit->group_text_length > 0) {
    fill_level_text(fit, spec, FIT_ROLE_GROUPING, model->level_index);
    fit->group_index = level_combination_number(spec, fit, FIT_ROLE_GROUPING, model->level_index);
  }
}

struct Pass {
  GraphRequest* request;
  Model* model;
  Stats* stats;
  zav::HostObject* object;
  double* buffer;
  double* obs_number;
  bool model_stats;
  FitPlotInfo* fit;  // with fit-plot columns
  ModelFit fit_values;
  int32_t r;
  double missing;
  int32_t used = 0;
  double total_frequency = 0;
  double smallest_residual = std::numeric_limits<double>::max();
  double largest_residual = -std::numeric_limits<double>::max();
};

// The prediction of the current observation into the statistics record.
void predict_observation(Pass& s, double weight) {
  Stats* stats = s.stats;
  Model* model = s.model;
  const int32_t p = model->spec->column_count;
  const double observed = s.buffer[p + 1 + s.r];
  clear_grid_statistics(stats);
  if (s.fit && s.fit->predict_callback) {
    stats->observed = observed;
    if (s.fit->predict_callback(s.request, s.r, model->cont_values, model->level_index, s.buffer) != 0)
      stats->predicted = s.missing;
    if (diagnostic_finite(stats->predicted) && diagnostic_finite(stats->observed)) stats->residual = stats->observed - stats->predicted;
  } else if (s.model_stats && s.fit_values.solution) {
    // The fit's estimates give the prediction and its inverse the leverage,
    // with the residual and 1 - h formed in long double: with one heavy
    // weight h is near 1 and the residual tiny, and observed - predicted
    // and 1.0 - h would keep only the digits of their rounding.
    const long double xgx = fit_variance_factor(s.fit_values, s.buffer, p);
    const double predicted = predict_from_fit(s.fit_values, s.buffer, p);
    const double w = diagnostic_finite(weight) && weight == 0 ? s.missing : weight;
    zav::set_obs_statistics_input(zav::OBS_SET_LEVERAGE, stats, static_cast<double>(xgx), w, 1.0);
    if (diagnostic_finite(w) && w >= 0 && diagnostic_finite(observed)) {
      const long double residual = fit_residual(s.fit_values, s.buffer, p, observed);
      const long double q = 1.0L - xgx * static_cast<long double>(w);
      compute_fit_obs_statistics(s.fit_values, stats, observed, predicted, &residual, &q);
    } else {
      compute_fit_obs_statistics(s.fit_values, stats, observed, predicted, nullptr, nullptr);
    }
    classify_obs_outlier(s.request);
  } else if (s.model_stats) {
    clear_grid_statistics(stats);
    stats->observed = observed;
  } else {
    const ExternalCoefficients* ext = s.request->ext_coefficients;
    stats->observed = observed;
    stats->predicted = zav::compute_dot_checked(ext->coefficients, s.buffer, p) + ext->constant;
    if (diagnostic_finite(stats->predicted) && diagnostic_finite(stats->observed)) stats->residual = stats->observed - stats->predicted;
  }
  // The "Weight" column shows the observation's own weight on every path.
  stats->weight = weight;
}

// One observation: skipped unless complete, else counted, predicted and written.
void write_observation(Pass& s) {
  GraphRequest* request = s.request;
  Model* model = s.model;
  ModelSpec* spec = model->spec;
  const int32_t p = spec->column_count;
  const int32_t k = model->response_count;
  double weight = 1.0, frequency = 1.0;
  const bool has_frequency = model->frequency != nullptr;
  const int32_t flags = zav::prepare_model_obs(model, s.buffer + p + 1, &weight, has_frequency ? &frequency : nullptr);
  if (flags & (zav::OBS_INCOMPLETE | zav::OBS_MISSING_RESPONSE | zav::OBS_BAD_WEIGHT)) return;
  // A frequency below 1 counts for no observation: the fit left it out.
  if (has_frequency && !(frequency >= 1)) return;
  ++s.used;
  *s.obs_number += 1;
  if (request->standardize && spec->cont_count > 0 && request->scales && request->centers)
    standardize_values(request, model);
  zav::build_design_row(model, model->cont_values, model->level_index, s.buffer);
  copy_obs_id_values(request);
  if (s.fit) fill_observation_levels(model, s.fit);
  predict_observation(s, weight);
  if (s.fit && s.fit->plot_type == FIT_PLOT_CONTOUR && diagnostic_finite(s.stats->residual)) {
    if (s.stats->residual < s.smallest_residual) s.smallest_residual = s.stats->residual;
    if (s.stats->residual > s.largest_residual) s.largest_residual = s.stats->residual;
  }
  double* continuous = s.buffer + p + k + 1;
  for (int32_t i = 0; i < spec->cont_count; ++i) continuous[i] = model->cont_values[i];
  if (request->original_scale) undo_standardization(request, model, s.buffer);
  zav::send_message(s.object, nullptr, zav::MSG_ADD_ROW, 0, nullptr);
  // The total counts frequencies as the fit does: one row stands for its
  // floored frequency's worth.
  s.total_frequency += has_frequency ? std::floor(frequency) : 1.0;
}

// The rows that make the colour ranges of the observations and of the fit
// grid meet on a contour plot.
void write_contour_range_rows(Pass& s) {
  Model* model = s.model;
  Stats* stats = s.stats;
  const int32_t cells = model->spec->column_count + model->spec->cont_count + model->response_count + 1;
  for (int32_t i = 0; i < cells; ++i) s.buffer[i] = s.missing;
  for (double Stats::*f :
       {&Stats::leverage, &Stats::cooks_d, &Stats::uclm, &Stats::lclm,
        &Stats::ucl, &Stats::lcl, &Stats::press, &Stats::rstudent,
        &Stats::student, &Stats::observed, &Stats::predicted})
    stats->*f = s.missing;
  const zav::ContVarSpec& response = model->responses[s.r];
  const double lo = response.centre - response.scale;
  const double hi = response.centre + response.scale;
  const int32_t style = s.request->fit_style;
  if (style != 2 && style != 4) {
    stats->observed = s.fit->y_min;
    if (!(s.fit->y_min >= lo)) zav::send_message(s.object, nullptr, zav::MSG_ADD_ROW, 0, nullptr);
    stats->observed = s.fit->y_max;
    if (s.fit->y_max > hi) zav::send_message(s.object, nullptr, zav::MSG_ADD_ROW, 0, nullptr);
  } else if (s.largest_residual != -std::numeric_limits<double>::max() &&
             s.smallest_residual != std::numeric_limits<double>::max()) {
    stats->residual = s.largest_residual > -s.smallest_residual ? -s.largest_residual : -s.smallest_residual;
    zav::send_message(s.object, nullptr, zav::MSG_ADD_ROW, 0, nullptr);
  }
}

// The cutoffs the caller left at 0 (or not a number). With no observation
// in the fit the leverage and Cook's D cutoffs have no defined value and
// stay as they are.
void default_cutoffs(ObsLabelInfo* labels, double parm_count, int32_t n) {
  auto unset = [](double v) { return v == 0 || std::isnan(v); };
  if (unset(labels->leverage_cutoff) && n > 0) labels->leverage_cutoff = 2 * parm_count / n;
  if (unset(labels->rstudent_cutoff)) labels->rstudent_cutoff = 2;
  if (unset(labels->cooks_cutoff) && n > 0) labels->cooks_cutoff = 4.0 / n;
}

// The statistics a diagnostics row shows from the model's own fit (bytes 0
// and 1 of the request bits): the limits of the mean and of an individual
// prediction, the leverage, the studentized residual and what they need.
constexpr uint8_t kDiagnosticsRequestBits[2] = {0xE8, 0x34};

// The pass's cells and records: the design row with the responses and
// continuous values after it, the request's statistics record, and the
// observation number, a cell of the data object that lives in the
// request's pool, where the host reads the bound cells. False where one
// cannot be had.
bool open_diagnostics_pass(Pass& s, GraphRequest* request, Model* model) {
  const ModelSpec* spec = model->spec;
  const uint64_t cells = static_cast<uint64_t>(spec->column_count) + model->response_count + spec->cont_count + 1;
  auto* buffer = static_cast<double*>(graph_pool_allocate(request, sizeof(double) * cells));
  Stats* stats = request_statistics(request);
  if (!buffer || !stats) return false;
  s.request = request;
  s.model = model;
  s.stats = stats;
  s.buffer = buffer;
  s.model_stats = !request->ext_coefficients;
  s.r = request->response_index < 0 ? 0 : request->response_index;
  s.missing = host_missing_value();
  s.smallest_residual = std::numeric_limits<double>::max();
  s.largest_residual = -std::numeric_limits<double>::max();
  s.obs_number = static_cast<double*>(graph_pool_allocate(request, sizeof(double)));
  return s.obs_number != nullptr;
}

// The predictions' source: the model's own fit, solved for the response,
// or the coefficients the caller supplied.
void choose_prediction_source(Pass& s) {
  if (s.model_stats) {
    s.fit_values = solve_model_fit(s.request, s.r);
    s.stats->requests[0] |= kDiagnosticsRequestBits[0];
    s.stats->requests[1] |= kDiagnosticsRequestBits[1];
  } else {
    s.request->external_fit = 1;
  }
}

// The outlier labels, reading the pass's design row and observation
// number, and the diagnostics data object. Null where either is missing.
ObsLabelInfo* define_diagnostics_outputs(Pass& s) {
  create_obs_label_info(s.request, 0, 0);
  ObsLabelInfo* labels = s.request->obs_labels;
  if (!labels) return nullptr;
  labels->regressor_values = s.buffer;
  labels->obs_number = s.obs_number;
  s.object = define_obs_diagnostics_object(s.request);
  if (!s.object) return nullptr;
  s.fit = !s.request->no_fit_plot && s.request->fit_plot ? s.request->fit_plot : nullptr;
  return labels;
}

// The fit's inputs of the statistics record: with the model's own fit the
// t quantile of the limits, the error df and the parameters the sweep
// estimated (as the error df counts them); with supplied coefficients the
// parameters are every design column.
void set_fit_inputs(Pass& s) {
  Stats* stats = s.stats;
  if (s.model_stats) {
    zav::set_obs_statistics_input(zav::OBS_SET_REQUESTS, stats);
    double t = 0;
    if (zav::compute_t_quantile(1 - s.request->alpha * 0.5, s.fit_values.error_df, &t) != 0) t = s.missing;
    zav::set_obs_statistics_input(zav::OBS_SET_FIT, stats, t, s.fit_values.error_df,
                                  static_cast<double>(s.fit_values.rank));
  } else {
    stats->parm_count = s.model->spec->column_count;
  }
}

// The rows of the observations of the BY group, then on a contour plot the
// rows that make the colour ranges meet.
void write_observation_rows(Pass& s) {
  Model* model = s.model;
  model->start_pass(model);
  while (model->next_obs(model)) write_observation(s);
  if (s.fit && s.fit->plot_type == FIT_PLOT_CONTOUR) write_contour_range_rows(s);
}

// The fit statistics into the request's list: the counts for every fit,
// and from the model's own fit its statistics, each frequency counted as
// that many observations.
void add_pass_fit_statistics(Pass& s) {
  const Model* model = s.model;
  const bool has_frequency = model->frequency != nullptr;
  const double n = model->rows_used;
  const FitStatisticsHead head{n, has_frequency, has_frequency ? s.total_frequency : n, s.stats->parm_count,
                               s.request->alpha};
  FitStatistics fit_statistics{};
  if (s.model_stats) {
    const FitStatisticsInput in{s.fit_values.n,
                                static_cast<double>(s.fit_values.rank),
                                s.fit_values.sse,
                                s.fit_values.sst,
                                s.fit_values.mse,
                                s.fit_values.error_df,
                                !(model->spec->flags & zav::SPEC_NO_INTERCEPT),
                                s.fit_values.square_exponent};
    fit_statistics = compute_fit_statistics(in, s.missing);
    if (fit_statistics.overflowed) zav::log_message(msg::FIT_STATISTICS_TOO_LARGE);
  }
  add_fit_statistics(s.request, head, s.model_stats ? &fit_statistics : nullptr);
}

}  // namespace

int32_t compute_obs_diagnostics(GraphRequest* request) {
  if (request->alpha == 0 || std::isnan(request->alpha)) request->alpha = 0.05;
  if (request->data_object_count > 0 && request->data_objects && request->data_objects[0]) {
    clear_graph_dynamics(request);
    return 0;
  }
  Model* model = fit_model(request);
  // A model zlev did not complete has no values to prepare an observation into.
  if (!fit_model_complete(model)) return -1;
  Pass s{};
  if (!open_diagnostics_pass(s, request, model)) return -1;
  choose_prediction_source(s);
  ObsLabelInfo* labels = define_diagnostics_outputs(s);
  if (!labels) return -1;

  const FitDataOutput output = open_fit_data_output(request, s.object, "Phantom.Diagnostics");
  s.buffer[0] = 1.0;
  host_rewind_by_group(model->host_context->dataset, REWIND_BY_GROUP_CODE, nullptr);
  set_fit_inputs(s);
  // The cutoffs count the observations as "_NOBS" does (the rows used), as
  // the graphs' cutoff lines read it.
  default_cutoffs(labels, s.stats->parm_count, model->rows_used);
  write_legend_rows(request, s.object);
  write_observation_rows(s);
  close_fit_data_output(request, output, 0);

  add_pass_fit_statistics(s);
  if (s.used == 0) return -1;
  clear_graph_dynamics(request);
  return 0;
}

}  // namespace zav
