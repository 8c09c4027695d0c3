// emit_fit_plot: the one fit plot that suits a request's model (render slot
// 2). The classification chooses the plot; the fit data object (slot 1) and
// the diagnostics data object (slot 0) are computed when the caller did not
// attach them; the graph then names their columns through its dynamics.
#include <algorithm>
#include <iterator>

#include "fitgraphs/fit_data_slots.h"
#include "fitgraphs/fit_grid.h"
#include "fitgraphs/fit_model.h"
#include "fitgraphs/fit_plot_classification.h"
#include "fitgraphs/obs_diagnostics.h"
#include "fitgraphs/variable_texts.h"
#include "graphrequest/attribute_list.h"
#include "graphrequest/fit_plot_info.h"
#include "graphrequest/graph_dynamics.h"
#include "graphrequest/graph_request.h"
#include "graphrequest/model_response.h"
#include "host/host_services.h"
#include "host/message_id.h"
#include "module_messages.h"

namespace zav {

namespace {

// The texts a graph shows for one variable: its name, its label (the name
// when it has none) and the short form (the label when it is not empty and
// shorter than the name).
struct AxisTexts {
  TextHandle name = 0;
  TextHandle label = 0;
  TextHandle short_form = 0;
  bool label_shorter = false;  // the label is shorter than the name
};

AxisTexts axis_texts(const zav::VariableInfo* variable) {
  AxisTexts t;
  if (!variable) return t;
  t.name = variable_name_text(variable);
  t.label = variable_display_text(variable);
  t.label_shorter = variable->label_length < variable->name_length;
  t.short_form = variable->label_length > 0 && t.label_shorter ? t.label : t.name;
  return t;
}

// One plot's dynamics, appended in order to the request it is bound to.
class Dynamics {
 public:
  explicit Dynamics(GraphRequest* request) : request_(request) {}

  void text(const char* name, TextHandle value) { add_text_dynamic(request_, name, value); }
  void column(const char* name, const char* column) { add_literal_dynamic(request_, name, column); }
  void number(const char* name, double value) { add_number_dynamic(request_, name, value); }
  // A dynamic whose name carries the number k ("_XVAR%d").
  void text_k(const char* name_format, int32_t k, TextHandle value) {
    add_numbered_text_dynamic(request_, name_format, k, value);
  }

