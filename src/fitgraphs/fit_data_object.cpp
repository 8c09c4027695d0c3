// define_fit_grid_object: "PhantomFit" and its columns.
#include "fitgraphs/fit_data_object.h"

#include "fitgraphs/dependent_texts.h"
#include "fitgraphs/fit_data_output.h"
#include "fitgraphs/fit_data_slots.h"
#include "fitgraphs/fit_model.h"
#include "fitgraphs/fit_plot_classification.h"
#include "fitgraphs/variable_texts.h"
#include "graphrequest/fit_plot_info.h"
#include "host/host_services.h"
#include "host/message_id.h"
#include "host/object_messages.h"
#include "modelling/numeric/obs_statistics.h"
#include "module_messages.h"

namespace zav {

// With the model's own coefficients and limits not suppressed, both pairs are present whatever the
// two options say. Otherwise each pair depends on its own option: external coefficients with only
// mean_limits set give {false, true}, hence just the LCLM and UCLM columns.
FitLimitColumns fit_limit_columns(const GraphRequest* request) {
  const bool model_limits = !request->ext_coefficients && !request->no_limits;
  return {model_limits || request->prediction_limits != 0, model_limits || request->mean_limits != 0};
}

// Columns are declared with the addresses of cells in the statistics, the plot info and the grid
// buffer, not with values, so those cells must stay in place while the object is in use. The
// result is null when there is no model or plot info, or when the grid slot already has data.
HostObject* define_fit_grid_object(GraphRequest* request) {
  zav::ModelSpec* spec = fit_model_spec(request);
  FitPlotInfo* info = request->fit_plot;
  if (!request->model || !info || fit_data_attached(request, FIT_GRID_DATA_SLOT)) return nullptr;
  auto* stats = reinterpret_cast<zav::ObsStatistics*>(request->accessors->get_obs_statistics(request));
  HostObject* object = create_fit_data_object(request, "PhantomFit");
  if (!object || !stats) return nullptr;

  // The buffer has one cell more than there are continuous effects: with two effects, cells 0 and
  // 1 hold the coordinates and cell 2 the second prediction of a contour plot. A negative count
  // leaves it null, which drops all of these columns.
  double* grid = info->effect_cont_count >= 0
                     ? static_cast<double*>(graph_pool_allocate(
                           request, static_cast<uint64_t>(info->effect_cont_count + 1) * sizeof(double)))
                     : nullptr;
  const bool standardised_labels = !(spec->flags & zav::SPEC_NO_STANDARDIZE) && !request->original_scale;
  int32_t n = 0;
  for (int32_t i = 0; i < spec->cont_count && grid; ++i) {
    // Variables without a role are skipped and do not use up a number. Roles 1, 0, 2 make the
    // first variable _XCONT1 in cell 0 and the third _XCONT2 in cell 1. The nonzero roles must not
    // outnumber effect_cont_count, or a coordinate would land in the extra last cell.
    if (info->roles[i] == 0) continue;
    const zav::VariableInfo* v = spec->cont_vars[i].variable;
    const TextHandle display = variable_display_text(v);
    const TextHandle label =
        standardised_labels ? zav::text_from_message(msg::FIT_STANDARDIZED_LABEL, display) : display;
    ++n;
    add_fit_source_column(object, v, host_text_format("_XCONT%d", -1, n), label, grid + (n - 1));
  }
  if (info->class_text_length > 0)
    add_fit_text_column(object, "_XCLAS", info->class_label, info->class_text, info->class_text_length);
  // The group text and its index are declared together, so a plot without groups has neither
  // column.
  if (info->group_text_length > 0) {
    add_fit_text_column(object, "_GROUP_FIT", info->group_label, info->group_text, info->group_text_length);
    add_fit_int_column(object, "_INDEX_FIT", graph_literal("Index"), &info->group_index);
  }
  add_fit_double_column(object, "_Predicted_FIT", zav::text_from_message(msg::FIT_PREDICTED_LABEL), &stats->predicted);
  if (info->plot_type == FIT_PLOT_CONTOUR && grid)
    add_fit_double_column(object, "_Predicted2_FIT", zav::text_from_message(msg::FIT_PREDICTED_LABEL),
                          grid + info->effect_cont_count);
  const FitLimitColumns limits = fit_limit_columns(request);
  if (limits.prediction) {
    add_fit_double_column(object, "_LCL_FIT", zav::text_from_message(msg::FIT_LCL_LABEL, request->alpha), &stats->lcl);
    add_fit_double_column(object, "_UCL_FIT", zav::text_from_message(msg::FIT_UCL_LABEL, request->alpha), &stats->ucl);
  }
  if (limits.mean) {
    add_fit_double_column(object, "_LCLM_FIT", zav::text_from_message(msg::FIT_LCLM_LABEL, request->alpha),
                          &stats->lclm);
    add_fit_double_column(object, "_UCLM_FIT", zav::text_from_message(msg::FIT_UCLM_LABEL, request->alpha),
                          &stats->uclm);
  }
  zav::send_message(object, nullptr, zav::MSG_END_COLUMNS, 0, nullptr);
  // The buffer is published only at the end, so the early returns leave grid_values as it was.
  info->grid_values = grid;
  return object;
}

}  // namespace zav
