// The columns and rows of the seven AB/BA crossover tables
// (CrossoverVarInfo, Statistics, ConfLimits, TTests, EquivLimits,
// EquivTests, Equality), described once: each column's name, label, form,
// the options that keep it, its cell or the quantity it shows; each row's
// record or result block, its rule and its texts. IGNOREPERIOD keeps rows
// 1 to 4 and the A - B row of the Statistics and ConfLimits tables and one
// block of the test tables. The lead-cell writer follows the tables. The
// definition and the row writer both walk this description.
#include <iterator>

#include "tables/table_blocks.h"
#include "tables/table_protocol.h"

namespace zav::tables {

namespace {

using namespace blocks;
using AR = AnalysisResults;
using S = BorvaState;

// Column conditions.
constexpr uint8_t NI = NOT_IGNORE_PERIOD;
constexpr uint8_t LOG = ONLY_LOGNORMAL | NOT_RATIO_FORMS;
constexpr uint8_t NORM = NOT_LOGNORMAL | NOT_RATIO_FORMS;
// Row conditions.
constexpr uint8_t RNI = ROW_NOT_IGNORE_PERIOD;
constexpr uint8_t ROI = ROW_ONLY_IGNORE_PERIOD;

// Character cells of this design.
constexpr int8_t TRT = CELL_SECOND, METHOD = CELL_PAIR, VARIANCES = CELL_VARIANCES, TEST = CELL_TEST,
                 PERIOD = CELL_PERIOD, SEQUENCE = CELL_SEQUENCE, RESPONSE = CELL_LOWER_COMPARATOR,
                 TREATMENT_NAME = CELL_UPPER_COMPARATOR;

constexpr ColumnSpec sequence_column() {
  return text("Sequence", msg::COLUMN_SEQUENCE, SEQUENCE, WidthRule::messages, NI, msg::TEXT_BOTH);
}
constexpr ColumnSpec treatment_column() {
  return text("Treatment", msg::COLUMN_TREATMENT, TRT, WidthRule::treatment_levels);
}
constexpr ColumnSpec period_column(uint8_t condition) {
  return text("Period", msg::COLUMN_PERIOD, PERIOD, WidthRule::difference_text, condition);
}
constexpr ColumnSpec method_column() { return text("Method", msg::COLUMN_METHOD, METHOD, WidthRule::method, NI); }
constexpr ColumnSpec variances_column() {
  return text("Variances", msg::COLUMN_VARIANCES, VARIANCES, WidthRule::messages, NI | NOT_LOGNORMAL,
              msg::TEXT_EQUAL, msg::TEXT_UNEQUAL);
}
constexpr ColumnSpec cvs_column() {
  return text("CVs", msg::COLUMN_CVS, VARIANCES, WidthRule::messages, NI | ONLY_LOGNORMAL, msg::TEXT_EQUAL,
              msg::TEXT_UNEQUAL);
}

// Row texts of the Sequence column's "Both" and of the pooled and
// Satterthwaite Method and Variances cells.
constexpr RowText both_sequences() { return message(SEQUENCE, msg::TEXT_BOTH); }
constexpr RowText pooled() { return message(METHOD, msg::TEXT_POOLED); }
constexpr RowText satterthwaite() { return message(METHOD, msg::TEXT_SATTERTHWAITE); }
constexpr RowText equal_variances() { return message(VARIANCES, msg::TEXT_EQUAL); }
constexpr RowText unequal_variances() { return message(VARIANCES, msg::TEXT_UNEQUAL); }

constexpr ColumnSpec kVarInfo[] = {
    ColumnSpec{"Period", msg::COLUMN_PERIOD, ColumnForm::one_char, ALWAYS, TEST, TextRole::none, WidthRule::one},
    text("Response", msg::COLUMN_RESPONSE, RESPONSE, WidthRule::variable_name),
    text("Treatment", msg::COLUMN_TREATMENT, TREATMENT_NAME, WidthRule::treatment_names),
};

constexpr RowSpec kVarInfoRows[] = {
    {.texts = {say(TEST, "1"), response_name(RESPONSE, 0), treatment_name(TREATMENT_NAME, 0)}},
    {.texts = {say(TEST, "2"), response_name(RESPONSE, 1), treatment_name(TREATMENT_NAME, 1)}},
};

constexpr auto kStatistics = join(Columns<3>{sequence_column(), treatment_column(), period_column(ALWAYS)},
                                  statistics_number_columns(NORM, LOG, msg::COLUMN_COMPARISON_MINIMUM,
                                                            msg::COLUMN_COMPARISON_MAXIMUM));

constexpr uint8_t HALF_STATISTICS = RULE_HALF | RULE_SPREAD_NA_NORMAL_RATIO;

// A1, A2, B1, B2, the two half treatment differences, the treatment and
// period differences; with IGNOREPERIOD the four groups and A - B.
constexpr RowSpec kStatisticsRows[] = {
    {.record = &S::acc_a_period1, .texts = {say(SEQUENCE, "1", RNI), treatment_label(TRT, 0), say(PERIOD, "1")}},
    {.record = &S::acc_a_period2, .texts = {say(SEQUENCE, "2", RNI), treatment_label(TRT, 0), say(PERIOD, "2")}},
    {.record = &S::acc_b_period1, .texts = {say(SEQUENCE, "2", RNI), treatment_label(TRT, 1), say(PERIOD, "1")}},
    {.record = &S::acc_b_period2, .texts = {say(SEQUENCE, "1", RNI), treatment_label(TRT, 1), say(PERIOD, "2")}},
    {.condition = RNI,
     .rule = HALF_STATISTICS,
     .record = &S::acc_seq1_trt_half,
     .texts = {say(SEQUENCE, "1"), difference(TRT), say(PERIOD, " ")}},
    {.condition = RNI,
     .rule = HALF_STATISTICS,
     .record = &S::acc_seq2_trt_half,
     .texts = {say(SEQUENCE, "2"), difference(TRT), say(PERIOD, " ")}},
    {.condition = RNI,
     .rule = RULE_SPREAD_NA_NORMAL_RATIO,
     .record = &S::acc_treatment_diff,
     .texts = {both_sequences(), difference(TRT), say(PERIOD, " ")}},
    {.condition = RNI,
     .rule = RULE_SPREAD_NA_NORMAL_RATIO,
     .record = &S::acc_period_diff,
     .texts = {both_sequences(), say(TRT, " "), difference(PERIOD)}},
    {.condition = ROI,
     .rule = RULE_EXTREMES_FROM_RATIO,
     .record = &S::acc_ab_diff,
     .texts = {difference(TRT), say(PERIOD, " ")}},
};

constexpr auto kConfLimits = join(Columns<6>{sequence_column(), treatment_column(), period_column(ALWAYS),
                                             method_column(), variances_column(), cvs_column()},
                                  conf_limit_number_columns(NOT_LOGNORMAL, ONLY_LOGNORMAL));

// As Statistics, with the pooled and Satterthwaite limits of the treatment
// and period differences (the Satterthwaite row keeps the pooled row's
// Sequence, Treatment and Period texts).
constexpr RowSpec kConfLimitsRows[] = {
    {.record = &S::acc_a_period1,
     .texts = {say(SEQUENCE, "1", RNI), treatment_label(TRT, 0), say(PERIOD, "1"), say(METHOD, " "),
               say(VARIANCES, " ")}},
    {.record = &S::acc_a_period2,
     .texts = {say(SEQUENCE, "2", RNI), treatment_label(TRT, 0), say(PERIOD, "2"), say(METHOD, " "),
               say(VARIANCES, " ")}},
    {.record = &S::acc_b_period1,
     .texts = {say(SEQUENCE, "2", RNI), treatment_label(TRT, 1), say(PERIOD, "1"), say(METHOD, " "),
               say(VARIANCES, " ")}},
    {.record = &S::acc_b_period2,
     .texts = {say(SEQUENCE, "1", RNI), treatment_label(TRT, 1), say(PERIOD, "2"), say(METHOD, " "),
               say(VARIANCES, " ")}},
    {.condition = RNI,
     .rule = RULE_HALF,
     .record = &S::acc_seq1_trt_half,
     .texts = {say(SEQUENCE, "1"), difference(TRT), say(PERIOD, " "), say(METHOD, " "), say(VARIANCES, " ")}},
    {.condition = RNI,
     .rule = RULE_HALF,
     .record = &S::acc_seq2_trt_half,
     .texts = {say(SEQUENCE, "2"), difference(TRT), say(PERIOD, " "), say(METHOD, " "), say(VARIANCES, " ")}},
    {.condition = RNI,
     .rule = RULE_SPREAD_NA_NORMAL_RATIO,
     .record = &S::acc_treatment_diff,
     .texts = {both_sequences(), difference(TRT), say(PERIOD, " "), pooled(),
               equal_variances()}},
    {.condition = RNI,
     .rule = RULE_UNEQUAL,
     .record = &S::acc_treatment_diff,
     .texts = {satterthwaite(), unequal_variances()}},
    {.condition = RNI,
     .rule = RULE_SPREAD_NA_NORMAL_RATIO,
     .record = &S::acc_period_diff,
     .texts = {both_sequences(), say(TRT, " "), difference(PERIOD), pooled(),
               equal_variances()}},
    {.condition = RNI,
     .rule = RULE_UNEQUAL,
     .record = &S::acc_period_diff,
     .texts = {satterthwaite(), unequal_variances()}},
    {.condition = ROI,
     .record = &S::acc_ab_diff,
     .texts = {difference(TRT), say(PERIOD, " "), say(METHOD, " "), say(VARIANCES, " ")}},
};

constexpr ColumnSpec kTTests[] = {
    treatment_column(),
    period_column(NI),
    method_column(),
    variances_column(),
    cvs_column(),
    stat("tValue", msg::COLUMN_COMPARISON_T_VALUE, Q::t_value),
    stat("DF", msg::COLUMN_COMPARISON_DF, Q::df),
    t_test_probt(),
};

// The texts of the first row of each test block: the treatment effect
// (pooled, then unequal), the period effect, and A - B.
constexpr RowText kTreatmentTexts[] = {difference(TRT), say(PERIOD, " "), pooled(), equal_variances()};
constexpr RowText kPeriodTexts[] = {say(TRT, " "), difference(PERIOD), pooled(), equal_variances()};
constexpr RowText kUnequalTexts[] = {satterthwaite(), unequal_variances()};
constexpr RowText kIgnorePeriodTexts[] = {difference(TRT), say(PERIOD, " ")};

// One row of the TTests or EquivLimits table: its condition, record,
// blocks and texts.
template <size_t N>
constexpr RowSpec test_row(uint8_t condition, AnalysisAccumulator* S::*record, TestResult AR::*test,
                           EquivalenceTest AR::*equivalence, EquivalenceTestUnequal AR::*unequal,
                           const RowText (&texts)[N]) {
  static_assert(N <= kMaxRowTexts);
  RowSpec row{};
  row.condition = condition;
  row.record = record;
  row.test = test;
  row.equivalence = equivalence;
  row.equivalence_unequal = unequal;
  for (size_t k = 0; k < N; ++k) row.texts[k] = texts[k];
  return row;
}

constexpr RowSpec kTTestsRows[] = {
    test_row(RNI, nullptr, &AR::treatment_test, nullptr, nullptr, kTreatmentTexts),
    test_row(RNI, nullptr, &AR::treatment_unequal_test, nullptr, nullptr, kUnequalTexts),
    test_row(RNI, nullptr, &AR::period_test, nullptr, nullptr, kPeriodTexts),
    test_row(RNI, nullptr, &AR::period_unequal_test, nullptr, nullptr, kUnequalTexts),
    test_row(ROI, nullptr, &AR::ab_test, nullptr, nullptr, kIgnorePeriodTexts),
};

constexpr auto kEquivLimits = join(Columns<5>{treatment_column(), period_column(NI), method_column(),
                                              variances_column(), cvs_column()},
                                   equivalence_limit_columns(CELL_LOWER_COMPARATOR, CELL_UPPER_COMPARATOR,
                                                             CELL_ASSESSMENT));

constexpr RowSpec kEquivLimitsRows[] = {
    test_row(RNI, &S::acc_treatment_diff, nullptr, &AR::treatment_equivalence, nullptr, kTreatmentTexts),
    test_row(RNI, &S::acc_treatment_diff, nullptr, nullptr, &AR::treatment_unequal_equivalence,
             kUnequalTexts),
    test_row(RNI, &S::acc_period_diff, nullptr, &AR::period_equivalence, nullptr, kPeriodTexts),
    test_row(RNI, &S::acc_period_diff, nullptr, nullptr, &AR::period_unequal_equivalence, kUnequalTexts),
    test_row(ROI, &S::acc_ab_diff, nullptr, &AR::ab_equivalence, nullptr, kIgnorePeriodTexts),
};

constexpr auto kEquivTests = join(Columns<5>{treatment_column(), period_column(NI), method_column(),
                                             variances_column(), cvs_column()},
                                  equivalence_test_columns(TEST));

// Three rows for each block of EquivLimits, in the same order; the first
// row of a block writes that block's texts.
constexpr auto kEquivTestsRows =
    join(equivalence_test_rows(RNI, &AR::treatment_equivalence, nullptr, TEST, kTreatmentTexts),
         equivalence_test_rows(RNI, nullptr, &AR::treatment_unequal_equivalence, TEST, kUnequalTexts),
         equivalence_test_rows(RNI, &AR::period_equivalence, nullptr, TEST, kPeriodTexts),
         equivalence_test_rows(RNI, nullptr, &AR::period_unequal_equivalence, TEST, kUnequalTexts),
         equivalence_test_rows(ROI, &AR::ab_equivalence, nullptr, TEST, kIgnorePeriodTexts));

constexpr auto kEquality = equality_columns(METHOD);
constexpr auto kEqualityRows = equality_rows(&AR::treatment_equality_test, METHOD);

constexpr TableSpec kTables[] = {
    {0, "CrossoverVarInfo", msg::TABLE_CROSSOVER_VAR_INFO, false, TABLE_ALWAYS, DYN_NONE, 0, kVarInfo,
     std::size(kVarInfo), kVarInfoRows, std::size(kVarInfoRows)},
    {1, "Statistics", msg::TABLE_COMPARISON_STATISTICS, false, TABLE_ALWAYS, DYN_NONE, 0, kStatistics.data(),
     std::size(kStatistics), kStatisticsRows, std::size(kStatisticsRows)},
    {2, "ConfLimits", msg::TABLE_COMPARISON_CONF_LIMITS, true, TABLE_NOT_RATIO_FORMS,
     DYN_CONF_MEAN | DYN_CONF_SPREAD, 0, kConfLimits.data(), std::size(kConfLimits), kConfLimitsRows,
     std::size(kConfLimitsRows), 1},
    {3, "TTests", msg::TABLE_COMPARISON_TTESTS, false, TABLE_NOT_TOST, DYN_NONE, 0, kTTests, std::size(kTTests),
     kTTestsRows, std::size(kTTestsRows), 1},
    {4, "EquivLimits", msg::TABLE_EQUIV_LIMITS, true, TABLE_ONLY_TOST | TABLE_NOT_RATIO_FORMS, DYN_CONF_EQUIV, 0,
     kEquivLimits.data(), std::size(kEquivLimits), kEquivLimitsRows, std::size(kEquivLimitsRows), 1},
    {5, "EquivTests", msg::TABLE_EQUIV_TESTS, false, TABLE_ONLY_TOST, DYN_NONE, 0, kEquivTests.data(),
     std::size(kEquivTests), kEquivTestsRows.data(), std::size(kEquivTestsRows), 1},
    {6, "Equality", msg::TABLE_EQUALITY, true, TABLE_NOT_IGNORE_PERIOD, DYN_NONE, 0, kEquality.data(),
     std::size(kEquality), kEqualityRows.data(), std::size(kEqualityRows)},
};

constexpr ColumnSpec kLead[] = {
    lead("ResponseVariables", msg::COLUMN_RESPONSE_VARIABLES, WidthRule::pair_plus_one, "_printResponseVariables"),
};

// Crossover: CELL_PAIR and CELL_SECOND take the two response names first
// (every table that reads either cell rewrites it in its first row), then
// the lead cell both, one blank between.
void write_lead_cells(BorvaState* state) {
  const AnalysisAccumulator& a = state->acc_main[state->current_analysis];
  const VariableName first = variable_name(state, a.variable);
  const VariableName second = variable_name(state, a.second_variable);
  set_cell_text(state, CELL_PAIR, first.text, first.length);
  set_cell_text(state, CELL_SECOND, second.text, second.length);
  set_cell_text(state, CELL_LEAD, "", 0);
  int32_t used = 0;
  append_to_cell(state, CELL_LEAD, &used, first.text, first.length);
  append_to_cell(state, CELL_LEAD, &used, " ", 1);
  append_to_cell(state, CELL_LEAD, &used, second.text, second.length);
}

constexpr DesignSpec kCrossover{7, kLead, std::size(kLead), kTables, std::size(kTables), &write_lead_cells};

}  // namespace

const DesignSpec& crossover_design() { return kCrossover; }

}  // namespace zav::tables
