// The columns and rows of the seven AB/BA crossover tables
// (CrossoverVarInfo, Statistics, ConfLimits, TTests, EquivLimits,
// EquivTests, Equality), described once: each column's name, label, form,
// the options that keep it, its cell or the quantity it shows; each row's
// record or result block, its rule and its texts. IGNOREPERIOD keeps rows
// 1 to 4 and the A - B row of the Statistics and ConfLimits tables and one
// block of the test tables. The definition and the row writer both walk
// this description.
#include <iterator>

#include "tables/listed_spec.h"

namespace zav::tables {

namespace {

using namespace listed;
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
                 PERIOD = CELL_PERIOD, SEQUENCE = CELL_SEQUENCE;

constexpr ColumnSpec sequence_column() { return text("Sequence", 749, SEQUENCE, WidthRule::messages, NI, 510); }
constexpr ColumnSpec treatment_column() { return text("Treatment", 745, TRT, WidthRule::treatment_levels); }
constexpr ColumnSpec period_column(uint8_t condition) {
  return text("Period", 746, PERIOD, WidthRule::difference_text, condition);
}
constexpr ColumnSpec method_column() { return text("Method", 721, METHOD, WidthRule::method, NI); }
constexpr ColumnSpec variances_column() {
  return text("Variances", 722, VARIANCES, WidthRule::messages, NI | NOT_LOGNORMAL, 24, 23);
}
constexpr ColumnSpec cvs_column() {
  return text("CVs", 649, VARIANCES, WidthRule::messages, NI | ONLY_LOGNORMAL, 24, 23);
}

constexpr ColumnSpec kVarInfo[] = {
    ColumnSpec{"Period", 746, ColumnForm::one_char, ALWAYS, TEST, TextRole::none, WidthRule::one},
    text("Response", 747, CELL_LOWER_COMPARATOR, WidthRule::variable_name),
    text("Treatment", 745, CELL_UPPER_COMPARATOR, WidthRule::treatment_names),
};

constexpr RowSpec kVarInfoRows[] = {
    {.texts = {say(TEST, "1"), response_name(7, 0), treatment_name(8, 0)}},
    {.texts = {say(TEST, "2"), response_name(7, 1), treatment_name(8, 1)}},
};

constexpr auto kStatistics = join(Columns<3>{sequence_column(), treatment_column(), period_column(ALWAYS)},
                                  statistics_number_columns(NORM, LOG));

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
     .texts = {message(SEQUENCE, 510), difference(TRT), say(PERIOD, " ")}},
    {.condition = RNI,
     .rule = RULE_SPREAD_NA_NORMAL_RATIO,
     .record = &S::acc_period_diff,
     .texts = {message(SEQUENCE, 510), say(TRT, " "), difference(PERIOD)}},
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
     .texts = {message(SEQUENCE, 510), difference(TRT), say(PERIOD, " "), message(METHOD, 752),
               message(VARIANCES, 24)}},
    {.condition = RNI,
     .rule = RULE_UNEQUAL,
     .record = &S::acc_treatment_diff,
     .texts = {message(METHOD, 28), message(VARIANCES, 23)}},
    {.condition = RNI,
     .rule = RULE_SPREAD_NA_NORMAL_RATIO,
     .record = &S::acc_period_diff,
     .texts = {message(SEQUENCE, 510), say(TRT, " "), difference(PERIOD), message(METHOD, 752),
               message(VARIANCES, 24)}},
    {.condition = RNI,
     .rule = RULE_UNEQUAL,
     .record = &S::acc_period_diff,
     .texts = {message(METHOD, 28), message(VARIANCES, 23)}},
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
    stat("tValue", 723, Q::t_value),
    stat("DF", 724, Q::df),
    probt(623, 624, 625, Q::prob),
};

// The texts of the first row of each test block: the treatment effect
// (pooled, then unequal), the period effect, and A - B.
constexpr RowText kTreatmentTexts[] = {difference(TRT), say(PERIOD, " "), message(METHOD, 752),
                                       message(VARIANCES, 24)};
constexpr RowText kPeriodTexts[] = {say(TRT, " "), difference(PERIOD), message(METHOD, 752),
                                    message(VARIANCES, 24)};
