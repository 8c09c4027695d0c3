// The shared steps and rules of the graphs of an analysis (graph_builder.h):
// every dynamic variable, label and data object of a graph goes through
// these functions, so that a rule (the name rule, the band, a row of an
// interval plot) is written once for every design.
#include "graphs/plots/graph_builder.h"

#include <algorithm>
#include <cstring>

#include "graphrequest/attribute_list.h"
#include "graphrequest/graph_dynamics.h"
#include "graphs/data/graph_data_support.h"
#include "graphs/graph_output.h"
#include "graphs/plots/remembered_texts.h"
#include "host/host_services.h"
#include "module_messages.h"
#include "procedure/step_support.h"
#include "zav/verify.h"

namespace zav {

namespace {

// Added to the confidence level before it is shown, so that a level such
// as 95 (from alpha 0.05, which is not exact in binary) never prints as
// 94.99999...
constexpr double kConfidenceNudge = 1.110223024625157e-13;

// A variable's name or label: the handle made with it, else remembered by
// its characters (every graph of every BY group sends them again).
TextHandle text_of(GraphText text) {
  return text.handle != 0 ? text.handle : chars_text(text.chars ? text.chars : "", text.length);
}

// The text as its buffer holds it, with the host text of its characters.
GraphText with_handle(GraphText text) {
  text.handle = chars_text(text.chars ? text.chars : "", text.length);
  return text;
}

// The name of row `row` of an interval plot: the base name and the digit.
struct RowName {
  char chars[24];
  RowName(const char* base, int32_t row) {
    const size_t n = std::min(std::strlen(base), sizeof chars - 2);
    std::memcpy(chars, base, n);
    chars[n] = static_cast<char>('0' + row);
    chars[n + 1] = '\0';
  }
};

double confidence_level(const BorvaState* s, Confidence kind) {
  const double alpha = kind == Confidence::follows_tost && s->tost ? 2 * s->alpha : s->alpha;
  return 100 * (1 - alpha) + kConfidenceNudge;
}

// Element `analysis` of a value array slot, or the missing value for a slot
// the kind did not allocate.
double slot_value(const BorvaState* s, int32_t slot, int32_t analysis) {
  const double* values = s->graph_value_arrays[slot];
  return values ? values[analysis] : standard_missing();
}

// The long and short texts of the name rule.
GraphText long_text(const VariableTexts& v) { return v.label.length > 0 ? v.label : v.name; }
GraphText short_text(const VariableTexts& v) {
  return v.label.length < 1 || v.name.length < v.label.length ? v.name : v.label;
}

// Adds a graph's name to the list of those left out, once.
void leave_out(LeftOutGraphs& list, const char* name) {
  for (int32_t k = 0; k < list.count; ++k)
    if (std::strcmp(list.names[k], name) == 0) return;
  if (list.count < LeftOutGraphs::kCapacity) list.names[list.count++] = name;
}

}  // namespace

int32_t format_column_name(char (&area)[64], const char* stem, int32_t number) {
  // A stem of at most 17 characters and a number of at most 10 digits: the
  // name is never cut at the size of the work area, so the dynamic names
  // the very column the graph data object defined from the same stem.
  const int32_t length = host_format_to_buffer(area, kColumnWorkSize, stem, number);
  ZAV_ASSERT(length < kColumnWorkSize - 1);
  return length;
}

GraphText fill_text_buffer(TextBuffer& buffer, GraphText text) {
  std::memset(buffer.text, ' ', static_cast<size_t>(buffer.capacity));
  const int32_t n = std::clamp(text.length, 0, buffer.capacity);
  if (n > 0) std::memcpy(buffer.text, text.chars, static_cast<size_t>(n));
  return {buffer.text, n};
}

int32_t mark_cut_text(TextBuffer& buffer, int32_t length) {
  static constexpr char kEllipsis[] = "\xE2\x80\xA6";
  constexpr int32_t kEllipsisBytes = 3;
  if (buffer.capacity < kEllipsisBytes) return length;
  int32_t keep = std::min(length, buffer.capacity - kEllipsisBytes);
  // Not inside a character of several bytes, nor after a blank.
  while (keep > 0 && (static_cast<unsigned char>(buffer.text[keep]) & 0xC0) == 0x80) --keep;
  while (keep > 0 && buffer.text[keep - 1] == ' ') --keep;
  std::memset(buffer.text + keep, ' ', static_cast<size_t>(buffer.capacity - keep));
  std::memcpy(buffer.text + keep, kEllipsis, kEllipsisBytes);
  return keep + kEllipsisBytes;
}

VariableTexts fill_variable_texts(BorvaState* state, int32_t variable, bool second) {
  const zav::VariableInfo* info = variable_info(state, variable);
  GraphText name, label;
  if (info) {
    name = {info->name, info->name_length};
    if (info->label_length > 0) label = {info->label, info->label_length};
  }
  VariableTexts v;
  // Their host texts are made here, once for every graph of the analysis;
  // nothing writes the buffers again before the analysis's next texts.
  v.name = with_handle(fill_text_buffer(state->graph_texts[second ? TEXT_SECOND_NAME : TEXT_FIRST_NAME], name));
  v.label = fill_text_buffer(state->graph_texts[second ? TEXT_SECOND_LABEL : TEXT_FIRST_LABEL], label);
  if (v.label.length > 0) v.label = with_handle(v.label);
  return v;
}

void fill_pair_texts(AnalysisGraphs& g) {
  BorvaState* s = g.state;
  const AnalysisAccumulator& acc = s->acc_main[s->current_analysis];
  g.first = fill_variable_texts(s, acc.variable, false);
  g.second = fill_variable_texts(s, acc.second_variable, true);
}

TextHandle label_in_buffer(AnalysisGraphs& g, int32_t catalog, int32_t number, GraphText first, GraphText second,
                           GraphText (*format)(TextBuffer& buffer, const AnalysisGraphs& g, const void* message),
                           const void* message) {
  TextBuffer& buffer = g.state->graph_texts[TEXT_GRAPH_LABEL];
  const LabelKey key{catalog, number, first, second};
  // Names with their host texts find the label without the buffer, which
  // nothing reads but the label's own making.
  if (const TextHandle known = recall_label_of_texts(key, buffer.capacity)) return known;
  TextHandle handle = 0;
  recall_label(key, buffer, &handle);
  if (handle == 0) handle = remember_label(key, buffer, format(buffer, g, message));
  remember_label_of_texts(key, buffer.capacity, handle);
  return handle;
}

void start_graph(AnalysisGraphs& g, const char* name, TextHandle label, zav::MessageId<> title) {
  GraphRequest* r = g.request;
  g.graph_name = name;
  reset_graph_request(r);
  r->methods->set_unpack_all(r);
  r->methods->set_graph_name(r, graph_literal(name));
  // The title message's text, remembered for the session like the other
  // texts every graph of every BY group sends again.
  const TextHandle title_text = message_text(title);
  r->methods->set_graph_title(r, title_text);
  r->methods->set_graph_second_label(r, title_text);
  r->methods->set_graph_label(r, label);
}

bool graph_data_ready(AnalysisGraphs& g, const char* template_name, const GraphDataRef* data, int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    if (g.state->graph_data_refs[data[k]] == nullptr) {
      leave_out(g.left_out, g.graph_name);
      return false;
    }
  }
  // A Q-Q plot draws a point per observation: not from rows that carry
  // frequencies beyond what rows can repeat.
  if (std::strncmp(template_name, "Graphics.QQ", 11) == 0 && graph_data::rows_carry_frequencies(g.state)) {
    g.quantiles_left_out = true;
    return false;
  }
  return true;
}

