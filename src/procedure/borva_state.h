// The record of one procedure step, BorvaState, and its enumerations. One is
// allocated zero-filled per step by borva_main and handed to every function
// of the procedure driver, table output and graph output: options after
// checking, variables and data set, CLASS and crossover level blocks, the
// PAIRED iterator, the accumulator and results arrays, output objects and
// template names, the row cells that output columns are bound to, and the
// graph block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "procedure/analysis_records.h"
#include "zav/host_records.h"

namespace zav {

struct PairIterator;  // iterator over the PAIRED list (the statement side)

// Design of the step.
enum AnalysisKind : int32_t {
  KIND_ONE_SAMPLE = 0,  // each listed variable against the null value
  KIND_TWO_SAMPLE = 1,  // a CLASS variable with two levels
  KIND_PAIRED = 2,      // PAIRED statement
  KIND_CROSSOVER = 3,   // CROSSOVER= of the VAR statement
};

// Raw observations or summary statistics.
enum SummaryInputKind : int32_t {
  SUMMARY_NONE = 0,  // raw observations
  SUMMARY_STAT = 1,  // a character "_STAT_" variable
  SUMMARY_TYPE = 2,  // a character "_TYPE_" variable
};

// Sidedness of tests and intervals.
enum Sides : int32_t {
  SIDES_TWO = 0,
  SIDES_LOWER = 1,  // lower-tailed tests; intervals with only an upper limit
  SIDES_UPPER = 2,  // upper-tailed tests; intervals with only a lower limit
};

// Scale and form of the comparison.
enum TestKind : int32_t {
  TEST_DIFF = 0,                  // difference of means, normal data
  TEST_LOGNORMAL_RATIO = 1,       // ratio of geometric means on the log scale
  TEST_NORMAL_RATIO = 2,          // ratio of means of normal data
  TEST_TOST_DIFF = 3,             // the first three with TOST bounds
  TEST_TOST_LOGNORMAL_RATIO = 4,
  TEST_TOST_NORMAL_RATIO = 5,
};

// A text buffer of the graph side.
struct TextBuffer {
  char* text;
  int32_t capacity;
};
static_assert(sizeof(TextBuffer) == 16);

// A label cell of the interval plots.
struct LabelBuffer {
  char* text;
  int32_t capacity;
  int32_t length;  // length of the text last written
};
static_assert(sizeof(LabelBuffer) == 16);

inline constexpr int32_t TABLE_SLOT_COUNT = 7;
inline constexpr int32_t TEMPLATE_NAME_SIZE = 146;
inline constexpr int32_t ROW_CELL_COUNT = 12;

// The row cells (row_cells, row_cell_capacity): the character cells that
// text columns are bound to. The lead writers fill the first ones before a
// table's rows, the rows fill the rest; a cell serves each design as noted.
enum RowCell : int8_t {
  CELL_LEAD = 0,              // the lead name: variable, pair's first variable, crossover responses
  CELL_SECOND = 2,            // paired second variable; CLASS level; crossover treatment; short Method
  CELL_PAIR = 3,              // paired difference or ratio name; Method; crossover first response
  CELL_PAIR_LABEL = 4,        // paired group label (set-up scratch)
  CELL_VARIANCES = 5,         // Variances or CVs
  CELL_TEST = 6,              // Test
  CELL_LOWER_COMPARATOR = 7,  // equivalence lower comparator; crossover Response
  CELL_UPPER_COMPARATOR = 8,  // equivalence upper comparator; crossover Treatment
  CELL_ASSESSMENT = 9,        // equivalence Assessment
  CELL_PERIOD = 10,           // crossover Period
  CELL_SEQUENCE = 11,         // crossover Sequence
};
inline constexpr int32_t ROW_VALUE_COUNT = 60;
inline constexpr int32_t PLOT_REQUEST_COUNT = 23;
inline constexpr int32_t GRAPH_TEXT_COUNT = 35;
inline constexpr int32_t INTERVAL_LABEL_COUNT = 10;
inline constexpr int32_t GRAPH_VALUE_ARRAY_COUNT = 61;

struct BorvaState {
  // Options and codes.
  int32_t error_flag;             // 1 on every fatal path just before the step ends
  int32_t return_code;            // only ever raised (codes combine by maximum)
  uint8_t cochran;                // COCHRAN given and applicable
  uint8_t ci_equal_tailed;        // equal-tailed SD and CV limits shown
  uint8_t ci_umpu;                // UMPU SD and CV limits shown
  uint8_t ignore_period;          // IGNOREPERIOD given
  int32_t analysis_kind;          // AnalysisKind
  int32_t summary_input;          // SummaryInputKind
  int32_t sides;                  // Sides
  int32_t test_kind;              // TestKind
  double null_value;              // H0
  double alpha;                   // ALPHA
  double lower_bound;             // TOST lower bound
  double upper_bound;             // TOST upper bound
  uint8_t variables_in_one_table; // NOBYVAR
  int32_t order_code;             // ORDER= code
  int32_t developer_dump;         // XDEVTESTX$ given
  uint8_t tost;
  uint8_t lognormal;
  uint8_t ratio;
  uint8_t normal_ratio;
  uint8_t ratio_forms;

