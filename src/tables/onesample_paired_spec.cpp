// The columns of the five one-sample and paired tables (Statistics,
// ConfLimits, TTests, EquivLimits, EquivTests), described once: each entry
// gives the column's name, label, form, the options that keep it, its cell
// and where each row's value comes from. The two designs differ only in their
// lead columns.
#include "tables/column_spec.h"

#include <iterator>

namespace zav::tables {

namespace {

using A = AnalysisAccumulator;
using E = EquivalenceTest;
using T = TestResult;

constexpr ColumnSpec stat(const char* name, int16_t label, ValueSource source, uint8_t condition = ALWAYS) {
  ColumnSpec c{name, label, ColumnForm::statistic, condition};
  c.rows[0] = c.rows[1] = c.rows[2] = source;
  return c;
}

constexpr ColumnSpec plain(const char* name, int16_t label, ValueSource source, uint8_t condition,
                           PrintRule print = PrintRule::none) {
  ColumnSpec c{name, label, print == PrintRule::none ? ColumnForm::plain : ColumnForm::plain_print, condition};
  c.print = print;
  c.rows[0] = c.rows[1] = c.rows[2] = source;
  return c;
}

constexpr ColumnSpec lead(const char* name, int16_t label, int8_t cell, TextRole text, WidthRule width,
                          const char* print_attribute, uint8_t condition = ALWAYS) {
  ColumnSpec c{name, label, ColumnForm::lead, condition, cell, text, width};
  c.print_attribute = print_attribute;
  return c;
}

constexpr ColumnSpec comparator(const char* name, int8_t cell, TextRole text) {
  return ColumnSpec{name, 0, ColumnForm::comparator, ALWAYS, cell, text, WidthRule::one};
}

constexpr ColumnSpec text(const char* name, int16_t label, int8_t cell, TextRole role, int16_t m0, int16_t m1,
                          int16_t m2) {
  ColumnSpec c{name, label, ColumnForm::text, ALWAYS, cell, role, WidthRule::messages};
  c.messages[0] = m0;
  c.messages[1] = m1;
  c.messages[2] = m2;
  return c;
}

constexpr ColumnSpec pvalue(const char* name, int16_t two, int16_t lower, int16_t upper, ValueSource r0,
                            ValueSource r1 = {}, ValueSource r2 = {}) {
  ColumnSpec c{name, 0, ColumnForm::pvalue};
  c.header_by_sides[0] = two;
  c.header_by_sides[1] = lower;
  c.header_by_sides[2] = upper;
  c.rows[0] = r0;
  c.rows[1] = r1;
  c.rows[2] = r2;
  return c;
}

constexpr ColumnSpec by_row(ColumnSpec c, ValueSource r0, ValueSource r1, ValueSource r2) {
  c.rows[0] = r0;
  c.rows[1] = r1;
  c.rows[2] = r2;
  return c;
}

constexpr uint8_t LOG = ONLY_LOGNORMAL | NOT_RATIO_FORMS;
constexpr uint8_t NORM = NOT_LOGNORMAL | NOT_RATIO_FORMS;

// Statistics: with the ratio forms only N and the extremes of acc_ratio.
constexpr ColumnSpec kStatistics[] = {
    stat("N", 603, from_accumulator(&A::n)),
    stat("GeomMean", 643, from_accumulator(&A::geometric_mean), LOG),
    stat("Mean", 605, from_accumulator(&A::mean), NORM),
    stat("LowerCLGeomMean", 604, from_accumulator(&A::geomean_lcl), LOG),
    stat("LowerCLMean", 604, from_accumulator(&A::mean_lcl), NORM),
    stat("UpperCLGeomMean", 606, from_accumulator(&A::geomean_ucl), LOG),
    stat("UpperCLMean", 606, from_accumulator(&A::mean_ucl), NORM),
    stat("CV", 644, from_accumulator(&A::cv), LOG),
    stat("StdDev", 609, from_accumulator(&A::std_dev), NORM),
    plain("LowerCLCV", 645, from_accumulator(&A::cv_lcl), LOG),
    plain("LowerCLStdDev", 607, from_accumulator(&A::std_dev_lcl), NORM),
    plain("UpperCLCV", 646, from_accumulator(&A::cv_ucl), LOG),
    plain("UpperCLStdDev", 611, from_accumulator(&A::std_dev_ucl), NORM),
    plain("UMPULowerCLCV", 647, from_accumulator(&A::cv_umpu_lcl), LOG),
    plain("UMPULowerCLStdDev", 608, from_accumulator(&A::std_dev_umpu_lcl), NORM),
    plain("UMPUUpperCLCV", 648, from_accumulator(&A::cv_umpu_ucl), LOG),
    plain("UMPUUpperCLStdDev", 610, from_accumulator(&A::std_dev_umpu_ucl), NORM),
    stat("StdErr", 612, from_accumulator(&A::std_err), NORM),
    stat("Minimum", 613, from_accumulator(&A::minimum), NOT_RATIO_FORMS),
    stat("Minimum", 613, from_ratio_record(&A::minimum), ONLY_RATIO_FORMS),
    stat("Maximum", 614, from_accumulator(&A::maximum), NOT_RATIO_FORMS),
    stat("Maximum", 614, from_ratio_record(&A::maximum), ONLY_RATIO_FORMS),
};

constexpr ColumnSpec kConfLimits[] = {
    stat("GeomMean", 643, from_accumulator(&A::geometric_mean), ONLY_LOGNORMAL),
    stat("Mean", 605, from_accumulator(&A::mean), NOT_LOGNORMAL),
    stat("LowerCLGeomMean", 604, from_accumulator(&A::geomean_lcl), ONLY_LOGNORMAL),
    stat("LowerCLMean", 604, from_accumulator(&A::mean_lcl), NOT_LOGNORMAL),
    stat("UpperCLGeomMean", 606, from_accumulator(&A::geomean_ucl), ONLY_LOGNORMAL),
    stat("UpperCLMean", 606, from_accumulator(&A::mean_ucl), NOT_LOGNORMAL),
    plain("CV", 644, from_accumulator(&A::cv), ONLY_LOGNORMAL, PrintRule::equal_or_umpu),
    plain("StdDev", 609, from_accumulator(&A::std_dev), NOT_LOGNORMAL, PrintRule::equal_or_umpu),
    plain("LowerCLCV", 645, from_accumulator(&A::cv_lcl), ONLY_LOGNORMAL, PrintRule::equal_tailed),
    plain("LowerCLStdDev", 607, from_accumulator(&A::std_dev_lcl), NOT_LOGNORMAL, PrintRule::equal_tailed),
    plain("UpperCLCV", 646, from_accumulator(&A::cv_ucl), ONLY_LOGNORMAL, PrintRule::equal_tailed),
    plain("UpperCLStdDev", 611, from_accumulator(&A::std_dev_ucl), NOT_LOGNORMAL, PrintRule::equal_tailed),
    plain("UMPULowerCLCV", 647, from_accumulator(&A::cv_umpu_lcl), ONLY_LOGNORMAL, PrintRule::umpu),
    plain("UMPULowerCLStdDev", 608, from_accumulator(&A::std_dev_umpu_lcl), NOT_LOGNORMAL, PrintRule::umpu),
    plain("UMPUUpperCLCV", 648, from_accumulator(&A::cv_umpu_ucl), ONLY_LOGNORMAL, PrintRule::umpu),
    plain("UMPUUpperCLStdDev", 610, from_accumulator(&A::std_dev_umpu_ucl), NOT_LOGNORMAL, PrintRule::umpu),
};

constexpr ColumnSpec kTTests[] = {
    stat("tValue", 621, from_main_test(&T::t_value)),
    stat("DF", 622, from_main_test(&T::df)),
    pvalue("Probt", 623, 624, 625, from_main_test(&T::prob)),
};

constexpr ColumnSpec kEquivLimits[] = {
    stat("GeomMean", 643, from_accumulator(&A::geometric_mean), ONLY_LOGNORMAL),
    stat("Mean", 605, from_accumulator(&A::mean), NOT_LOGNORMAL),
    stat("LowerBound", 631, from_state(&BorvaState::lower_bound)),
    comparator("LowerComparator", CELL_LOWER_COMPARATOR, TextRole::lower_comparator),
    stat("LowerCLGeomMean", 604, from_equivalence(&E::lower_limit), ONLY_LOGNORMAL),
    stat("LowerCLMean", 604, from_equivalence(&E::lower_limit), NOT_LOGNORMAL),
    stat("UpperCLGeomMean", 606, from_equivalence(&E::upper_limit), ONLY_LOGNORMAL),
    stat("UpperCLMean", 606, from_equivalence(&E::upper_limit), NOT_LOGNORMAL),
    comparator("UpperComparator", CELL_UPPER_COMPARATOR, TextRole::upper_comparator),
    stat("UpperBound", 632, from_state(&BorvaState::upper_bound)),
    text("Assessment", 741, CELL_ASSESSMENT, TextRole::assessment, 501, 502, 503),
};

// EquivTests: three rows, the test against the lower bound, against the
// upper bound, and the overall test.
constexpr ColumnSpec kEquivTests[] = {
    text("Test", 740, CELL_TEST, TextRole::row_messages, 505, 504, 506),
    by_row(stat("Null", 630, {}), from_state(&BorvaState::lower_bound), from_state(&BorvaState::upper_bound),
           not_applicable()),
    by_row(stat("tValue", 621, {}), from_equivalence(&E::t_lower), from_equivalence(&E::t_upper),
           not_applicable()),
    by_row(stat("DF", 622, {}), from_equivalence(&E::df), from_equivalence(&E::df), not_applicable()),
    pvalue("Probt", 626, 626, 626, from_equivalence(&E::prob_lower), from_equivalence(&E::prob_upper),
           overall_p()),
};

constexpr TableSpec kTables[] = {
    {0, "Statistics", 600, true, TABLE_ALWAYS, DYN_NONE, 0, 1, kStatistics, std::size(kStatistics)},
    {1, "ConfLimits", 602, false, TABLE_NOT_RATIO_FORMS, DYN_CONF_MEAN | DYN_CONF_SPREAD | DYN_REQSPACE, 3, 1,
     kConfLimits, std::size(kConfLimits)},
    {2, "TTests", 620, false, TABLE_NOT_TOST, DYN_NONE, 0, 1, kTTests, std::size(kTTests)},
    {3, "EquivLimits", 640, false, TABLE_ONLY_TOST | TABLE_NOT_RATIO_FORMS, DYN_CONF_EQUIV, 0, 1, kEquivLimits,
     std::size(kEquivLimits)},
    {4, "EquivTests", 641, false, TABLE_ONLY_TOST, DYN_NONE, 0, 3, kEquivTests, std::size(kEquivTests)},
};

constexpr ColumnSpec kOneSampleLead[] = {
    lead("Variable", 601, CELL_LEAD, TextRole::first_name, WidthRule::variable_name, "_printVariable"),
};

constexpr ColumnSpec kPairedLead[] = {
    lead("Variable1", 591, CELL_LEAD, TextRole::first_name, WidthRule::variable_name, nullptr),
    lead("Variable2", 592, CELL_SECOND, TextRole::second_name, WidthRule::variable_name, nullptr),
    lead("Ratio", 594, CELL_PAIR, TextRole::pair_name, WidthRule::pair_name, "_printRatio", ONLY_RATIO),
    lead("Difference", 593, CELL_PAIR, TextRole::pair_name, WidthRule::pair_name, "_printDifference", NOT_RATIO),
};

constexpr DesignSpec kOneSample{5, kOneSampleLead, std::size(kOneSampleLead), kTables, std::size(kTables)};
constexpr DesignSpec kPaired{5, kPairedLead, std::size(kPairedLead), kTables, std::size(kTables)};

}  // namespace

const DesignSpec& onesample_paired_design(int32_t paired) { return paired ? kPaired : kOneSample; }

}  // namespace zav::tables
