// compute_fit_grid: the grid of regressor values (and class levels) of the
// request's fit-plot type, spanning the data, predicted point by point and
// written row by row into "PhantomFit", which is attached at data-object
// slot 1; with the model's own solution also the fit's error degrees of
// freedom, mean squared error and t quantile of the limits, the overall F
// test of a one-regressor fit and the range of a two-regressor grid.
#include "fitgraphs/fit_grid.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "fitgraphs/fit_data_object.h"
#include "fitgraphs/fit_data_output.h"
#include "fitgraphs/fit_model.h"
#include "fitgraphs/fit_plot_classification.h"
#include "fitgraphs/grid_prediction.h"
#include "fitgraphs/level_text.h"
#include "fitgraphs/model_fit.h"
#include "graphrequest/attribute_list.h"
#include "graphrequest/fit_plot_info.h"
#include "host/module_entry.h"
#include "host/object_messages.h"
#include "modelling/numeric/model_quantities.h"
#include "modelling/numeric/probability_helpers.h"

namespace zav {

namespace {

constexpr double kDefaultAlpha = 0.05;
constexpr int32_t kConditionalSlices = 9;
constexpr double kContourWidening = 1.05;

double missing_value() { return host_root->constants->standard_missing_value; }

// A negative or NaN value counts as 0.
double nonnegative(double v) { return v > 0 ? v : 0.0; }

// What the model's own solution gives the whole grid.
struct FitSummary {
  ModelFit fit;
  double f = FIT_PLOT_NOT_COMPUTED;
  double p = FIT_PLOT_NOT_COMPUTED;
};

// The overall F test of the model for response r. The model sum of squares
// is taken about the response mean when the model has an intercept (as its
// degrees of freedom then leave the intercept out), so that a flat fit does
// not pass for a significant one.
void overall_f_test(zav::ModelState* model, FitSummary* summary) {
  const ModelFit& fit = summary->fit;
  const double sst = fit.sst >= FIT_TINY_SUM_OF_SQUARES ? fit.sst : 0;
  const bool intercept = !(model->spec->flags & zav::SPEC_NO_INTERCEPT) && model->spec->column_count > 0;
  const int32_t df_m = fit.rank - (intercept ? 1 : 0);
  const double ssm = sst > fit.sse ? sst - fit.sse : 0;
  if (df_m <= 0) {
    summary->f = summary->p = missing_value();
    return;
  }
  const double msm = nonnegative(ssm / df_m);
  if (fit.mse != 0) {
    summary->f = msm / fit.mse;
    summary->p = zav::compute_f_upper_tail(summary->f, df_m, fit.error_df);
  } else if (msm != 0) {
    summary->f = std::bit_cast<double>(MISSING_PLUS_INFINITY_BITS);
    summary->p = 0;
  } else {
    summary->f = summary->p = missing_value();
  }
}

// Step 5: the rank, error degrees of freedom and mean squared error of the
// fit, and for a one-regressor fit its overall F test.
FitSummary summarise_fit(GraphRequest* request, zav::ObsStatistics* stats, int32_t r) {
  FitSummary summary;
  summary.fit = solve_model_fit(request, r);
  stats->requests[0] |= 0xBE;
  stats->requests[1] |= 0x90;
  if (request->fit_plot->plot_type == FIT_PLOT_FIT) overall_f_test(fit_model(request), &summary);
  return summary;
}

// The grid walk: the points of the request's plot type, each predicted
// and sent as one row.
class GridWalk {
 public:
  GridWalk(GraphRequest* request, zav::HostObject* object, bool model_limits, zav::ObsStatistics* stats, int32_t r,
           double* design_row, const ModelFit* fit)
      : request_(request),
        model_(fit_model(request)),
        spec_(model_->spec),
        info_(request->fit_plot),
        object_(object),
        model_limits_(model_limits),
        stats_(stats),
        r_(r),
        design_row_(design_row),
        fit_(fit) {}

