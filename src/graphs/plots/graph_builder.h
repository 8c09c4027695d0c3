// The frame in which every graph of an analysis is built: the analysis's
// request and number, the steps of one graph (label, reset, name, titles,
// dynamics, data objects, emission) and the rules the graph lists share:
// flags, column names filled with the analysis number, the name rule for an
// axis pair, the log rule, the confidence band, the null value and the
// equivalence bounds, the confidence texts and the rows of interval plots.
//
// The graphs of each design (one_sample_graphs.cpp, paired_graphs.cpp,
// two_sample_graphs.cpp, crossover_graphs.cpp) are written as sequences of
// these calls, in the order of their dynamic variables.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "graphrequest/graph_request.h"
#include "graphs/data/graph_data_objects.h"
#include "host/message_id.h"
#include "procedure/borva_state.h"

// The graph_texts buffers that the graphs of an analysis fill.
namespace zav {

enum GraphTextBuffer : int32_t {
  TEXT_FIRST_NAME = 12,            // the variable, or the first of a pair or response pair
  TEXT_SECOND_NAME = 13,           // the second variable (paired, crossover)
  TEXT_FIRST_LABEL = 14,
  TEXT_SECOND_LABEL = 15,
  TEXT_GRAPH_LABEL = 16,           // the label of the graph being built
  TEXT_LOG_WORK = 17,              // "log(" texts
  TEXT_PAIR = 18,                  // paired: the difference or ratio text
  TEXT_CLASS_DIFFERENCE = 21,      // two-sample: the difference or ratio text
  TEXT_RESPONSES = 22,             // crossover: the two responses
  TEXT_TREATMENT_PERIOD = 28,      // crossover: "Treatment, Period"
  TEXT_TREATMENT_DIFFERENCE = 33,  // crossover: the treatment difference or ratio
  TEXT_PERIOD_DIFFERENCE = 34,     // crossover: the period difference or ratio
};

// The graph_data_refs entries a graph attaches: GraphDataStats and the
// design's observation objects in creation order.
enum GraphDataRef : int32_t {
  REF_STATS = graph_data::STATS_REFERENCE_SLOT,
  REF_OBS_1 = graph_data::observation_reference_slot(0),
  REF_OBS_2 = graph_data::observation_reference_slot(1),
  REF_OBS_3 = graph_data::observation_reference_slot(2),
  REF_OBS_4 = graph_data::observation_reference_slot(3),
};

// A text in one of the graph_texts buffers (or anywhere else), with its
// length; not terminated. The host text of its characters goes with it
// when it was made together with them (a variable's name and label, made
// once for every graph of the analysis); 0 otherwise.
struct GraphText {
  const char* chars = nullptr;
  int32_t length = 0;
  TextHandle handle = 0;
};

// A variable's name and label as its buffers hold them (a label of length
// 0 is no label).
struct VariableTexts {
  GraphText name;
  GraphText label;
};

// The names of the graphs of an analysis that were not emitted because an
// observation object they draw from was not written, each once, in the
// order met.
struct LeftOutGraphs {
  static constexpr int32_t kCapacity = 16;  // more than the graphs of any design
  const char* names[kCapacity] = {};
  int32_t count = 0;
};

// The graphs of one analysis: the step, the request they are built on, the
// 1-based analysis number that fills every "%d" column name, and the texts
// the design prepared in its buffers before the request was made.
struct AnalysisGraphs {
  BorvaState* state = nullptr;
  GraphRequest* request = nullptr;
  int32_t number = 0;
  const char* graph_name = nullptr;  // the graph being built
  LeftOutGraphs left_out;
  // The Q-Q plot was not emitted: the observation objects carry
  // frequencies (graph_data_support.h), which it cannot draw from.
  bool quantiles_left_out = false;
  VariableTexts first;   // the variable, or the first of a pair or response pair
  VariableTexts second;  // paired, crossover
  GraphText difference;  // pair text; two-sample, crossover treatment difference
  GraphText responses;   // crossover
  GraphText treatment_period;
  GraphText period_difference;
  // The confidence text and label of each Confidence kind, made at their
  // first graph of the analysis (0 until then).
  TextHandle confidence[2] = {};
  TextHandle confidence_label[2] = {};
};

// Whether a confidence text follows TOST (1 - 2 alpha) in the graph at hand.
enum class Confidence { plain, follows_tost };

// The size given when a column name or the confidence text is formatted
// into a 64-byte work area.
inline constexpr int32_t kColumnWorkSize = 63;

// Formats `stem` with the analysis number into the work area; returns the
// length of the name. Every column name the graphs send is made here.
int32_t format_column_name(char (&area)[64], const char* stem, int32_t number);

// A NUL-terminated text that may be absent (null: the empty text).
GraphText terminated_text(const char* chars);

// Blank-fills the buffer to its capacity and writes `text` into it (at most
// the capacity); returns the text as the buffer holds it.
GraphText fill_text_buffer(TextBuffer& buffer, GraphText text);

// Fills the name and label buffers of a variable (TEXT_FIRST_NAME with
// TEXT_FIRST_LABEL, or the second pair); returns the texts in the buffers.
VariableTexts fill_variable_texts(BorvaState* state, int32_t variable, bool second);
// The texts of the analysis's two variables (paired, crossover): the first
// and second variable of its accumulator.
void fill_pair_texts(AnalysisGraphs& g);

// The text of length `length` that fills `buffer`, cut from a longer one,
// ended with an ellipsis in the room of its last characters (whole
// characters, and no blank before the ellipsis), so that a reader sees it
// was cut; returns the new length.
int32_t mark_cut_text(TextBuffer& buffer, int32_t length);

// Blank-fills the buffer and formats the message into it; returns the text.
// A text longer than the buffer ends with an ellipsis where it is cut.
template <char... Kinds, class... Args>
GraphText format_into(TextBuffer& buffer, zav::MessageId<Kinds...> message, Args... args) {
  GraphText blank = fill_text_buffer(buffer, {});
  const int32_t n = zav::message_to_buffer(buffer.text, buffer.capacity, message, args...);
  if (n < buffer.capacity) return {blank.chars, n};
  char whole[1024];
  const int32_t full = zav::message_to_buffer(whole, static_cast<int32_t>(sizeof whole), message, args...);
  return {blank.chars, full > n ? mark_cut_text(buffer, n) : n};
}

// Steps 1 to 3 of one graph, after the label is in TEXT_GRAPH_LABEL: reset,
// unpack all, name, title and second label (the title message, fetched
// twice) and the label (its text).
void start_graph(AnalysisGraphs& g, const char* name, TextHandle label, zav::MessageId<> title);

// The text of the label of the analysis's names: the one remembered for
// the same message and the names' host texts, else the one remembered for
// the same message and names (put in TEXT_GRAPH_LABEL as the message left
// it), or else the message formatted into the blank-filled buffer by
// `format` (remembered_texts.h).
TextHandle label_in_buffer(AnalysisGraphs& g, int32_t catalog, int32_t number, GraphText first, GraphText second,
                           GraphText (*format)(TextBuffer& buffer, const AnalysisGraphs& g, const void* message),
                           const void* message);

// The label message with the analysis variable's name (one-sample,
// two-sample), or with the two names of the pair or response pair.
template <char... Kinds>
void begin_with_name(AnalysisGraphs& g, const char* name, zav::MessageId<Kinds...> label, zav::MessageId<> title) {
  auto format = [](TextBuffer& buffer, const AnalysisGraphs& a, const void* message) {
    return format_into(buffer, *static_cast<const zav::MessageId<Kinds...>*>(message), a.first.name.length,
                       a.first.name.chars);
  };
  start_graph(g, name, label_in_buffer(g, label.catalog, label.number, g.first.name, {}, format, &label), title);
}
template <char... Kinds>
void begin_with_names(AnalysisGraphs& g, const char* name, zav::MessageId<Kinds...> label, zav::MessageId<> title) {
  auto format = [](TextBuffer& buffer, const AnalysisGraphs& a, const void* message) {
    return format_into(buffer, *static_cast<const zav::MessageId<Kinds...>*>(message), a.first.name.length,
                       a.first.name.chars, a.second.name.length, a.second.name.chars);
  };
  start_graph(g, name, label_in_buffer(g, label.catalog, label.number, g.first.name, g.second.name, format, &label),
              title);
}

// Steps 5 and 6: attaches the graph_data_refs entries at indexes 0, 1, ...
// and emits the graph under the template's short name. A graph one of
// whose data objects was not written (the BY group gave up its observation
// objects) is not emitted; its name joins g.left_out.
void finish_graph(AnalysisGraphs& g, const char* template_name, std::initializer_list<GraphDataRef> data);

// Whether the graph at hand (g.graph_name) can be emitted from the
// graph_data_refs entries `data`: every one was written (else the graph's
// name joins g.left_out), and a Q-Q plot's rows do not carry frequencies
// (else g.quantiles_left_out).
bool graph_data_ready(AnalysisGraphs& g, const char* template_name, const GraphDataRef* data, int32_t count);

// Whether the BY group's observation objects were written: they are written
// all together or none.
bool observation_data_written(const BorvaState* state);

// Logs which graphs of the analysis were left out for want of their data.
void note_left_out_graphs(AnalysisGraphs& g);

// Dynamic variables.
void add_text(AnalysisGraphs& g, const char* name, GraphText text);
void add_literal(AnalysisGraphs& g, const char* name, const char* literal);
// The column `stem` filled with the analysis number ("Y%d" -> "Y1").
void add_column(AnalysisGraphs& g, const char* name, const char* stem);
// "y" when `holds`; nothing otherwise.
void add_flag(AnalysisGraphs& g, const char* name, bool holds);
void add_message(AnalysisGraphs& g, const char* name, zav::MessageId<> message);
// The flags of the step's options.
void add_lognormal(AnalysisGraphs& g);
void add_tost(AnalysisGraphs& g);
void add_ratio(AnalysisGraphs& g);

// The name rule of an axis pair: `long_name` gets the label unless it is
// empty, `short_name` the name when the label is empty or longer than it.
void add_name_rule(AnalysisGraphs& g, const char* long_name, const char* short_name, const VariableTexts& v);
// The same pair with each text wrapped in "log(" and ")" (chosen on the
// unwrapped lengths).
void add_log_rule(AnalysisGraphs& g, const char* long_name, const char* short_name, const VariableTexts& v);
// `text` wrapped in "log(" and ")", built in TEXT_LOG_WORK.
void add_log_text(AnalysisGraphs& g, const char* name, GraphText text);

// `_VARNAME` = the variable's name, then `_XLAB`, `_SHORTXLAB` by the name
// rule (one-sample, two-sample).
void add_variable_axis(AnalysisGraphs& g);
// `_VARNAME1`, `_VARNAME2`: the names of the pair or response pair.
void add_pair_names(AnalysisGraphs& g);
// The pair's names, then `_LAB1`, `_SHORTLAB1` and `_LAB2`, `_SHORTLAB2` by
// the name rule.
void add_pair_labels(AnalysisGraphs& g);
// `_Y1`, `_Y2`, `_Y1MEAN`, `_Y2MEAN` and the pair's labels: the agreement
// of a pair or of the two periods.
void add_pair_agreement(AnalysisGraphs& g);
// `name` and the axis pair of a normal quantile plot of `v`: by the log
// rule with `lognormal`, else by the name rule.
void add_quantile_axis(AnalysisGraphs& g, const char* name, const char* long_name, const char* short_name,
                       const VariableTexts& v);

// The confidence band `_LCL`, `_UCL` with `_VIEWMIN` or `_VIEWMAX` of the
// one-sided sides (summary panels and box plots).
void add_band(AnalysisGraphs& g);
// The band, `_H0` and `_LEQB`, `_UEQB` (summary panels and box plots).
void add_band_and_bounds(AnalysisGraphs& g);
// `_H0` with SHOWH0.
void add_null_value(AnalysisGraphs& g);
// `_LEQB`, `_UEQB` with TOST.
void add_equivalence_bounds(AnalysisGraphs& g);
// `_ISLOWER` or `_ISUPPER` of the sides.
void add_sides_flag(AnalysisGraphs& g);
void add_confidence(AnalysisGraphs& g, Confidence kind);
void add_confidence_label(AnalysisGraphs& g, Confidence kind);
// `_CONFIDENCE` and `_CONFLAB`, both following TOST.
void add_confidence_texts(AnalysisGraphs& g);
// The tail of an interval of a difference or ratio: `_VARNAME`, `_XLAB`,
// `_CONFIDENCE` following TOST, `_TOST`, the graph's kind flag, `_RATIO`
// and `_LOGNORMAL`.
void add_effect_tail(AnalysisGraphs& g, GraphText variable, zav::MessageId<> axis, const char* kind_flag);

// One row of an interval plot: the position column, an optional label
// column, whether it shows the null value, the mean and limit column stems
// and whether the row is two-sided whatever the sides.
struct IntervalRow {
  const char* position;
  const char* label;  // null: no `_LABELk`
  bool null_value;
  const char* mean;
  const char* lower;
  const char* upper;
  bool always_two_sided;
};
void add_interval_row(AnalysisGraphs& g, int32_t row, const IntervalRow& spec);
// With TOST, the equivalence row as row `row`.
void add_equivalence_row(AnalysisGraphs& g, int32_t row);

// The first graphs of the one-sample, paired and two-sample designs: the
// summary panel when SUMMARY is packed; otherwise with SUMMARY(UNPACK) an
// output group "SummaryPanel" holding the histogram and the box plot, made
// whether or not they are requested on their own; and the histogram and
// box plot requested alone.
using GraphBuilder = void (*)(AnalysisGraphs& g);
void build_summary_graphs(AnalysisGraphs& g, GraphBuilder panel, GraphBuilder histogram, GraphBuilder box);

// Request bytes.
bool requested(const BorvaState* state, int32_t request);
bool any_requested(const BorvaState* state, std::initializer_list<int32_t> requests);
// SUMMARY without SUMMARY_UNPACK: the panel graph; with it: the unpacked
// histogram and box plot in a group.
bool summary_packed(const BorvaState* state);
bool summary_unpacked(const BorvaState* state);

// The graphs of one design: whether any of them is requested, the texts
// made before the request (names, labels and composite texts), and the
// graphs in the order made.
struct DesignGraphs {
  bool (*any_requested)(const BorvaState* state);
  void (*prepare_texts)(AnalysisGraphs& g);
  void (*build)(AnalysisGraphs& g);
};
extern const DesignGraphs kOneSampleGraphs;
extern const DesignGraphs kPairedGraphs;
extern const DesignGraphs kTwoSampleGraphs;
extern const DesignGraphs kCrossoverGraphs;

}  // namespace zav
