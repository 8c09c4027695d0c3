// The diagnostics panel of a fitted model: one panel graph
// "DiagnosticsPanel", or with unpacked diagnostics its single graphs in a
// fixed order inside the output group "DiagnosticPlots". The graphs draw
// from the diagnostics data object already attached to the request; this
// only names and labels them and tells the templates its column names.
#include "fitgraphs/diagnostics_panel.h"

#include "fitgraphs/dependent_texts.h"
#include "graphrequest/attribute_list.h"
#include "graphrequest/graph_dynamics.h"
#include "graphrequest/graph_request.h"
#include "host/host_services.h"
#include "module_messages.h"

namespace zav {

namespace {

// How a single graph's label is made from the dependent name.
enum class LabelForm {
  kOfDependent,      // the label message with the dependent name
  kPlotsOfTitle,     // "Plots of" and the title message with the dependent name
  kOutlierLeverage,  // the panel text with "Plots of" the second label, and the dependent name
};

// One single graph of the unpacked diagnostics.
struct DiagnosticGraph {
  const char* name;
  const char* template_name;
  const zav::MessageId<>* title;           // null: the title takes the dependent name
  const zav::MessageId<'k'>* title_of_dependent;
  const zav::MessageId<>* second_label;    // null: the second label is the title
  LabelForm label_form;
  const zav::MessageId<'k'>* label;
};

const DiagnosticGraph kResidualByPredicted = {
    "ResidualByPredicted", "Graphics.ResidualByPredicted", &msg::FIT_RESIDUAL_BY_PREDICTED, nullptr, nullptr,
    LabelForm::kOfDependent, &msg::FIT_RESIDUAL_BY_PREDICTED_FOR};
const DiagnosticGraph kRStudentByPredicted = {
    "RStudentByPredicted", "Graphics.RStudentByPredicted", &msg::FIT_RSTUDENT_BY_PREDICTED, nullptr, nullptr,
    LabelForm::kOfDependent, &msg::FIT_RSTUDENT_BY_PREDICTED_FOR};
const DiagnosticGraph kRStudentByLeverage = {
    "RStudentByLeverage", "Graphics.RStudentByLeverage", &msg::FIT_RSTUDENT_BY_LEVERAGE, nullptr,
    &msg::FIT_OUTLIERS_AND_LEVERAGE, LabelForm::kOutlierLeverage, nullptr};
const DiagnosticGraph kQQPlot = {
    "QQPlot", "Graphics.QQ", &msg::FIT_RESIDUAL_QUANTILES, nullptr, nullptr,
    LabelForm::kOfDependent, &msg::FIT_RESIDUAL_QUANTILES_FOR};
const DiagnosticGraph kObservedByPredicted = {
    "ObservedByPredicted", "Graphics.ObservedByPredicted", nullptr, &msg::FIT_OBSERVED_BY_PREDICTED, nullptr,
    LabelForm::kPlotsOfTitle, nullptr};
const DiagnosticGraph kCooksDPlot = {
    "CooksDPlot", "Graphics.CooksD", &msg::FIT_COOKS_D, nullptr, nullptr,
    LabelForm::kOfDependent, &msg::FIT_COOKS_D_FOR};
const DiagnosticGraph kResidualHistogram = {
    "ResidualHistogram", "Graphics.ResidualHistogram", &msg::FIT_RESIDUAL_DISTRIBUTION, nullptr,
    &msg::FIT_RESIDUAL_HISTOGRAM, LabelForm::kOfDependent, &msg::FIT_RESIDUAL_DISTRIBUTION_FOR};
const DiagnosticGraph kRFPlot = {
    "RFPlot", "Graphics.RF", &msg::FIT_RESIDUAL_FIT_SPREAD, nullptr, nullptr,
    LabelForm::kOfDependent, &msg::FIT_RESIDUAL_FIT_SPREAD_FOR};
const DiagnosticGraph kResidualBoxplot = {
    "ResidualBoxplot", "Graphics.ResidualBoxplot", &msg::FIT_RESIDUAL_BOX_PLOT, nullptr, nullptr,
    LabelForm::kOfDependent, &msg::FIT_RESIDUAL_BOX_PLOT_FOR};
const DiagnosticGraph kAbsResidualByPredicted = {
    "AbsResidualByPredicted", "Graphics.AbsoluteResidual", &msg::FIT_ABS_RESIDUAL_BY_PREDICTED, nullptr, nullptr,
    LabelForm::kOfDependent, &msg::FIT_ABS_RESIDUAL_BY_PREDICTED_FOR};

// The unpacked sequences: with influence graphs eight graphs and the one
// that last_plot 1 or 2 chooses; without them always six.
const DiagnosticGraph* const kWithInfluence[] = {
    &kResidualByPredicted, &kRStudentByPredicted, &kRStudentByLeverage, &kQQPlot,
    &kObservedByPredicted, &kCooksDPlot,          &kResidualHistogram,  &kRFPlot,
};
const DiagnosticGraph* const kWithoutInfluence[] = {
    &kResidualByPredicted, &kResidualHistogram,   &kQQPlot,
    &kRFPlot,              &kObservedByPredicted, &kAbsResidualByPredicted,
};

void emit_single(GraphRequest* request, const DiagnosticGraph& graph, TextHandle dependent_name) {
  const TextHandle title = graph.title ? zav::text_from_message(*graph.title)
                                       : zav::text_from_message(*graph.title_of_dependent, dependent_name);
  request->methods->set_graph_name(request, graph_literal(graph.name));
  if (graph.second_label) {
    request->methods->set_graph_title(request, title);
    request->methods->set_graph_second_label(request, zav::text_from_message(*graph.second_label));
  } else {
    request->methods->set_graph_title_second_label(request, title);
  }
  const TextHandle plots_of = zav::text_from_message(msg::GRAPH_PANELS_OF);
  TextHandle label = 0;
  switch (graph.label_form) {
    case LabelForm::kOfDependent:
      label = zav::text_from_message(*graph.label, dependent_name);
      break;
    case LabelForm::kPlotsOfTitle:
      label = host_text_format("%k %k", -1, plots_of, title);
      break;
    case LabelForm::kOutlierLeverage:
      label = zav::text_from_message(
          msg::FIT_PANEL_FOR,
          host_text_format("%k %k", -1, plots_of, zav::text_from_message(*graph.second_label)), dependent_name);
      break;
  }
  request->methods->set_graph_label(request, label);
  request->renderers->emit_graph(request, graph_literal(graph.template_name));
}

}  // namespace

void emit_diagnostics_panel(GraphRequest* request) {
  const DependentTexts dependent = dependent_texts(request);
  const bool influence = request->no_influence_statistics == 0;

  add_column_dynamic(request, "Residual");
  add_column_dynamic(request, "Predicted");
  add_literal_dynamic(request, "Dependent", "_YVAR");
  add_graph_dynamic(request, graph_literal("_DEPLABEL"),
                    request->single_regressors_only && !request->unpack ? dependent.name : dependent.label);
  add_graph_dynamic(request, graph_literal("_DEPNAME"), dependent.name);
  if (influence) add_column_dynamic(request, "CooksD");
  add_column_dynamic(request, "Observation");
  // The outlier labels and the RStudent-by-leverage groups are named
  // whatever the options: the diagnostics data made here have those columns
  // only with influence statistics (and labelled outliers, or unpacked
  // diagnostics), but a caller may attach a data object of its own that has
  // them. The templates read these columns only where the data have them.
  add_column_dynamic(request, "_OutCooksDLabel");
  add_column_dynamic(request, "_OutLevLabel");
  add_column_dynamic(request, "_RsByLevGroup");
  if (request->last_plot >= 1 && request->last_plot <= 3) {
    add_graph_dynamic_number(request, graph_literal("_LASTPLOT"), request->last_plot);
    if (request->last_plot == 1) add_literal_dynamic(request, "_DATALABEL", request->id_count > 0 ? "_ID1" : "Observation");
  }
  if (influence) {
    add_column_dynamic(request, "RStudent");
    add_column_dynamic(request, "Leverage");
  }

  if (!request->unpack_diagnostics) {
    request->methods->set_graph_name(request, graph_literal("DiagnosticsPanel"));
    request->methods->set_graph_title_second_label(request, zav::text_from_message(msg::FIT_DIAGNOSTICS));
    request->methods->set_graph_label(
        request, influence ? zav::text_from_message(msg::FIT_DIAGNOSTICS_FOR, dependent.name)
                           : zav::text_from_message(msg::FIT_DIAGNOSTICS_NO_INFLUENCE_FOR, dependent.name));
    request->renderers->emit_graph(request, graph_literal("Graphics.FitSummary"));
  } else {
    zav::HostObject* group = nullptr;
    request->methods->open_graph_group_handle(request, &group, graph_literal("DiagnosticPlots"),
                                              zav::text_from_message(msg::FIT_DIAGNOSTIC_PLOTS));
    if (influence) {
      for (const DiagnosticGraph* graph : kWithInfluence) emit_single(request, *graph, dependent.name);
      if (request->last_plot == 1) emit_single(request, kResidualBoxplot, dependent.name);
      else if (request->last_plot == 2) emit_single(request, kAbsResidualByPredicted, dependent.name);
    } else {
      for (const DiagnosticGraph* graph : kWithoutInfluence) emit_single(request, *graph, dependent.name);
    }
    close_graph_group(request, &group);
  }

  request->graph_name = 0;
  request->graph_title = 0;
  request->graph_label = 0;
  request->graph_second_label = 0;
  clear_graph_dynamics(request);
}

}  // namespace zav