  void walk() {
    if (tracks_range()) {
      info_->y_min = DBL_MAX;
      info_->y_max = -DBL_MAX;
    }
    switch (info_->plot_type) {
      case FIT_PLOT_FIT: fit_line(); break;
      case FIT_PLOT_CONTOUR: surface(true); break;
      case FIT_PLOT_CONDITIONAL: surface(false); break;
      case FIT_PLOT_ANCOVA: ancova(); break;
      case FIT_PLOT_ONEWAY: oneway(); break;
      case FIT_PLOT_TWOWAY: twoway(); break;
      default: break;
    }
    if (info_->plot_type == FIT_PLOT_CONTOUR && (request_->fit_style == 1 || request_->fit_style == 3))
      response_range_rows();
  }

 private:
  // The range of the predictions belongs to the two-regressor plots.
  bool tracks_range() const {
    return info_->plot_type == FIT_PLOT_CONTOUR || info_->plot_type == FIT_PLOT_CONDITIONAL;
  }

  // The intervals of a line: one (its two ends) for a linear fit drawn
  // without limits. Limits of a straight fit are curves, so a line that
  // carries limit columns (the model's own, or the ones asked for) keeps
  // every interval: two points would draw them as straight lines.
  int32_t line_intervals() const {
    const FitLimitColumns limits = fit_limit_columns(request_);
    if (info_->linear_fit && !limits.prediction && !limits.mean) return 1;
    return request_->grid_intervals;
  }

  // The index of the k-th continuous variable (k = 0, 1) that the plot uses.
  int32_t plotted_cont(int32_t k) const {
    for (int32_t i = 0; i < spec_->cont_count; ++i)
      if (info_->roles[i] != FIT_ROLE_UNUSED && k-- == 0) return i;
    return -1;
  }

  // Point `value` of continuous variable i, shown in grid cell `cell`: the
  // cell holds the value on the scale of the diagnostics' regressor
  // columns (the model's, or the data's under original_scale).
  void set_point(int32_t i, int32_t cell, double value) {
    model_->cont_values[i] = value;
    pending_[cell] = {i, value};
  }

  void predict_and_send() {
    const double weight = 1.0;
    predict_grid_point(request_, model_limits_ ? 1 : 0, stats_, r_, &weight, &hypothesis_, design_row_, fit_);
    for (int32_t c = 0; c < 2; ++c) {
      const Pending& p = pending_[c];
      if (p.variable < 0) continue;
      info_->grid_values[c] = request_->original_scale ? p.value : model_->cont_values[p.variable];
    }
    const double y = stats_->predicted;
    if (tracks_range() && !zav::is_model_missing(y)) {
      if (y < info_->y_min) info_->y_min = y;
      if (y > info_->y_max) info_->y_max = y;
    }
    if (info_->plot_type == FIT_PLOT_CONTOUR) info_->grid_values[info_->effect_cont_count] = y;
    zav::send_message(object_, nullptr, zav::MSG_ADD_ROW, 0, nullptr);
  }

  // n + 1 points of variable i from lo to hi (the last one included).
  void line(int32_t i, double lo, double hi, int32_t n) {
    for (int32_t s = 0; s <= n; ++s) {
      set_point(i, 0, s == n ? hi : lo + s * ((hi - lo) / n));
      predict_and_send();
    }
  }

  void whole_line(int32_t i, int32_t n) {
    const zav::ContVarSpec& x = spec_->cont_vars[i];
    if (n < 0) return;
    if (n == 0) {
      set_point(i, 0, x.centre - x.scale);
      predict_and_send();
      return;
    }
    line(i, x.centre - x.scale, x.centre + x.scale, n);
  }

  void fit_line() {
    const int32_t x = plotted_cont(0);
    if (x >= 0) whole_line(x, line_intervals());
  }