  // Variables and data set.
  int32_t variable_count;         // analysis variables (distinct variables for PAIRED)
  double* observation_values;     // owned; bound values of the analysis variables
  char summary_type_value[8];     // bound "_TYPE_" or "_STAT_" value
  double freq_value;              // bound FREQ value
  double weight_value;            // bound WEIGHT value
  int32_t* variable_numbers;      // the VAR slot's item list; not owned
  int32_t freq_variable;          // -1 when none
  int32_t weight_variable;        // -1 when none
  int32_t summary_type_variable;  // -1 when none
  zav::DatasetHandle* dataset;
  zav::ObservationReader* reader;

  // CLASS block (two-sample).
  int32_t class_name_length;
  char* class_name;               // owned, zero-terminated
  char* class_level_text[2];      // owned
  char* class_level_raw[2];       // owned, 257 bytes (character CLASS)
  double class_level_value[2];
  uint8_t class_type;             // 1 numeric, 2 character
  double class_value;             // bound numeric CLASS value
  char* class_raw;                // owned; bound raw 257-byte value
  char* class_text;               // owned; bound formatted value
  int32_t class_format_length;    // at most 256
  char* class_label[2];           // owned; trimmed level texts
  int32_t class_label_length;

  // Crossover block.
  int32_t treatment_name_length[2];
  char* treatment_name[2];        // owned
  char* treatment_level_text[2];  // owned
  char* treatment_level_raw[2];   // owned
  double treatment_level_value[2];
  uint8_t treatment_type;         // 1 numeric, 2 character
  double treatment_value[2];
  char* treatment_raw[2];         // owned
  char* treatment_text[2];        // owned
  int32_t treatment_format_length;
  char* treatment_label[2];       // owned
  int32_t treatment_label_length;

  // Pairs, accumulators and results (the accumulator arrays in
  // AccumulatorSlot order, with results after the third).
  PairIterator* pair_iterator;    // owned; KIND_PAIRED only
  int32_t analysis_count;
  AnalysisAccumulator* acc_main;
  AnalysisAccumulator* acc_class2;
  AnalysisAccumulator* acc_class_diff;
  AnalysisResults* results;
  AnalysisAccumulator* acc_a_period1;
  AnalysisAccumulator* acc_a_period2;
  AnalysisAccumulator* acc_b_period1;
  AnalysisAccumulator* acc_b_period2;
  AnalysisAccumulator* acc_ab_diff;
  AnalysisAccumulator* acc_seq1_period_half;
  AnalysisAccumulator* acc_seq2_period_half;
  AnalysisAccumulator* acc_treatment_diff;
  AnalysisAccumulator* acc_seq1_trt_half;
  AnalysisAccumulator* acc_seq2_trt_half;
  AnalysisAccumulator* acc_period_diff;
  AnalysisAccumulator* acc_pair_first;
  AnalysisAccumulator* acc_pair_second;
  AnalysisAccumulator* acc_form_null;
  AnalysisAccumulator* acc_form_upper;
  AnalysisAccumulator* acc_form_lower;
  AnalysisAccumulator* acc_ratio;