void finish_graph(AnalysisGraphs& g, const char* template_name, std::initializer_list<GraphDataRef> data) {
  GraphRequest* r = g.request;
  if (!graph_data_ready(g, template_name, data.begin(), static_cast<int32_t>(data.size()))) return;
  int32_t index = 0;
  for (GraphDataRef ref : data)
    r->methods->attach_graph_data(r, static_cast<zav::HostObject*>(g.state->graph_data_refs[ref]), index++);
  r->renderers->emit_graph(r, graph_literal(template_name));
}

void add_text(AnalysisGraphs& g, const char* name, GraphText text) {
  add_text_dynamic(g.request, name, text_of(text));
}

void add_literal(AnalysisGraphs& g, const char* name, const char* literal) {
  add_literal_dynamic(g.request, name, literal);
}

void add_column(AnalysisGraphs& g, const char* name, const char* stem) {
  add_text_dynamic(g.request, name, column_text(stem, g.number));
}

void add_flag(AnalysisGraphs& g, const char* name, bool holds) {
  if (holds) add_literal(g, name, "y");
}

void add_message(AnalysisGraphs& g, const char* name, zav::MessageId<> message) {
  add_text_dynamic(g.request, name, zav::text_from_message(message));
}

void add_lognormal(AnalysisGraphs& g) { add_flag(g, "_LOGNORMAL", g.state->lognormal != 0); }
void add_tost(AnalysisGraphs& g) { add_flag(g, "_TOST", g.state->tost != 0); }
void add_ratio(AnalysisGraphs& g) { add_flag(g, "_RATIO", g.state->ratio != 0); }

