// The graphs of a two-sample analysis, in the order made: summary panel (or
// its unpacked histogram and box plot in a group), histograms and box plots
// by CLASS level, the interval plot per group or of the test, and the
// normal quantile plots by level.
#include "graphs/graph_output.h"
#include "graphs/plots/graph_builder.h"
#include "module_messages.h"
#include "procedure/parse_state.h"
#include "procedure/step_support.h"
#include "zav/parse_records.h"

namespace zav {

namespace {

// Both CLASS levels have observations for the analysis (the summary panel
// needs both).
constexpr double kEmptyGroup = 1.110223024625157e-13;

// A request added to build_two_sample has to be listed here too, or a step asking for that graph
// alone would count as having none.
bool two_sample_requested(const BorvaState* s) {
  return any_requested(s, {PLOT_REQ_SUMMARY, PLOT_REQ_HISTOGRAM, PLOT_REQ_BOX, PLOT_REQ_INTERVAL_PERGROUP,
                           PLOT_REQ_INTERVAL_TEST, PLOT_REQ_QQ});
}

// Fills g.first and g.difference, which the graph functions below read, so it has to run before
// build_two_sample for each analysis.
void prepare_two_sample_texts(AnalysisGraphs& g) {
  BorvaState* s = g.state;
  g.first = fill_variable_texts(s, s->variable_numbers[s->current_analysis], false);
  const GraphText& name = g.first.name;
  // The name is passed with its length, but the levels as bare pointers, so they must be
  // terminated texts.
  const char* level1 = terminated_text(s->class_label[0]).chars;
  const char* level2 = terminated_text(s->class_label[1]).chars;
  // The buffer belongs to the state, not to this call, so the text is still there when
  // interval_of_test uses it. Despite its name, g.difference holds the ratio text when s->ratio is
  // set.
  TextBuffer& text = s->graph_texts[TEXT_CLASS_DIFFERENCE];
  g.difference = s->ratio ? format_into(text, msg::CLASS_RATIO_TEXT, name.length, name.chars, level1, level2)
                          : format_into(text, msg::CLASS_DIFFERENCE_TEXT, name.length, name.chars, level1, level2);
}

// What the CLASS levels are: the CLASS variable's label where it has one,
// as the axes of the analysis variable show its label, else its name.
void add_class_name(AnalysisGraphs& g) {
  const ParsedStatements* parsed = current_parsed_statements();
  const ValueSlot* slot = parsed ? &parsed->value_slots[SLOT_CLASS] : nullptr;
  // Only the first item of the CLASS list is looked up. Without parsed statements, an item or its
  // variable information, info is null and the name is used.
  const VariableInfo* info = slot && slot->item_count > 0 ? variable_info(g.state, slot->item_list[0]) : nullptr;
  if (info && info->label_length > 0) {
    add_text(g, "_CLASSNAME", {info->label, info->label_length});
    return;
  }
  // A null class name is sent with length 0, whatever length the state holds.
  add_text(g, "_CLASSNAME", {g.state->class_name, g.state->class_name ? g.state->class_name_length : 0});
}

// `_CLASS1`, `_CLASS2` and `_CLASSNAME`.
void add_class_texts(AnalysisGraphs& g) {
  const BorvaState* s = g.state;
  add_text(g, "_CLASS1", terminated_text(s->class_label[0]));
  add_text(g, "_CLASS2", terminated_text(s->class_label[1]));
  add_class_name(g);
}

// The threshold stands just above zero: an n of 1 counts as used, while 0 or a rounding remainder
// such as 1e-14 does not. One empty level is enough for false.
bool both_groups_used(const BorvaState* s) {
  const int32_t i = s->current_analysis;
  return s->acc_main[i].n > kEmptyGroup && s->acc_class2[i].n > kEmptyGroup;
}

// For analysis number 3 the columns are Y13 and Y23, one for each CLASS level.
void add_class_columns(AnalysisGraphs& g) {
  add_column(g, "_Y1", "Y1%d");
  add_column(g, "_Y2", "Y2%d");
}

void two_sample_summary_panel(AnalysisGraphs& g) {
  // Tested before begin_with_name, so that no graph is started that would then not be finished.
  if (!both_groups_used(g.state)) return;
  begin_with_name(g, "SummaryPanel", msg::PLOT_LABEL_SUMMARY, msg::PLOT_TITLE_SUMMARY);
  add_class_columns(g);
  add_column(g, "_Y", "Y%d");
  add_variable_axis(g);
  add_class_texts(g);
  add_lognormal(g);
  add_literal(g, "_OBSVAR", "Observation");
  // The panel joins the data of the other two graphs: the histogram takes _Y1 and _Y2 with
  // REF_OBS_2 and REF_OBS_3, the box plot _Y with REF_OBS_1. Keep the order, as the template is
  // given the objects by position.
  finish_graph(g, "Graphics.Summary2", {REF_OBS_2, REF_OBS_3, REF_OBS_1});
}

void two_sample_histogram(AnalysisGraphs& g) {
  begin_with_name(g, "Histogram", msg::PLOT_LABEL_CLASS_HISTOGRAM, msg::PLOT_TITLE_DISTRIBUTIONS);
  add_class_columns(g);
  add_variable_axis(g);
  add_class_texts(g);
  add_lognormal(g);
  finish_graph(g, "Graphics.HistDens2", {REF_OBS_2, REF_OBS_3});
}

void two_sample_box_plot(AnalysisGraphs& g) {
  begin_with_name(g, "BoxPlot", msg::PLOT_LABEL_CLASS_BOX, msg::PLOT_TITLE_BOXES);
  add_column(g, "_Y", "Y%d");
  add_variable_axis(g);
  add_class_name(g);
  add_literal(g, "_OBSVAR", "Observation");
  add_lognormal(g);
  finish_graph(g, "Graphics.Box2", {REF_OBS_1});
}

void two_sample_interval_per_group(AnalysisGraphs& g) {
  begin_with_name(g, "Interval", msg::PLOT_LABEL_CLASS_INTERVAL, msg::PLOT_TITLE_INTERVALS);
  add_interval_row(g, 1, {"One", "CIClass1Label", false, "CIClass1Mean%d", "CIClass1LCL%d", "CIClass1UCL%d", true});
  add_interval_row(g, 2, {"Two", "CIClass2Label", false, "CIClass2Mean%d", "CIClass2LCL%d", "CIClass2UCL%d", true});
  add_variable_axis(g);
  add_class_name(g);
  add_lognormal(g);
  add_confidence(g, Confidence::plain);
  // interval_of_test sends the same graph name and template; this item, against its
  // "_TWOSAMP_TEST", marks which of the two layouts is meant.
  add_literal(g, "_TWOSAMP_PERGRP", "y");
  finish_graph(g, "Graphics.Interval", {REF_STATS});
}

void interval_of_test(AnalysisGraphs& g) {
  // One flag picks label, title and axis text together, matching the text prepare_two_sample_texts
  // made from the same flag.
  const bool ratio = g.state->ratio != 0;
  begin_with_name(g, "Interval", ratio ? msg::PLOT_LABEL_CLASS_TEST_RATIO : msg::PLOT_LABEL_CLASS_TEST_DIFFERENCE,
                  ratio ? msg::PLOT_TITLE_INTERVAL_RATIO : msg::PLOT_TITLE_INTERVAL_DIFFERENCE);
  add_interval_row(g, 1, {"One", "CIPooledLabel", true, "CIPooledMean%d", "CIPooledLCL%d", "CIPooledUCL%d", false});
  add_interval_row(g, 2, {"Two", "CISattLabel", true, "CISattMean%d", "CISattLCL%d", "CISattUCL%d", false});
  // The equivalence row takes number 3, after the pooled and Satt rows; a further row above would
  // have to move it.
  add_equivalence_row(g, 3);
  add_effect_tail(g, g.difference, ratio ? msg::PLOT_AXIS_RATIO : msg::PLOT_AXIS_DIFFERENCE, "_TWOSAMP_TEST");
  finish_graph(g, "Graphics.Interval", {REF_STATS});
}

void two_sample_quantile_plot(AnalysisGraphs& g) {
  begin_with_name(g, "QQPlot", msg::PLOT_LABEL_CLASS_QQ, msg::PLOT_TITLE_QQS);
  add_class_columns(g);
  add_lognormal(g);
  add_quantile_axis(g, "_VARNAME", "_YLAB", "_SHORTYLAB", g.first);
  add_class_texts(g);
  // The observation columns here are the NoMiss ones, one for each level, where the panel and box
  // plot use the single "Observation".
  add_literal(g, "_OBSVAR1", "ObservationClass1NoMiss");
  add_literal(g, "_OBSVAR2", "ObservationClass2NoMiss");
  finish_graph(g, "Graphics.QQ2", {REF_OBS_2, REF_OBS_3});
}

// The three summary functions are handed over, not called, so build_summary_graphs decides which
// of them run. The tests below are independent: a step that requests both intervals gets both
// graphs.
void build_two_sample(AnalysisGraphs& g) {
  const BorvaState* s = g.state;
  build_summary_graphs(g, &two_sample_summary_panel, &two_sample_histogram, &two_sample_box_plot);
  if (requested(s, PLOT_REQ_INTERVAL_PERGROUP)) two_sample_interval_per_group(g);
  if (requested(s, PLOT_REQ_INTERVAL_TEST)) interval_of_test(g);
  if (requested(s, PLOT_REQ_QQ)) two_sample_quantile_plot(g);
}

}  // namespace

// The functions above are local to this file and are reached through this table, whose entries
// stand in the order test, prepare, build.
const DesignGraphs kTwoSampleGraphs = {&two_sample_requested, &prepare_two_sample_texts, &build_two_sample};

}  // namespace zav
