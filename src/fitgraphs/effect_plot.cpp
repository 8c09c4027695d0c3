// emit_effect_plot: an EffectPlotDescriptor turned into one graph, its
// names, labels, data objects and every dynamic the effect-plot templates
// read, in a fixed order.
#include "fitgraphs/effect_plot.h"

#include "graphrequest/attribute_list.h"
#include "graphrequest/graph_dynamics.h"
#include "graphrequest/graph_request.h"
#include "host/host_services.h"
#include "host/message_id.h"
#include "module_messages.h"
#include "modelling/design/model_spec.h"

namespace zav {

namespace {

// Gives true for every value that is not a model missing value, so the view limits below are sent
// only when the descriptor really holds one.
bool finite(double v) { return !zav::is_model_missing(v); }

// A text with its "_ON_" switch: the text and 1 when set, else 0 alone.
void switched_text(GraphRequest* request, const char* name, const char* on_name, TextHandle value) {
  if (value) {
    add_text_dynamic(request, name, value);
    add_number_dynamic(request, on_name, 1);
  } else {
    add_number_dynamic(request, on_name, 0);
  }
}

// The data range goes out unconditionally, while each view bound is tested on its own, so a plot
// may fix one end of its view and leave the other to the template. A bound that is sent brings its
// tick switch along, set to 0.
void send_axis_range(GraphRequest* request, const EffectPlotDescriptor& d) {
  add_number_dynamic(request, "_YMIN", d.y_min);
  add_number_dynamic(request, "_YMAX", d.y_max);
  if (finite(d.view_min)) {
    add_number_dynamic(request, "_VIEWMIN", d.view_min);
    add_number_dynamic(request, "_VIEWMINTICK", 0);
  }
  if (finite(d.view_max)) {
    add_number_dynamic(request, "_VIEWMAX", d.view_max);
    add_number_dynamic(request, "_VIEWMAXTICK", 0);
  }
  // A box plot starts its view at the smallest y when no view is given.
  if (d.style == EFFECT_STYLE_BOX && !finite(d.view_min)) add_number_dynamic(request, "_VIEWMIN", d.y_min);
}

// The second label given, or the one composed of the parts "1*2=3|4"; a
// composed label is kept in the descriptor for later emissions.
void set_second_label(GraphRequest* request, EffectPlotDescriptor& d) {
  // A second label that is already set wins over the parts, and without part 1 the other three
  // parts are ignored. Each later part brings its own separator and is skipped when unset: parts
  // A, B and D without part 3 give "A*B", then "A*B|D".
  if (!d.second_label && d.label_part1) {
    TextHandle label = d.label_part1;
    if (d.label_part2) label = host_text_format("%k*%k", -1, label, d.label_part2);
    if (d.label_part3) label = host_text_format("%k=%k", -1, label, d.label_part3);
    if (d.label_part4) label = host_text_format("%k|%k", -1, label, d.label_part4);
    // Storing the result means that a later emission of the same descriptor skips the composition,
    // so changed parts take effect only after second_label is set back to 0.
    d.second_label = label;
  }
  if (d.second_label) request->methods->set_graph_second_label(request, d.second_label);
}

// Both ends of the middle range belong to two rows: a basis of 4 gives 1, 5 and 10 give 2, and 11
// gives 3. Zero and negative values also give 1.
int32_t rows_for(int32_t row_basis) {
  if (row_basis < 5) return 1;
  return row_basis <= 10 ? 2 : 3;
}

void send_style(GraphRequest* request, const EffectPlotDescriptor& d) {
  static const char* const styles[] = {"ERRBARCONNECT", "ERRBAR",     "PLOT",   "SERIES",    "BAND",
                                       "ERRBARBAND",    "STACKED",    "SIDEBYSIDE", "BARERR", "BOX"};
  // The range test must come before the table lookup, because styles count from 1 and the table
  // from 0: style 9 reads styles[8], "BARERR". A style outside 1 to 10 sends no style dynamic at
  // all.
  if (d.style < EFFECT_STYLE_ERRBARCONNECT || d.style > EFFECT_STYLE_BOX) return;
  add_literal_dynamic(request, "_STYLE", styles[d.style - 1]);
  // The side-by-side and error-bar styles share the row count, and the switch tells them apart, so
  // it is sent as 0 for the first rather than left out.
  if (d.style == EFFECT_STYLE_SIDEBYSIDE || d.style == EFFECT_STYLE_BARERR) {
    add_number_dynamic(request, "_ON_BARERR", d.style == EFFECT_STYLE_BARERR ? 1 : 0);
    add_number_dynamic(request, "_ROWS", rows_for(d.row_basis));
  }
}

void send_columns(GraphRequest* request, const EffectPlotDescriptor& d) {
  // For frequency and weight the descriptor's handle serves only as a flag; its text is not passed
  // on, unlike the columns in the table below, whose handles are the values sent.
  if (d.freq_column) add_column_dynamic(request, "_FREQ");
  if (d.weight_column) add_column_dynamic(request, "_WEIGHT");
  const struct {
    const char* name;
    TextHandle value;
  } columns[] = {
      {"_XVAR", d.xvar_column},           {"_YVAR", d.yvar_column},
      {"_SHORTXLABEL", d.short_x_label},  {"_UPPER", d.upper_column},
      {"_LOWER", d.lower_column},         {"_XVARNUM", d.xvarnum_column},
      {"_XVARNUM_OBS", d.xvarnum_obs_column}, {"_GROUP", d.group_column},
      {"_INDEX", d.index_column},         {"_GROUP_OBS", d.group_obs_column},
      {"_INDEX_OBS", d.index_obs_column}, {"_XVAR_OBS", d.xvar_obs_column},
      {"_YVAR_OBS", d.yvar_obs_column},   {"_YVAROBS_OBS", d.yvarobs_obs_column},
      {"_UPPER_OBS", d.upper_obs_column}, {"_LOWER_OBS", d.lower_obs_column},
      {"_EVENT_OBS", d.event_obs_column},
  };
  for (const auto& c : columns) add_text_dynamic_when_set(request, c.name, c.value);
}

// The descriptor is taken by non-const reference because composing the second label may write to
// it. Names, data objects and dynamics must all be in place before emit_graph, which comes last
// but for the clearing.
void emit_from(GraphRequest* request, EffectPlotDescriptor& d) {
  if (d.graph_name) request->methods->set_graph_name(request, d.graph_name);
  if (d.graph_label) request->methods->set_graph_label(request, d.graph_label);
  send_axis_range(request, d);
  if (request->display_missing) add_number_dynamic(request, "_DISPLAYMISSING", 1);
  request->methods->attach_graph_data(request, d.data_object, 0);
  // Any nonzero show_obs attaches the observations, but only 1 and 3 also send "_SHOWOBS" further
  // down. A value of 2 therefore makes the data available without that switch.
  if (d.show_obs != 0) request->methods->attach_graph_data(request, d.obs_data_object, 1);
  add_text_dynamic_when_set(request, "_XLABEL", d.x_label);
  if (d.legend_title) request->methods->set_legend_title(request, d.legend_title);
  // Transparency and the limit label, with its switch, are sent only for a plot with limits; with
  // limits at 0 or below not even "_ON_LIMITLABEL" is set.
  if (d.limits > 0) {
    add_number_dynamic(request, "_TRANSPARENCY", d.transparency);
    switched_text(request, "_LIMITLABEL", "_ON_LIMITLABEL", d.limit_label);
  }
  if (d.title) request->methods->set_graph_title(request, d.title);
  switched_text(request, "_TITLE2", "_ON_TITLE2", d.title2);
  set_second_label(request, d);
  switched_text(request, "_ATVALUES", "_ON_ATVALUES", d.at_values);

  add_text_dynamic_when_set(request, "_RESPONSENAME", d.response_name);
  add_text_dynamic_when_set(request, "_RESPONSELABEL", d.response_label);
  add_text_dynamic_when_set(request, "_PREDLABEL", d.pred_label);
  add_text_dynamic_when_set(request, "_YLABEL", d.y_label);
  add_text_dynamic_when_set(request, "_TICKS", d.ticks);
  add_number_dynamic(request, "_RESPONSEREFTITLE", d.response_ref_title);
  add_number_dynamic(request, "_FULLTITLE", d.full_title);
  add_text_dynamic(request, "_RESPONSEREF", d.response_ref);
  add_text_dynamic_when_set(request, "_RESPONSEVS", d.response_vs);

  // The two tests overlap on purpose of the coding: limits 1 sends only "_LIMITS", 2 only
  // "_LIMITBARS", and 3 sends both.
  if (d.limits == 1 || d.limits == 3) add_number_dynamic(request, "_LIMITS", 1);
  if (d.limits >= 2) add_number_dynamic(request, "_LIMITBARS", 1);
  add_number_dynamic(request, "_OFFSET", d.offset != 0 ? 1 : 0);
  send_style(request, d);

  add_number_dynamic(request, "_CONNECT", d.connect);
  if (d.show_obs == 1 || d.show_obs == 3) add_number_dynamic(request, "_SHOWOBS", 1);
  // The smoother needs both the option and a column to work on. The same column goes out again as
  // "_EVENT_OBS" in send_columns, whether or not smoothing is on.
  if (d.smooth != 0 && d.event_obs_column) {
    add_number_dynamic(request, "_SMOOTH", 1);
    add_text_dynamic(request, "_SMOOTH_OBS", d.event_obs_column);
  }
  send_columns(request, d);

  request->renderers->emit_graph(request, d.template_name);
  // Dynamics collect on the request, so they are cleared once the graph is out; otherwise this
  // plot's optional values would still be there for the next graph on the same request.
  clear_graph_dynamics(request);
}

}  // namespace

void emit_effect_plot(GraphRequest* request, zav::HostObject* output, EffectPlotDescriptor* descriptor,
                      TextHandle product_path) {
  // The request's own effect_plot is dereferenced without a test, so a caller that passes a
  // request must have set it first.
  if (request) {
    emit_from(request, *request->effect_plot);
    return;
  }
  GraphRequest* temporary = create_graph_request(product_path);
  if (!temporary) {
    zav::log_message(msg::EFFECT_PLOT_REQUEST_NOT_MADE);
    return;
  }
  temporary->methods->set_graph_output(temporary, output);
  // The caller's descriptor is used directly, not a copy, so a second label composed here remains
  // in it after the temporary request is gone.
  emit_from(temporary, *descriptor);
  destroy_graph_request(temporary);
}

}  // namespace zav
