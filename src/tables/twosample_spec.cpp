// The columns and rows of the six two-sample tables (Statistics,
// ConfLimits, TTests, EquivLimits, EquivTests, Equality), described once:
// each column's name, label, form, the options that keep it, its cell or the
// quantity it shows; each row's record or result block and its texts. The
// definition and the row writer both walk this description.
#include <iterator>

#include "tables/listed_spec.h"

namespace zav::tables {

namespace {

using namespace listed;

constexpr uint8_t LOG = ONLY_LOGNORMAL;
constexpr uint8_t NORM = NOT_LOGNORMAL;

// Character cells of this design.
constexpr int8_t CLASS = CELL_SECOND, METHOD = CELL_PAIR, METHOD_SHORT = CELL_SECOND, VARIANCES = CELL_VARIANCES,
                 TEST = CELL_TEST;

constexpr ColumnSpec class_column() {
  return text("Class", LABEL_CLASS_NAME, CLASS, WidthRule::class_levels);
}
constexpr ColumnSpec method_column(int8_t cell) { return text("Method", 721, cell, WidthRule::method); }
constexpr ColumnSpec variances_column() {
  return text("Variances", 722, VARIANCES, WidthRule::messages, NORM, 24, 23);
}
constexpr ColumnSpec cvs_column() { return text("CVs", 649, VARIANCES, WidthRule::messages, LOG, 24, 23); }

constexpr auto kStatistics = join(Columns<1>{class_column()}, statistics_number_columns(NORM, LOG));

// Rows 1 and 2: the two CLASS levels; row 3: their difference (or ratio).
constexpr RowSpec kStatisticsRows[] = {
    {.record = &BorvaState::acc_main, .texts = {class_label(CLASS, 0)}},
    {.record = &BorvaState::acc_class2, .texts = {class_label(CLASS, 1)}},
    {.rule = RULE_SPREAD_NA_NORMAL_RATIO, .record = &BorvaState::acc_class_diff, .texts = {difference(CLASS)}},
};

constexpr auto kConfLimits = join(Columns<4>{class_column(), method_column(METHOD), variances_column(), cvs_column()},
                                  conf_limit_number_columns(NORM, LOG));

// The two levels, then the difference with the pooled and the
// Satterthwaite limits (the Class text is written once for both).
constexpr RowSpec kConfLimitsRows[] = {
    {.record = &BorvaState::acc_main, .texts = {class_label(CLASS, 0), say(METHOD, " "), say(VARIANCES, " ")}},
    {.record = &BorvaState::acc_class2, .texts = {class_label(CLASS, 1), say(METHOD, " "), say(VARIANCES, " ")}},
    {.rule = RULE_SPREAD_NA_NORMAL_RATIO,
     .record = &BorvaState::acc_class_diff,
     .texts = {difference(CLASS), message(METHOD, 752), message(VARIANCES, 24)}},
    {.rule = RULE_UNEQUAL,
     .record = &BorvaState::acc_class_diff,
     .texts = {message(METHOD, 28), message(VARIANCES, 23)}},
};

constexpr ColumnSpec kTTests[] = {
    method_column(METHOD_SHORT),
    variances_column(),
    cvs_column(),
    stat("tValue", 723, Q::t_value),
    stat("DF", 724, Q::df),
    probt(623, 624, 625, Q::prob),
};

// Pooled, Satterthwaite, and Cochran (which keeps the Variances text).
constexpr RowSpec kTTestsRows[] = {
    {.test = &AnalysisResults::main_test, .texts = {message(METHOD_SHORT, 752), message(VARIANCES, 24)}},
    {.test = &AnalysisResults::unequal_test, .texts = {message(METHOD_SHORT, 28), message(VARIANCES, 23)}},
    {.condition = ROW_COCHRAN,
     .rule = RULE_COCHRAN_DF,
     .test = &AnalysisResults::unequal_test,
     .cochran = &AnalysisResults::cochran_test,
     .texts = {message(METHOD_SHORT, 29)}},
};

constexpr auto kEquivLimits = join(Columns<4>{class_column(), method_column(METHOD), variances_column(), cvs_column()},
                                   equivalence_limit_columns(7, 8, 9));

constexpr RowSpec kEquivLimitsRows[] = {
    {.record = &BorvaState::acc_class_diff,
     .equivalence = &AnalysisResults::main_equivalence,
     .texts = {difference(CLASS), message(METHOD, 752), message(VARIANCES, 24)}},
    {.record = &BorvaState::acc_class_diff,
     .equivalence_unequal = &AnalysisResults::unequal_equivalence,
     .texts = {difference(CLASS), message(METHOD, 28), message(VARIANCES, 23)}},
};

constexpr auto kEquivTests = join(Columns<3>{method_column(METHOD_SHORT), variances_column(), cvs_column()},
                                  equivalence_test_columns(TEST));

// Three rows per block, pooled then Satterthwaite; the Method and Variances
// texts are written once per block.
constexpr RowSpec kEquivTestsRows[] = {
    {.equivalence = &AnalysisResults::main_equivalence,
     .part = EquivalencePart::lower,
     .texts = {message(METHOD_SHORT, 752), message(VARIANCES, 24), message(TEST, 505)}},
    {.equivalence = &AnalysisResults::main_equivalence,
     .part = EquivalencePart::upper,
     .texts = {message(TEST, 504)}},
    {.equivalence = &AnalysisResults::main_equivalence,
     .part = EquivalencePart::overall,
     .texts = {message(TEST, 506)}},
    {.equivalence_unequal = &AnalysisResults::unequal_equivalence,
     .part = EquivalencePart::lower,
     .texts = {message(METHOD_SHORT, 28), message(VARIANCES, 23), message(TEST, 505)}},
    {.equivalence_unequal = &AnalysisResults::unequal_equivalence,
     .part = EquivalencePart::upper,
     .texts = {message(TEST, 504)}},
    {.equivalence_unequal = &AnalysisResults::unequal_equivalence,
     .part = EquivalencePart::overall,
     .texts = {message(TEST, 506)}},
};

constexpr ColumnSpec kEquality[] = {
    text("Method", 731, METHOD_SHORT, WidthRule::messages, ALWAYS, 509),
    stat("NumDF", 733, Q::f_num_df),
    stat("DenDF", 734, Q::f_den_df),
    stat("FValue", 732, Q::f_value),
    number("ProbF", 735, ColumnForm::probability, Q::f_prob),
};

constexpr RowSpec kEqualityRows[] = {
    {.folded_f = &AnalysisResults::equality_test, .texts = {message(METHOD_SHORT, 509)}},
};

constexpr TableSpec kTables[] = {
    {0, "Statistics", 700, false, TABLE_ALWAYS, DYN_NONE, 0, 0, kStatistics.data(), std::size(kStatistics),
     kStatisticsRows, std::size(kStatisticsRows)},
    {1, "ConfLimits", 713, true, TABLE_ALWAYS, DYN_CONF_MEAN | DYN_CONF_SPREAD | DYN_REQSPACE_BY_WEIGHT, 6, 0,
     kConfLimits.data(), std::size(kConfLimits), kConfLimitsRows, std::size(kConfLimitsRows)},
    {2, "TTests", 720, false, TABLE_NOT_TOST, DYN_NONE, 0, 0, kTTests, std::size(kTTests), kTTestsRows,
     std::size(kTTestsRows)},
    {3, "EquivLimits", 640, true, TABLE_ONLY_TOST, DYN_CONF_EQUIV, 0, 0, kEquivLimits.data(), std::size(kEquivLimits),
     kEquivLimitsRows, std::size(kEquivLimitsRows)},
    {4, "EquivTests", 641, false, TABLE_ONLY_TOST, DYN_NONE, 0, 0, kEquivTests.data(), std::size(kEquivTests),
     kEquivTestsRows, std::size(kEquivTestsRows)},
    {5, "Equality", 730, true, TABLE_ALWAYS, DYN_NONE, 0, 0, kEquality, std::size(kEquality), kEqualityRows,
     std::size(kEqualityRows), 0, 650},
};

constexpr ColumnSpec kLead[] = {
    lead("Variable", 701, WidthRule::variable_name, "_printVariable"),
};

constexpr DesignSpec kTwoSample{6, kLead, std::size(kLead), kTables, std::size(kTables)};

}  // namespace

const DesignSpec& twosample_design() { return kTwoSample; }

}  // namespace zav::tables
