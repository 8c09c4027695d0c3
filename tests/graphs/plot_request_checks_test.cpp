// The checks of the PLOTS= requests made once per step: the warnings for
// plots that cannot be made (graphics off, summary-statistics input), each
// request a design cannot draw ending the step with its own error and the
// option return code, and of several conflicts only the first in the order
// of the checks reported.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/step_run.h"

namespace {

// One data set serves all the designs: c splits the six rows into two groups of three for the
// two-sample steps, t1 and t2 give the sequences A,B and B,A for the crossover, and x and y are
// the responses, also used as the pair.
const std::map<std::string, std::string> kRequestData = {
    {"D", "c,t1,t2,x,y\na,A,B,1,2\nb,B,A,2,4\na,A,B,3,3\nb,B,A,5,4\na,A,B,2,2\nb,B,A,4,6\n"}};

// Counts errors from any catalogue by the name of their severity. The name is made a std::string
// so that the comparison is of characters and not of pointers.
int32_t errors_logged(const step_test::StepRun& step) {
  int32_t n = 0;
  for (const platform::LogEntry& e : step.result.log) n += std::string(platform::severity_name(e.severity)) == "ERROR";
  return n;
}

struct ConflictCase {
  // Used only to name the case in the trace of a failed expectation.
  const char* what;
  const char* program;
  int32_t message;  // of catalogue 181
};

// Rows with two conflicts fix the order of the checks, which does not follow the order of the
// request. PLOTS=(AGREEMENT PROFILES) for one sample expects 128, the profiles error, although
// AGREEMENT alone gives 129 and is written first. Likewise TYPE=PERIOD TYPE=TREATMENT expects 118
// and not 119. Moving a check can change which number a row must expect.
const ConflictCase kConflicts[] = {
    {"agreement, one-sample", "BORVA DATA=d PLOTS=AGREEMENT; VAR x; RUN;", 129},
    {"profiles and agreement, one-sample: the first check", "BORVA DATA=d PLOTS=(AGREEMENT PROFILES); VAR x; RUN;", 128},
    {"profiles, two-sample", "BORVA DATA=d PLOTS=PROFILES; CLASS c; VAR x; RUN;", 130},
    {"interval of a crossover ratio of normal means with IGNOREPERIOD",
     "BORVA DATA=d TEST=RATIO DIST=NORMAL PLOTS=INTERVAL; VAR x y / CROSSOVER=(t1 t2) IGNOREPERIOD; RUN;", 139},
    {"INTERVAL(TYPE=TREATMENT), two-sample", "BORVA DATA=d PLOTS=INTERVAL(TYPE=TREATMENT); CLASS c; VAR x; RUN;", 118},
    {"INTERVAL(TYPE=PERIOD), two-sample", "BORVA DATA=d PLOTS=INTERVAL(TYPE=PERIOD); CLASS c; VAR x; RUN;", 119},
    {"treatment before period, two-sample",
     "BORVA DATA=d PLOTS=INTERVAL(TYPE=PERIOD TYPE=TREATMENT); CLASS c; VAR x; RUN;", 118},
    {"PERGROUP and TEST, two-sample", "BORVA DATA=d PLOTS=INTERVAL(TYPE=PERGROUP TYPE=TEST); CLASS c; VAR x; RUN;",
     121},
    {"INTERVAL(TYPE=TEST), crossover", "BORVA DATA=d PLOTS=INTERVAL(TYPE=TEST); VAR x y / CROSSOVER=(t1 t2); RUN;",
     122},
    {"PERGROUP and PERIOD, crossover",
     "BORVA DATA=d PLOTS=INTERVAL(TYPE=PERGROUP TYPE=PERIOD); VAR x y / CROSSOVER=(t1 t2); RUN;", 123},
    {"TREATMENT and PERIOD, crossover",
     "BORVA DATA=d PLOTS=INTERVAL(TYPE=TREATMENT TYPE=PERIOD); VAR x y / CROSSOVER=(t1 t2); RUN;", 123},
    {"INTERVAL(TYPE=PERIOD) with IGNOREPERIOD",
     "BORVA DATA=d PLOTS=INTERVAL(TYPE=PERIOD); VAR x y / CROSSOVER=(t1 t2) IGNOREPERIOD; RUN;", 136},
    {"PROFILES(TYPE=TREATMENT), paired", "BORVA DATA=d PLOTS=PROFILES(TYPE=TREATMENT); PAIRED x*y; RUN;", 124},
    {"PROFILES(TYPE=PERIOD), paired", "BORVA DATA=d PLOTS=PROFILES(TYPE=PERIOD); PAIRED x*y; RUN;", 124},
    {"AGREEMENT(TYPE=PERIOD), paired", "BORVA DATA=d PLOTS=AGREEMENT(TYPE=PERIOD); PAIRED x*y; RUN;", 125},
    {"both PROFILES types, crossover",
     "BORVA DATA=d PLOTS=PROFILES(TYPE=TREATMENT TYPE=PERIOD); VAR x y / CROSSOVER=(t1 t2); RUN;", 126},
    {"both AGREEMENT types, crossover",
     "BORVA DATA=d PLOTS=AGREEMENT(TYPE=TREATMENT TYPE=PERIOD); VAR x y / CROSSOVER=(t1 t2); RUN;", 127},
    {"summary before the interval type, crossover",
     "BORVA DATA=d PLOTS=(SUMMARY INTERVAL(TYPE=TEST)); VAR x y / CROSSOVER=(t1 t2); RUN;", 132},
    {"the PROFILES type before the AGREEMENT type, paired",
     "BORVA DATA=d PLOTS=(PROFILES(TYPE=PERIOD) AGREEMENT(TYPE=PERIOD)); PAIRED x*y; RUN;", 124},
};

TEST(PlotRequestChecks, EachConflictEndsTheStepWithItsOwnError) {
  // Every conflict is run with graphics off as well, because a request that the design cannot draw
  // must end the step even when no graph could be made.
  for (bool graphics : {true, false}) {
    for (const ConflictCase& c : kConflicts) {
      SCOPED_TRACE(std::string(c.what) + (graphics ? "" : ", graphics off"));
      step_test::StepOptions options;
      options.datasets = kRequestData;
      options.graphics = graphics;
      const step_test::StepRun step = step_test::run_step(c.program, options);
      EXPECT_EQ(step.result.return_code, 3000) << step.log_text();
      // With one argument the number is looked for in catalogue 181; the call with two gives the
      // message first and then its catalogue.
      EXPECT_TRUE(step.logged(c.message)) << step.log_text();
      EXPECT_EQ(errors_logged(step), 1) << step.log_text();  // the first conflict only
      // Every program in the table has a PLOTS option, so the graphics-off warning must appear
      // beside the error in the second round and be absent in the first. It does not add to the
      // count of errors above, which stays at one.
      EXPECT_EQ(step.logged(1104, 210), !graphics) << step.log_text();
      // The step has to end before it produces any results, not merely skip the graphs.
      EXPECT_TRUE(step.tables("Statistics").empty());
      EXPECT_TRUE(step.graphs().empty());
      EXPECT_TRUE(step.clean());
    }
  }
}

// 210/1104 for a PLOTS option with graphics off and 181/140 for one with
// summary-statistics input; neither without a PLOTS option. Both leave the
// return code and the tables alone.
TEST(PlotRequestChecks, PlotsThatCannotBeMadeAreWarnedOfOnlyWhenAsked) {
  // Each row holds one statistic of x, named by _TYPE_: five observations, mean 10, standard
  // deviation 1.5.
  const std::map<std::string, std::string> summary = {{"S", "_TYPE_,x\nN,5\nMEAN,10\nSTD,1.5\n"}};
  struct Case {
    const char* program;
    bool summary_input;
    bool graphics;
    // The two warnings are independent: summary input with graphics off expects both.
    bool warned_off, warned_summary;
  };
  // PLOTS=NONE is warned of too when graphics are off, so what counts is that the option was
  // given, not that it asks for a graph.
  const Case cases[] = {
      {"BORVA DATA=d PLOTS=HISTOGRAM; VAR x; RUN;", false, false, true, false},
      {"BORVA DATA=d PLOTS=NONE; VAR x; RUN;", false, false, true, false},
      {"BORVA DATA=d; VAR x; RUN;", false, false, false, false},
      {"BORVA DATA=d PLOTS=HISTOGRAM; VAR x; RUN;", false, true, false, false},
      {"BORVA DATA=s PLOTS=HISTOGRAM; VAR x; RUN;", true, true, false, true},
      {"BORVA DATA=s PLOTS(ONLY)=QQ; VAR x; RUN;", true, false, true, true},
      {"BORVA DATA=s; VAR x; RUN;", true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + (c.graphics ? "" : ", graphics off"));
    step_test::StepOptions options;
    // The choice must match the DATA= name in the program, since d exists only in one map and s
    // only in the other.
    options.datasets = c.summary_input ? summary : kRequestData;
    options.graphics = c.graphics;
    const step_test::StepRun step = step_test::run_step(c.program, options);
    EXPECT_EQ(step.logged(1104, 210), c.warned_off) << step.log_text();
    EXPECT_EQ(step.logged(140), c.warned_summary) << step.log_text();
    EXPECT_EQ(step.result.return_code, 0) << step.log_text();
    // One analysis variable gives one table, which shows that the analysis ran in spite of the
    // warnings.
    EXPECT_EQ(step.tables("TTests").size(), 1u);
    // Summary-statistics input and graphics off both make no graph.
    if (c.summary_input || !c.graphics) {
      // The one case not checked here is the histogram of raw data with graphics on.
      EXPECT_TRUE(step.graphs().empty());
    }
  }
}

}  // namespace
