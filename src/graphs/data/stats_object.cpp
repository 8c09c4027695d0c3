// The statistics object of a BY group, "GraphDataStats": one row with the
// interval row positions and labels, the null value or the equivalence
// bounds, and for every analysis the means and confidence limits of its
// design, with far points standing in for the open side of a one-sided
// interval and the display range of the data.

#include "graphs/data/graph_data_objects.h"
#include "graphs/data/graph_data_support.h"
#include "graphs/data/graph_data_writers.h"
#include "graphs/graph_output.h"
#include "graphs/plots/remembered_texts.h"
#include "host/host_services.h"
#include "host/message_id.h"
#include "host/object_messages.h"
#include "module_messages.h"
#include "procedure/step_support.h"

namespace zav {

namespace graph_data {

namespace {

// The two limits of an equivalence interval.
struct Limits {
  double lower;
  double upper;
};
using EquivalenceLimits = Limits (*)(const AnalysisResults&);

// One triple of per-analysis columns (Mean, LCL, UCL) and where its values
// come from.
struct StatsTriple {
  const char* stems[3];                    // the Mean, LCL and UCL columns: "CIMainMean%d", "CIMainLCL%d", ...
  int32_t slot;                            // value array of the mean; the limits follow it
  MessageId<> lcl_label;
  MessageId<> ucl_label;
  AnalysisAccumulator* BorvaState::*record;
  bool unequal;                            // the unequal-variance limits of the record
  EquivalenceLimits equivalence;           // null: a cell triple, copied whatever the sides and TOST
};

Limits main_eq(const AnalysisResults& r) { return {r.main_equivalence.lower_limit, r.main_equivalence.upper_limit}; }
Limits unequal_eq(const AnalysisResults& r) {
  return {r.unequal_equivalence.lower_limit, r.unequal_equivalence.upper_limit};
}
Limits ab_eq(const AnalysisResults& r) { return {r.ab_equivalence.lower_limit, r.ab_equivalence.upper_limit}; }
Limits treatment_eq(const AnalysisResults& r) {
  return {r.treatment_equivalence.lower_limit, r.treatment_equivalence.upper_limit};
}
Limits treatment_unequal_eq(const AnalysisResults& r) {
  return {r.treatment_unequal_equivalence.lower_limit, r.treatment_unequal_equivalence.upper_limit};
}
Limits period_eq(const AnalysisResults& r) {
  return {r.period_equivalence.lower_limit, r.period_equivalence.upper_limit};
}
Limits period_unequal_eq(const AnalysisResults& r) {
  return {r.period_unequal_equivalence.lower_limit, r.period_unequal_equivalence.upper_limit};
}

constexpr MessageId<> L811 = msg::LABEL_LOWER_LIMIT, U812 = msg::LABEL_UPPER_LIMIT;
constexpr MessageId<> L813 = msg::LABEL_POOLED_LOWER_LIMIT, U814 = msg::LABEL_POOLED_UPPER_LIMIT;
constexpr MessageId<> L815 = msg::LABEL_SATT_LOWER_LIMIT, U816 = msg::LABEL_SATT_UPPER_LIMIT;

constexpr StatsTriple kMain[] = {
    {{"CIMainMean%d", "CIMainLCL%d", "CIMainUCL%d"},
     SLOT_MAIN_MEAN, L811, U812, &BorvaState::acc_main, false, &main_eq}};
constexpr StatsTriple kTwoSample[] = {
    {{"CIClass1Mean%d", "CIClass1LCL%d", "CIClass1UCL%d"}, 9, L811, U812, &BorvaState::acc_main, false, nullptr},
    {{"CIClass2Mean%d", "CIClass2LCL%d", "CIClass2UCL%d"}, 12, L811, U812, &BorvaState::acc_class2, false, nullptr},
    {{"CIPooledMean%d", "CIPooledLCL%d", "CIPooledUCL%d"},
     15, L813, U814, &BorvaState::acc_class_diff, false, &main_eq},
    {{"CISattMean%d", "CISattLCL%d", "CISattUCL%d"}, 18, L815, U816, &BorvaState::acc_class_diff, true, &unequal_eq},
};
constexpr StatsTriple kCrossoverCells[] = {
    {{"CITrtAPrd1Mean%d", "CITrtAPrd1LCL%d", "CITrtAPrd1UCL%d"},
     21, L811, U812, &BorvaState::acc_a_period1, false, nullptr},
    {{"CITrtAPrd2Mean%d", "CITrtAPrd2LCL%d", "CITrtAPrd2UCL%d"},
     24, L811, U812, &BorvaState::acc_a_period2, false, nullptr},
    {{"CITrtBPrd1Mean%d", "CITrtBPrd1LCL%d", "CITrtBPrd1UCL%d"},
     27, L811, U812, &BorvaState::acc_b_period1, false, nullptr},
    {{"CITrtBPrd2Mean%d", "CITrtBPrd2LCL%d", "CITrtBPrd2UCL%d"},
     30, L811, U812, &BorvaState::acc_b_period2, false, nullptr},
};
constexpr StatsTriple kCrossoverIgnorePeriod[] = {
    {{"CITrtTestMean%d", "CITrtTestLCL%d", "CITrtTestUCL%d"},
     SLOT_MAIN_MEAN, L811, U812, &BorvaState::acc_ab_diff, false, &ab_eq}};
constexpr StatsTriple kCrossoverTests[] = {
    {{"CITrtPooledMean%d", "CITrtPooledLCL%d", "CITrtPooledUCL%d"},
     33, L813, U814, &BorvaState::acc_treatment_diff, false, &treatment_eq},
    {{"CITrtSattMean%d", "CITrtSattLCL%d", "CITrtSattUCL%d"},
     36, L815, U816, &BorvaState::acc_treatment_diff, true, &treatment_unequal_eq},
    {{"CIPrdPooledMean%d", "CIPrdPooledLCL%d", "CIPrdPooledUCL%d"},
     39, L813, U814, &BorvaState::acc_period_diff, false, &period_eq},
    {{"CIPrdSattMean%d", "CIPrdSattLCL%d", "CIPrdSattUCL%d"},
     42, L815, U816, &BorvaState::acc_period_diff, true, &period_unequal_eq},
};

struct TripleList {
  const StatsTriple* triples;
  int32_t count;
};
constexpr int32_t kLongestTripleList = 4;

template <size_t N>
constexpr TripleList list(const StatsTriple (&t)[N]) {
  static_assert(N <= kLongestTripleList);
  return {t, static_cast<int32_t>(N)};
}

// The triples of the step's design, in column order (at most two lists).
int32_t design_triples(const BorvaState* s, TripleList out[2]) {
  switch (s->analysis_kind) {
    case KIND_ONE_SAMPLE:
    case KIND_PAIRED: out[0] = list(kMain); return 1;
    case KIND_TWO_SAMPLE: out[0] = list(kTwoSample); return 1;
    default:
      out[0] = list(kCrossoverCells);
      out[1] = s->ignore_period ? list(kCrossoverIgnorePeriod) : list(kCrossoverTests);
      return 2;
  }
}

bool main_kind(const BorvaState* s) {
  return s->analysis_kind == KIND_ONE_SAMPLE || s->analysis_kind == KIND_PAIRED;
}

double centre(const BorvaState* s, const AnalysisAccumulator& r) { return s->lognormal ? r.geometric_mean : r.mean; }
double lower(const BorvaState* s, const AnalysisAccumulator& r, bool unequal) {
  if (unequal) return s->lognormal ? r.geomean_lcl_unequal : r.mean_lcl_unequal;
  return s->lognormal ? r.geomean_lcl : r.mean_lcl;
}
double upper(const BorvaState* s, const AnalysisAccumulator& r, bool unequal) {
  if (unequal) return s->lognormal ? r.geomean_ucl_unequal : r.mean_ucl_unequal;
  return s->lognormal ? r.geomean_ucl : r.mean_ucl;
}

double* cell(BorvaState* s, int32_t slot, int32_t i) { return &s->graph_value_arrays[slot][i]; }

// Sets one cell to the value when usable, else leaves its missing value.
void copy_usable(double* cell, double value) {
  if (is_usable(value)) *cell = value;
}

// The values of one triple for analysis i (the cells were reset).
void fill_triple(BorvaState* s, const StatsTriple& t, int32_t i) {
  const AnalysisAccumulator& r = (s->*t.record)[i];
  double* mean = cell(s, t.slot, i);
  double* lcl = cell(s, t.slot + 1, i);
  double* ucl = cell(s, t.slot + 2, i);
  copy_usable(mean, centre(s, r));
  if (t.equivalence == nullptr) {
    copy_usable(lcl, lower(s, r, t.unequal));
    copy_usable(ucl, upper(s, r, t.unequal));
    return;
  }
  if (s->tost) {
    const Limits limits = t.equivalence(s->results[i]);
    copy_usable(lcl, limits.lower);
    copy_usable(ucl, limits.upper);
    return;
  }
  if (s->sides != SIDES_LOWER) copy_usable(lcl, lower(s, r, t.unequal));
  if (s->sides != SIDES_UPPER) copy_usable(ucl, upper(s, r, t.unequal));
  set_far_limit(s, mean, lcl, ucl);
}

// Far and view points of the data of a one-sample or paired analysis.
void fill_data_range(BorvaState* s, int32_t i) {
  if (s->tost) return;
  const AnalysisAccumulator& r = s->acc_main[i];
  if (s->sides == SIDES_UPPER) {
    const DataRange range = data_range_upper(r.minimum, r.maximum, s->null_value, s->plot_requests[PLOT_REQ_SHOWH0]);
    *cell(s, SLOT_MAIN_FAR_UCL, i) = range.far;
    *cell(s, SLOT_MAIN_VIEW_MAX, i) = range.view;
  } else if (s->sides == SIDES_LOWER) {
    const DataRange range = data_range_lower(r.minimum, r.maximum, s->null_value, s->plot_requests[PLOT_REQ_SHOWH0]);
    *cell(s, SLOT_MAIN_FAR_LCL, i) = range.far;
    *cell(s, SLOT_MAIN_VIEW_MIN, i) = range.view;
  }
}

// The far and view slots of the step's sides (allocated only for them).
void far_view_slots(const BorvaState* s, int32_t out[2], int32_t* count) {
  *count = 0;
  const bool kinds = main_kind(s) || (s->analysis_kind == KIND_CROSSOVER && s->ignore_period);
  if (!kinds) return;
  if (s->sides == SIDES_LOWER) {
    out[0] = SLOT_MAIN_FAR_LCL;
    out[1] = SLOT_MAIN_VIEW_MIN;
    *count = 2;
  } else if (s->sides == SIDES_UPPER) {
    out[0] = SLOT_MAIN_FAR_UCL;
    out[1] = SLOT_MAIN_VIEW_MAX;
    *count = 2;
  }
}

// The texts every statistics column of a BY group names: the template, and
// the Mean, LCL and UCL labels of each triple of the design (made once for
// the object, not once for each analysis).
struct StatsTexts {
  TextHandle statistic;
  TextHandle labels[2][kLongestTripleList][3];
};

void add_stats_column(HostObject* object, TextHandle name, TextHandle label, double* value, const StatsTexts& texts) {
  add_number_column_of_template(object, name, label, texts.statistic, value);
}

void add_stats_column(HostObject* object, const char* name, TextHandle label, double* value, const StatsTexts& texts) {
  add_stats_column(object, literal_text(name), label, value, texts);
}

StatsTexts stats_texts(const BorvaState* s) {
  StatsTexts texts{};
  texts.statistic = literal_text("Statistic");
  const TextHandle mean_label = message_text(s->lognormal ? msg::COLUMN_GEOMETRIC_MEAN : msg::COLUMN_MEAN);
  TripleList lists[2];
  const int32_t list_count = design_triples(s, lists);
  for (int32_t l = 0; l < list_count; ++l) {
    for (int32_t t = 0; t < lists[l].count; ++t) {
      const StatsTriple& triple = lists[l].triples[t];
      texts.labels[l][t][0] = mean_label;
      texts.labels[l][t][1] = message_text(triple.lcl_label);
      texts.labels[l][t][2] = message_text(triple.ucl_label);
    }
  }
  return texts;
}

// The per-analysis columns of analysis i.
void add_analysis_columns(BorvaState* s, HostObject* object, int32_t i, const StatsTexts& texts) {
  TripleList lists[2];
  const int32_t list_count = design_triples(s, lists);
  for (int32_t l = 0; l < list_count; ++l) {
    for (int32_t t = 0; t < lists[l].count; ++t) {
      const StatsTriple& triple = lists[l].triples[t];
      for (int32_t p = 0; p < 3; ++p)
        add_stats_column(object, column_name(triple.stems[p], i), texts.labels[l][t][p], cell(s, triple.slot + p, i),
                         texts);
    }
  }
  if (!main_kind(s)) return;
  const char* far_stems[2] = {nullptr, nullptr};
  int32_t slots[2] = {0, 0};
  if (s->sides == SIDES_LOWER) {
    far_stems[0] = "CIMainFarLCL%d";
    far_stems[1] = "CIMainViewMin%d";
    slots[0] = SLOT_MAIN_FAR_LCL;
    slots[1] = SLOT_MAIN_VIEW_MIN;
  } else if (s->sides == SIDES_UPPER) {
    far_stems[0] = "CIMainFarUCL%d";
    far_stems[1] = "CIMainViewMax%d";
    slots[0] = SLOT_MAIN_FAR_UCL;
    slots[1] = SLOT_MAIN_VIEW_MAX;
  }
  for (int32_t k = 0; k < 2 && far_stems[k] != nullptr; ++k)
    add_stats_column(object, column_name(far_stems[k], i), NO_TEXT, cell(s, slots[k], i), texts);
}

// Fills the cells of analysis i: reset, copy, far limits, data range.
void fill_analysis_values(BorvaState* s, int32_t i) {
  TripleList lists[2];
  const int32_t list_count = design_triples(s, lists);
  const double missing = standard_missing();
  for (int32_t l = 0; l < list_count; ++l)
    for (int32_t t = 0; t < lists[l].count; ++t)
      for (int32_t p = 0; p < 3; ++p) *cell(s, lists[l].triples[t].slot + p, i) = missing;
  int32_t far_slots[2], far_count = 0;
  far_view_slots(s, far_slots, &far_count);
  for (int32_t k = 0; k < far_count; ++k) *cell(s, far_slots[k], i) = missing;
  for (int32_t l = 0; l < list_count; ++l)
    for (int32_t t = 0; t < lists[l].count; ++t) fill_triple(s, lists[l].triples[t], i);
  if (main_kind(s)) fill_data_range(s, i);
}

// The message written into the label's block.
template <char... Kinds, class... Args>
void write_label(LabelBuffer* label, MessageId<Kinds...> message, Args... args) {
  blank(label->text, label->capacity);
  // One byte of the block stays free, so that a host that ends the text
  // with a terminator still writes inside the block.
  const int32_t length = message_to_buffer(label->text, label->capacity - 1, message, args...);
  label->length = length < 0 ? 0 : (length > label->capacity - 1 ? label->capacity - 1 : length);
}

// One interval label column: the message written into the label's block
// (object null: the block alone).
template <char... Kinds, class... Args>
void add_label_column(HostObject* object, LabelBuffer* label, const char* name, MessageId<Kinds...> message,
                      Args... args) {
  write_label(label, message, args...);
  if (object != nullptr) add_text_column(object, name, NO_TEXT, "GenericString", label->text, label->length);
}

const char* or_empty(const char* text) { return text != nullptr ? text : ""; }

void add_interval_labels(BorvaState* s, HostObject* object) {
  LabelBuffer* labels = s->interval_labels;
  const int32_t kind = s->analysis_kind;
  if (s->tost) add_label_column(object, &labels[0], "CIEqBLabel", msg::LABEL_CI_EQUIVALENCE_BOUNDS);
  if (main_kind(s) || (kind == KIND_CROSSOVER && s->ignore_period))
    add_label_column(object, &labels[1], "CIMainLabel", msg::LABEL_CI_MAIN);
  if (kind == KIND_TWO_SAMPLE) {
    add_label_column(object, &labels[2], "CIClass1Label", msg::LABEL_CI_CLASS_LEVEL, s->class_name_length,
                     or_empty(s->class_name), or_empty(s->class_label[0]));
    add_label_column(object, &labels[3], "CIClass2Label", msg::LABEL_CI_CLASS_LEVEL, s->class_name_length,
                     or_empty(s->class_name), or_empty(s->class_label[1]));
  }
  if (kind == KIND_TWO_SAMPLE || (kind == KIND_CROSSOVER && !s->ignore_period)) {
    add_label_column(object, &labels[4], "CIPooledLabel", msg::TEXT_POOLED);
    add_label_column(object, &labels[5], "CISattLabel", msg::TEXT_SATTERTHWAITE);
  }
  if (kind == KIND_CROSSOVER) {
    const char* names[4] = {"CITrtAPrd1Label", "CITrtAPrd2Label", "CITrtBPrd1Label", "CITrtBPrd2Label"};
    for (int32_t k = 0; k < 4; ++k)
      add_label_column(object, &labels[6 + k], names[k], msg::LABEL_CI_TREATMENT_PERIOD,
                       or_empty(s->treatment_label[k / 2]), static_cast<int32_t>(k % 2 + 1));
  }
}

}  // namespace

void set_far_limit(BorvaState* s, double* mean, double* lcl, double* ucl) {
  const double m = *mean, h = s->null_value;
  const bool show = s->plot_requests[PLOT_REQ_SHOWH0] != 0 && is_usable(h);
  if (!is_usable(m)) return;
  if (s->sides == SIDES_UPPER && is_usable(*lcl)) {
    const double l = *lcl;
    *ucl = show && beyond_mirror(h, m, l) ? offset_point(m, 1.25, h, m) : offset_point(m, 1.25, m, l);
  } else if (s->sides == SIDES_LOWER && is_usable(*ucl)) {
    const double u = *ucl;
    *lcl = show && below_mirror(h, m, u) ? offset_point(m, 1.25, h, m) : offset_point(m, 1.25, m, u);
  }
}

DataRange data_range_upper(double minimum, double maximum, double null_value, bool show_null) {
  const double missing = standard_missing();
  if (!is_usable(minimum) || !is_usable(maximum)) return {missing, missing};
  const double top = show_null && is_usable(null_value) && null_value > maximum ? null_value : maximum;
  return {offset_point(top, 0.5, top, minimum), offset_point(top, 0.2, top, minimum)};
}

DataRange data_range_lower(double minimum, double maximum, double null_value, bool show_null) {
  const double missing = standard_missing();
  if (!is_usable(minimum) || !is_usable(maximum)) return {missing, missing};
  const double bottom = show_null && is_usable(null_value) && null_value < minimum ? null_value : minimum;
  return {offset_point(bottom, 0.5, bottom, maximum), offset_point(bottom, 0.2, bottom, maximum)};
}

namespace {

// The columns of the object, in order.
void add_stats_columns(BorvaState* s, HostObject* object) {
  const StatsTexts texts = stats_texts(s);
  const char* positions[5] = {"Zero", "One", "Two", "Three", "Four"};
  for (int32_t k = 0; k < 5; ++k) add_stats_column(object, positions[k], NO_TEXT, &s->interval_positions[k], texts);
  add_interval_labels(s, object);
  if (s->tost) {
    add_stats_column(object, "LEB", message_text(msg::COLUMN_LOWER_BOUND), &s->lower_bound, texts);
    add_stats_column(object, "UEB", message_text(msg::COLUMN_UPPER_BOUND), &s->upper_bound, texts);
  } else {
    add_stats_column(object, "H0", message_text(msg::LABEL_NULL_VALUE), &s->null_value, texts);
  }
  for (int32_t i = 0; i < s->analysis_count; ++i) add_analysis_columns(s, object, i, texts);
}

// The statistics columns of the step's last BY group. A one-sample or
// paired object names the same texts and cells in every BY group (its
// interval labels are fixed messages); the labels of CLASS levels and
// crossover treatments are the group's own, and their columns' lengths
// with them, so those designs define their columns every time.
KeptColumns kept_stats_columns;

}  // namespace

void write_stats_object(BorvaState* s) {
  open_data_scope(s);
  HostObject* object = create_graph_data_object(s, STATS_OBJECT_NAME, message_text(msg::LABEL_GRAPH_DATA_STATS), -1);
  s->graph_stats_object = object;
  if (!main_kind(s)) {
    add_stats_columns(s, object);
  } else if (kept_columns_hold(kept_stats_columns, s)) {
    add_interval_labels(s, nullptr);  // their blocks written as the columns would write them
    send_kept_columns(object, kept_stats_columns);
  } else {
    keep_columns_in(s, &kept_stats_columns);
    add_stats_columns(s, object);
    stop_keeping_columns();
  }
  for (int32_t i = 0; i < s->analysis_count; ++i) fill_analysis_values(s, i);
  end_graph_data_columns(s, object);
  open_graph_data_output(s, object, &s->graph_stats_output, &s->graph_data_refs[STATS_REFERENCE_SLOT]);
  send_message(object, nullptr, MSG_ADD_ROW, 0, nullptr);
  send_message(object, nullptr, MSG_END_OBJECT, 0, nullptr);
  close_graph_data_output(s, s->graph_stats_output);
  s->graph_stats_object = nullptr;  // the host's from now on
  close_data_scope(s);
}

}  // namespace graph_data

}  // namespace zav
