// The columns and rows of the five one-sample and paired tables
// (Statistics, ConfLimits, TTests, EquivLimits, EquivTests), described
// once: each is a listing of one row of the analysis (three for
// EquivTests). The two designs differ only in their lead columns and the
// lead cells their writers fill.
#include <iterator>

#include "tables/table_blocks.h"
#include "tables/table_protocol.h"

namespace zav::tables {

namespace {

using namespace blocks;
using AR = AnalysisResults;
using S = BorvaState;

constexpr uint8_t LOG = ONLY_LOGNORMAL | NOT_RATIO_FORMS;
constexpr uint8_t NORM = NOT_LOGNORMAL | NOT_RATIO_FORMS;

// Statistics: with the ratio forms only N and the extremes of acc_ratio.
constexpr auto kStatistics = statistics_number_columns(NORM, LOG, msg::COLUMN_MINIMUM, msg::COLUMN_MAXIMUM);
constexpr RowSpec kStatisticsRows[] = {{.rule = RULE_EXTREMES_FROM_RATIO, .record = &S::acc_main}};

constexpr auto kConfLimits = conf_limit_number_columns(NOT_LOGNORMAL, ONLY_LOGNORMAL);
constexpr RowSpec kConfLimitsRows[] = {{.record = &S::acc_main}};

constexpr ColumnSpec kTTests[] = {
    stat("tValue", msg::COLUMN_T_VALUE, Q::t_value),
    stat("DF", msg::COLUMN_DF, Q::df),
    t_test_probt(),
};
constexpr RowSpec kTTestsRows[] = {{.test = &AR::main_test}};

constexpr auto kEquivLimits = equivalence_limit_columns(CELL_LOWER_COMPARATOR, CELL_UPPER_COMPARATOR, CELL_ASSESSMENT);
constexpr RowSpec kEquivLimitsRows[] = {{.record = &S::acc_main, .equivalence = &AR::main_equivalence}};

// EquivTests: the test against the lower bound, against the upper bound,
// and the overall test.
constexpr auto kEquivTests = equivalence_test_columns(CELL_TEST);
constexpr auto kEquivTestsRows = equivalence_test_rows(ROW_ALWAYS, &AR::main_equivalence, nullptr, CELL_TEST);

constexpr TableSpec kTables[] = {
    {0, "Statistics", msg::TABLE_STATISTICS, true, TABLE_ALWAYS, DYN_NONE, 0, kStatistics.data(),
     std::size(kStatistics), kStatisticsRows, std::size(kStatisticsRows)},
    {1, "ConfLimits", msg::TABLE_CONF_LIMITS, false, TABLE_NOT_RATIO_FORMS,
     DYN_CONF_MEAN | DYN_CONF_SPREAD | DYN_REQSPACE, 3, kConfLimits.data(), std::size(kConfLimits), kConfLimitsRows,
     std::size(kConfLimitsRows)},
    {2, "TTests", msg::TABLE_TTESTS, false, TABLE_NOT_TOST, DYN_NONE, 0, kTTests, std::size(kTTests), kTTestsRows,
     std::size(kTTestsRows)},
    {3, "EquivLimits", msg::TABLE_EQUIV_LIMITS, false, TABLE_ONLY_TOST | TABLE_NOT_RATIO_FORMS, DYN_CONF_EQUIV, 0,
     kEquivLimits.data(), std::size(kEquivLimits), kEquivLimitsRows, std::size(kEquivLimitsRows)},
    {4, "EquivTests", msg::TABLE_EQUIV_TESTS, false, TABLE_ONLY_TOST, DYN_NONE, 0, kEquivTests.data(),
     std::size(kEquivTests), kEquivTestsRows.data(), std::size(kEquivTestsRows)},
};

constexpr ColumnSpec kOneSampleLead[] = {
    lead("Variable", msg::COLUMN_VARIABLE, WidthRule::variable_name, "_printVariable"),
};

constexpr ColumnSpec kPairedLead[] = {
    lead("Variable1", msg::COLUMN_VARIABLE_1, WidthRule::variable_name, nullptr),
    lead("Variable2", msg::COLUMN_VARIABLE_2, WidthRule::variable_name, nullptr, CELL_SECOND),
    lead("Ratio", msg::COLUMN_RATIO, WidthRule::pair_name, "_printRatio", CELL_PAIR, ONLY_RATIO),
    lead("Difference", msg::COLUMN_DIFFERENCE, WidthRule::pair_name, "_printDifference", CELL_PAIR, NOT_RATIO),
};

// One-sample: the variable's name. Paired: the first name, the second, and
// the pair name "first - second" (or " / " for a ratio).
void write_lead_cells(BorvaState* state, bool paired) {
  const int32_t i = state->current_analysis;
  const int32_t first_number = paired ? state->acc_main[i].variable : state->variable_numbers[i];
  const VariableName first = variable_name(state, first_number);
  set_cell_text(state, CELL_LEAD, first.text, first.length);
  if (!paired) return;

  set_cell_text(state, CELL_SECOND, "", 0);
  set_cell_text(state, CELL_PAIR, "", 0);
  int32_t used = 0;
  append_to_cell(state, CELL_PAIR, &used, first.text, first.length);
  append_to_cell(state, CELL_PAIR, &used, state->ratio ? " / " : " - ", 3);
  const VariableName second = variable_name(state, state->acc_main[i].second_variable);
  set_cell_text(state, CELL_SECOND, second.text, second.length);
  append_to_cell(state, CELL_PAIR, &used, second.text, second.length);
}

void write_onesample_lead_cells(BorvaState* state) { write_lead_cells(state, false); }
void write_paired_lead_cells(BorvaState* state) { write_lead_cells(state, true); }

constexpr DesignSpec kOneSample{5, kOneSampleLead, std::size(kOneSampleLead), kTables, std::size(kTables),
                                &write_onesample_lead_cells};
constexpr DesignSpec kPaired{5, kPairedLead, std::size(kPairedLead), kTables, std::size(kTables),
                             &write_paired_lead_cells};

}  // namespace

const DesignSpec& onesample_paired_design(int32_t paired) { return paired ? kPaired : kOneSample; }

}  // namespace zav::tables