constexpr RowText kUnequalTexts[] = {message(METHOD, 28), message(VARIANCES, 23)};
constexpr RowText kIgnorePeriodTexts[] = {difference(TRT), say(PERIOD, " ")};

// One row of a test table: its condition, record, blocks, part and texts.
template <size_t N>
constexpr RowSpec test_row(uint8_t condition, AnalysisAccumulator* S::*record, TestResult AR::*test,
                           EquivalenceTest AR::*equivalence, EquivalenceTestUnequal AR::*unequal,
                           EquivalencePart part, const RowText (&texts)[N], RowText extra = {}) {
  RowSpec row{};
  row.condition = condition;
  row.record = record;
  row.test = test;
  row.equivalence = equivalence;
  row.equivalence_unequal = unequal;
  row.part = part;
  size_t k = 0;
  for (; k < N; ++k) row.texts[k] = texts[k];
  row.texts[k] = extra;
  return row;
}

constexpr RowText kNone[] = {RowText{}};

constexpr RowSpec kTTestsRows[] = {
    test_row(RNI, nullptr, &AR::treatment_test, nullptr, nullptr, EquivalencePart::lower, kTreatmentTexts),
    test_row(RNI, nullptr, &AR::treatment_unequal_test, nullptr, nullptr, EquivalencePart::lower, kUnequalTexts),
    test_row(RNI, nullptr, &AR::period_test, nullptr, nullptr, EquivalencePart::lower, kPeriodTexts),
    test_row(RNI, nullptr, &AR::period_unequal_test, nullptr, nullptr, EquivalencePart::lower, kUnequalTexts),
    test_row(ROI, nullptr, &AR::ab_test, nullptr, nullptr, EquivalencePart::lower, kIgnorePeriodTexts),
};

constexpr auto kEquivLimits = join(Columns<5>{treatment_column(), period_column(NI), method_column(),
                                              variances_column(), cvs_column()},
                                   equivalence_limit_columns(7, 8, 9));

constexpr auto LOWER = EquivalencePart::lower;
constexpr auto UPPER = EquivalencePart::upper;
constexpr auto OVERALL = EquivalencePart::overall;

constexpr RowSpec kEquivLimitsRows[] = {
    test_row(RNI, &S::acc_treatment_diff, nullptr, &AR::treatment_equivalence, nullptr, LOWER, kTreatmentTexts),
    test_row(RNI, &S::acc_treatment_diff, nullptr, nullptr, &AR::treatment_unequal_equivalence, LOWER,
             kUnequalTexts),
    test_row(RNI, &S::acc_period_diff, nullptr, &AR::period_equivalence, nullptr, LOWER, kPeriodTexts),
    test_row(RNI, &S::acc_period_diff, nullptr, nullptr, &AR::period_unequal_equivalence, LOWER, kUnequalTexts),
    test_row(ROI, &S::acc_ab_diff, nullptr, &AR::ab_equivalence, nullptr, LOWER, kIgnorePeriodTexts),
};

constexpr auto kEquivTests = join(Columns<5>{treatment_column(), period_column(NI), method_column(),
                                             variances_column(), cvs_column()},
                                  equivalence_test_columns(TEST));

