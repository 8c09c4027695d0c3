// The graphs of an AB/BA crossover analysis, in the order made: histograms
// and box plots of the responses, the interval plots (per treatment-period
// cell, of the treatment effect with or without IGNOREPERIOD, of the period
// effect), profiles over treatment or period, the agreement plots and the
// normal quantile plots by sequence.
#include "graphs/graph_output.h"
#include "graphs/plots/graph_builder.h"
#include "module_messages.h"

namespace zav {

namespace {

// When this is false, build_graphs returns before any text or graph request is made. A graph added
// to build needs its request listed here too, or it is skipped when it is the only one asked for.
bool any_requested(const BorvaState* s) {
  return any_requested(s, {PLOT_REQ_HISTOGRAM, PLOT_REQ_BOX, PLOT_REQ_INTERVAL_PERGROUP, PLOT_REQ_INTERVAL_TREATMENT,
                           PLOT_REQ_INTERVAL_PERIOD, PLOT_REQ_PROFILES, PLOT_REQ_AGREEMENT_TREATMENT,
                           PLOT_REQ_AGREEMENT_PERIOD, PLOT_REQ_QQ});
}

// Runs once per analysis, before g.request is set, so nothing here may send a dynamic.
// fill_pair_texts must come first: a and b refer to the names it puts in g.first and g.second.
void prepare_texts(AnalysisGraphs& g) {
  fill_pair_texts(g);
  BorvaState* s = g.state;
  const GraphText& a = g.first.name;
  const GraphText& b = g.second.name;
  // terminated_text turns a null label into an empty string, so the messages below never receive a
  // null pointer.
  const char* treatment_a = terminated_text(s->treatment_label[0]).chars;
  const char* treatment_b = terminated_text(s->treatment_label[1]).chars;
  // The names go in as length and characters because their buffers are padded with blanks and have
  // no terminator.
  g.responses = format_into(s->graph_texts[TEXT_RESPONSES], msg::RESPONSE_PAIR_TEXT, a.length, a.chars, b.length,
                            b.chars);
  g.treatment_period = format_into(s->graph_texts[TEXT_TREATMENT_PERIOD], msg::LABEL_TREATMENT_AND_PERIOD);
  // The ratio and the difference wording share one buffer, since s->ratio selects just one of them
  // for an analysis.
  TextBuffer& treatment = s->graph_texts[TEXT_TREATMENT_DIFFERENCE];
  g.difference = s->ratio ? format_into(treatment, msg::TREATMENT_RATIO_TEXT, a.length, a.chars, b.length, b.chars,
                                        treatment_a, treatment_b)
                          : format_into(treatment, msg::TREATMENT_DIFFERENCE_TEXT, a.length, a.chars, b.length,
                                        b.chars, treatment_a, treatment_b);
  // Under ignore_period g.period_difference keeps its initial value; period_interval is the graph
  // that reads it.
  if (s->ignore_period) return;
  TextBuffer& period = s->graph_texts[TEXT_PERIOD_DIFFERENCE];
  g.period_difference = s->ratio
                            ? format_into(period, msg::PERIOD_RATIO_TEXT, a.length, a.chars, b.length, b.chars)
                            : format_into(period, msg::PERIOD_DIFFERENCE_TEXT, a.length, a.chars, b.length, b.chars);
}

// The stems end in the analysis number, which is current_analysis + 1: for the first analysis
// "YA1%d" gives the column YA11, for the twelfth YA112. These columns go with REF_OBS_3 and
// REF_OBS_4, which both callers attach.
void add_sequence_columns(AnalysisGraphs& g) {
  add_column(g, "_YA1", "YA1%d");
  add_column(g, "_YA2", "YA2%d");
  add_column(g, "_YB1", "YB1%d");
  add_column(g, "_YB2", "YB2%d");
}

void add_treatments(AnalysisGraphs& g) {
  add_text(g, "_TRTA", terminated_text(g.state->treatment_label[0]));
  add_text(g, "_TRTB", terminated_text(g.state->treatment_label[1]));
}

// finish_graph attaches the two data objects in list order, at index 0 and 1. If either is null,
// nothing is emitted and the graph's name is kept for the message about graphs left out.
void histogram(AnalysisGraphs& g) {
  begin_with_names(g, "Histogram", msg::PLOT_LABEL_CROSSOVER_HISTOGRAM, msg::PLOT_TITLE_DISTRIBUTIONS);
  add_sequence_columns(g);
  add_pair_labels(g);
  add_treatments(g);
  add_lognormal(g);
  finish_graph(g, "Graphics.HistDensC", {REF_OBS_3, REF_OBS_4});
}

void box_plot(AnalysisGraphs& g) {
  begin_with_names(g, "BoxPlot", msg::PLOT_LABEL_CROSSOVER_BOX, msg::PLOT_TITLE_BOXES);
  add_column(g, "_Y", "Y%d");
  add_text(g, "_VARNAMES", g.responses);
  add_text(g, "_TRTPRDLABEL", g.treatment_period);
  add_literal(g, "_OBSVAR", "Observation");
  add_lognormal(g);
  finish_graph(g, "Graphics.BoxC", {REF_OBS_1});
}

// Each row sends its dynamics with the row digit appended: in the second analysis row 1 sets
// _MEAN1 to the column CITrtAPrd1Mean2. The false leaves out the null value even when SHOWH0 is
// requested, and the final true marks the row two-sided whatever s->sides says.
void interval_per_group(AnalysisGraphs& g) {
  begin_with_names(g, "Interval", msg::PLOT_LABEL_CROSSOVER_INTERVAL, msg::PLOT_TITLE_INTERVALS);
  add_interval_row(g, 1, {"One", "CITrtAPrd1Label", false, "CITrtAPrd1Mean%d", "CITrtAPrd1LCL%d",
                          "CITrtAPrd1UCL%d", true});
  add_interval_row(g, 2, {"Two", "CITrtAPrd2Label", false, "CITrtAPrd2Mean%d", "CITrtAPrd2LCL%d",
                          "CITrtAPrd2UCL%d", true});
  add_interval_row(g, 3, {"Three", "CITrtBPrd1Label", false, "CITrtBPrd1Mean%d", "CITrtBPrd1LCL%d",
                          "CITrtBPrd1UCL%d", true});
  add_interval_row(g, 4, {"Four", "CITrtBPrd2Label", false, "CITrtBPrd2Mean%d", "CITrtBPrd2LCL%d",
                          "CITrtBPrd2UCL%d", true});
  add_text(g, "_VARNAME", g.responses);
  add_literal(g, "_XLAB", "Response");
  // The plain level ignores TOST: with alpha 0.05 it is 95, where follows_tost would give 90 when
  // s->tost is set.
  add_confidence(g, Confidence::plain);
  add_literal(g, "_CROSSOVER_PERGRP", "y");
  add_lognormal(g);
  finish_graph(g, "Graphics.Interval", {REF_STATS});
}

zav::MessageId<> treatment_axis(const AnalysisGraphs& g) {
  return g.state->ratio ? msg::PLOT_AXIS_TREATMENT_RATIO : msg::PLOT_AXIS_TREATMENT_DIFFERENCE;
}

void begin_treatment_interval(AnalysisGraphs& g) {
  const bool ratio = g.state->ratio != 0;
  begin_with_names(g, "Interval",
                   ratio ? msg::PLOT_LABEL_CROSSOVER_TREATMENT_RATIO : msg::PLOT_LABEL_CROSSOVER_TREATMENT_DIFFERENCE,
                   ratio ? msg::PLOT_TITLE_TREATMENT_RATIO : msg::PLOT_TITLE_TREATMENT_DIFFERENCE);
}

// IGNOREPERIOD: one row of the treatment test.
void treatment_interval_ignoring_period(AnalysisGraphs& g) {
  // The null label means that no _LABEL1 is sent. The row's true allows the null value, still only
  // under SHOWH0, and its last false lets the interval follow s->sides.
  begin_treatment_interval(g);
  add_interval_row(g, 1, {"One", nullptr, true, "CITrtTestMean%d", "CITrtTestLCL%d", "CITrtTestUCL%d", false});
  // Takes the row after the last interval, here 2 and in the two-row plots 3. Without TOST it
  // sends nothing.
  add_equivalence_row(g, 2);
  add_effect_tail(g, g.difference, treatment_axis(g), "_CROSSOVER_TRT_IP");
  finish_graph(g, "Graphics.Interval", {REF_STATS});
}

// Shows the pooled and the Satt interval of the same effect as rows 1 and 2, so the equivalence
// bounds move to row 3. The flag _CROSSOVER_TRT, unlike _CROSSOVER_TRT_IP, goes with this layout.
void treatment_interval(AnalysisGraphs& g) {
  begin_treatment_interval(g);
  add_interval_row(g, 1, {"One", "CIPooledLabel", true, "CITrtPooledMean%d", "CITrtPooledLCL%d",
                          "CITrtPooledUCL%d", false});
  add_interval_row(g, 2, {"Two", "CISattLabel", true, "CITrtSattMean%d", "CITrtSattLCL%d", "CITrtSattUCL%d",
                          false});
  add_equivalence_row(g, 3);
  add_effect_tail(g, g.difference, treatment_axis(g), "_CROSSOVER_TRT");
  finish_graph(g, "Graphics.Interval", {REF_STATS});
}

void period_interval(AnalysisGraphs& g) {
  const bool ratio = g.state->ratio != 0;
  begin_with_names(g, "Interval",
                   ratio ? msg::PLOT_LABEL_CROSSOVER_PERIOD_RATIO : msg::PLOT_LABEL_CROSSOVER_PERIOD_DIFFERENCE,
                   ratio ? msg::PLOT_TITLE_PERIOD_RATIO : msg::PLOT_TITLE_PERIOD_DIFFERENCE);
  add_interval_row(g, 1, {"One", "CIPooledLabel", true, "CIPrdPooledMean%d", "CIPrdPooledLCL%d",
                          "CIPrdPooledUCL%d", false});
  add_interval_row(g, 2, {"Two", "CISattLabel", true, "CIPrdSattMean%d", "CIPrdSattLCL%d", "CIPrdSattUCL%d",
                          false});
  add_equivalence_row(g, 3);
  add_effect_tail(g, g.period_difference, ratio ? msg::PLOT_AXIS_PERIOD_RATIO : msg::PLOT_AXIS_PERIOD_DIFFERENCE,
                  "_CROSSOVER_PRD");
  finish_graph(g, "Graphics.Interval", {REF_STATS});
}

void add_profile_columns(AnalysisGraphs& g) {
  add_column(g, "_Y", "Y%d");
  add_column(g, "_YMEAN", "YMean%d");
}

// `_YLAB1`, `_SHORTYLAB1` and `_YLAB2`, `_SHORTYLAB2` by the name rule.
void add_response_labels(AnalysisGraphs& g) {
  // The long text is the label, or the name when there is no label; the short text is whichever is
  // shorter, the label on a tie. Name "sbp" with label "Systolic pressure" gives the label and
  // "sbp"; name "response1" with label "Resp" gives "Resp" twice.
  add_name_rule(g, "_YLAB1", "_SHORTYLAB1", g.first);
  add_name_rule(g, "_YLAB2", "_SHORTYLAB2", g.second);
}

// Must be the last call of a profile graph, because finish_graph emits it and a dynamic added
// later would miss it.
void finish_profiles(AnalysisGraphs& g, const char* template_name) {
  add_literal(g, "_OBSVAR", "ObservationNoMiss");
  add_column(g, "_TIPVAR", "VarName%d");
  finish_graph(g, template_name, {REF_OBS_1});
}

void profiles_over_treatment(AnalysisGraphs& g) {
  begin_with_names(g, "ProfilesOverTrt", msg::PLOT_LABEL_CROSSOVER_PROFILES_TREATMENT,
                   msg::PLOT_TITLE_PROFILES_TREATMENT);
  add_profile_columns(g);
  add_text(g, "_VARNAMES", g.responses);
  add_pair_names(g);
  finish_profiles(g, "Graphics.ProfilesOverTreatmentC");
}

void profiles_over_period(AnalysisGraphs& g) {
  begin_with_names(g, "ProfilesOverPrd", msg::PLOT_LABEL_CROSSOVER_PROFILES_PERIOD,
                   msg::PLOT_TITLE_PROFILES_PERIOD);
  add_profile_columns(g);
  add_pair_names(g);
  add_response_labels(g);
  finish_profiles(g, "Graphics.ProfilesOverPeriodC");
}

void agreement_of_treatments(AnalysisGraphs& g) {
  begin_with_names(g, "AgreementOfTreatments", msg::PLOT_LABEL_CROSSOVER_AGREEMENT_TREATMENTS,
                   msg::PLOT_TITLE_AGREEMENT_TREATMENTS);
  add_column(g, "_YA", "YA%d");
  add_column(g, "_YB", "YB%d");
  add_column(g, "_YAMEAN", "YAMean%d");
  add_column(g, "_YBMEAN", "YBMean%d");
  add_text(g, "_VARNAMES", g.responses);
  add_treatments(g);
  add_literal(g, "_OBSVAR", "ObservationSemistackedNoMiss");
  finish_graph(g, "Graphics.AgreementOfTreatments", {REF_OBS_2});
}

void agreement_of_periods(AnalysisGraphs& g) {
  begin_with_names(g, "AgreementOfPeriods", msg::PLOT_LABEL_CROSSOVER_AGREEMENT_PERIODS,
                   msg::PLOT_TITLE_AGREEMENT_PERIODS);
  // Sends the _Y1 and _Y2 columns, their means and the names and labels of both responses, so no
  // separate call for the names is needed.
  add_pair_agreement(g);
  add_literal(g, "_OBSVAR", "ObservationSemistackedNoMiss");
  finish_graph(g, "Graphics.AgreementOfPeriods", {REF_OBS_2});
}

void quantile_plot(AnalysisGraphs& g) {
  begin_with_names(g, "QQPlot", msg::PLOT_LABEL_CROSSOVER_QQ, msg::PLOT_TITLE_QQS);
  add_sequence_columns(g);
  // Each response's name with its axis pair when they are wrapped in
  // "log(" and ")"; the two names first otherwise.
  if (g.state->lognormal) {
    add_lognormal(g);
    // Each wrapped text, such as "log(auc)" for the name auc, is built in the one TEXT_LOG_WORK
    // buffer and turned into its handle before the next overwrites it. A text too long for the
    // buffer is cut, closing parenthesis first.
    add_quantile_axis(g, "_VARNAME1", "_YLAB1", "_SHORTYLAB1", g.first);
    add_quantile_axis(g, "_VARNAME2", "_YLAB2", "_SHORTYLAB2", g.second);
  } else {
    add_pair_names(g);
    add_response_labels(g);
  }
  add_treatments(g);
  add_literal(g, "_OBSVARSEQ1", "ObservationSeq1NoMiss");
  add_literal(g, "_OBSVARSEQ2", "ObservationSeq2NoMiss");
  // finish_graph recognises a quantile plot by the template prefix "Graphics.QQ" and leaves it out
  // when the rows carry frequencies. A template renamed without that prefix would lose this check.
  finish_graph(g, "Graphics.QQC", {REF_OBS_3, REF_OBS_4});
}

// The order of the tests is the order of the graphs. All use the same request, so each builder
// must finish its graph before the next begins.
void build(AnalysisGraphs& g) {
  const BorvaState* s = g.state;
  if (requested(s, PLOT_REQ_HISTOGRAM)) histogram(g);
  if (requested(s, PLOT_REQ_BOX)) box_plot(g);
  if (requested(s, PLOT_REQ_INTERVAL_PERGROUP)) interval_per_group(g);
  // One request covers both layouts; ignore_period decides between the single test row and the
  // pooled and Satt rows.
  if (requested(s, PLOT_REQ_INTERVAL_TREATMENT)) {
    if (s->ignore_period)
      treatment_interval_ignoring_period(g);
    else
      treatment_interval(g);
  }
  if (requested(s, PLOT_REQ_INTERVAL_PERIOD)) period_interval(g);
  if (requested(s, PLOT_REQ_PROFILES_TREATMENT)) profiles_over_treatment(g);
  if (requested(s, PLOT_REQ_PROFILES_PERIOD)) profiles_over_period(g);
  if (requested(s, PLOT_REQ_AGREEMENT_TREATMENT)) agreement_of_treatments(g);
  if (requested(s, PLOT_REQ_AGREEMENT_PERIOD)) agreement_of_periods(g);
  if (requested(s, PLOT_REQ_QQ)) quantile_plot(g);
}

}  // namespace

// build_graphs calls these three in this order and makes the graph request between the last two,
// so only build may rely on g.request.
const DesignGraphs kCrossoverGraphs = {&any_requested, &prepare_texts, &build};

}  // namespace zav