void add_name_rule(AnalysisGraphs& g, const char* long_name, const char* short_name, const VariableTexts& v) {
  add_text(g, long_name, long_text(v));
  add_text(g, short_name, short_text(v));
}

void add_log_text(AnalysisGraphs& g, const char* name, GraphText text) {
  TextBuffer& work = g.state->graph_texts[TEXT_LOG_WORK];
  std::memset(work.text, ' ', static_cast<size_t>(work.capacity));
  int32_t n = 0;
  auto append = [&](const char* chars, int32_t length) {
    const int32_t take = std::clamp(length, 0, work.capacity - n);
    if (take > 0) std::memcpy(work.text + n, chars, static_cast<size_t>(take));
    n += take;
  };
  append("log(", 4);
  append(text.chars, text.length);
  append(")", 1);
  add_text(g, name, {work.text, n});
}

void add_log_rule(AnalysisGraphs& g, const char* long_name, const char* short_name, const VariableTexts& v) {
  add_log_text(g, long_name, long_text(v));
  add_log_text(g, short_name, short_text(v));
}

void add_variable_axis(AnalysisGraphs& g) {
  add_text(g, "_VARNAME", g.first.name);
  add_name_rule(g, "_XLAB", "_SHORTXLAB", g.first);
}

void add_pair_names(AnalysisGraphs& g) {
  add_text(g, "_VARNAME1", g.first.name);
  add_text(g, "_VARNAME2", g.second.name);
}

void add_pair_labels(AnalysisGraphs& g) {
  add_pair_names(g);
  add_name_rule(g, "_LAB1", "_SHORTLAB1", g.first);
  add_name_rule(g, "_LAB2", "_SHORTLAB2", g.second);
}

void add_pair_agreement(AnalysisGraphs& g) {
  add_column(g, "_Y1", "Y1%d");
  add_column(g, "_Y2", "Y2%d");
  add_column(g, "_Y1MEAN", "Y1Mean%d");
  add_column(g, "_Y2MEAN", "Y2Mean%d");
  add_pair_labels(g);
}

void add_quantile_axis(AnalysisGraphs& g, const char* name, const char* long_name, const char* short_name,
                       const VariableTexts& v) {
  if (g.state->lognormal) {
    add_log_text(g, name, v.name);
    add_log_rule(g, long_name, short_name, v);
  } else {
    add_text(g, name, v.name);
    add_name_rule(g, long_name, short_name, v);
  }
}

