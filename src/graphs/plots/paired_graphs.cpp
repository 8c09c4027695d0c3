// The graphs of a paired analysis, in the order made: summary panel (or its
// unpacked histogram and box plot in a group), histogram, box plot and
// interval plot of the differences (or ratios), profiles, agreement plot and
// normal quantile plot.
#include "graphs/graph_output.h"
#include "graphs/plots/graph_builder.h"
#include "module_messages.h"

namespace zav {

namespace {

// Must cover each request that build_paired acts on, including the histogram and box plot that
// build_summary_graphs handles.
bool paired_requested(const BorvaState* s) {
  return any_requested(s, {PLOT_REQ_SUMMARY, PLOT_REQ_HISTOGRAM, PLOT_REQ_BOX, PLOT_REQ_INTERVAL, PLOT_REQ_PROFILES,
                           PLOT_REQ_AGREEMENT, PLOT_REQ_QQ});
}

void prepare_paired_texts(AnalysisGraphs& g) {
  // Has to come first: the names read below are empty until it has filled them.
  fill_pair_texts(g);
  const GraphText& a = g.first.name;
  const GraphText& b = g.second.name;
  TextBuffer& pair = g.state->graph_texts[TEXT_PAIR];
  // Names are passed as length and characters because they are not terminated. The result points
  // into the TEXT_PAIR buffer, so that buffer must keep its contents until the last graph using
  // g.difference is built. A text too long for it ends in an ellipsis.
  g.difference = g.state->ratio
                     ? format_into(pair, msg::LABEL_PAIRED_RATIO, a.length, a.chars, b.length, b.chars)
                     : format_into(pair, msg::LABEL_PAIRED_DIFFERENCE, a.length, a.chars, b.length, b.chars);
}

// The label messages take the two names; where a graph has a ratio and a
// difference label, the first holds with `ratio`.
template <char... Kinds>
void begin(AnalysisGraphs& g, const char* name, zav::MessageId<Kinds...> ratio_label,
           zav::MessageId<Kinds...> difference_label, zav::MessageId<> title) {
  // Both labels share the same Kinds, which gives the conditional a single type and lets either
  // message take the same two names.
  begin_with_names(g, name, g.state->ratio ? ratio_label : difference_label, title);
}

// The differences (or ratios) column and the axis text of graphs 1 to 4.
void add_differences(AnalysisGraphs& g) { add_column(g, "_Y", g.state->ratio ? "Yratio%d" : "Ydif%d"); }
// Returned as a message id, the form that add_message and add_effect_tail both take.
zav::MessageId<> axis_text(const AnalysisGraphs& g) {
  return g.state->ratio ? msg::PLOT_AXIS_RATIO : msg::PLOT_AXIS_DIFFERENCE;
}

// The texts of the differences: `_VARNAME` and `_XLAB`.
void add_difference_axis(AnalysisGraphs& g) {
  add_text(g, "_VARNAME", g.difference);
  add_message(g, "_XLAB", axis_text(g));
}

// The paired flag is sent for differences and ratios alike; add_ratio marks which of the two is
// drawn.
void add_paired_flags(AnalysisGraphs& g) {
  add_literal(g, "_PAIRED", "y");
  add_ratio(g);
}

// The pattern of the graphs below: begin comes first because it resets the request, the dynamics
// follow, and finish_graph attaches the data and emits. Nothing is remembered here, so the
// dynamics are built anew on each call.
void paired_summary_panel(AnalysisGraphs& g) {
  begin(g, "SummaryPanel", msg::PLOT_LABEL_PAIRED_SUMMARY_RATIO, msg::PLOT_LABEL_PAIRED_SUMMARY_DIFFERENCE,
        msg::PLOT_TITLE_SUMMARY);
  add_differences(g);
  add_band_and_bounds(g);
  add_difference_axis(g);
  add_confidence_texts(g);
  add_tost(g);
  add_paired_flags(g);
  add_lognormal(g);
  add_literal(g, "_OBSVAR", "ObservationPaired");
  add_sides_flag(g);
  // The list order sets the attachment index: the second observation object goes to 0 and the
  // statistics to 1.
  finish_graph(g, "Graphics.Summary1", {REF_OBS_2, REF_STATS});
}

void paired_histogram(AnalysisGraphs& g) {
  begin(g, "Histogram", msg::PLOT_LABEL_PAIRED_HISTOGRAM_RATIO, msg::PLOT_LABEL_PAIRED_HISTOGRAM_DIFFERENCE,
        msg::PLOT_TITLE_DISTRIBUTION);
  add_differences(g);
  add_difference_axis(g);
  add_paired_flags(g);
  add_lognormal(g);
  finish_graph(g, "Graphics.HistDens1", {REF_OBS_2});
}

void paired_box_plot(AnalysisGraphs& g) {
  begin(g, "BoxPlot", msg::PLOT_LABEL_PAIRED_BOX_RATIO, msg::PLOT_LABEL_PAIRED_BOX_DIFFERENCE, msg::PLOT_TITLE_BOX);
  add_differences(g);
  add_difference_axis(g);
  add_band_and_bounds(g);
  add_confidence_texts(g);
  add_tost(g);
  add_paired_flags(g);
  add_literal(g, "_OBSVAR", "ObservationPaired");
  add_sides_flag(g);
  add_lognormal(g);
  finish_graph(g, "Graphics.Box1", {REF_OBS_2, REF_STATS});
}

void paired_interval_plot(AnalysisGraphs& g) {
  // Here the title follows the ratio option as well as the label; the other graphs of the
  // differences keep one title for both.
  begin(g, "Interval", msg::PLOT_LABEL_PAIRED_INTERVAL_RATIO, msg::PLOT_LABEL_PAIRED_INTERVAL_DIFFERENCE,
        g.state->ratio ? msg::PLOT_TITLE_INTERVAL_RATIO : msg::PLOT_TITLE_INTERVAL_DIFFERENCE);
  add_interval_row(g, 1, {"One", nullptr, true, "CIMainMean%d", "CIMainLCL%d", "CIMainUCL%d", false});
  add_equivalence_row(g, 2);
  // This tail already sends the variable, axis, confidence, TOST, ratio and lognormal dynamics,
  // and the paired flag through its last argument, so add_paired_flags and add_lognormal are not
  // called as well.
  add_effect_tail(g, g.difference, axis_text(g), "_PAIRED");
  finish_graph(g, "Graphics.Interval", {REF_STATS});
}

// Has one label whether differences or ratios are analysed, so it calls begin_with_names directly.
// It takes a single value column with a variable name column beside it, for analysis 2 Y2 and
// VarName2, from the first observation object.
void profiles_plot(AnalysisGraphs& g) {
  begin_with_names(g, "ProfilesPlot", msg::PLOT_LABEL_PAIRED_PROFILES, msg::PLOT_TITLE_PAIRED_PROFILES);
  add_column(g, "_VARNAMEVAR", "VarName%d");
  add_column(g, "_Y", "Y%d");
  add_column(g, "_YMEAN", "YMean%d");
  add_pair_names(g);
  add_literal(g, "_OBSVAR", "ObservationNoMiss");
  add_lognormal(g);
  finish_graph(g, "Graphics.ProfilesP", {REF_OBS_1});
}

// Needs the two variables as separate columns, _Y1 and _Y2, and so draws on the second observation
// object rather than the first.
void agreement_plot(AnalysisGraphs& g) {
  begin_with_names(g, "AgreementPlot", msg::PLOT_LABEL_PAIRED_AGREEMENT, msg::PLOT_TITLE_PAIRED_AGREEMENT);
  add_pair_agreement(g);
  add_literal(g, "_OBSVAR", "ObservationPairedNoMiss");
  add_lognormal(g);
  finish_graph(g, "Graphics.AgreementP", {REF_OBS_2});
}

void paired_quantile_plot(AnalysisGraphs& g) {
  begin(g, "QQPlot", msg::PLOT_LABEL_PAIRED_QQ_RATIO, msg::PLOT_LABEL_PAIRED_QQ_DIFFERENCE, msg::PLOT_TITLE_QQ);
  add_differences(g);
  // In the lognormal case both texts are wrapped, so a pair text "a/b" would read "log(a/b)";
  // otherwise they go out as they are.
  if (g.state->lognormal) {
    add_lognormal(g);
    add_log_text(g, "_VARNAME", g.difference);
    char ratio[64];
    // add_log_text takes characters with a length, not a message id, so the axis message is
    // formatted into a local buffer first. The text is passed with its length and needs no
    // terminator, and its handle stays 0 because no host text was made with it.
    const int32_t length = zav::message_to_buffer(ratio, sizeof ratio, msg::PLOT_AXIS_RATIO);
    add_log_text(g, "_YLAB", {ratio, length});
  } else {
    add_text(g, "_VARNAME", g.difference);
    add_message(g, "_YLAB", axis_text(g));
  }
  add_paired_flags(g);
  add_literal(g, "_OBSVAR", "ObservationPairedNoMiss");
  finish_graph(g, "Graphics.QQ1", {REF_OBS_2});
}

void build_paired(AnalysisGraphs& g) {
  const BorvaState* s = g.state;
  // Takes care of the histogram and box plot requests too. The tests after it are independent of
  // one another, and their order is the order of the graphs in the output.
  build_summary_graphs(g, &paired_summary_panel, &paired_histogram, &paired_box_plot);
  if (requested(s, PLOT_REQ_INTERVAL)) paired_interval_plot(g);
  if (requested(s, PLOT_REQ_PROFILES)) profiles_plot(g);
  if (requested(s, PLOT_REQ_AGREEMENT)) agreement_plot(g);
  if (requested(s, PLOT_REQ_QQ)) paired_quantile_plot(g);
}

}  // namespace

const DesignGraphs kPairedGraphs = {&paired_requested, &prepare_paired_texts, &build_paired};

}  // namespace zav