 private:
  GraphRequest* request_;
};

// What every plot type reads of the request and its model.
struct PlotContext {
  GraphRequest* request;
  const zav::ModelState* model;
  const zav::ModelSpec* spec;
  const FitPlotInfo* fit;
  AxisTexts y;
  bool weighted;
  bool show_prediction;
  bool show_mean;
  double pct;
};

// The k-th (1-based) continuous variable of the ModelSpec that the fit plot
// uses, with its index among all continuous variables; -1 when there is none.
int32_t plotted_continuous(const PlotContext& c, int32_t k) {
  for (int32_t m = 0; m < c.spec->cont_count; ++m)
    if (c.fit->roles && c.fit->roles[m] != 0 && --k == 0) return m;
  return -1;
}

AxisTexts continuous_texts(const PlotContext& c, int32_t m) {
  return m < 0 ? AxisTexts{} : axis_texts(c.spec->cont_vars[m].variable);
}

// The observed-value column of continuous variable m in the diagnostics
// data object: "_X%d" numbered after the p design columns.
TextHandle observed_column(const PlotContext& c, int32_t m) {
  return host_text_format("_X%d", -1, c.spec->column_count + 1 + m);
}

enum class ObsForms { kWith, kWithout };

void prediction_block(const PlotContext& c, Dynamics& d, ObsForms obs, bool unit_weight_label) {
  if (!c.show_prediction) return;
  d.column("_UCL", "_UCL_FIT");
  d.column("_LCL", "_LCL_FIT");
  if (obs == ObsForms::kWith) {
    d.column("_UCL_OBS", "UCL");
    d.column("_LCL_OBS", "LCL");
  }
  d.text("_PREDLABEL", unit_weight_label ? zav::text_from_message(msg::FIT_PREDICTION_LIMITS_UNIT_WEIGHT, c.pct)
                                         : zav::text_from_message(msg::FIT_PREDICTION_LIMITS, c.pct));
}

void mean_block(const PlotContext& c, Dynamics& d, ObsForms obs) {
  if (!c.show_mean) return;
  d.column("_UCLM", "_UCLM_FIT");
  d.column("_LCLM", "_LCLM_FIT");
  if (obs == ObsForms::kWith) {
    d.column("_UCLM_OBS", "UCLM");
    d.column("_LCLM_OBS", "LCLM");
  }
  d.text("_CONFLABEL", zav::text_from_message(msg::FIT_CONFIDENCE_LIMITS, c.pct));
}

// Both blocks, then "_LIMITLABEL" when either was shown.
void limit_blocks(const PlotContext& c, Dynamics& d, ObsForms obs) {
  prediction_block(c, d, obs, false);
  mean_block(c, d, obs);
  if (c.show_prediction || c.show_mean) d.number("_LIMITLABEL", c.pct);
}

void weight_column(const PlotContext& c, Dynamics& d) {
  if (c.weighted) d.column("_WEIGHT", "Weight");
}

// "_SHORTDEPLABEL" or "_SHORTDEPNAME" of the two-regressor plots.
void short_dependent(const PlotContext& c, Dynamics& d) {
  if (c.y.label_shorter) d.text("_SHORTDEPLABEL", c.y.label);
  else d.text("_SHORTDEPNAME", c.y.name);
}

// The response as the class-axis plots name it.
void response_texts(const PlotContext& c, Dynamics& d) {
  d.text("_RESPONSELABEL", c.y.label);
  d.text("_RESPONSENAME", c.y.name);
  d.text("_YLABEL", c.y.label);
  d.text("_SHORTYLABEL", c.y.label_shorter ? c.y.label : c.y.name);
}

// The regressors of a two-regressor plot, numbered 1 and 2; returns the
// texts of the second.
AxisTexts two_regressors(const PlotContext& c, Dynamics& d) {
  AxisTexts second;
  for (int32_t k = 1; k <= 2; ++k) {
    const int32_t m = plotted_continuous(c, k);
    const AxisTexts x = continuous_texts(c, m);
    d.text_k("_XVAR_OBS%d", k, observed_column(c, m));
    d.text_k("_XVAR%d", k, host_text_format("_XCONT%d", -1, k));
    d.text_k("_XLABEL%d", k, x.label);
    d.text_k("_SHORTXLABEL%d", k, x.short_form);
    second = x;
  }
  return second;
}

// The y range of a two-regressor grid, unless the grid never set it.
void y_range(const PlotContext& c, Dynamics& d) {
  if (c.fit->y_min >= c.fit->y_max) return;
  d.number("_YMIN", c.fit->y_min);
  d.number("_YMAX", c.fit->y_max);
}

// The group dynamics of the ANCOVA and interaction plots.
void group_columns(Dynamics& d) {
  d.column("_INDEX_OBS", "_INDEX_OBS");
  d.column("_INDEX", "_INDEX_FIT");
  d.column("_GROUP_OBS", "_GROUP_OBS");
  d.column("_GROUP", "_GROUP_FIT");
}

// The contour's markers by fit style: "_SHOWRESID", "_SHOWMARKER",
// "_OUTLINEMARKER", "_GRADIENTMARKER" (-1: not sent) and whether the
// residual legend is sent.
struct ContourMarkers {
  int32_t show_resid, show_marker, outline_marker, gradient_marker;
  bool residuals;
};
constexpr ContourMarkers kContourMarkers[] = {
    {0, 1, 1, 1, false},   // 1
    {1, 1, 1, 1, true},    // 2
    {0, 1, 0, 1, false},   // 3
    {1, 1, 0, 1, true},    // 4
    {0, 1, 1, 0, false},   // 5
    {0, 0, -1, -1, false}, // 6
};

void contour_markers(const PlotContext& c, Dynamics& d) {
  const int32_t style = c.request->fit_style;
  if (style < 1 || style > 6) return;
  const ContourMarkers& m = kContourMarkers[style - 1];
  d.number("_SHOWRESID", m.show_resid);
  d.number("_SHOWMARKER", m.show_marker);
  if (m.outline_marker >= 0) d.number("_OUTLINEMARKER", m.outline_marker);
  if (m.gradient_marker >= 0) d.number("_GRADIENTMARKER", m.gradient_marker);
  if (m.residuals) {
    d.column("_RESIDUAL", "Residual");
    d.column("_PREDICTED", "Predicted");
    d.text("_LEGENDTITLE", zav::text_from_message(msg::FIT_CONTOUR_RESIDUAL_LEGEND));
  }
}

// The ANCOVA plot draws each group's line with transparency 1 - 0.9 / groups.
// Only the fit grid counts the groups; a fit data object attached by other
// means leaves the count at 0, which is drawn as one group.
double group_transparency(int32_t group_count) { return 1.0 - 0.9 / std::max(group_count, 1); }

const char* plot_fit(const PlotContext& c, Dynamics& d) {
  GraphRequest* r = c.request;
  set_graph_name(r, graph_literal("FitPlot"));
  d.text("_DEPLABEL", c.y.label);
  d.text("_DEPNAME", c.y.name);
  const int32_t m = plotted_continuous(c, 1);
  const AxisTexts x = continuous_texts(c, m);
  d.text("_XVAR_OBS", observed_column(c, m));
  d.text("_XVAR", host_text_format("_XCONT%d", -1, 1));
  d.text("_INDLABEL", x.label);
  d.text("_SHORTINDLABEL", x.short_form);
  set_graph_title_second_label(r, zav::text_from_message(msg::FIT_PLOT_TITLE));
  set_graph_label(r, zav::text_from_message(msg::FIT_PLOT_LABEL, c.y.name, x.label));
  d.column("_Y", "_Predicted_FIT");
  d.column("_Y_OBS", "_YVAR");
  d.column("_PREDICTED", "Predicted");
  weight_column(c, d);
  d.column("_OBSNUM", "Observation");
  prediction_block(c, d, ObsForms::kWith, c.weighted);
  mean_block(c, d, ObsForms::kWith);
  return "Graphics.Fit";
}

const char* plot_contour(const PlotContext& c, Dynamics& d) {
  GraphRequest* r = c.request;
  set_graph_name(r, graph_literal("ContourFit"));
  d.text("_DEPLABEL", c.y.label);
  d.text("_DEPNAME", c.y.name);
  short_dependent(c, d);
  two_regressors(c, d);
  set_graph_title_second_label(r, zav::text_from_message(msg::FIT_CONTOUR_TITLE));
  set_graph_label(r, zav::text_from_message(msg::FIT_CONTOUR_LABEL, c.y.name));
  d.column("_Y", "_Predicted_FIT");
  d.column("_Y2", "_Predicted2_FIT");
  d.column("_Y_OBS", "_YVAR");
  contour_markers(c, d);
  y_range(c, d);
  weight_column(c, d);
  d.column("_OBSNUM", "Observation");
  return "Graphics.ContourFit";
}

const char* plot_conditional(const PlotContext& c, Dynamics& d) {
  GraphRequest* r = c.request;
  set_graph_name(r, graph_literal("FitPlot"));
  d.text("_DEPLABEL", c.y.label);
  d.text("_DEPNAME", c.y.name);
  short_dependent(c, d);
  const AxisTexts second = two_regressors(c, d);
  set_graph_title_second_label(r, zav::text_from_message(msg::FIT_PLOT_TITLE));
  set_graph_label(r, zav::text_from_message(msg::FIT_PLOT_LABEL, c.y.name, second.label));
  d.column("_Y", "_Predicted_FIT");
  d.column("_Y_OBS", "_YVAR");
  d.number("_SHOWRESID", 0);
  y_range(c, d);
  weight_column(c, d);
  d.column("_OBSNUM", "Observation");
  limit_blocks(c, d, ObsForms::kWithout);
  return "Graphics.ConditionalFit";
}

const char* plot_ancova(const PlotContext& c, Dynamics& d) {
  GraphRequest* r = c.request;
  set_graph_name(r, graph_literal("ANCOVAPlot"));
  response_texts(c, d);
  const int32_t m = plotted_continuous(c, 1);
  const AxisTexts x = continuous_texts(c, m);
  d.text("_XVAR_OBS", observed_column(c, m));
  d.text("_XVAR", host_text_format("_XCONT%d", -1, 1));
  d.text("_XLABEL", x.label);
  d.text("_SHORTXLABEL", x.short_form);
  set_graph_title(r, zav::text_from_message(msg::FIT_ANCOVA_TITLE));
  set_graph_second_label(r, zav::text_from_message(msg::FIT_ANCOVA_SECOND_LABEL));
  d.text("_LEGENDTITLE", c.fit->group_name);
  set_graph_label(r, zav::text_from_message(msg::FIT_ANCOVA_LABEL, c.y.label, x.label, c.fit->group_label));
  group_columns(d);
  d.column("_Y", "_Predicted_FIT");
  d.column("_Y_OBS", "_YVAR");
  d.column("_PREDICTED", "Predicted");
  weight_column(c, d);
  d.column("_OBSNUM", "Observation");
  d.number("_TRANSPARENCY", group_transparency(c.fit->group_count));
  limit_blocks(c, d, ObsForms::kWith);
  return "Graphics.ANCOVAPlot";
}

const char* plot_box(const PlotContext& c, Dynamics& d) {
  GraphRequest* r = c.request;
  set_graph_name(r, graph_literal("BoxPlot"));
  response_texts(c, d);
  d.column("_XVAR_OBS", "_XCLAS_OBS");
  if (r->box_plot_code != 0) {
    r->box_plot_message = 1;
    r->category_column = graph_literal("_XCLAS_OBS");
  }
  d.text("_XLABEL", c.fit->class_label);
  d.text("_SHORTXLABEL", c.fit->class_name);
  set_graph_title(r, zav::text_from_message(msg::FIT_BOX_PLOT_TITLE, c.y.name, c.fit->class_name));
  set_graph_second_label(r, zav::text_from_message(msg::FIT_BOX_PLOT_SECOND_LABEL));
  set_graph_label(r, zav::text_from_message(msg::FIT_PLOT_LABEL, c.y.label, c.fit->class_label));
  d.column("_DATALABEL", r->id_count > 0 ? "_ID1" : "Observation");
  d.column("_Y_OBS", "_YVAR");
  weight_column(c, d);
  if (!r->knuj_statistics) {
    d.number("_SHOWINSET", 1);
    if (c.fit->overall_f != FIT_PLOT_NOT_COMPUTED) {
      d.number("_OVERALLF", c.fit->overall_f);
      d.number("_OVERALLP", c.fit->overall_p);
    }
  } else {
    d.number("_SHOWINSET", 0);
  }
  return "Graphics.FitBoxPlot";
}

const char* plot_oneway(const PlotContext& c, Dynamics& d) {
  GraphRequest* r = c.request;
  set_graph_name(r, graph_literal("FitPlot"));
  response_texts(c, d);
  d.column("_XVAR_OBS", "_XCLAS_OBS");
  d.text("_XLABEL", c.fit->class_label);
  d.text("_SHORTXLABEL", c.fit->class_name);
  set_graph_title_second_label(r, zav::text_from_message(msg::FIT_PLOT_TITLE));
  set_graph_label(r, zav::text_from_message(msg::FIT_PLOT_LABEL, c.y.label, c.fit->class_label));
  d.column("_Y_OBS", "_YVAR");
  weight_column(c, d);
  limit_blocks(c, d, ObsForms::kWith);
  d.column("_XVAR", "_XCLAS");
  d.column("_Y", "_Predicted_FIT");
  d.column("_OBSNUM", "Observation");
  d.number("_TRANSPARENCY", 0.5);
  return "Graphics.IntPlot";
}

const char* plot_twoway(const PlotContext& c, Dynamics& d) {
  GraphRequest* r = c.request;
  set_graph_name(r, graph_literal("IntPlot"));
  set_graph_title_second_label(r, zav::text_from_message(msg::FIT_INTERACTION_TITLE));
  response_texts(c, d);
  d.column("_XVAR_OBS", "_XCLAS_OBS");
  d.column("_XVAR", "_XCLAS");
  d.text("_XLABEL", c.fit->class_label);
  d.text("_SHORTXLABEL", c.fit->class_name);
  set_graph_label(r, zav::text_from_message(msg::FIT_INTERACTION_LABEL, c.y.label, c.fit->class_label));
  d.text("_LEGENDTITLE", c.fit->group_name);
  group_columns(d);
  d.column("_Y", "_Predicted_FIT");
  d.column("_Y_OBS", "_YVAR");
  d.column("_OBSNUM", "Observation");
  d.number("_TRANSPARENCY", 0.5);
  weight_column(c, d);
  limit_blocks(c, d, ObsForms::kWith);
  return "Graphics.IntPlot";
}

using PlotBuilder = const char* (*)(const PlotContext&, Dynamics&);
// By plot type, FIT_PLOT_FIT .. FIT_PLOT_TWOWAY.
constexpr PlotBuilder kPlotBuilders[] = {plot_fit, plot_contour, plot_conditional, plot_ancova,
                                         plot_box, plot_oneway,  plot_twoway};
static_assert(std::size(kPlotBuilders) == FIT_PLOT_TWOWAY + 1);

// The data the plot draws from: computed unless attached. 0 when both are
// there.
int32_t prepare_plot_data(GraphRequest* request, int32_t plot_type) {
  int32_t status = 0;
  if (!fit_data_attached(request, FIT_GRID_DATA_SLOT) && plot_type != FIT_PLOT_BOX)
    status = compute_fit_grid(request);
  if (!fit_data_attached(request, FIT_OBS_DATA_SLOT)) {
    if (status != 0) return status;
    status = compute_obs_diagnostics(request);
  }
  return status;
}

}  // namespace

void emit_fit_plot(GraphRequest* request, int64_t, int64_t, void*) {
  const zav::ModelState* model = fit_model(request);
  if (!model || !model->spec) return;
  if (!request->fit_plot && classify_fit_plot(request) < 0) return;
  const FitPlotInfo* fit = request->fit_plot;
  if (!fit || fit->plot_type < FIT_PLOT_FIT || fit->plot_type > FIT_PLOT_TWOWAY) return;
  if (prepare_plot_data(request, fit->plot_type) != 0) return;

  request->data_object_count = fit->plot_type == FIT_PLOT_BOX ? 1 : 2;

  PlotContext c{};
  c.request = request;
  c.model = model;
  c.spec = model->spec;
  c.fit = fit;
  c.y = axis_texts(model_response_variable(request, std::max(request->response_index, 0)));
  c.weighted = model->weights != nullptr;
  c.show_prediction = !request->ext_coefficients || request->prediction_limits;
  c.show_mean = !request->ext_coefficients || request->mean_limits;
  c.pct = (1.0 - request->alpha) * 100.0;

  Dynamics d(request);
  d.number("_DISPLAYMISSING", request->display_missing ? 1 : 0);
  const char* template_name = kPlotBuilders[fit->plot_type](c, d);
  emit_graph(request, graph_literal(template_name));
  if (fit->plot_type == FIT_PLOT_BOX) request->box_plot_message = 0;
  clear_graph_dynamics(request);
}

}  // namespace zav