void add_band(AnalysisGraphs& g) {
  const BorvaState* s = g.state;
  const int32_t i = g.number - 1;
  if (s->sides == SIDES_LOWER && !s->tost) {
    add_number_dynamic(g.request, "_LCL", slot_value(s, graph_data::SLOT_MAIN_FAR_LCL, i));
    add_number_dynamic(g.request, "_VIEWMIN", slot_value(s, graph_data::SLOT_MAIN_VIEW_MIN, i));
    add_column(g, "_UCL", "CIBandUCL%d");
  } else if (s->sides == SIDES_UPPER && !s->tost) {
    add_column(g, "_LCL", "CIBandLCL%d");
    add_number_dynamic(g.request, "_UCL", slot_value(s, graph_data::SLOT_MAIN_FAR_UCL, i));
    add_number_dynamic(g.request, "_VIEWMAX", slot_value(s, graph_data::SLOT_MAIN_VIEW_MAX, i));
  } else {
    add_column(g, "_LCL", "CIBandLCL%d");
    add_column(g, "_UCL", "CIBandUCL%d");
  }
}

void add_band_and_bounds(AnalysisGraphs& g) {
  add_band(g);
  add_null_value(g);
  add_equivalence_bounds(g);
}

void add_null_value(AnalysisGraphs& g) {
  if (requested(g.state, PLOT_REQ_SHOWH0)) add_literal(g, "_H0", "H0");
}

void add_equivalence_bounds(AnalysisGraphs& g) {
  if (!g.state->tost) return;
  add_literal(g, "_LEQB", "LEB");
  add_literal(g, "_UEQB", "UEB");
}

void add_sides_flag(AnalysisGraphs& g) {
  add_flag(g, "_ISLOWER", g.state->sides == SIDES_LOWER);
  add_flag(g, "_ISUPPER", g.state->sides == SIDES_UPPER);
}

void add_confidence(AnalysisGraphs& g, Confidence kind) {
  TextHandle& text = g.confidence[static_cast<int32_t>(kind)];
  if (text == 0) text = confidence_text(confidence_level(g.state, kind));
  add_text_dynamic(g.request, "_CONFIDENCE", text);
}

void add_confidence_label(AnalysisGraphs& g, Confidence kind) {
  TextHandle& text = g.confidence_label[static_cast<int32_t>(kind)];
  if (text == 0) text = confidence_label_text(confidence_level(g.state, kind));
  add_graph_dynamic(g.request, graph_literal("_CONFLAB"), text);
}

void add_confidence_texts(AnalysisGraphs& g) {
  add_confidence(g, Confidence::follows_tost);
  add_confidence_label(g, Confidence::follows_tost);
}

void add_effect_tail(AnalysisGraphs& g, GraphText variable, zav::MessageId<> axis, const char* kind_flag) {
  add_text(g, "_VARNAME", variable);
  add_message(g, "_XLAB", axis);
  add_confidence(g, Confidence::follows_tost);
  add_tost(g);
  add_literal(g, kind_flag, "y");
  add_ratio(g);
  add_lognormal(g);
}

void add_interval_row(AnalysisGraphs& g, int32_t row, const IntervalRow& spec) {
  add_literal(g, RowName("_YVAL", row).chars, spec.position);
  if (spec.label) add_literal(g, RowName("_LABEL", row).chars, spec.label);
  if (spec.null_value && requested(g.state, PLOT_REQ_SHOWH0)) add_literal(g, RowName("_H0", row).chars, "H0");
  add_column(g, RowName("_MEAN", row).chars, spec.mean);
  add_column(g, RowName("_LCL", row).chars, spec.lower);
  add_column(g, RowName("_UCL", row).chars, spec.upper);
  const int32_t sides = spec.always_two_sided ? SIDES_TWO : g.state->sides;
  const char* flag = sides == SIDES_LOWER ? "_ISLOWER" : sides == SIDES_UPPER ? "_ISUPPER" : "_IS2SIDED";
  add_literal(g, RowName(flag, row).chars, "y");
}

