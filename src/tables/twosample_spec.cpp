// The columns and rows of the six two-sample tables (Statistics,
// ConfLimits, TTests, EquivLimits, EquivTests, Equality), described once:
// each column's name, label, form, the options that keep it, its cell or the
// quantity it shows; each row's record or result block and its texts; and
// the design's lead cell. The definition and the row writer both walk this
// description.
#include <iterator>

#include "tables/table_blocks.h"
#include "tables/table_protocol.h"

namespace zav::tables {

namespace {

using namespace blocks;
using AR = AnalysisResults;

constexpr uint8_t LOG = ONLY_LOGNORMAL;
constexpr uint8_t NORM = NOT_LOGNORMAL;

// Character cells of this design.
constexpr int8_t CLASS = CELL_SECOND, METHOD = CELL_PAIR, METHOD_SHORT = CELL_SECOND, VARIANCES = CELL_VARIANCES,
                 TEST = CELL_TEST;

constexpr ColumnSpec class_column() { return class_name_text("Class", CLASS, WidthRule::class_levels); }
constexpr ColumnSpec method_column(int8_t cell) { return text("Method", msg::COLUMN_METHOD, cell, WidthRule::method); }
constexpr ColumnSpec variances_column() {
  return text("Variances", msg::COLUMN_VARIANCES, VARIANCES, WidthRule::messages, NORM, msg::TEXT_EQUAL,
              msg::TEXT_UNEQUAL);
}
constexpr ColumnSpec cvs_column() {
  return text("CVs", msg::COLUMN_CVS, VARIANCES, WidthRule::messages, LOG, msg::TEXT_EQUAL, msg::TEXT_UNEQUAL);
}

// The Method and Variances texts of the pooled and Satterthwaite rows.
constexpr RowText pooled(int8_t method) { return message(method, msg::TEXT_POOLED); }
constexpr RowText satterthwaite(int8_t method) { return message(method, msg::TEXT_SATTERTHWAITE); }
constexpr RowText equal_variances() { return message(VARIANCES, msg::TEXT_EQUAL); }
constexpr RowText unequal_variances() { return message(VARIANCES, msg::TEXT_UNEQUAL); }

constexpr auto kStatistics = join(Columns<1>{class_column()},
                                  statistics_number_columns(NORM, LOG, msg::COLUMN_COMPARISON_MINIMUM,
                                                            msg::COLUMN_COMPARISON_MAXIMUM));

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
     .texts = {difference(CLASS), pooled(METHOD), equal_variances()}},
    {.rule = RULE_UNEQUAL,
     .record = &BorvaState::acc_class_diff,
     .texts = {satterthwaite(METHOD), unequal_variances()}},
};

constexpr ColumnSpec kTTests[] = {
    method_column(METHOD_SHORT),
    variances_column(),
    cvs_column(),
    stat("tValue", msg::COLUMN_COMPARISON_T_VALUE, Q::t_value),
    stat("DF", msg::COLUMN_COMPARISON_DF, Q::df),
    t_test_probt(),
};

// Pooled, Satterthwaite, and Cochran (which keeps the Variances text).
constexpr RowSpec kTTestsRows[] = {
    {.test = &AR::main_test, .texts = {pooled(METHOD_SHORT), equal_variances()}},
    {.test = &AR::unequal_test, .texts = {satterthwaite(METHOD_SHORT), unequal_variances()}},
    {.condition = ROW_COCHRAN,
     .rule = RULE_COCHRAN_DF,
     .test = &AR::unequal_test,
     .cochran = &AR::cochran_test,
     .texts = {message(METHOD_SHORT, msg::TEXT_COCHRAN)}},
};

constexpr auto kEquivLimits = join(Columns<4>{class_column(), method_column(METHOD), variances_column(), cvs_column()},
                                   equivalence_limit_columns(CELL_LOWER_COMPARATOR, CELL_UPPER_COMPARATOR, CELL_ASSESSMENT));

constexpr RowSpec kEquivLimitsRows[] = {
    {.record = &BorvaState::acc_class_diff,
     .equivalence = &AR::main_equivalence,
     .texts = {difference(CLASS), pooled(METHOD), equal_variances()}},
    {.record = &BorvaState::acc_class_diff,
     .equivalence_unequal = &AR::unequal_equivalence,
     .texts = {difference(CLASS), satterthwaite(METHOD), unequal_variances()}},
};

constexpr auto kEquivTests = join(Columns<3>{method_column(METHOD_SHORT), variances_column(), cvs_column()},
                                  equivalence_test_columns(TEST));

// Three rows per block, pooled then Satterthwaite; the Method and Variances
// texts are written once per block.
constexpr auto kEquivTestsRows =
    join(equivalence_test_rows(ROW_ALWAYS, &AR::main_equivalence, nullptr, TEST,
                               {pooled(METHOD_SHORT), equal_variances()}),
         equivalence_test_rows(ROW_ALWAYS, nullptr, &AR::unequal_equivalence, TEST,
                               {satterthwaite(METHOD_SHORT), unequal_variances()}));

constexpr auto kEquality = equality_columns(METHOD_SHORT);
constexpr auto kEqualityRows = equality_rows(&AR::equality_test, METHOD_SHORT);

constexpr TableSpec kTables[] = {
    {0, "Statistics", msg::TABLE_COMPARISON_STATISTICS, false, TABLE_ALWAYS, DYN_NONE, 0, kStatistics.data(),
     std::size(kStatistics), kStatisticsRows, std::size(kStatisticsRows)},
    {1, "ConfLimits", msg::TABLE_COMPARISON_CONF_LIMITS, true, TABLE_ALWAYS,
     DYN_CONF_MEAN | DYN_CONF_SPREAD | DYN_REQSPACE_BY_WEIGHT, 6, kConfLimits.data(), std::size(kConfLimits),
     kConfLimitsRows, std::size(kConfLimitsRows)},
    {2, "TTests", msg::TABLE_COMPARISON_TTESTS, false, TABLE_NOT_TOST, DYN_NONE, 0, kTTests, std::size(kTTests),
     kTTestsRows, std::size(kTTestsRows)},
    {3, "EquivLimits", msg::TABLE_EQUIV_LIMITS, true, TABLE_ONLY_TOST, DYN_CONF_EQUIV, 0, kEquivLimits.data(),
     std::size(kEquivLimits), kEquivLimitsRows, std::size(kEquivLimitsRows)},
    {4, "EquivTests", msg::TABLE_EQUIV_TESTS, false, TABLE_ONLY_TOST, DYN_NONE, 0, kEquivTests.data(),
     std::size(kEquivTests), kEquivTestsRows.data(), std::size(kEquivTestsRows)},
    {5, "Equality", msg::TABLE_EQUALITY, true, TABLE_ALWAYS, DYN_NONE, 0, kEquality.data(), std::size(kEquality),
     kEqualityRows.data(), std::size(kEqualityRows), 0, msg::TABLE_CV_EQUALITY},
};

constexpr ColumnSpec kLead[] = {
    lead("Variable", msg::COLUMN_COMPARISON_VARIABLE, WidthRule::variable_name, "_printVariable"),
};

// Two-sample: the analysis variable's name; every other cell is the
// rows' own.
void write_lead_cells(BorvaState* state) {
  const VariableName name = variable_name(state, state->variable_numbers[state->current_analysis]);
  set_cell_text(state, CELL_LEAD, name.text, name.length);
}

constexpr DesignSpec kTwoSample{6, kLead, std::size(kLead), kTables, std::size(kTables), &write_lead_cells};

}  // namespace

const DesignSpec& twosample_design() { return kTwoSample; }

}  // namespace zav::tables
