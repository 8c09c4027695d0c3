// The one description of every table of every design, from which its
// admission, its definition (MSG_ADD_COLUMN per column, bound to its cell)
// and its rows are all derived. A design lists its tables once as TableSpec
// records; each table lists its columns (ColumnSpec: name, label, form, the
// options that keep it, its cell or the Quantity it shows) and its rows
// (RowSpec: the record or result block the row reads, the rule its numbers
// are written by and the texts it puts into character cells). The one-sample
// and paired tables are listings of one row (three for EquivTests).
// resolve_columns() picks the columns that the step's options call for and
// gives each its table position, which is also the row_values entry of a
// numeric column (shifted by the table's value_offset). Definition and rows
// both walk the resolved list, so they cannot disagree on a position or a
// cell. Every label, header and row text is a catalogue message named by its
// generated identifier.
#pragma once

#include <cstdint>

#include "host/message_id.h"
#include "procedure/borva_state.h"

namespace zav::tables {

// A catalogue text of the tables (a message without arguments); the empty
// one, number 0, stands for none.
using TableText = zav::MessageId<>;

constexpr bool has_text(TableText text) { return text.number != 0; }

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
// a text the row writer derives from the row's equivalence block, or
// nothing the column itself sets (lead columns are filled by the design's
// writer, the other character columns by the row's own texts).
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

// The character cells a column fills from the row's equivalence block.
enum class TextRole : uint8_t {
  none,              // the row's texts (or the lead cells) fill the cell
  assessment,        // TEXT_EQUIVALENT, TEXT_NOT_EQUIVALENT or TEXT_NOT_ASSESSED
  lower_comparator,  // by lower_within
  upper_comparator,  // by upper_within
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
  difference_text,  // the difference text: TEXT_RATIO (ratio) or TEXT_DIFFERENCE
  method,         // TEXT_POOLED and TEXT_SATTERTHWAITE, and TEXT_COCHRAN with COCHRAN
  pair_plus_one,  // pair_name_width + 1, at least 1
  treatment_names,  // the longer of the two crossover treatment names
};

// When a column belongs to the table (all set bits must hold).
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

// The most width messages a character column measures.
inline constexpr int kMaxWidthMessages = 3;

// What a numeric column shows: the column names the quantity, the row names
// the record or block it is read from and the rule it is written by.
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

struct ColumnSpec {
  const char* name;
  TableText label;                   // none for a p-value column
  ColumnForm form;
  uint8_t condition = ALWAYS;        // ColumnCondition bits
  int8_t cell = -1;                  // row_cells index of a character column
  TextRole text = TextRole::none;
  WidthRule width = WidthRule::none;
  const char* print_attribute = nullptr;  // lead columns: "_printVariable" ...
  PrintRule print = PrintRule::none;
  TableText header_by_sides[3] = {};      // p-value header by `sides` (two, lower, upper)
  TableText messages[kMaxWidthMessages] = {};  // the texts WidthRule::messages measures
  Quantity quantity = Quantity::none;     // numeric columns: what the column shows
  bool class_name_label = false;          // the label is the CLASS variable's name, not `label`
};

// One row of a table, with the record or result block its numbers come
// from, how they are written and the texts it puts into character cells
// before the row is sent.

// When a row (or one of its texts) is written (all set bits must hold).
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
  message,         // the catalogue text `message`
  class_label,     // class_label[index], up to its zero byte
  treatment_label, // treatment_label[index], up to its zero byte
  difference,      // TEXT_RATIO when ratio is set, else TEXT_DIFFERENCE
  response_name,   // the period-1 (index 0) or period-2 (index 1) response's name, then a zero byte
  treatment_name,  // treatment_name[index] (treatment_name_length[index] bytes), then a zero byte
};

struct RowText {
  int8_t cell;
  TextKind kind;
  TableText message = {};
  int16_t index = 0;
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
  TableText label;
  bool label_first;        // TAG_LABEL before TAG_NAME in MSG_CREATE_OBJECT
  uint8_t condition;       // TableCondition bits
  uint8_t dynamics;        // TableDynamics bits
  int32_t reqspace;        // value of "reqspace"
  const ColumnSpec* columns;
  int32_t column_count;
  const RowSpec* rows;     // the rows of one analysis, in order
  int32_t row_count;
  int32_t value_offset = 0;        // numeric column at position p reads row_values[p + value_offset]
  TableText label_lognormal = {};  // the table's label when lognormal, none for the same
};

// A design: its lead columns, its tables in slot order, and the writer of
// its lead cells (run before every table's rows of an analysis).
struct DesignSpec {
  int32_t table_count;
  const ColumnSpec* lead_columns;
  int32_t lead_count;
  const TableSpec* tables;
  int32_t tables_listed;
  void (*write_lead_cells)(BorvaState* state);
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

// True when the step's options call for a row or row text.
bool row_is_written(const BorvaState* state, uint8_t condition);

// The one-sample (paired 0) and paired (paired 1) design.
const DesignSpec& onesample_paired_design(int32_t paired);
// The two-sample design.
const DesignSpec& twosample_design();
// The AB/BA crossover design.
const DesignSpec& crossover_design();

}  // namespace zav::tables
