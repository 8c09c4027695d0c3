// Every fatal and warning path of the step's set-up, option checks, reading
// and plot requests, on one table of cases: the program and data, the
// catalogue message the step must log and the return code it must end
// with. Then the failures the host makes: every allocation of the step
// failing in turn, and the output objects it refuses.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "host_api.h"
#include "common/step_run.h"
#include "parser/parser_messages.h"

namespace {

using step_test::StepRun;
using zav::CATALOG_HOST;
using zav::CATALOG_PROCEDURE;
using platform::parser::CATALOG_PARSER;

const char* const kNumbers =
    "g,x,y,z,f,w,c,t1,t2,tc1,tc2,tl\n"
    "1,4.2,3.9,1.0,1,1.0,a,1,2,A,B,AA\n"
    "1,5.1,4.4,2.5,2,0.5,b,2,1,B,A,BB\n"
    "1,3.9,4.1,2.0,1,2.0,a,1,2,A,B,AA\n"
    "1,6.3,5.0,1.5,3,1.5,b,2,1,B,A,BB\n";

const char* const kThreeLevels =
    "c,x\n"
    "a,1\nb,2\nc,3\na,2\n";
const char* const kOneLevel =
    "c,x\n"
    "a,1\na,2\n";
const char* const kNoFreq =
    "x,f\n"
    "1,.\n2,0.5\n";
const char* const kNotPositive =
    "x\n"
    "1.5\n-2\n0\n3.5\n";
const char* const kSameTreatments =
    "y1,y2,t1,t2\n"
    "1,2,1,1\n";
const char* const kBadSequence =
    "y1,y2,t1,t2\n"
    "1,2,1,2\n3,4,1,1\n";
const char* const kCharacterOnly =
    "name\n"
    "a\nb\n";
const char* const kSummary =
    "_TYPE_,x\n"
    "N,5\nMEAN,2\nSTD,1\n";
const char* const kEmpty = "x\n";
const char* const kAllMissing =
    "x,y\n"
    "1,\n2,.\n";
const char* const kOutOfOrder =
    "g,x\n"
    "2,1\n1,2\n";

struct Case {
  const char* name;
  const char* program;
  const char* data;
  int32_t catalog;
  int32_t message;  // 0: no message expected
  int32_t return_code;
};

const Case kCases[] = {
    // Set-up.
    {"paired_with_var", "BORVA DATA=d; PAIRED x*y; VAR z; RUN;", kNumbers, CATALOG_PROCEDURE, 33, 3000},
    {"paired_with_class", "BORVA DATA=d; PAIRED x*y; CLASS c; RUN;", kNumbers, CATALOG_PROCEDURE, 34, 3000},
    {"crossover_with_paired", "BORVA DATA=d; VAR x y / CROSSOVER=(t1 t2); PAIRED x*y; RUN;", kNumbers,
     CATALOG_PROCEDURE, 60, 3000},
    {"crossover_with_class", "BORVA DATA=d; VAR x y / CROSSOVER=(t1 t2); CLASS c; RUN;", kNumbers, CATALOG_PROCEDURE,
     61, 3000},
    {"crossover_odd", "BORVA DATA=d; VAR x y z / CROSSOVER=(t1 t2); RUN;", kNumbers, CATALOG_PROCEDURE, 63, 3000},
    {"no_variables", "BORVA DATA=d; RUN;", kCharacterOnly, CATALOG_PROCEDURE, 4, 1008},
    {"summary_with_freq", "BORVA DATA=d; VAR x; FREQ x; RUN;", kSummary, CATALOG_PROCEDURE, 35, 1008},
    {"no_pair", "BORVA DATA=d; PAIRED x*x; RUN;", kNumbers, CATALOG_PROCEDURE, 46, 1008},
    {"pair_lengths", "BORVA DATA=d; PAIRED (x y):z; RUN;", kNumbers, CATALOG_PROCEDURE, 36, 3000},
    // No observations reach the analysis: a warning, return code 4.
    {"empty_dataset", "BORVA DATA=d; VAR x; RUN;", kEmpty, CATALOG_PROCEDURE, 9, 4},
    {"all_values_missing", "BORVA DATA=d; VAR y; RUN;", kAllMissing, CATALOG_PROCEDURE, 9, 4},
    // The host parser hands the BY statement to the data set and ends the
    // step itself when the groups are out of order.
    {"by_out_of_order", "BORVA DATA=d; VAR x; BY g; RUN;", kOutOfOrder, CATALOG_HOST, 942, 3000},
    // Option checks.
    {"test_diff_and_ratio", "BORVA DATA=d TEST=DIFF TEST=RATIO; PAIRED x*y; RUN;", kNumbers, CATALOG_PROCEDURE, 106,
     3000},
    {"dist_both", "BORVA DATA=d DIST=NORMAL DIST=LOGNORMAL; VAR x; RUN;", kNumbers, CATALOG_PROCEDURE, 107, 3000},
    {"lognormal_diff", "BORVA DATA=d DIST=LOGNORMAL TEST=DIFF; PAIRED x*y; RUN;", kNumbers, CATALOG_PROCEDURE, 108,
     3000},
    {"test_one_sample", "BORVA DATA=d TEST=RATIO; VAR x; RUN;", kNumbers, CATALOG_PROCEDURE, 111, 3000},
    {"lognormal_summary", "BORVA DATA=d DIST=LOGNORMAL; VAR x; RUN;", kSummary, CATALOG_PROCEDURE, 120, 3000},
    {"crossover_normal_ratio", "BORVA DATA=d TEST=RATIO DIST=NORMAL; VAR x y / CROSSOVER=(t1 t2); RUN;", kNumbers,
     CATALOG_PROCEDURE, 72, 3000},
    {"sides_number", "BORVA DATA=d SIDES=1; VAR x; RUN;", kNumbers, CATALOG_PROCEDURE, 69, 3000},
    {"cochran_one_sample", "BORVA DATA=d COCHRAN; VAR x; RUN;", kNumbers, CATALOG_PROCEDURE, 30, 4},
    {"cochran_weight", "BORVA DATA=d COCHRAN; CLASS c; VAR x; WEIGHT w; RUN;", kNumbers, CATALOG_PROCEDURE, 301, 4},
    {"cochran_one_sided", "BORVA DATA=d COCHRAN SIDES=U; CLASS c; VAR x; RUN;", kNumbers, CATALOG_PROCEDURE, 302, 4},
    {"cochran_tost", "BORVA DATA=d COCHRAN TOST(-1, 1); CLASS c; VAR x; RUN;", kNumbers, CATALOG_PROCEDURE, 303, 4},
    {"ratio_h0", "BORVA DATA=d TEST=RATIO H0=0; PAIRED x*y; RUN;", kNumbers, CATALOG_PROCEDURE, 109, 3000},
    // ALPHA= is range-checked by the host parser already (its message 9).
    {"alpha_one", "BORVA DATA=d ALPHA=1; VAR x; RUN;", kNumbers, CATALOG_PARSER, 9, 3000},
    {"alpha_high_ok", "BORVA DATA=d ALPHA=0.999; VAR x; RUN;", kNumbers, 0, 0, 0},
    {"tost_sides", "BORVA DATA=d TOST(3, 6) SIDES=L; VAR x; RUN;", kNumbers, CATALOG_PROCEDURE, 101, 4},
    {"tost_h0_two_bounds", "BORVA DATA=d TOST(3, 6) H0=4; VAR x; RUN;", kNumbers, CATALOG_PROCEDURE, 102, 4},
    {"tost_not_increasing", "BORVA DATA=d TOST(1, 1); VAR x; RUN;", kNumbers, CATALOG_PROCEDURE, 103, 3000},
    {"tost_ratio_bound", "BORVA DATA=d TEST=RATIO TOST(0, 2); PAIRED x*y; RUN;", kNumbers, CATALOG_PROCEDURE, 110,
     3000},
    {"tost_wrong_side_h0", "BORVA DATA=d TOST(-0.5) H0=0; VAR x; RUN;", kNumbers, CATALOG_PROCEDURE, 104, 3000},
    {"tost_wrong_side", "BORVA DATA=d TOST(-0.5); VAR x; RUN;", kNumbers, CATALOG_PROCEDURE, 105, 3000},
    {"tost_ratio_wrong_side_h0", "BORVA DATA=d TEST=RATIO TOST(0.5) H0=1; PAIRED x*y; RUN;", kNumbers,
     CATALOG_PROCEDURE, 112, 3000},
    {"tost_ratio_wrong_side", "BORVA DATA=d TEST=RATIO TOST(0.5); PAIRED x*y; RUN;", kNumbers, CATALOG_PROCEDURE, 113,
     3000},
    {"ci_equal_normal_ratio", "BORVA DATA=d TEST=RATIO DIST=NORMAL CI=EQUAL; PAIRED x*y; RUN;", kNumbers,
     CATALOG_PROCEDURE, 114, 4},
    {"ci_umpu_normal_ratio", "BORVA DATA=d TEST=RATIO DIST=NORMAL CI=UMPU; PAIRED x*y; RUN;", kNumbers,
     CATALOG_PROCEDURE, 115, 4},
    {"treatment_types", "BORVA DATA=d; VAR x y / CROSSOVER=(t1 tc2); RUN;", kNumbers, CATALOG_PROCEDURE, 64, 3000},
    {"treatment_widths", "BORVA DATA=d; VAR x y / CROSSOVER=(tc1 tl); RUN;", kNumbers, CATALOG_PROCEDURE, 65, 3000},
    // Plot requests.
    {"plot_profiles_one_sample", "BORVA DATA=d PLOTS=PROFILES; VAR x; RUN;", kNumbers, CATALOG_PROCEDURE, 128, 3000},
    {"plot_agreement_two_sample", "BORVA DATA=d PLOTS=AGREEMENT; CLASS c; VAR x; RUN;", kNumbers, CATALOG_PROCEDURE,
     131, 3000},
    {"plot_summary_crossover", "BORVA DATA=d PLOTS=SUMMARY; VAR x y / CROSSOVER=(t1 t2); RUN;", kNumbers,
     CATALOG_PROCEDURE, 132, 3000},
    {"plot_showh0_tost", "BORVA DATA=d PLOTS(SHOWH0) TOST(3, 6); VAR x; RUN;", kNumbers, CATALOG_PROCEDURE, 133, 3000},
    {"plot_interval_type", "BORVA DATA=d PLOTS=INTERVAL(TYPE=PERGROUP); VAR x; RUN;", kNumbers, CATALOG_PROCEDURE, 134,
     3000},
    {"plot_interval_ratio", "BORVA DATA=d TEST=RATIO DIST=NORMAL PLOTS=ALL PLOTS=INTERVAL; PAIRED x*y; RUN;", kNumbers,
     CATALOG_PROCEDURE, 138, 3000},
    // Reading a BY group.
    // Results past the largest double are shown missing with a note: the
    // CV of logarithms 690 apart, a ratio of 1e312 (below). Weighted
    // deviations whose products pass it are read scaled down, and here
    // every result is finite (the standard deviation sqrt(5e319)).
    {"lognormal_overflow", "BORVA DATA=d DIST=LOGNORMAL; VAR x; RUN;", "x\n1e300\n1e-12\n", CATALOG_PROCEDURE, 147,
     0},
    {"weighted_deviation_overflow", "BORVA DATA=d; VAR x; WEIGHT w; RUN;", "x,w\n1,1e300\n1e10,1e300\n",
     CATALOG_PROCEDURE, 0, 0},
    // A sum of weights that would pass the largest double ends the group
    // instead of trapping.
    {"weight_sum_overflow", "BORVA DATA=d; VAR x; WEIGHT w; RUN;", "x,w\n1,1.7e308\n2,1.7e308\n", CATALOG_PROCEDURE, 7,
     112},
    {"ratio_overflow", "BORVA DATA=d TEST=RATIO DIST=NORMAL; PAIRED x*y; RUN;", "x,y\n1e300,1e-12\n2,1\n",
     CATALOG_PROCEDURE, 147, 0},
    {"third_level", "BORVA DATA=d; CLASS c; VAR x; RUN;", kThreeLevels, CATALOG_PROCEDURE, 8, 112},
    {"one_level", "BORVA DATA=d; CLASS c; VAR x; RUN;", kOneLevel, CATALOG_PROCEDURE, 10, 112},
    {"none_passed_freq", "BORVA DATA=d; VAR x; FREQ f; RUN;", kNoFreq, CATALOG_PROCEDURE, 38, 112},
    {"not_positive", "BORVA DATA=d DIST=LOGNORMAL; VAR x; RUN;", kNotPositive, CATALOG_PROCEDURE, 116, 4},
    {"same_treatments", "BORVA DATA=d; VAR y1 y2 / CROSSOVER=(t1 t2); RUN;", kSameTreatments, CATALOG_PROCEDURE, 66,
     112},
    {"bad_sequence", "BORVA DATA=d; VAR y1 y2 / CROSSOVER=(t1 t2); RUN;", kBadSequence, CATALOG_PROCEDURE, 67, 112},
};

// The messages of a group that cannot be analysed, or loses observations,
// say what the step has: "this BY group" under BY (the host adds the group),
// "the data" without; and the CLASS messages name the variable and the
// levels found.
TEST(StepFailures, GroupMessagesSayWhatTheStepHas) {
  struct Message {
    const char* program;
    const char* data;
    int32_t number;
    const char* text;
  };
  const char* const by_levels = "s,c,x\n1,a,1\n1,b,2\n1,c,3\n2,a,1\n2,a,2\n";
  const Message cases[] = {
      {"BORVA DATA=d; CLASS c; VAR x; RUN;", "c,x\nb,1\nb,2\nb,3\n", 10,
       "The CLASS variable c has only one level, b, in the data; it is not analysed."},
      {"BORVA DATA=d; BY s; CLASS c; VAR x; RUN;", by_levels, 10,
       "The CLASS variable c has only one level, a, in this BY group; it is not analysed."},
      {"BORVA DATA=d; CLASS c; VAR x; RUN;", "c,x\nu,1\nv,2\nv,3\nw,4\nx,5\n", 8,
       "The CLASS variable c has more than two levels, the first three found being u, v and w; these observations "
       "are not analysed."},
      {"BORVA DATA=d; BY s; CLASS c; VAR x; RUN;", by_levels, 8,
       "The CLASS variable c has more than two levels, the first three found being a, b and c;"},
      // Numeric levels are named as formatted, without the format's blanks.
      {"BORVA DATA=d; CLASS c; VAR x; RUN;", "c,x\n10,1\n2,2\n10,3\n300,4\n", 8,
       "the first three found being 10, 2 and 300;"},
      {"BORVA DATA=d; VAR x; FREQ f; RUN;", "x,f\n1,0\n2,0.5\n", 38,
       "No observation in the data has a valid frequency; it is not analysed."},
      {"BORVA DATA=d; CLASS c; VAR x; FREQ f; WEIGHT w; RUN;", "c,x,f,w\na,1,0,1\nb,2,1,0\n", 38,
       "No observation in the data has a valid CLASS level, frequency and weight; it is not analysed."},
      {"BORVA DATA=d; BY s; VAR x; WEIGHT w; RUN;", "s,x,w\n1,1,1\n1,2,2\n2,1,0\n", 38,
       "No observation in this BY group has a valid weight; it is not analysed."},
      {"BORVA DATA=d; VAR p1 p2 / CROSSOVER=(t1 t2); FREQ f; RUN;", "p1,p2,t1,t2,f\n1,2,A,B,0\n2,3,B,A,0\n", 71,
       "No observation in the data has valid treatment values and a valid frequency; it is not analysed."},
      {"BORVA DATA=d DIST=LOGNORMAL; VAR x; RUN;", "x\n1\n2\n0\n", 116,
       "1 values that are not positive were left out of the lognormal analyses of the data."},
      {"BORVA DATA=d DIST=LOGNORMAL; BY s; VAR x; RUN;", "s,x\n1,1\n1,2\n1,-1\n", 116,
       "left out of the lognormal analyses of this BY group."},
      {"BORVA DATA=d TEST=RATIO DIST=NORMAL; PAIRED x*y; RUN;", "x,y\n1,2\n2,3\n3,0\n4,4\n", 117,
       "1 observations with a denominator near zero were left out of the ratio analyses of the data."},
  };
  for (const Message& c : cases) {
    const StepRun run = step_test::run_step(c.program, {{"D", c.data}});
    EXPECT_TRUE(step_test::log_has(run.result, CATALOG_PROCEDURE, c.number, c.text))
        << c.program << "\n" << run.log_text();
    EXPECT_EQ(run.log_text().find("BY group") != std::string::npos, std::string(c.program).find("BY s") != std::string::npos)
        << run.log_text();
  }
}

class StepFailures : public ::testing::TestWithParam<Case> {};

TEST_P(StepFailures, MessageAndReturnCode) {
  const Case& c = GetParam();
  const StepRun run = step_test::run_step(c.program, {{"D", c.data}});
  EXPECT_EQ(run.result.return_code, c.return_code) << run.log_text();
  if (c.message != 0) {
    EXPECT_TRUE(run.logged(c.message, c.catalog)) << c.catalog << "/" << c.message << "\n" << run.log_text();
  }
  EXPECT_FALSE(run.result.trapped) << run.log_text();
  // No message of the step's own catalogue may be missing from the host's.
  for (const platform::LogEntry& e : run.result.log) EXPECT_NE(e.number, platform::HOST_MSG_UNKNOWN_MESSAGE) << e.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, StepFailures, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every allocation of a step failing in turn: the step ends with
// RC_OUT_OF_MEMORY (or, in the parser's part, with its own code), never
// with a crash, a trap or success, and (in strict mode) with nothing left
// behind, until the first n that is past the step's last allocation. One
// program of each design and of summary input.
struct SweepCase {
  const char* name;
  const char* program;
  const char* data;
};

const SweepCase kSweeps[] = {
    {"paired", "BORVA DATA=d NOBYVAR; PAIRED x*y y*z; BY g; FREQ f; RUN;", kNumbers},
    {"one_sample", "BORVA DATA=d H0=4 DIST=LOGNORMAL; VAR x y; BY g; WEIGHT w; RUN;", kNumbers},
    {"two_sample_cochran", "BORVA DATA=d COCHRAN; CLASS c; VAR x y; FREQ f; RUN;", kNumbers},
    {"crossover", "BORVA DATA=d TOST(-3, 3); VAR x y / CROSSOVER=(tc1 tc2); RUN;", kNumbers},
    {"summary_input", "BORVA DATA=d; CLASS c; VAR x; RUN;",
     "c,_TYPE_,x\na,N,5\na,MEAN,2\na,STD,1\nb,N,7\nb,MEAN,3\nb,STD,1.5\n"},
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

class AllocationSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(AllocationSweep, EveryAllocationFailure) {
  const SweepCase& c = GetParam();
  int64_t n = 1;
  for (; n < 600; ++n) {
    const StepRun run = step_test::run_step(c.program, {{"D", c.data}}, n);
    ASSERT_FALSE(run.result.trapped) << n << run.log_text();
    EXPECT_TRUE(run.result.leftovers.empty()) << "allocation " << n << "\n" << run.log_text();
    EXPECT_TRUE(run.result.leftover_objects.empty()) << "allocation " << n << "\n" << run.log_text();
    if (run.result.return_code == 0) break;
    EXPECT_GE(run.result.return_code, 1008) << n << run.log_text();
  }
  EXPECT_GT(n, 5);
  EXPECT_LT(n, 600) << "the step never ran through";
}

INSTANTIATE_TEST_SUITE_P(Programs, AllocationSweep, ::testing::ValuesIn(kSweeps),
                         [](const auto& info) { return std::string(info.param.name); });

// Output objects the host refuses end the step with RC_SYSTEM_ERROR and the
// refusal's status in the log, with every block and object of the step
// released: the output manager, an output group, a table, the end of a
// table's columns and the opening of a table's output.
TEST(StepFailuresInjected, RefusedObjects) {
  constexpr int32_t kRefused = -77;
  struct Refusal {
    int32_t message;
    int32_t occurrence;
  };
  for (const Refusal& r : {Refusal{zav::MSG_CREATE_OBJECT, 1}, Refusal{zav::MSG_CREATE_OBJECT, 2},
                           Refusal{zav::MSG_CREATE_OBJECT, 3}, Refusal{zav::MSG_OPEN_GROUP, 1},
                           Refusal{zav::MSG_END_COLUMNS, 1}, Refusal{zav::MSG_END_COLUMNS, 2},
                           Refusal{zav::MSG_OPEN_OUTPUT, 1}, Refusal{zav::MSG_OPEN_OUTPUT, 2}}) {
    platform::inject_message_status(r.message, r.occurrence, kRefused);
    const StepRun run = step_test::run_step("BORVA DATA=d; CLASS c; VAR x; RUN;", {{"D", kNumbers}});
    const std::string at = std::to_string(r.message) + " #" + std::to_string(r.occurrence) + "\n" + run.log_text();
    EXPECT_EQ(run.result.return_code, 1012) << at;
    EXPECT_TRUE(run.result.leftovers.empty()) << at;
    EXPECT_TRUE(run.result.leftover_objects.empty()) << at;
    EXPECT_TRUE(run.logged(909, CATALOG_HOST)) << at;  // the host's note of the refused status
    EXPECT_FALSE(run.result.trapped) << at;
  }
}

}  // namespace