void add_equivalence_row(AnalysisGraphs& g, int32_t row) {
  if (!g.state->tost) return;
  add_literal(g, RowName("_LABEL", row).chars, "CIEqBLabel");
  add_literal(g, RowName("_LCL", row).chars, "LEB");
  add_literal(g, RowName("_UCL", row).chars, "UEB");
  add_literal(g, RowName("_ISEQB", row).chars, "y");
}

void build_summary_graphs(AnalysisGraphs& g, GraphBuilder panel, GraphBuilder histogram, GraphBuilder box) {
  const BorvaState* s = g.state;
  const bool unpacked = summary_unpacked(s);
  if (summary_packed(s)) panel(g);
  zav::HostObject* group = nullptr;
  // The histogram and the box plot draw from the observation objects; without
  // them the group would stay empty.
  const bool in_group = unpacked && observation_data_written(s);
  if (in_group)
    g.request->methods->open_graph_group_handle(g.request, &group, graph_literal("SummaryPanel"),
                                                zav::text_from_message(msg::PLOT_TITLE_SUMMARY));
  if (requested(s, PLOT_REQ_HISTOGRAM) || unpacked) histogram(g);
  if (requested(s, PLOT_REQ_BOX) || unpacked) box(g);
  if (in_group) close_graph_group(g.request, &group);
}

bool observation_data_written(const BorvaState* state) { return state->graph_data_refs[REF_OBS_1] != nullptr; }

void note_left_out_graphs(AnalysisGraphs& g) {
  if (g.left_out.count == 0 && !g.quantiles_left_out) return;
  const BorvaState* s = g.state;
  // The analysis by its variable, or by its two variables.
  char pair[80];
  GraphText variables = g.first.name;
  if (s->analysis_kind == KIND_PAIRED || s->analysis_kind == KIND_CROSSOVER) {
    const int32_t length = zav::message_to_buffer(pair, static_cast<int32_t>(sizeof pair), msg::RESPONSE_PAIR_TEXT,
                                                  g.first.name.length, g.first.name.chars, g.second.name.length,
                                                  g.second.name.chars);
    variables = {pair, std::clamp(length, 0, static_cast<int32_t>(sizeof pair))};
  }
  if (g.quantiles_left_out) zav::log_message(msg::QQ_PLOT_LEFT_OUT, variables.length, variables.chars);
  if (g.left_out.count == 0) return;
  // The names joined by ", " (each at most 21 characters).
  char names[LeftOutGraphs::kCapacity * 24];
  size_t n = 0;
  for (int32_t k = 0; k < g.left_out.count; ++k) {
    const size_t length = std::min(std::strlen(g.left_out.names[k]), size_t{21});
    if (k > 0) names[n++] = ',', names[n++] = ' ';
    std::memcpy(names + n, g.left_out.names[k], length);
    n += length;
  }
  names[n] = '\0';
  zav::log_message(msg::GRAPHS_LEFT_OUT, static_cast<const char*>(names), variables.length, variables.chars);
}

bool requested(const BorvaState* state, int32_t request) { return state->plot_requests[request] != 0; }

bool any_requested(const BorvaState* state, std::initializer_list<int32_t> requests) {
  for (int32_t r : requests)
    if (requested(state, r)) return true;
  return false;
}

bool summary_packed(const BorvaState* state) {
  return requested(state, PLOT_REQ_SUMMARY) && !requested(state, PLOT_REQ_SUMMARY_UNPACK);
}

bool summary_unpacked(const BorvaState* state) {
  return requested(state, PLOT_REQ_SUMMARY) && requested(state, PLOT_REQ_SUMMARY_UNPACK);
}

GraphText terminated_text(const char* chars) {
  return {chars ? chars : "", chars ? static_cast<int32_t>(std::strlen(chars)) : 0};
}

}  // namespace zav
