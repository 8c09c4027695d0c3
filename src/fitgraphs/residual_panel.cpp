// The residual panel of a fitted model: the residuals against each effect
// made only of continuous variables, one plot per effect, laid out on the
// panels of the request's panel series (or one graph per plot when the
// residuals are unpacked). The plots read the per-effect regressor columns
// "_X<n>" of the diagnostics data object attached to the request.
#include "fitgraphs/residual_panel.h"

#include <cstdio>
#include <cstring>

#include "fitgraphs/dependent_texts.h"
#include "graphrequest/attribute_list.h"
#include "graphrequest/graph_request.h"
#include "graphrequest/panel_series.h"
#include "host/host_services.h"
#include "modelling/design/model_state.h"
#include "module_messages.h"

namespace zav {

namespace {

// Panels of the residual plots: a 2 x 2 grid, a single row for one or two.
constexpr int32_t kResidualLayout = 4;
// Height of a panel of two plots.
constexpr double kTwoPlotHeight = 360;

// An effect made only of continuous variables: it has a number of its own
// among the regressor columns of the diagnostics data.
bool continuous_only(const EffectSpec& effect) {
  return effect.cont_member_count >= 1 && effect.class_member_count == 0;
}

// A continuous-only effect is plotted unless only single regressors are
// asked for and it has several continuous members.
bool plotted(const GraphRequest* request, const EffectSpec& effect) {
  return continuous_only(effect) && (!request->single_regressors_only || effect.cont_member_count == 1);
}

const VariableInfo* first_member(const ModelSpec& spec, const EffectSpec& effect) {
  const int32_t member = effect.cont_members[0];
  if (member < 0 || member >= spec.cont_count) return nullptr;
  return spec.cont_vars[member].variable;
}

// The short axis label of a regressor: its label when it has one shorter
// than its name, else its name.
TextHandle short_axis_label(const VariableInfo* x) {
  if (x && x->label && x->label_length > 0 && x->label_length < x->name_length)
    return host_text_format("%*s", -1, static_cast<int32_t>(x->label_length), x->label);
  return variable_name_text(x);
}

TextHandle numbered(const char* format, int32_t number) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, format, number);
  return graph_literal(buffer);
}

}  // namespace

void emit_residual_panel(GraphRequest* request) {
  const DependentTexts dependent = dependent_texts(request);
  const ModelSpec* spec = request->model ? request->model->spec : nullptr;
  if (!spec) return;
  if (spec->cont_count >= 3 && !request->residual_panel_always && !request->single_regressors_only) return;

  const int32_t kept_unpack = request->unpack;
  request->unpack = request->unpack_residuals;
  const bool unpacked = request->unpack_residuals != 0;

  int32_t plot_count = 0;
  for (int32_t e = 0; e < spec->effect_count; ++e)
    if (plotted(request, spec->effects[e])) ++plot_count;
  // Without a plot there is nothing to show: no empty "ResidualPlots"
  // group is left in the output (a class-only model, say).
  if (plot_count == 0) {
    request->unpack = kept_unpack;
    return;
  }
  const bool single = unpacked || plot_count == 1;

  request->methods->set_graph_name(request, graph_literal("ResidualPlots"));
  request->methods->set_graph_template(request, graph_literal(single ? "Graphics.Residual" : "Graphics.ResidualPanel"));
  const TextHandle series_label = zav::text_from_message(msg::FIT_RESIDUAL_PLOTS);
  request->renderers->begin_panel_series(request, plot_count, kResidualLayout, series_label,
                                         graph_literal("ResidualPlots"));
  request->methods->set_graph_second_label(request, series_label);
  request->methods->set_panel_label(
      request, request->residual_smooth ? zav::text_from_message(msg::FIT_SMOOTHED_RESIDUALS_BY_REGRESSORS_FOR, dependent.name)
                                        : zav::text_from_message(msg::FIT_RESIDUALS_BY_REGRESSORS_FOR, dependent.name));

  int32_t number = 0;
  for (int32_t e = 0; e < spec->effect_count; ++e) {
    const EffectSpec& effect = spec->effects[e];
    add_graph_dynamic(request, graph_literal("_DEPLABEL"), dependent.label);
    add_graph_dynamic(request, graph_literal("_DEPNAME"), dependent.name);
    if (!unpacked && plot_count == 2) add_graph_dynamic_number(request, graph_literal("_HEIGHT"), kTwoPlotHeight);
    if (!continuous_only(effect)) continue;
    ++number;  // every continuous-only effect has its regressor column
    if (!plotted(request, effect)) continue;

    const VariableInfo* x = first_member(*spec, effect);
    const TextHandle plotted_name =
        effect.cont_member_count == 1 ? variable_name_text(x) : graph_literal(effect.name ? effect.name : "");
    const TextHandle label = request->residual_smooth
                                 ? zav::text_from_message(msg::FIT_SMOOTHED_RESIDUALS_BY_FOR, plotted_name, dependent.name)
                                 : zav::text_from_message(msg::FIT_RESIDUALS_BY_FOR, plotted_name, dependent.name);
    if (request->residual_smooth) {
      add_graph_dynamic(request, graph_literal("_SMOOTH"), graph_literal("Residual"));
      add_graph_dynamic(request, graph_literal("_SMOOTHTITLE"),
                        zav::text_from_message(single ? msg::FIT_SMOOTHER : msg::FIT_SMOOTHERS));
    }
    const int32_t cell = request->panel_cell;
    add_graph_dynamic(request, numbered("_XVAR%d", cell), numbered("_X%d", number));
    add_graph_dynamic(request, numbered("_SHORTXAXISLABEL%d", cell), short_axis_label(x));
    request->methods->set_graph_second_label_if_single(request, plotted_name);
    request->methods->set_graph_label_if_single(
        request, host_text_format("%k %k", -1, zav::text_from_message(msg::GRAPH_PANELS_OF), label));
    request->methods->set_graph_title_if_single(request, zav::text_from_message(msg::FIT_RESIDUAL_PLOT));
    request->methods->add_plot_to_panel(request);
  }

  request->unpack = kept_unpack;
  end_panel_series(request);
}

}  // namespace zav