  // The contour's square grid (each range widened by 5 % of its half-range
  // at both ends) or the conditional plot's lines of x1 at 9 slices of x2.
  void surface(bool contour) {
    const int32_t x1 = plotted_cont(0), x2 = plotted_cont(1);
    if (x1 < 0 || x2 < 0) return;
    const zav::ContVarSpec& a = spec_->cont_vars[x1];
    const zav::ContVarSpec& b = spec_->cont_vars[x2];
    const int32_t n = contour ? request_->grid_intervals : line_intervals();
    if (n < 0) return;
    const double widen = contour ? kContourWidening : 1.0;
    const double a_lo = a.centre - widen * a.scale, a_step = n > 0 ? 2 * widen * a.scale / n : 0;
    const int32_t inner = contour ? n : kConditionalSlices - 1;
    const double b_lo = b.centre - widen * b.scale, b_step = inner > 0 ? 2 * widen * b.scale / inner : 0;
    for (int32_t s = 0; s <= n; ++s) {
      const double u = s == n ? a.centre + widen * a.scale : a_lo + s * a_step;
      for (int32_t t = 0; t <= inner; ++t) {
        set_point(x1, 0, u);
        set_point(x2, 1, t == inner ? b.centre + widen * b.scale : b_lo + t * b_step);
        predict_and_send();
      }
    }
  }

  // The model's level index of every class variable from the counters.
  void set_levels() {
    for (int32_t j = 0; j < spec_->class_count; ++j) model_->level_index[j] = info_->level_counters[j];
  }

  bool has_role(int32_t j, int32_t role) const { return info_->roles[spec_->cont_count + j] == role; }

  // The role's variables all have levels (else the odometer has no combination).
  bool role_has_levels(int32_t role) const {
    for (int32_t j = 0; j < spec_->class_count; ++j)
      if (has_role(j, role) && spec_->class_vars[j].level_count <= 0) return false;
    return true;
  }

  // The next combination of the role's levels, the last variable changing
  // fastest; false (every counter of the role back at 0) after the last.
  bool next_combination(int32_t role) {
    for (int32_t j = spec_->class_count - 1; j >= 0; --j) {
      if (!has_role(j, role)) continue;
      if (++info_->level_counters[j] < spec_->class_vars[j].level_count) return true;
      for (int32_t later = j; later < spec_->class_count; ++later)
        if (has_role(later, role)) info_->level_counters[later] = 0;
    }
    return false;
  }

  void reset_counters() {
    for (int32_t j = 0; j < spec_->class_count; ++j) info_->level_counters[j] = 0;
  }

  void ancova() {
    const int32_t x = plotted_cont(0);
    info_->group_index = 0;
    reset_counters();
    if (x < 0 || !role_has_levels(FIT_ROLE_GROUPING)) return;
    do {
      fill_level_text(info_, spec_, FIT_ROLE_GROUPING, info_->level_counters);
      ++info_->group_index;
      set_levels();
      whole_line(x, line_intervals());
    } while (next_combination(FIT_ROLE_GROUPING));
    info_->group_count = info_->group_index;
  }

  void class_points() {
    if (!role_has_levels(FIT_ROLE_PLOTTED)) return;
    do {
      fill_level_text(info_, spec_, FIT_ROLE_PLOTTED, info_->level_counters);
      set_levels();
      predict_and_send();
    } while (next_combination(FIT_ROLE_PLOTTED));
  }

  void oneway() {
    reset_counters();
    class_points();
  }

  void twoway() {
    info_->group_index = 0;
    reset_counters();
    if (role_has_levels(FIT_ROLE_GROUPING)) {
      do {
        fill_level_text(info_, spec_, FIT_ROLE_GROUPING, info_->level_counters);
        ++info_->group_index;
        class_points();
      } while (next_combination(FIT_ROLE_GROUPING));
    }
    info_->group_count = info_->group_index;
  }

  // Two rows whose predicted values are the response's observed minimum
  // and maximum when they lie outside the grid's predicted range, so that
  // the contour's colour range covers the data. The response's range is
  // the fitting procedure's to set; a response entry whose range was never
  // set (all zero) gives no row rather than a made-up range at 0.
  void response_range_rows() {
    const zav::ContVarSpec& y = model_->responses[r_];
    if (y.range_status == zav::RANGE_NONE && y.centre == 0 && y.scale == 0) return;
    const double missing = missing_value();
    const int32_t row = spec_->column_count + model_->response_count + 1;
    for (int32_t i = 0; i < row; ++i) design_row_[i] = missing;
    for (int32_t i = 0; i <= info_->effect_cont_count; ++i) info_->grid_values[i] = missing;
    clear_grid_statistics(stats_);
    const double lo = y.centre - y.scale, hi = y.centre + y.scale;
    stats_->predicted = lo;
    if (!(lo >= info_->y_min)) zav::send_message(object_, nullptr, zav::MSG_ADD_ROW, 0, nullptr);
    stats_->predicted = hi;
    if (hi > info_->y_max) zav::send_message(object_, nullptr, zav::MSG_ADD_ROW, 0, nullptr);
  }