  // Output objects, template names and row cells.
  uint8_t zero_variance_noted;    // the folded F zero-variance note was given in this group
  int32_t table_count;            // table slots of the analysis kind: 5, 6 or 7
  zav::HostObject* output_root;
  zav::HostObject* output_manager;
  zav::HostObject* output_objects[TABLE_SLOT_COUNT];
  zav::HostObject* table_objects[TABLE_SLOT_COUNT];
  zav::HostObject* group_object;       // current output group (default layout)
  int32_t current_analysis;
  char template_names[TABLE_SLOT_COUNT][TEMPLATE_NAME_SIZE];
  int32_t variable_name_width;
  int32_t pair_name_width;
  char* row_cells[ROW_CELL_COUNT];          // owned
  int32_t row_cell_capacity[ROW_CELL_COUNT];
  double row_values[ROW_VALUE_COUNT];

  // Graph block.
  uint8_t graphics_enabled;
  uint8_t plot_requests[PLOT_REQUEST_COUNT];
  int32_t obs_used;               // observations used in the current BY group
  int32_t obs_group1;             // first CLASS level or sequence AB
  int32_t obs_group2;             // second CLASS level or sequence BA
  zav::HostObject* graph_stats_object;
  zav::HostObject* graph_obs_objects[4];
  zav::HostObject* graph_stats_output;
  zav::HostObject* graph_obs_outputs[4];
  void* graph_data_refs[5];
  TextBuffer graph_texts[GRAPH_TEXT_COUNT];                 // owned
  double interval_positions[5];
  LabelBuffer interval_labels[INTERVAL_LABEL_COUNT];        // owned
  double* graph_value_arrays[GRAPH_VALUE_ARRAY_COUNT];      // owned
  int32_t position_cell;
  double observation_cell;
  double observation_nomiss_cell;
  int32_t period_cell;
  int32_t sequence_cell;
  int32_t trt_num_cell;
  int32_t cell_number_cell;
};

// The record's layout: size and every field offset.
static_assert(sizeof(BorvaState) == 3888);
static_assert(offsetof(BorvaState, error_flag) == 0);
static_assert(offsetof(BorvaState, return_code) == 4);
static_assert(offsetof(BorvaState, cochran) == 8);
static_assert(offsetof(BorvaState, ci_equal_tailed) == 9);
static_assert(offsetof(BorvaState, ci_umpu) == 10);
static_assert(offsetof(BorvaState, ignore_period) == 11);
static_assert(offsetof(BorvaState, analysis_kind) == 12);
static_assert(offsetof(BorvaState, summary_input) == 16);
static_assert(offsetof(BorvaState, sides) == 20);
static_assert(offsetof(BorvaState, test_kind) == 24);
static_assert(offsetof(BorvaState, null_value) == 32);
static_assert(offsetof(BorvaState, alpha) == 40);
static_assert(offsetof(BorvaState, lower_bound) == 48);
static_assert(offsetof(BorvaState, upper_bound) == 56);
static_assert(offsetof(BorvaState, variables_in_one_table) == 64);
static_assert(offsetof(BorvaState, order_code) == 68);
static_assert(offsetof(BorvaState, developer_dump) == 72);
static_assert(offsetof(BorvaState, tost) == 76);
static_assert(offsetof(BorvaState, lognormal) == 77);
static_assert(offsetof(BorvaState, ratio) == 78);
static_assert(offsetof(BorvaState, normal_ratio) == 79);
static_assert(offsetof(BorvaState, ratio_forms) == 80);
static_assert(offsetof(BorvaState, variable_count) == 84);
static_assert(offsetof(BorvaState, observation_values) == 88);
static_assert(offsetof(BorvaState, summary_type_value) == 96);
static_assert(offsetof(BorvaState, freq_value) == 104);
static_assert(offsetof(BorvaState, weight_value) == 112);
static_assert(offsetof(BorvaState, variable_numbers) == 120);
static_assert(offsetof(BorvaState, freq_variable) == 128);
static_assert(offsetof(BorvaState, weight_variable) == 132);
static_assert(offsetof(BorvaState, summary_type_variable) == 136);
static_assert(offsetof(BorvaState, dataset) == 144);
static_assert(offsetof(BorvaState, reader) == 152);
static_assert(offsetof(BorvaState, class_name_length) == 160);
static_assert(offsetof(BorvaState, class_name) == 168);
static_assert(offsetof(BorvaState, class_level_text) == 176);
static_assert(offsetof(BorvaState, class_level_raw) == 192);
static_assert(offsetof(BorvaState, class_level_value) == 208);
static_assert(offsetof(BorvaState, class_type) == 224);
static_assert(offsetof(BorvaState, class_value) == 232);
static_assert(offsetof(BorvaState, class_raw) == 240);
static_assert(offsetof(BorvaState, class_text) == 248);
static_assert(offsetof(BorvaState, class_format_length) == 256);
static_assert(offsetof(BorvaState, class_label) == 264);
static_assert(offsetof(BorvaState, class_label_length) == 280);
static_assert(offsetof(BorvaState, treatment_name_length) == 284);
static_assert(offsetof(BorvaState, treatment_name) == 296);
static_assert(offsetof(BorvaState, treatment_level_text) == 312);
static_assert(offsetof(BorvaState, treatment_level_raw) == 328);
static_assert(offsetof(BorvaState, treatment_level_value) == 344);
static_assert(offsetof(BorvaState, treatment_type) == 360);
static_assert(offsetof(BorvaState, treatment_value) == 368);
static_assert(offsetof(BorvaState, treatment_raw) == 384);
static_assert(offsetof(BorvaState, treatment_text) == 400);
static_assert(offsetof(BorvaState, treatment_format_length) == 416);
static_assert(offsetof(BorvaState, treatment_label) == 424);
static_assert(offsetof(BorvaState, treatment_label_length) == 440);
static_assert(offsetof(BorvaState, pair_iterator) == 448);
static_assert(offsetof(BorvaState, analysis_count) == 456);
static_assert(offsetof(BorvaState, acc_main) == 464);
static_assert(offsetof(BorvaState, acc_class2) == 472);
static_assert(offsetof(BorvaState, acc_class_diff) == 480);
static_assert(offsetof(BorvaState, results) == 488);
static_assert(offsetof(BorvaState, acc_a_period1) == 496);
static_assert(offsetof(BorvaState, acc_a_period2) == 504);
static_assert(offsetof(BorvaState, acc_b_period1) == 512);
static_assert(offsetof(BorvaState, acc_b_period2) == 520);
static_assert(offsetof(BorvaState, acc_ab_diff) == 528);
static_assert(offsetof(BorvaState, acc_seq1_period_half) == 536);
static_assert(offsetof(BorvaState, acc_seq2_period_half) == 544);
static_assert(offsetof(BorvaState, acc_treatment_diff) == 552);
static_assert(offsetof(BorvaState, acc_seq1_trt_half) == 560);
static_assert(offsetof(BorvaState, acc_seq2_trt_half) == 568);
static_assert(offsetof(BorvaState, acc_period_diff) == 576);
static_assert(offsetof(BorvaState, acc_pair_first) == 584);
static_assert(offsetof(BorvaState, acc_pair_second) == 592);
static_assert(offsetof(BorvaState, acc_form_null) == 600);
static_assert(offsetof(BorvaState, acc_form_upper) == 608);
static_assert(offsetof(BorvaState, acc_form_lower) == 616);
static_assert(offsetof(BorvaState, acc_ratio) == 624);
static_assert(offsetof(BorvaState, zero_variance_noted) == 632);
static_assert(offsetof(BorvaState, table_count) == 636);
static_assert(offsetof(BorvaState, output_root) == 640);
static_assert(offsetof(BorvaState, output_manager) == 648);
static_assert(offsetof(BorvaState, output_objects) == 656);
static_assert(offsetof(BorvaState, table_objects) == 712);
static_assert(offsetof(BorvaState, group_object) == 768);
static_assert(offsetof(BorvaState, current_analysis) == 776);
static_assert(offsetof(BorvaState, template_names) == 780);
static_assert(offsetof(BorvaState, variable_name_width) == 1804);
static_assert(offsetof(BorvaState, pair_name_width) == 1808);
static_assert(offsetof(BorvaState, row_cells) == 1816);
static_assert(offsetof(BorvaState, row_cell_capacity) == 1912);
static_assert(offsetof(BorvaState, row_values) == 1960);
static_assert(offsetof(BorvaState, graphics_enabled) == 2440);
static_assert(offsetof(BorvaState, plot_requests) == 2441);
static_assert(offsetof(BorvaState, obs_used) == 2464);
static_assert(offsetof(BorvaState, obs_group1) == 2468);
static_assert(offsetof(BorvaState, obs_group2) == 2472);
static_assert(offsetof(BorvaState, graph_stats_object) == 2480);
static_assert(offsetof(BorvaState, graph_obs_objects) == 2488);
static_assert(offsetof(BorvaState, graph_stats_output) == 2520);
static_assert(offsetof(BorvaState, graph_obs_outputs) == 2528);
static_assert(offsetof(BorvaState, graph_data_refs) == 2560);
static_assert(offsetof(BorvaState, graph_texts) == 2600);
static_assert(offsetof(BorvaState, interval_positions) == 3160);
static_assert(offsetof(BorvaState, interval_labels) == 3200);
static_assert(offsetof(BorvaState, graph_value_arrays) == 3360);
static_assert(offsetof(BorvaState, position_cell) == 3848);
static_assert(offsetof(BorvaState, observation_cell) == 3856);
static_assert(offsetof(BorvaState, observation_nomiss_cell) == 3864);
static_assert(offsetof(BorvaState, period_cell) == 3872);
static_assert(offsetof(BorvaState, sequence_cell) == 3876);
static_assert(offsetof(BorvaState, trt_num_cell) == 3880);
static_assert(offsetof(BorvaState, cell_number_cell) == 3884);

// The accumulator array pointer of `slot` (AccumulatorSlot order), so that
// code walking every array need not name the twenty fields one by one.
inline AnalysisAccumulator*& accumulator_slot(BorvaState* state, int32_t slot) {
  static constexpr AnalysisAccumulator* BorvaState::*kSlots[ACCUMULATOR_SLOT_COUNT] = {
      &BorvaState::acc_main,           &BorvaState::acc_class2,
      &BorvaState::acc_class_diff,     &BorvaState::acc_a_period1,
      &BorvaState::acc_a_period2,      &BorvaState::acc_b_period1,
      &BorvaState::acc_b_period2,      &BorvaState::acc_ab_diff,
      &BorvaState::acc_seq1_period_half, &BorvaState::acc_seq2_period_half,
      &BorvaState::acc_treatment_diff, &BorvaState::acc_seq1_trt_half,
      &BorvaState::acc_seq2_trt_half,  &BorvaState::acc_period_diff,
      &BorvaState::acc_pair_first,     &BorvaState::acc_pair_second,
      &BorvaState::acc_form_null,      &BorvaState::acc_form_upper,
      &BorvaState::acc_form_lower,     &BorvaState::acc_ratio,
  };
  return state->*kSlots[slot];
}

}  // namespace zav