// Three rows for each block of EquivLimits, in the same order; the first
// row of a block writes that block's texts.
constexpr RowSpec kEquivTestsRows[] = {
    test_row(RNI, nullptr, nullptr, &AR::treatment_equivalence, nullptr, LOWER, kTreatmentTexts, message(TEST, 505)),
    test_row(RNI, nullptr, nullptr, &AR::treatment_equivalence, nullptr, UPPER, kNone, message(TEST, 504)),
    test_row(RNI, nullptr, nullptr, &AR::treatment_equivalence, nullptr, OVERALL, kNone, message(TEST, 506)),
    test_row(RNI, nullptr, nullptr, nullptr, &AR::treatment_unequal_equivalence, LOWER, kUnequalTexts,
             message(TEST, 505)),
    test_row(RNI, nullptr, nullptr, nullptr, &AR::treatment_unequal_equivalence, UPPER, kNone, message(TEST, 504)),
    test_row(RNI, nullptr, nullptr, nullptr, &AR::treatment_unequal_equivalence, OVERALL, kNone,
             message(TEST, 506)),
    test_row(RNI, nullptr, nullptr, &AR::period_equivalence, nullptr, LOWER, kPeriodTexts, message(TEST, 505)),
    test_row(RNI, nullptr, nullptr, &AR::period_equivalence, nullptr, UPPER, kNone, message(TEST, 504)),
    test_row(RNI, nullptr, nullptr, &AR::period_equivalence, nullptr, OVERALL, kNone, message(TEST, 506)),
    test_row(RNI, nullptr, nullptr, nullptr, &AR::period_unequal_equivalence, LOWER, kUnequalTexts,
             message(TEST, 505)),
    test_row(RNI, nullptr, nullptr, nullptr, &AR::period_unequal_equivalence, UPPER, kNone, message(TEST, 504)),
    test_row(RNI, nullptr, nullptr, nullptr, &AR::period_unequal_equivalence, OVERALL, kNone, message(TEST, 506)),
    test_row(ROI, nullptr, nullptr, &AR::ab_equivalence, nullptr, LOWER, kIgnorePeriodTexts, message(TEST, 505)),
    test_row(ROI, nullptr, nullptr, &AR::ab_equivalence, nullptr, UPPER, kNone, message(TEST, 504)),
    test_row(ROI, nullptr, nullptr, &AR::ab_equivalence, nullptr, OVERALL, kNone, message(TEST, 506)),
};

constexpr ColumnSpec kEquality[] = {
    text("Method", 731, METHOD, WidthRule::messages, ALWAYS, 509),
    stat("NumDF", 733, Q::f_num_df),
    stat("DenDF", 734, Q::f_den_df),
    stat("FValue", 732, Q::f_value),
    number("ProbF", 735, ColumnForm::probability, Q::f_prob),
};

constexpr RowSpec kEqualityRows[] = {
    {.folded_f = &AR::treatment_equality_test, .texts = {message(METHOD, 509)}},
};

constexpr TableSpec kTables[] = {
    {0, "CrossoverVarInfo", 642, false, TABLE_ALWAYS, DYN_NONE, 0, 0, kVarInfo, std::size(kVarInfo), kVarInfoRows,
     std::size(kVarInfoRows)},
    {1, "Statistics", 700, false, TABLE_ALWAYS, DYN_NONE, 0, 0, kStatistics.data(), std::size(kStatistics),
     kStatisticsRows, std::size(kStatisticsRows)},
    {2, "ConfLimits", 713, true, TABLE_NOT_RATIO_FORMS, DYN_CONF_MEAN | DYN_CONF_SPREAD, 0, 0, kConfLimits.data(),
     std::size(kConfLimits), kConfLimitsRows, std::size(kConfLimitsRows), 1},
    {3, "TTests", 720, false, TABLE_NOT_TOST, DYN_NONE, 0, 0, kTTests, std::size(kTTests), kTTestsRows,
     std::size(kTTestsRows), 1},
    {4, "EquivLimits", 640, true, TABLE_ONLY_TOST | TABLE_NOT_RATIO_FORMS, DYN_CONF_EQUIV, 0, 0, kEquivLimits.data(),
     std::size(kEquivLimits), kEquivLimitsRows, std::size(kEquivLimitsRows), 1},
    {5, "EquivTests", 641, false, TABLE_ONLY_TOST, DYN_NONE, 0, 0, kEquivTests.data(), std::size(kEquivTests),
     kEquivTestsRows, std::size(kEquivTestsRows), 1},
    {6, "Equality", 730, true, TABLE_NOT_IGNORE_PERIOD, DYN_NONE, 0, 0, kEquality, std::size(kEquality),
     kEqualityRows, std::size(kEqualityRows)},
};

constexpr ColumnSpec kLead[] = {
    lead("ResponseVariables", 748, WidthRule::pair_plus_one, "_printResponseVariables"),
};

constexpr DesignSpec kCrossover{7, kLead, std::size(kLead), kTables, std::size(kTables)};

}  // namespace

const DesignSpec& crossover_design() { return kCrossover; }

}  // namespace zav::tables
