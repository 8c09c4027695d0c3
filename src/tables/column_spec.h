// The description of a table's columns that drives both its definition
// (MSG_ADD_COLUMN per column, bound to its cell) and its row writer (the
// value or text put into that cell for each row). A design lists its tables
// once as TableSpec records; resolve_columns() picks the columns that the
// step's options call for and gives each its table position, which is also
// the row_values entry of a numeric column (shifted by the table's
// value_offset). Definition and rows both walk the resolved list, so they
// cannot disagree on a position or a cell. The one-sample and paired tables
// give each column its source per row; the two-sample and crossover tables,
// whose rows read different records, list their rows (RowSpec: the record or
// result block, the rule and the texts of the row) and give each numeric
// column the Quantity it shows.
#pragma once

#include <cstdint>

#include "procedure/borva_state.h"

namespace zav::tables {

// How a column is sent (the forms of the definition protocol).
enum class ColumnForm : uint8_t {
  lead,        // character column naming the analysis (variable or pair)
  statistic,   // define_column kind "s"
  plain,       // plain numeric column
  plain_print, // plain numeric column with a PrintIt attribute
  pvalue,      // p-value column: no label, a ProbtHeader attribute
  comparator,  // one-character column "<", ">" or " "
  text,        // character column of catalogue messages (or of texts the rows give)
  probability, // define_column kind "p"
  one_char,    // one-character column with a label
};

// What a column's cell holds in a row: a number (its row_values entry),
// a text the row writer puts into its character cell, or nothing the row
// writer sets (lead columns are filled by the caller, one-character
// columns by the row's own texts).
enum class CellKind : uint8_t { number, text, none };

constexpr CellKind cell_kind(ColumnForm form) {
  switch (form) {
    case ColumnForm::statistic:
    case ColumnForm::probability:
    case ColumnForm::plain:
    case ColumnForm::plain_print:
    case ColumnForm::pvalue:
      return CellKind::number;
    case ColumnForm::comparator:
    case ColumnForm::text:
      return CellKind::text;
    case ColumnForm::lead:
    case ColumnForm::one_char:
      break;
  }
  return CellKind::none;
}

// Where the number of a numeric cell comes from.
enum class SourceKind : uint8_t {
  none,             // not used by this row
  accumulator,      // a field of acc_main[i]
  ratio_record,     // a field of acc_ratio[i]
  main_test,        // a field of results[i].main_test
  main_equivalence, // a field of results[i].main_equivalence
  state,            // a field of BorvaState (the equivalence bounds)
  not_applicable,   // MISSING_NOT_APPLICABLE
  overall_p,        // the larger of the two one-sided p-values
};

struct ValueSource {
  SourceKind kind = SourceKind::none;
  double AnalysisAccumulator::*accumulator = nullptr;
  double TestResult::*test = nullptr;
  double EquivalenceTest::*equivalence = nullptr;
  double BorvaState::*state = nullptr;
};

constexpr ValueSource from_accumulator(double AnalysisAccumulator::*field) {
  return {SourceKind::accumulator, field, nullptr, nullptr, nullptr};
}
constexpr ValueSource from_ratio_record(double AnalysisAccumulator::*field) {
  return {SourceKind::ratio_record, field, nullptr, nullptr, nullptr};
}
constexpr ValueSource from_main_test(double TestResult::*field) {
  return {SourceKind::main_test, nullptr, field, nullptr, nullptr};
}
constexpr ValueSource from_equivalence(double EquivalenceTest::*field) {
  return {SourceKind::main_equivalence, nullptr, nullptr, field, nullptr};
}
constexpr ValueSource from_state(double BorvaState::*field) {
  return {SourceKind::state, nullptr, nullptr, nullptr, field};
}
constexpr ValueSource not_applicable() { return {SourceKind::not_applicable, nullptr, nullptr, nullptr, nullptr}; }
constexpr ValueSource overall_p() { return {SourceKind::overall_p, nullptr, nullptr, nullptr, nullptr}; }

// What a character cell holds.
enum class TextRole : uint8_t {
  none,
  first_name,        // the first variable's name
  second_name,       // the second variable's name (paired)
  pair_name,         // first name, " / " or " - ", second name
  row_messages,      // message `messages[row]`
  assessment,        // 501, 502 or 503 by main_equivalence.equivalent
  lower_comparator,  // by main_equivalence.lower_within
  upper_comparator,  // by main_equivalence.upper_within
};

// How the width of a character column is found.
enum class WidthRule : uint8_t {
  none,
  variable_name,  // variable_name_width, at least 1
  pair_name,      // pair_name_width + 3, at least 1
  messages,       // the longest of `messages`, at least 1
  one,            // 1 (comparators)
  class_levels,   // the two CLASS level labels and the difference text
  treatment_levels, // the two treatment labels and the difference text
  difference_text,  // the difference text: message 508 (ratio) or 507
  method,         // messages 752 and 28, and 29 with COCHRAN
  pair_plus_one,  // pair_name_width + 1, at least 1
  treatment_names,  // the longer of the two crossover treatment names
};

// When a listed column belongs to the table (all set bits must hold).
enum ColumnCondition : uint8_t {
  ALWAYS = 0,
  ONLY_LOGNORMAL = 1,
  NOT_LOGNORMAL = 2,
  ONLY_RATIO_FORMS = 4,
  NOT_RATIO_FORMS = 8,
  ONLY_RATIO = 16,
  NOT_RATIO = 32,
  NOT_IGNORE_PERIOD = 64,
};

// The PrintIt value of a plain_print column.
enum class PrintRule : uint8_t {
  none,
  equal_or_umpu,  // 1 when ci_equal_tailed or ci_umpu is 1
  equal_tailed,   // ci_equal_tailed
  umpu,           // ci_umpu
};

inline constexpr int kMaxRows = 3;

// What a numeric column shows in a table whose rows are listed (RowSpec):
// the column names the quantity, the row names the record or block it is
// read from and the rule it is written by.
enum class Quantity : uint8_t {
  none,
  n,                 // the record's n (never doubled or squared)
  center,            // mean, or geometric_mean when lognormal
  center_lcl,        // its limits (the unequal-variance ones in unequal rows)
  center_ucl,
  spread,            // std_dev, or cv when lognormal
  spread_lcl,
  spread_ucl,
  spread_umpu_lcl,
  spread_umpu_ucl,
  std_err,
  minimum,
  maximum,
  t_value,           // of the row's TestResult
  df,                // of the row's TestResult, or of its Cochran block
  prob,
  lower_bound,       // the state's equivalence bounds
  upper_bound,
  equivalence_lower_limit,  // of the row's equivalence block
  equivalence_upper_limit,
  equivalence_null,  // EquivTests: the bound of the row's one-sided test
  equivalence_t,
  equivalence_df,
  equivalence_prob,  // the one-sided p-value, or the overall p-value
  f_num_df,          // of the row's folded F test
  f_den_df,
  f_value,
  f_prob,
};

// The catalogue label of a column whose label is the CLASS variable's name.
inline constexpr int16_t LABEL_CLASS_NAME = -1;

struct ColumnSpec {
  const char* name;
  int16_t label;                     // catalogue 181 message, 0 for none
  ColumnForm form;
  uint8_t condition = ALWAYS;        // ColumnCondition bits
  int8_t cell = -1;                  // row_cells index of a character column
  TextRole text = TextRole::none;
  WidthRule width = WidthRule::none;
  const char* print_attribute = nullptr;  // lead columns: "_printVariable" ...
  PrintRule print = PrintRule::none;
  int16_t header_by_sides[3] = {0, 0, 0};  // p-value header by `sides` (one value: all)
  int16_t messages[kMaxRows] = {0, 0, 0};  // row or width messages
  ValueSource rows[kMaxRows] = {};         // numeric source per row
  Quantity quantity = Quantity::none;      // listed rows: what the column shows
};

// Tables with listed rows: one row of a table, with the record or result
// block its numbers come from, how they are written and the texts it puts
// into character cells before the row is sent.

// When a listed row (or one of its texts) is written (all set bits must hold).
enum RowCondition : uint8_t {
  ROW_ALWAYS = 0,
  ROW_NOT_IGNORE_PERIOD = 1,
  ROW_ONLY_IGNORE_PERIOD = 2,
  ROW_COCHRAN = 4,  // cochran set and no WEIGHT variable
};

// How a row's numbers are written (bits).
enum RowRule : uint8_t {
  RULE_PLAIN = 0,
  RULE_HALF = 1,                    // double (normal) or square (lognormal); cv_4var for the CV columns
  RULE_UNEQUAL = 2,                 // unequal-variance mean limits, spread columns not applicable
  RULE_SPREAD_NA_NORMAL_RATIO = 4,  // with normal_ratio: spread columns and std_err not applicable
  RULE_EXTREMES_FROM_RATIO = 8,     // with ratio_forms: minimum and maximum from acc_ratio
  RULE_COCHRAN_DF = 16,             // df and p-value from the row's Cochran block
};

// The part of an equivalence block an EquivTests row shows.
enum class EquivalencePart : uint8_t { lower, upper, overall };

// Where a row's text comes from.
enum class TextKind : uint8_t {
  literal,         // `literal`
  message,         // catalogue 181 message `arg`
  class_label,     // class_label[arg], up to its zero byte
  treatment_label, // treatment_label[arg], up to its zero byte
  difference,      // message 508 when ratio is set, else 507
  response_name,   // the period-1 (arg 0) or period-2 (arg 1) response's name, then a zero byte
  treatment_name,  // treatment_name[arg] (treatment_name_length[arg] bytes), then a zero byte
};

struct RowText {
  int8_t cell;
  TextKind kind;
  int16_t arg = 0;
  const char* literal = nullptr;
  uint8_t condition = ROW_ALWAYS;  // RowCondition bits
};

inline constexpr int kMaxRowTexts = 6;

struct RowSpec {
  uint8_t condition = ROW_ALWAYS;   // RowCondition bits
  uint8_t rule = RULE_PLAIN;        // RowRule bits
  AnalysisAccumulator* BorvaState::*record = nullptr;
  TestResult AnalysisResults::*test = nullptr;
  CochranResult AnalysisResults::*cochran = nullptr;
  EquivalenceTest AnalysisResults::*equivalence = nullptr;
  EquivalenceTestUnequal AnalysisResults::*equivalence_unequal = nullptr;
  FoldedFTest AnalysisResults::*folded_f = nullptr;
  EquivalencePart part = EquivalencePart::lower;
  RowText texts[kMaxRowTexts] = {};  // in order; unused entries are literals without text
};

// The dynamics a table sends after its lead columns.
enum TableDynamics : uint8_t {
  DYN_NONE = 0,
  DYN_CONF_MEAN = 1,   // "confmean"
  DYN_CONF_SPREAD = 2, // "confcv" (lognormal) or "confstd"
  DYN_REQSPACE = 4,    // "reqspace"
  DYN_CONF_EQUIV = 8,  // "confequiv"
  DYN_REQSPACE_BY_WEIGHT = 16,  // "reqspace" = `reqspace`, one less with a WEIGHT variable
};

// When a table is created.
enum TableCondition : uint8_t {
  TABLE_ALWAYS = 0,
  TABLE_NOT_RATIO_FORMS = 1,
  TABLE_NOT_TOST = 2,
  TABLE_ONLY_TOST = 4,
  TABLE_NOT_IGNORE_PERIOD = 8,
};

struct TableSpec {
  int32_t slot;
  const char* name;        // "Statistics"; the template is "Quor.Borva." + name
  int16_t label;           // catalogue 181 message
  bool label_first;        // TAG_LABEL before TAG_NAME in MSG_CREATE_OBJECT
  uint8_t condition;       // TableCondition bits
  uint8_t dynamics;        // TableDynamics bits
  int32_t reqspace;        // value of "reqspace"
  int32_t row_count;       // rows per analysis
  const ColumnSpec* columns;
  int32_t column_count;
  const RowSpec* listed_rows = nullptr;  // the rows, when listed (row_count then unused)
  int32_t listed_row_count = 0;
  int32_t value_offset = 0;          // numeric column at position p reads row_values[p + value_offset]
  int16_t label_lognormal = 0;       // the table's label when lognormal, 0 for the same
};

// A design: its lead columns and its tables in slot order.
struct DesignSpec {
  int32_t table_count;
  const ColumnSpec* lead_columns;
  int32_t lead_count;
  const TableSpec* tables;
  int32_t tables_listed;
};

inline constexpr int kMaxColumns = 24;

// The columns of one table for this step, in table order; position p is the
// column's table position and the row_values entry of a numeric column.
struct ResolvedColumns {
  const ColumnSpec* columns[kMaxColumns];
  int32_t count = 0;
  int32_t lead_count = 0;
};

// True when the step's options call for the table.
bool table_is_created(const BorvaState* state, const TableSpec& table);
// True when the step's options keep the column in its table.
bool column_is_used(const BorvaState* state, const ColumnSpec& column);
// The lead columns of the design followed by the table's columns in use.
void resolve_columns(const BorvaState* state, const DesignSpec& design, const TableSpec& table,
                     ResolvedColumns* out);
// The table of `slot` in the design, or null.
const TableSpec* find_table(const DesignSpec& design, int32_t slot);

// True when the step's options call for a listed row or row text.
bool row_is_written(const BorvaState* state, uint8_t condition);

// The one-sample (paired 0) and paired (paired 1) design.
const DesignSpec& onesample_paired_design(int32_t paired);
// The two-sample design.
const DesignSpec& twosample_design();
// The AB/BA crossover design.
const DesignSpec& crossover_design();

}  // namespace zav::tables
