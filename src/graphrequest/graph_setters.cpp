// The method-table operations that set or mark a field of the request: an
// operation that sets stores its argument and does nothing else, one that
// marks stores 1 and takes no argument. The few that also append an
// attribute pair or format a text say so.
#include "graphrequest/attribute_list.h"
#include "graphrequest/graph_request.h"
#include "host/host_services.h"

namespace zav {

// Collects the choices that shape a graph in the request's own fields, for the code that builds
// and sends the graph to read later. Pointers and text handles are stored as given, without a copy
// of what they refer to. Nothing is checked here, so ranges and order of calls rest on the caller
// and the readers. The panel series code reads and also overwrites several of these fields, among
// them the labels, the name, the template and the panel grid.
void set_graph_output(GraphRequest* request, HostObject* output) { request->output_object = output; }
void set_graph_aux_handle(GraphRequest* request, void* value) { request->aux_handle = value; }
void set_graph_data_set(GraphRequest* request, zav::DatasetHandle* data_set) { request->data_set = data_set; }
void ZLEV_SET_PRODUCTPROC(GraphRequest* request, TextHandle path) { request->productproc = path; }

// template_name becomes "<product path>.<short name>"; without a product
// path the line below is logged and the template is formatted all the same.
TextHandle set_graph_template(GraphRequest* request, TextHandle short_name) {
  if (!request->productproc) host_log_printf("Set ZLEV_SET_PRODUCTPROC First");
  // With product path P.Q and short name Fit the stored and returned text is P.Q.Fit.
  request->template_name = host_text_format("%k.%k", -1, request->productproc, short_name);
  return request->template_name;
}

// Takes a complete path and adds no prefix. send_panel uses it to put the series' own template
// back before each emission; that template is taken from template_name at the first plot, so a
// later change does not reach the open series.
void set_graph_template_path(GraphRequest* request, TextHandle template_name) {
  request->template_name = template_name;
}

void set_graph_name(GraphRequest* request, TextHandle text) { request->graph_name = text; }
void set_graph_label(GraphRequest* request, TextHandle text) { request->graph_label = text; }
void set_graph_second_label(GraphRequest* request, TextHandle text) { request->graph_second_label = text; }
void set_graph_title(GraphRequest* request, TextHandle text) { request->graph_title = text; }

void set_graph_title_label(GraphRequest* request, TextHandle text) {
  request->graph_title = text;
  request->graph_label = text;
}

void set_graph_title_second_label(GraphRequest* request, TextHandle text) {
  request->graph_title = text;
  request->graph_second_label = text;
}

void set_legend_title(GraphRequest* request, TextHandle text) {
  request->legend_title = text;
  // The stored text outlives the dynamics list, which is cleared after each panel; send_panel
  // appends the pair again from legend_title.
  add_graph_dynamic(request, graph_literal("_LEGENDTITLE"), text);
}

void set_response_index(GraphRequest* request, int32_t value) { request->response_index = value; }
void set_residual_panel_always(GraphRequest* request, int32_t value) { request->residual_panel_always = value; }
void set_single_regressors_only(GraphRequest* request, int32_t value) { request->single_regressors_only = value; }

void set_graph_alpha(GraphRequest* request, double alpha) {
  request->alpha = alpha;
  add_graph_statistic(request, graph_literal("_ALPHA"), alpha);
}

// set_id_variables looks up the data set through this model and sets id_count to 0 without one, so
// the model has to be set first.
void set_fit_model(GraphRequest* request, ModelState* model) { request->model = model; }
void set_panel_cell(GraphRequest* request, int32_t value) { request->panel_cell = value; }
void set_residual_smooth(GraphRequest* request, int32_t value) { request->residual_smooth = value; }
void set_max_group_levels(GraphRequest* request, int32_t value) { request->max_group_levels = value; }
void set_max_class_levels(GraphRequest* request, int32_t value) { request->max_class_levels = value; }
void set_grid_intervals(GraphRequest* request, int32_t value) { request->grid_intervals = value; }
void set_combine_classes(GraphRequest* request) { request->combine_classes = 1; }
void set_knuj_statistics(GraphRequest* request) { request->knuj_statistics = 1; }
void set_class_box_plot(GraphRequest* request) { request->class_box_plot = 1; }
// Only the low eight bits are kept: 257 is stored as 1, 256 as 0 and -1 as 255.
void set_spare_flag(GraphRequest* request, int32_t value) { request->spare_flag = static_cast<uint8_t>(value & 0xff); }
void set_box_plot_code(GraphRequest* request, int32_t value) { request->box_plot_code = value; }
void set_fit_style(GraphRequest* request, int32_t value) { request->fit_style = value; }
void set_original_scale(GraphRequest* request) { request->original_scale = 1; }

// The two flags are independent, so one call for each kind requests both; any other kind changes
// nothing.
void request_limits(GraphRequest* request, int32_t kind) {
  if (kind == LIMITS_MEAN) request->mean_limits = 1;
  else if (kind == LIMITS_PREDICTION) request->prediction_limits = 1;
}

void set_display_missing(GraphRequest* request) { request->display_missing = 1; }

// The arrays stay the caller's and must remain valid for as long as the request may read them. The
// flag is raised even when a pointer is null.
void set_standardization(GraphRequest* request, double* centers, double* scales) {
  request->centers = centers;
  request->scales = scales;
  request->standardize = 1;
}

void suppress_limits(GraphRequest* request) { request->no_limits = 1; }
void suppress_diagnostics_panel(GraphRequest* request) { request->no_diagnostics_panel = 1; }
void suppress_influence_statistics(GraphRequest* request) { request->no_influence_statistics = 1; }
void suppress_fit_plot(GraphRequest* request) { request->no_fit_plot = 1; }
void suppress_residual_panel(GraphRequest* request) { request->no_residual_panel = 1; }
void set_last_plot(GraphRequest* request, int32_t value) { request->last_plot = value; }

// begin_panel_series reads unpack to choose a grid of one cell, so this must come before the
// series is opened. The result is the constant 1, the new state of the flags.
int32_t set_unpack_all(GraphRequest* request) {
  request->unpack = 1;
  request->unpack_diagnostics = 1;
  request->unpack_residuals = 1;
  return 1;
}

// Leaves unpack itself alone, so the panel grid and the setters for single plots behave as before.
void set_unpack_diagnostics(GraphRequest* request) { request->unpack_diagnostics = 1; }
void set_unpack_residuals(GraphRequest* request) { request->unpack_residuals = 1; }
void set_label_outliers(GraphRequest* request) { request->label_outliers = 1; }

// Also undoes a flag that was raised on its own by set_unpack_diagnostics or set_unpack_residuals.
int32_t clear_unpack_all(GraphRequest* request) {
  request->unpack = 0;
  request->unpack_diagnostics = 0;
  request->unpack_residuals = 0;
  return 0;
}

// begin_panel_series replaces both grid sizes with its own choice, and end_panel_series sets them
// to 0, so a value set before a series opens is lost.
void set_panel_columns(GraphRequest* request, int32_t value) { request->panel_columns = value; }
void set_panel_rows(GraphRequest* request, int32_t value) { request->panel_rows = value; }
// end_panel_series clears the flag, so it has to be raised again for each series that needs it.
void set_panel_grouped(GraphRequest* request) { request->panel_group_flag = 1; }
void set_data_array_item_a(GraphRequest* request, HostObject* data_object) { request->data_array_item_a = data_object; }
void set_data_array_item_b(GraphRequest* request, HostObject* data_object) { request->data_array_item_b = data_object; }

// Only the pointer is kept, so the array must outlive its use by the request, and count must not
// exceed its length.
void set_data_array(GraphRequest* request, HostObject** array, int32_t count) {
  request->data_array = array;
  request->data_array_count = count;
}

void set_dependent_name(GraphRequest* request, TextHandle text) { request->dependent_name = text; }
void set_dependent_label(GraphRequest* request, TextHandle text) { request->dependent_label = text; }

}  // namespace zav
