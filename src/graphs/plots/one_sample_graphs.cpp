// The graphs of a one-sample analysis, in the order made: summary panel (or
// its unpacked histogram and box plot in a group), histogram, box plot,
// interval plot and normal quantile plot. Their dynamics follow from the
// step's options and the analysis's variable alone: they are built once for
// each analysis of the step, and each graph's message is sent again for the
// BY groups after the first (remembered_dynamics.h).
#include "graphs/graph_output.h"
#include "graphs/plots/graph_builder.h"
#include "graphs/plots/remembered_dynamics.h"
#include "module_messages.h"

namespace zav {

namespace {

// Lists each request that build_one_sample acts on, directly or through build_summary_graphs; a
// plot added there must be added here too, or asking for it alone reports nothing to draw.
bool one_sample_requested(const BorvaState* s) {
  return any_requested(s, {PLOT_REQ_SUMMARY, PLOT_REQ_HISTOGRAM, PLOT_REQ_BOX, PLOT_REQ_INTERVAL, PLOT_REQ_QQ});
}

// Passing false picks the first pair of buffers; g.second stays empty. The handles set here are
// compared when a remembered graph is looked up, so they must be in place before the first graph
// is built.
void prepare_one_sample_texts(AnalysisGraphs& g) {
  const BorvaState* s = g.state;
  g.first = fill_variable_texts(g.state, s->variable_numbers[s->current_analysis], false);
}

// Like the other dynamics functions here, this runs only when its items are not yet remembered.
// Whatever it adds is replayed for later BY groups, so it must not depend on anything that changes
// between them.
void summary_panel_dynamics(AnalysisGraphs& a) {
  add_column(a, "_Y", "Y%d");
  add_band_and_bounds(a);
  add_variable_axis(a);
  add_confidence_texts(a);
  add_lognormal(a);
  add_tost(a);
  add_literal(a, "_OBSVAR", "Observation");
  add_sides_flag(a);
}

void histogram_dynamics(AnalysisGraphs& a) {
  add_column(a, "_Y", "Y%d");
  add_variable_axis(a);
  add_lognormal(a);
}

void box_plot_dynamics(AnalysisGraphs& a) {
  add_column(a, "_Y", "Y%d");
  add_variable_axis(a);
  add_band_and_bounds(a);
  add_confidence_texts(a);
  add_tost(a);
  add_literal(a, "_OBSVAR", "Observation");
  add_sides_flag(a);
  add_lognormal(a);
}

void interval_plot_dynamics(AnalysisGraphs& a) {
  // For analysis 3 the stems become CIMainMean3, CIMainLCL3 and CIMainUCL3. The null pointer
  // leaves out the row's label column, and the final false lets the row follow the chosen sides.
  add_interval_row(a, 1, {"One", nullptr, true, "CIMainMean%d", "CIMainLCL%d", "CIMainUCL%d", false});
  add_equivalence_row(a, 2);
  add_variable_axis(a);
  add_lognormal(a);
  add_confidence(a, Confidence::follows_tost);
  add_tost(a);
  add_literal(a, "_ONESAMP", "y");
}

void quantile_plot_dynamics(AnalysisGraphs& a) {
  add_column(a, "_Y", "Y%d");
  add_lognormal(a);
  add_quantile_axis(a, "_VARNAME", "_YLAB", "_SHORTYLAB", a.first);
  add_literal(a, "_OBSVAR", "ObservationNoMiss");
}

// The remembered entry is found by the address of the dynamics function, so no two graphs may
// share one. The last number must match the data list and stay within 2, the size of the object
// array in build_remembered_graph.
constexpr RememberedGraph kSummaryPanel = {
    "SummaryPanel",
    [](AnalysisGraphs& g, const char* name) {
      begin_with_name(g, name, msg::PLOT_LABEL_SUMMARY, msg::PLOT_TITLE_SUMMARY);
    },
    &summary_panel_dynamics, "Graphics.Summary1", {REF_OBS_1, REF_STATS}, 2};
constexpr RememberedGraph kHistogram = {
    "Histogram",
    [](AnalysisGraphs& g, const char* name) {
      begin_with_name(g, name, msg::PLOT_LABEL_HISTOGRAM, msg::PLOT_TITLE_DISTRIBUTION);
    },
    &histogram_dynamics, "Graphics.HistDens1", {REF_OBS_1}, 1};
constexpr RememberedGraph kBoxPlot = {
    "BoxPlot",
    [](AnalysisGraphs& g, const char* name) { begin_with_name(g, name, msg::PLOT_LABEL_BOX, msg::PLOT_TITLE_BOX); },
    &box_plot_dynamics, "Graphics.Box1", {REF_OBS_1, REF_STATS}, 2};
// Draws on the statistics alone, so it can still be emitted for a BY group whose observation
// objects were not written.
constexpr RememberedGraph kIntervalPlot = {
    "Interval",
    [](AnalysisGraphs& g, const char* name) {
      begin_with_name(g, name, msg::PLOT_LABEL_INTERVAL, msg::PLOT_TITLE_INTERVAL);
    },
    &interval_plot_dynamics, "Graphics.Interval", {REF_STATS}, 1};
constexpr RememberedGraph kQuantilePlot = {
    "QQPlot",
    [](AnalysisGraphs& g, const char* name) { begin_with_name(g, name, msg::PLOT_LABEL_QQ, msg::PLOT_TITLE_QQ); },
    &quantile_plot_dynamics, "Graphics.QQ1", {REF_OBS_1}, 1};

void one_sample_summary_panel(AnalysisGraphs& g) { build_remembered_graph(g, kSummaryPanel); }
void one_sample_histogram(AnalysisGraphs& g) { build_remembered_graph(g, kHistogram); }
void one_sample_box_plot(AnalysisGraphs& g) { build_remembered_graph(g, kBoxPlot); }

void build_one_sample(AnalysisGraphs& g) {
  const BorvaState* s = g.state;
  // Histogram and box plot requests are handled inside this call, which is why they are not tested
  // below.
  build_summary_graphs(g, &one_sample_summary_panel, &one_sample_histogram, &one_sample_box_plot);
  if (requested(s, PLOT_REQ_INTERVAL)) build_remembered_graph(g, kIntervalPlot);
  if (requested(s, PLOT_REQ_QQ)) build_remembered_graph(g, kQuantilePlot);
}

}  // namespace

const DesignGraphs kOneSampleGraphs = {&one_sample_requested, &prepare_one_sample_texts, &build_one_sample};

}  // namespace zav
