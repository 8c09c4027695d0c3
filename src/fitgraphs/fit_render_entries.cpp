// The fit graph render entries of a request besides the fit plot: the
// default regression diagnostics of a fitted model (slot 1) and the entry
// reserved for a surface plot (slot 3), which makes no graph.
#include "fitgraphs/diagnostics_panel.h"
#include "fitgraphs/fit_data_slots.h"
#include "fitgraphs/fit_grid.h"
#include "fitgraphs/fit_model.h"
#include "fitgraphs/fit_plot_classification.h"
#include "fitgraphs/obs_diagnostics.h"
#include "fitgraphs/residual_panel.h"
#include "graphrequest/graph_request.h"
#include "host/host_services.h"

namespace zav {

void emit_fit_diagnostics(GraphRequest* request) {
  const zav::ModelSpec* spec = fit_model_spec(request);
  const bool residual_panel = !request->no_residual_panel && spec &&
                              (spec->cont_count < 3 || request->residual_panel_always ||
                               request->single_regressors_only);
  if (!request->no_fit_plot && spec && !fit_data_attached(request, FIT_GRID_DATA_SLOT) &&
      (request->fit_style == 1 || request->fit_style == 3)) {
    // The grid is laid out for the fit plot's type, so the model is
    // classified first; a model without a fit plot gets no grid.
    const bool classified = request->fit_plot || classify_fit_plot(request) >= 0;
    if (classified) compute_fit_grid(request);
  }
  if (!fit_data_attached(request, FIT_OBS_DATA_SLOT) && compute_obs_diagnostics(request) != 0) return;
  if (!request->no_diagnostics_panel) emit_diagnostics_panel(request);
  if (residual_panel) emit_residual_panel(request);
}

void emit_surface_plot(GraphRequest* request, int64_t, int64_t, int64_t) {
  if (!request->graph_name) set_graph_name(request, graph_literal("Surface"));
  if (!request->graph_title) set_graph_title(request, graph_literal("Surface Plot"));
  host_log_printf("Not Enabled Yet");
}

}  // namespace zav