  struct Pending {
    int32_t variable = -1;
    double value = 0;
  };

  GraphRequest* request_;
  zav::ModelState* model_;
  zav::ModelSpec* spec_;
  FitPlotInfo* info_;
  zav::HostObject* object_;
  bool model_limits_;
  zav::ObsStatistics* stats_;
  int32_t r_;
  double* design_row_;
  const ModelFit* fit_;  // the model's fit (empty with the caller's coefficients)
  zav::HypothesisRequest hypothesis_{};
  Pending pending_[2];
};

// Step 14: the dynamics list emptied and grid_values given back.
int32_t finish(GraphRequest* request, int32_t result) {
  clear_graph_dynamics(request);
  if (FitPlotInfo* info = request->fit_plot) {
    graph_pool_release(request, info->grid_values);
    info->grid_values = nullptr;
  }
  return result;
}

}  // namespace

int32_t compute_fit_grid(GraphRequest* request) {
  zav::ModelState* model = fit_model(request);
  FitPlotInfo* info = request->fit_plot;
  if (!model || !info) return finish(request, 0);
  // A model zlev did not complete has no grid: nothing is written and the
  // fit plot is not made.
  if (!fit_model_complete(model)) return finish(request, -1);
  if (request->alpha == 0 || std::isnan(request->alpha)) request->alpha = kDefaultAlpha;
  if (request->data_objects && request->data_object_capacity > 1 && request->data_objects[1]) return finish(request, 0);
  if (info->plot_type == FIT_PLOT_BOX) return 0;

  const int32_t r = request->response_index > 0 ? request->response_index : 0;
  const int32_t p = model->spec->column_count;
  const int32_t row_length = p + model->response_count + 1;
  auto* design_row = static_cast<double*>(graph_pool_allocate(request, static_cast<uint64_t>(row_length) * 8));
  design_row[0] = 1.0;
  auto* stats = reinterpret_cast<zav::ObsStatistics*>(request->accessors->get_obs_statistics(request));

  const bool model_limits = !request->ext_coefficients && !request->no_limits;
  FitSummary fit;
  if (model_limits)
    fit = summarise_fit(request, stats, r);
  else if (!request->ext_coefficients)
    fit.fit = solve_model_fit(request, r);  // its estimates predict without limits
  const FitLimitColumns limits = fit_limit_columns(request);
  if (limits.prediction) {
    stats->requests[1] |= 0x10;
    stats->requests[0] |= 0x0C;
  }
  if (limits.mean) {
    stats->requests[1] |= 0x10;
    stats->requests[0] |= 0x30;
  }

  auto release_work = [&] { graph_pool_release(request, design_row); };
  zav::HostObject* object = define_fit_grid_object(request);
  if (!object) {
    release_work();
    return finish(request, 0);
  }
  const FitDataOutput output = open_fit_data_output(request, object, "Phantom.Fit");

  int32_t result = 0;
  if (model_limits) {
    zav::set_obs_statistics_input(zav::OBS_SET_REQUESTS, stats);
    double t = 0;
    result = zav::compute_t_quantile(1 - request->alpha * 0.5, fit.fit.error_df, &t);
    // Without a quantile the limits have no width to take: they stay missing.
    if (result != 0) t = missing_value();
    zav::set_obs_statistics_input(zav::OBS_SET_FIT, stats, t, fit.fit.error_df, static_cast<double>(fit.fit.rank));
  }
  GridWalk(request, object, model_limits, stats, r, design_row, &fit.fit).walk();
  if (info->plot_type == FIT_PLOT_FIT) {
    info->overall_f = fit.f;
    info->overall_p = fit.p;
  }
  release_work();
  close_fit_data_output(request, output, 1);
  return finish(request, result);
}

}  // namespace zav
