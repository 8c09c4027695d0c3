// Building blocks of the table descriptions: constexpr makers of columns
// (name, label, form, options that keep them, cell or shown quantity,
// width), the column fragments the designs' Statistics, ConfLimits,
// EquivLimits and EquivTests tables share, and makers of row texts, used by
// the design descriptions so that each reads as its table layout.
#pragma once

#include <array>
#include <cstddef>

#include "module_messages.h"
#include "tables/column_spec.h"

namespace zav::tables::blocks {

using Q = Quantity;

// A numeric column showing `quantity`.
constexpr ColumnSpec number(const char* name, TableText label, ColumnForm form, Quantity quantity,
                            uint8_t condition = ALWAYS, PrintRule print = PrintRule::none) {
  ColumnSpec c{name, label, form, condition};
  c.print = print;
  c.quantity = quantity;
  return c;
}

constexpr ColumnSpec stat(const char* name, TableText label, Quantity q, uint8_t condition = ALWAYS) {
  return number(name, label, ColumnForm::statistic, q, condition);
}

constexpr ColumnSpec plain(const char* name, TableText label, Quantity q, uint8_t condition = ALWAYS) {
  return number(name, label, ColumnForm::plain, q, condition);
}

constexpr ColumnSpec printed(const char* name, TableText label, Quantity q, uint8_t condition, PrintRule print) {
  return number(name, label, ColumnForm::plain_print, q, condition, print);
}

// The "Probt" column with its header by SIDES (two, lower, upper).
constexpr ColumnSpec probt(TableText two, TableText lower, TableText upper, Quantity q) {
  ColumnSpec c = number("Probt", {}, ColumnForm::pvalue, q);
  c.header_by_sides[0] = two;
  c.header_by_sides[1] = lower;
  c.header_by_sides[2] = upper;
  return c;
}

// The "Probt" column of the t tests: "Pr > |t|", "Pr < t" or "Pr > t".
constexpr ColumnSpec t_test_probt() {
  return probt(msg::HEADER_PROB_TWO_SIDED, msg::HEADER_PROB_LOWER, msg::HEADER_PROB_UPPER, Q::prob);
}

// A character column whose rows give its texts; WidthRule::messages
// measures m0 to m2.
constexpr ColumnSpec text(const char* name, TableText label, int8_t cell, WidthRule width,
                          uint8_t condition = ALWAYS, TableText m0 = {}, TableText m1 = {}, TableText m2 = {}) {
  ColumnSpec c{name, label, ColumnForm::text, condition, cell, TextRole::none, width};
  c.messages[0] = m0;
  c.messages[1] = m1;
  c.messages[2] = m2;
  return c;
}

// A character column labelled by the CLASS variable's name.
constexpr ColumnSpec class_name_text(const char* name, int8_t cell, WidthRule width) {
  ColumnSpec c = text(name, {}, cell, width);
  c.class_name_label = true;
  return c;
}

// A lead column of every table of a design, bound to `cell`.
constexpr ColumnSpec lead(const char* name, TableText label, WidthRule width, const char* print_attribute,
                          int8_t cell = CELL_LEAD, uint8_t condition = ALWAYS) {
  ColumnSpec c{name, label, ColumnForm::lead, condition, cell, TextRole::none, width};
  c.print_attribute = print_attribute;
  return c;
}

constexpr ColumnSpec comparator(const char* name, int8_t cell, TextRole role) {
  return ColumnSpec{name, {}, ColumnForm::comparator, ALWAYS, cell, role, WidthRule::one};
}

constexpr ColumnSpec assessment(int8_t cell) {
  ColumnSpec c{"Assessment", msg::COLUMN_ASSESSMENT, ColumnForm::text, ALWAYS, cell, TextRole::assessment,
               WidthRule::messages};
  c.messages[0] = msg::TEXT_EQUIVALENT;
  c.messages[1] = msg::TEXT_NOT_EQUIVALENT;
  c.messages[2] = msg::TEXT_NOT_ASSESSED;
  return c;
}

// Column and row lists put together from parts: a table's own columns or
// rows and the fragments below that several designs share.
template <std::size_t N>
using Columns = std::array<ColumnSpec, N>;
template <std::size_t N>
using Rows = std::array<RowSpec, N>;

// The parts' entries one after another, in order.
template <class T, std::size_t... N>
constexpr std::array<T, (N + ...)> join(const std::array<T, N>&... parts) {
  std::array<T, (N + ...)> out{};
  std::size_t k = 0;
  auto append = [&](const auto& part) {
    for (const T& entry : part) out[k++] = entry;
  };
  (append(parts), ...);
  return out;
}

// Mean (normal) or geometric mean (lognormal) and its limits; `norm` and
// `log` are the design's conditions for the two forms.
constexpr Columns<6> mean_limit_columns(uint8_t norm, uint8_t log) {
  return {stat("Mean", msg::COLUMN_MEAN, Q::center, norm),
          stat("GeomMean", msg::COLUMN_GEOMETRIC_MEAN, Q::center, log),
          stat("LowerCLMean", msg::COLUMN_LOWER_CL_MEAN, Q::center_lcl, norm),
          stat("LowerCLGeomMean", msg::COLUMN_LOWER_CL_MEAN, Q::center_lcl, log),
          stat("UpperCLMean", msg::COLUMN_UPPER_CL_MEAN, Q::center_ucl, norm),
          stat("UpperCLGeomMean", msg::COLUMN_UPPER_CL_MEAN, Q::center_ucl, log)};
}

// The numeric columns of a Statistics table, after its text columns: N, the
// mean columns, the standard deviation or CV with its equal-tailed and UMPU
// limits, the standard error and the extremes (labelled `minimum` and
// `maximum`).
constexpr Columns<20> statistics_number_columns(uint8_t norm, uint8_t log, TableText minimum, TableText maximum) {
  return join(Columns<1>{stat("N", msg::COLUMN_N, Q::n)}, mean_limit_columns(norm, log),
              Columns<13>{
                  stat("StdDev", msg::COLUMN_STD_DEV, Q::spread, norm),
                  stat("CV", msg::COLUMN_CV, Q::spread, log),
                  plain("LowerCLStdDev", msg::COLUMN_LOWER_CL_STD_DEV, Q::spread_lcl, norm),
                  plain("LowerCLCV", msg::COLUMN_LOWER_CL_CV, Q::spread_lcl, log),
                  plain("UpperCLStdDev", msg::COLUMN_UPPER_CL_STD_DEV, Q::spread_ucl, norm),
                  plain("UpperCLCV", msg::COLUMN_UPPER_CL_CV, Q::spread_ucl, log),
                  plain("UMPULowerCLStdDev", msg::COLUMN_UMPU_LOWER_CL_STD_DEV, Q::spread_umpu_lcl, norm),
                  plain("UMPULowerCLCV", msg::COLUMN_UMPU_LOWER_CL_CV, Q::spread_umpu_lcl, log),
                  plain("UMPUUpperCLStdDev", msg::COLUMN_UMPU_UPPER_CL_STD_DEV, Q::spread_umpu_ucl, norm),
                  plain("UMPUUpperCLCV", msg::COLUMN_UMPU_UPPER_CL_CV, Q::spread_umpu_ucl, log),
                  stat("StdErr", msg::COLUMN_STD_ERR, Q::std_err, norm),
                  stat("Minimum", minimum, Q::minimum),
                  stat("Maximum", maximum, Q::maximum),
              });
}

// The numeric columns of a ConfLimits table, after its text columns: the
// mean columns, then the standard deviation or CV and its limits, each
// printed as the CI options ask.
constexpr Columns<16> conf_limit_number_columns(uint8_t norm, uint8_t log) {
  using PR = PrintRule;
  return join(mean_limit_columns(norm, log),
              Columns<10>{
                  printed("StdDev", msg::COLUMN_STD_DEV, Q::spread, norm, PR::equal_or_umpu),
                  printed("CV", msg::COLUMN_CV, Q::spread, log, PR::equal_or_umpu),
                  printed("LowerCLStdDev", msg::COLUMN_LOWER_CL_STD_DEV, Q::spread_lcl, norm, PR::equal_tailed),
                  printed("LowerCLCV", msg::COLUMN_LOWER_CL_CV, Q::spread_lcl, log, PR::equal_tailed),
                  printed("UpperCLStdDev", msg::COLUMN_UPPER_CL_STD_DEV, Q::spread_ucl, norm, PR::equal_tailed),
                  printed("UpperCLCV", msg::COLUMN_UPPER_CL_CV, Q::spread_ucl, log, PR::equal_tailed),
                  printed("UMPULowerCLStdDev", msg::COLUMN_UMPU_LOWER_CL_STD_DEV, Q::spread_umpu_lcl, norm, PR::umpu),
                  printed("UMPULowerCLCV", msg::COLUMN_UMPU_LOWER_CL_CV, Q::spread_umpu_lcl, log, PR::umpu),
                  printed("UMPUUpperCLStdDev", msg::COLUMN_UMPU_UPPER_CL_STD_DEV, Q::spread_umpu_ucl, norm, PR::umpu),
                  printed("UMPUUpperCLCV", msg::COLUMN_UMPU_UPPER_CL_CV, Q::spread_umpu_ucl, log, PR::umpu),
              });
}

// The columns of an EquivLimits table after its text columns: the mean
// (or geometric mean), each bound with its comparator (cells `lower_cell`
// and `upper_cell`) and the equivalence limit beside it, and the
// assessment (cell `assessment_cell`).
constexpr Columns<11> equivalence_limit_columns(int8_t lower_cell, int8_t upper_cell, int8_t assessment_cell) {
  return {
      stat("Mean", msg::COLUMN_MEAN, Q::center, NOT_LOGNORMAL),
      stat("GeomMean", msg::COLUMN_GEOMETRIC_MEAN, Q::center, ONLY_LOGNORMAL),
      stat("LowerBound", msg::COLUMN_LOWER_BOUND, Q::lower_bound),
      comparator("LowerComparator", lower_cell, TextRole::lower_comparator),
      stat("LowerCLMean", msg::COLUMN_LOWER_CL_MEAN, Q::equivalence_lower_limit, NOT_LOGNORMAL),
      stat("LowerCLGeomMean", msg::COLUMN_LOWER_CL_MEAN, Q::equivalence_lower_limit, ONLY_LOGNORMAL),
      stat("UpperCLMean", msg::COLUMN_UPPER_CL_MEAN, Q::equivalence_upper_limit, NOT_LOGNORMAL),
      stat("UpperCLGeomMean", msg::COLUMN_UPPER_CL_MEAN, Q::equivalence_upper_limit, ONLY_LOGNORMAL),
      comparator("UpperComparator", upper_cell, TextRole::upper_comparator),
      stat("UpperBound", msg::COLUMN_UPPER_BOUND, Q::upper_bound),
      assessment(assessment_cell),
  };
}

// The columns of an EquivTests table after its text columns: the Test text
// (cell `test_cell`), then the null value, t value, DF and p-value of the
// row's one-sided test.
constexpr Columns<5> equivalence_test_columns(int8_t test_cell) {
  return {
      text("Test", msg::COLUMN_TEST, test_cell, WidthRule::messages, ALWAYS, msg::TEXT_UPPER, msg::TEXT_LOWER,
           msg::TEXT_OVERALL),
      stat("Null", msg::COLUMN_NULL, Q::equivalence_null),
      stat("tValue", msg::COLUMN_T_VALUE, Q::equivalence_t),
      stat("DF", msg::COLUMN_DF, Q::equivalence_df),
      probt(msg::HEADER_P_VALUE, msg::HEADER_P_VALUE, msg::HEADER_P_VALUE, Q::equivalence_prob),
  };
}

// The columns of an Equality table: the Method text (cell `method_cell`)
// and the folded F test's degrees of freedom, F value and p-value.
constexpr Columns<5> equality_columns(int8_t method_cell) {
  return {
      text("Method", msg::COLUMN_EQUALITY_METHOD, method_cell, WidthRule::messages, ALWAYS, msg::TEXT_FOLDED_F),
      stat("NumDF", msg::COLUMN_NUM_DF, Q::f_num_df),
      stat("DenDF", msg::COLUMN_DEN_DF, Q::f_den_df),
      stat("FValue", msg::COLUMN_F_VALUE, Q::f_value),
      number("ProbF", msg::COLUMN_PROB_F, ColumnForm::probability, Q::f_prob),
  };
}

// Row texts.
constexpr RowText say(int8_t cell, const char* literal, uint8_t condition = ROW_ALWAYS) {
  return RowText{cell, TextKind::literal, {}, 0, literal, condition};
}
constexpr RowText message(int8_t cell, TableText text, uint8_t condition = ROW_ALWAYS) {
  return RowText{cell, TextKind::message, text, 0, nullptr, condition};
}
constexpr RowText difference(int8_t cell) { return RowText{cell, TextKind::difference}; }
constexpr RowText class_label(int8_t cell, int16_t k) { return RowText{cell, TextKind::class_label, {}, k}; }
constexpr RowText treatment_label(int8_t cell, int16_t k) { return RowText{cell, TextKind::treatment_label, {}, k}; }
constexpr RowText response_name(int8_t cell, int16_t k) { return RowText{cell, TextKind::response_name, {}, k}; }
constexpr RowText treatment_name(int8_t cell, int16_t k) { return RowText{cell, TextKind::treatment_name, {}, k}; }

// The three rows of an EquivTests block read from `equivalence` or
// `unequal` (one of them set): the test against the lower bound, against the
// upper bound and the overall test, each writing its Test text into
// `test_cell`; the first row writes `first_texts` before its own.
template <std::size_t N>
constexpr Rows<3> equivalence_test_rows(uint8_t condition, EquivalenceTest AnalysisResults::*equivalence,
                                                       EquivalenceTestUnequal AnalysisResults::*unequal,
                                                       int8_t test_cell, const RowText (&first_texts)[N]) {
  static_assert(N < kMaxRowTexts);
  constexpr EquivalencePart kParts[3] = {EquivalencePart::lower, EquivalencePart::upper, EquivalencePart::overall};
  constexpr TableText kTests[3] = {msg::TEXT_LOWER, msg::TEXT_UPPER, msg::TEXT_OVERALL};
  Rows<3> rows{};
  for (std::size_t r = 0; r < 3; ++r) {
    rows[r].condition = condition;
    rows[r].equivalence = equivalence;
    rows[r].equivalence_unequal = unequal;
    rows[r].part = kParts[r];
    std::size_t k = 0;
    if (r == 0)
      for (; k < N; ++k) rows[r].texts[k] = first_texts[k];
    rows[r].texts[k] = message(test_cell, kTests[r]);
  }
  return rows;
}

// The same block without texts of its own before the Test texts.
constexpr Rows<3> equivalence_test_rows(uint8_t condition, EquivalenceTest AnalysisResults::*equivalence,
                                        EquivalenceTestUnequal AnalysisResults::*unequal, int8_t test_cell) {
  constexpr RowText kUnused[] = {RowText{}};
  return equivalence_test_rows(condition, equivalence, unequal, test_cell, kUnused);
}

// The one row of an Equality table: the folded F test `block`, with the
// Method text "Folded F" in `method_cell`.
constexpr Rows<1> equality_rows(FoldedFTest AnalysisResults::*block, int8_t method_cell) {
  Rows<1> rows{};
  rows[0].folded_f = block;
  rows[0].texts[0] = message(method_cell, msg::TEXT_FOLDED_F);
  return rows;
}

}  // namespace zav::tables::blocks
