// Building blocks for describing tables with listed rows (two-sample and
// crossover): constexpr makers of columns (name, label, form, options that
// keep them, cell or shown quantity, width), the column fragments the
// designs' Statistics, ConfLimits, EquivLimits and EquivTests tables share, and makers of row texts,
// used by the design descriptions so that each reads as its table layout.
#pragma once

#include <array>
#include <cstddef>

#include "tables/column_spec.h"

namespace zav::tables::listed {

using Q = Quantity;

// A numeric column showing `quantity`.
constexpr ColumnSpec number(const char* name, int16_t label, ColumnForm form, Quantity quantity,
                            uint8_t condition = ALWAYS, PrintRule print = PrintRule::none) {
  ColumnSpec c{name, label, form, condition};
  c.print = print;
  c.quantity = quantity;
  return c;
}

constexpr ColumnSpec stat(const char* name, int16_t label, Quantity q, uint8_t condition = ALWAYS) {
  return number(name, label, ColumnForm::statistic, q, condition);
}

constexpr ColumnSpec plain(const char* name, int16_t label, Quantity q, uint8_t condition = ALWAYS) {
  return number(name, label, ColumnForm::plain, q, condition);
}

constexpr ColumnSpec printed(const char* name, int16_t label, Quantity q, uint8_t condition, PrintRule print) {
  return number(name, label, ColumnForm::plain_print, q, condition, print);
}

// The "Probt" column with its header message by SIDES (two, lower, upper).
constexpr ColumnSpec probt(int16_t two, int16_t lower, int16_t upper, Quantity q) {
  ColumnSpec c = number("Probt", 0, ColumnForm::pvalue, q);
  c.header_by_sides[0] = two;
  c.header_by_sides[1] = lower;
  c.header_by_sides[2] = upper;
  return c;
}

// A character column whose rows give its texts.
constexpr ColumnSpec text(const char* name, int16_t label, int8_t cell, WidthRule width, uint8_t condition = ALWAYS,
                          int16_t m0 = 0, int16_t m1 = 0, int16_t m2 = 0) {
  ColumnSpec c{name, label, ColumnForm::text, condition, cell, TextRole::none, width};
  c.messages[0] = m0;
  c.messages[1] = m1;
  c.messages[2] = m2;
  return c;
}

// The lead column of every table of a design.
constexpr ColumnSpec lead(const char* name, int16_t label, WidthRule width, const char* print_attribute) {
  ColumnSpec c{name, label, ColumnForm::lead, ALWAYS, 0, TextRole::first_name, width};
  c.print_attribute = print_attribute;
  return c;
}

constexpr ColumnSpec comparator(const char* name, int8_t cell, TextRole role) {
  return ColumnSpec{name, 0, ColumnForm::comparator, ALWAYS, cell, role, WidthRule::one};
}

constexpr ColumnSpec assessment(int8_t cell) {
  ColumnSpec c{"Assessment", 741, ColumnForm::text, ALWAYS, cell, TextRole::assessment, WidthRule::messages};
  c.messages[0] = 501;
  c.messages[1] = 502;
  c.messages[2] = 503;
  return c;
}

// Column lists put together from parts: a table's own columns and the
// fragments below that several designs share.
template <std::size_t N>
using Columns = std::array<ColumnSpec, N>;

// The parts' columns one after another, in order.
template <std::size_t... N>
constexpr Columns<(N + ...)> join(const Columns<N>&... parts) {
  Columns<(N + ...)> out{};
  std::size_t k = 0;
  auto append = [&](const auto& part) {
    for (const ColumnSpec& c : part) out[k++] = c;
  };
  (append(parts), ...);
  return out;
}

// Mean (normal) or geometric mean (lognormal) and its limits; `norm` and
// `log` are the design's conditions for the two forms.
constexpr Columns<6> mean_limit_columns(uint8_t norm, uint8_t log) {
  return {stat("Mean", 605, Q::center, norm),           stat("GeomMean", 643, Q::center, log),
          stat("LowerCLMean", 604, Q::center_lcl, norm), stat("LowerCLGeomMean", 604, Q::center_lcl, log),
          stat("UpperCLMean", 606, Q::center_ucl, norm), stat("UpperCLGeomMean", 606, Q::center_ucl, log)};
}

// The numeric columns of a Statistics table with listed rows, after its
// text columns: N, the mean columns, the standard deviation or CV with its
// equal-tailed and UMPU limits, the standard error and the extremes.
constexpr Columns<20> statistics_number_columns(uint8_t norm, uint8_t log) {
  return join(Columns<1>{stat("N", 603, Q::n)}, mean_limit_columns(norm, log),
              Columns<13>{
                  stat("StdDev", 609, Q::spread, norm),
                  stat("CV", 644, Q::spread, log),
                  plain("LowerCLStdDev", 607, Q::spread_lcl, norm),
                  plain("LowerCLCV", 645, Q::spread_lcl, log),
                  plain("UpperCLStdDev", 611, Q::spread_ucl, norm),
                  plain("UpperCLCV", 646, Q::spread_ucl, log),
                  plain("UMPULowerCLStdDev", 608, Q::spread_umpu_lcl, norm),
                  plain("UMPULowerCLCV", 647, Q::spread_umpu_lcl, log),
                  plain("UMPUUpperCLStdDev", 610, Q::spread_umpu_ucl, norm),
                  plain("UMPUUpperCLCV", 648, Q::spread_umpu_ucl, log),
                  stat("StdErr", 612, Q::std_err, norm),
                  stat("Minimum", 711, Q::minimum),
                  stat("Maximum", 712, Q::maximum),
              });
}

// The numeric columns of a ConfLimits table with listed rows, after its
// text columns: the mean columns, then the standard deviation or CV and
// its limits, each printed as the CI options ask.
constexpr Columns<16> conf_limit_number_columns(uint8_t norm, uint8_t log) {
  return join(mean_limit_columns(norm, log),
              Columns<10>{
                  printed("StdDev", 609, Q::spread, norm, PrintRule::equal_or_umpu),
                  printed("CV", 644, Q::spread, log, PrintRule::equal_or_umpu),
                  printed("LowerCLStdDev", 607, Q::spread_lcl, norm, PrintRule::equal_tailed),
                  printed("LowerCLCV", 645, Q::spread_lcl, log, PrintRule::equal_tailed),
                  printed("UpperCLStdDev", 611, Q::spread_ucl, norm, PrintRule::equal_tailed),
                  printed("UpperCLCV", 646, Q::spread_ucl, log, PrintRule::equal_tailed),
                  printed("UMPULowerCLStdDev", 608, Q::spread_umpu_lcl, norm, PrintRule::umpu),
                  printed("UMPULowerCLCV", 647, Q::spread_umpu_lcl, log, PrintRule::umpu),
                  printed("UMPUUpperCLStdDev", 610, Q::spread_umpu_ucl, norm, PrintRule::umpu),
                  printed("UMPUUpperCLCV", 648, Q::spread_umpu_ucl, log, PrintRule::umpu),
              });
}

// The columns of an EquivLimits table after its text columns: the mean
// (or geometric mean), each bound with its comparator (cells `lower_cell`
// and `upper_cell`) and the equivalence limit beside it, and the
// assessment (cell `assessment_cell`).
constexpr Columns<11> equivalence_limit_columns(int8_t lower_cell, int8_t upper_cell, int8_t assessment_cell) {
  return {
      stat("Mean", 605, Q::center, NOT_LOGNORMAL),
      stat("GeomMean", 643, Q::center, ONLY_LOGNORMAL),
      stat("LowerBound", 631, Q::lower_bound),
      comparator("LowerComparator", lower_cell, TextRole::lower_comparator),
      stat("LowerCLMean", 604, Q::equivalence_lower_limit, NOT_LOGNORMAL),
      stat("LowerCLGeomMean", 604, Q::equivalence_lower_limit, ONLY_LOGNORMAL),
      stat("UpperCLMean", 606, Q::equivalence_upper_limit, NOT_LOGNORMAL),
      stat("UpperCLGeomMean", 606, Q::equivalence_upper_limit, ONLY_LOGNORMAL),
      comparator("UpperComparator", upper_cell, TextRole::upper_comparator),
      stat("UpperBound", 632, Q::upper_bound),
      assessment(assessment_cell),
  };
}

// The columns of an EquivTests table after its text columns: the Test text
// (cell `test_cell`), then the null value, t value, DF and p-value of the
// row's one-sided test.
constexpr Columns<5> equivalence_test_columns(int8_t test_cell) {
  return {
      text("Test", 740, test_cell, WidthRule::messages, ALWAYS, 504, 505, 506),
      stat("Null", 630, Q::equivalence_null),
      stat("tValue", 621, Q::equivalence_t),
      stat("DF", 622, Q::equivalence_df),
      probt(626, 626, 626, Q::equivalence_prob),
  };
}

// Row texts.
constexpr RowText say(int8_t cell, const char* literal, uint8_t condition = ROW_ALWAYS) {
  return RowText{cell, TextKind::literal, 0, literal, condition};
}
constexpr RowText message(int8_t cell, int16_t number, uint8_t condition = ROW_ALWAYS) {
  return RowText{cell, TextKind::message, number, nullptr, condition};
}
constexpr RowText difference(int8_t cell) { return RowText{cell, TextKind::difference}; }
constexpr RowText class_label(int8_t cell, int16_t k) { return RowText{cell, TextKind::class_label, k}; }
constexpr RowText treatment_label(int8_t cell, int16_t k) { return RowText{cell, TextKind::treatment_label, k}; }
constexpr RowText response_name(int8_t cell, int16_t k) { return RowText{cell, TextKind::response_name, k}; }
constexpr RowText treatment_name(int8_t cell, int16_t k) { return RowText{cell, TextKind::treatment_name, k}; }

}  // namespace zav::tables::listed
