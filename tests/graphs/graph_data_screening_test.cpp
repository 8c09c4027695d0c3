// The second pass over a BY group as the observation objects see it: which
// FREQ and WEIGHT values keep an observation and how often its rows repeat,
// the bound on the cells of one object and what a group that passes it
// writes, and the graphs of a group whose observation objects were given
// up: only those whose data exist are emitted, and the log names the rest.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "common/step_run.h"
#include "graphs/graph_cases.h"
#include "graphs/graph_contract.h"
#include "host_api.h"
#include "output/data_objects.h"
#include "output/output_system.h"
#include "graphs/objects_named.h"

using namespace zav;

namespace {

using platform::output::DataObjectRecord;

using graph_tests::objects_named;

// The "Y1" values of the one-sample object, rows in order; and the
// observation numbers of their first copies (0 for a repeat, whose
// "Observation" is missing).
struct OneSampleRows {
  std::vector<double> y;
  std::vector<double> first_copy;
};

OneSampleRows one_sample_rows(const step_test::StepRun& step) {
  OneSampleRows rows;
  const auto found = objects_named(step, "GraphData1Sample");
  if (found.size() != 1) {
    ADD_FAILURE() << "GraphData1Sample written " << found.size() << " times\n" << step.log_text();
    return rows;
  }
  const DataObjectRecord& d = *found[0];
  size_t y = 0, observation = 0;
  for (size_t k = 0; k < d.columns.size(); ++k) {
    if (d.columns[k].name == "Y1") y = k;
    if (d.columns[k].name == "Observation") observation = k;
  }
  for (const auto& row : d.rows) {
    rows.y.push_back(row[y].number);
    rows.first_copy.push_back(std::isnan(row[observation].number) ? 0 : row[observation].number);
  }
  return rows;
}

int32_t count_logged(const step_test::StepRun& step, int32_t catalog, int32_t number) {
  int32_t n = 0;
  for (const platform::LogEntry& e : step.result.log) n += e.catalog == catalog && e.number == number;
  return n;
}

// ---- FREQ and WEIGHT in the second pass

struct ScreenCase {
  const char* what;
  const char* statement;  // FREQ f; or WEIGHT w;
  const char* values;     // the column's five values, observations y = 1 to 5
  std::vector<double> y;  // the rows, in order
  std::vector<double> first_copy;
};

// A frequency counts by its floor, from 1 up to the largest int; a weight
// must be a number above the smallest normal double (2.2250738585072014e-308).
const ScreenCase kScreenCases[] = {
    {"frequencies by their floor", "FREQ f;", "1,2.9,1,0.99,3", {1, 2, 2, 3, 5, 5, 5}, {1, 2, 0, 3, 5, 0, 0}},
    {"frequencies missing, 0 and negative", "FREQ f;", ".,0,-2,1,1", {4, 5}, {4, 5}},
    // Frequencies too large to repeat as rows: every row once, carrying its
    // frequency (RowsCarryTheirFrequencies below), none left out.
    {"a frequency above the largest int: each row once", "FREQ f;", "1,3000000000,1,2147483648,1",
     {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
    {"weights 0, negative and missing", "WEIGHT w;", "0,-1,.,2,0.5", {4, 5}, {4, 5}},
    {"weights at and below the smallest normal double", "WEIGHT w;",
     "2.2250738585072014e-308,1e-310,4.9e-324,2.2250738585072019e-308,1e-300", {4, 5}, {4, 5}},
    {"a tiny positive weight above the bound keeps one row per frequency unit", "WEIGHT w;",
     "1e-307,1,1,1,1", {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
};

TEST(SecondPass, FreqAndWeightKeepOrDropEachObservationAndRepeatItsRows) {
  for (const ScreenCase& c : kScreenCases) {
    SCOPED_TRACE(c.what);
    const std::string column = std::string(c.statement).substr(0, 4) == "FREQ" ? "f" : "w";
    std::string csv = "y," + column + "\n";
    std::string values = c.values;
    for (int y = 1; y <= 5; ++y) {
      const size_t comma = values.find(',');
      csv += std::to_string(y) + "," + values.substr(0, comma) + "\n";
      values = comma == std::string::npos ? "" : values.substr(comma + 1);
    }
    const step_test::StepRun step =
        step_test::run_step(std::string("BORVA DATA=d; VAR y; ") + c.statement + " RUN;", {{"D", csv}});
    EXPECT_LE(step.result.return_code, 0) << step.log_text();
    EXPECT_FALSE(step.logged(870)) << step.log_text();
    EXPECT_FALSE(step.logged(871)) << step.log_text();
    EXPECT_FALSE(step.logged(879)) << step.log_text();
    const OneSampleRows rows = one_sample_rows(step);
    EXPECT_EQ(rows.y, c.y);
    EXPECT_EQ(rows.first_copy, c.first_copy);
    // Every graph the step made draws from the objects written.
    for (const auto* g : step.graphs())
      for (const std::string& d : g->data) EXPECT_FALSE(d.empty()) << g->name;
  }
}

// A frequency sum past the largest int: the rows cannot repeat that often,
// so each observation is one row with its frequency in a "Frequency"
// column, and the Q-Q plot, a point per observation, is left out with a
// NOTE that says why. Sums below keep the repeats and have no such column.
TEST(SecondPass, RowsCarryTheirFrequenciesPastTheLargestInt) {
  struct Case {
    const char* what;
    const char* frequencies;  // of y = 1, 2, 3, 10
    std::vector<double> column;  // the "Frequency" column; empty: none
    bool qq;
  };
  const std::vector<Case> cases = {
      {"one frequency of 3e9", "1,1,1,3000000000", {1, 1, 1, 3e9}, false},
      {"a sum past the largest int", "1,1,1073741824,1073741824", {1, 1, 1073741824, 1073741824}, false},
      {"small frequencies repeat", "1,2,1,1", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string csv = "y,f\n", values = c.frequencies;
    for (const char* y : {"1", "2", "3", "10"}) {
      const size_t comma = values.find(',');
      csv += std::string(y) + "," + values.substr(0, comma) + "\n";
      values = comma == std::string::npos ? "" : values.substr(comma + 1);
    }
    const step_test::StepRun step =
        step_test::run_step("BORVA DATA=d PLOTS=ALL; VAR y; FREQ f; RUN;", {{"D", csv}});
    EXPECT_LE(step.result.return_code, 0) << step.log_text();
    const auto found = objects_named(step, "GraphData1Sample");
    ASSERT_EQ(found.size(), 1u) << step.log_text();
    const DataObjectRecord& d = *found[0];
    std::vector<double> column;
    for (size_t k = 0; k < d.columns.size(); ++k)
      if (d.columns[k].name == "Frequency")
        for (const auto& row : d.rows) column.push_back(row[k].number);
    EXPECT_EQ(column, c.column);
    bool qq = false;
    for (const auto* g : step.graphs()) qq = qq || g->name == "QQPlot";
    EXPECT_EQ(qq, c.qq);
    EXPECT_EQ(count_logged(step, 181, 880), c.qq ? 0 : 1) << step.log_text();
    EXPECT_FALSE(step.logged(879)) << step.log_text();
  }
}

// ---- the cell bound of one object

// One object of a BY group takes at most 2^25 cells: 33554432 / 5 columns
// (two observation numbers, Y1 and the two band limits) = 6710886 rows, and
// with two analyses 33554432 / 8 = 4194304.
TEST(SecondPass, AnObjectPastTheCellBoundIsGivenUpWithAWarning) {
  struct Case {
    const char* program;
    const char* csv;
    int32_t bound;
  };
  const Case cases[] = {
      {"BORVA DATA=d; VAR y; FREQ f; RUN;", "y,f\n1,1\n2,6710887\n", 6710886},
      // The frequencies sum to 2^31 - 1 exactly: rows still repeat (past
      // it they carry their frequencies, RowsCarryTheirFrequencies above).
      {"BORVA DATA=d; VAR y; FREQ f; RUN;", "y,f\n1,2147483646\n2,1\n", 6710886},
      {"BORVA DATA=d; VAR y z; FREQ f; RUN;", "y,z,f\n1,1,4194305\n2,2,1\n", 4194304},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    const step_test::StepRun step = step_test::run_step(c.program, {{"D", c.csv}});
    EXPECT_EQ(step.result.return_code, 4);
    EXPECT_TRUE(step_test::log_has(step.result, 181, 870, "more than " + std::to_string(c.bound) + " rows"))
        << step.log_text();
    EXPECT_TRUE(objects_named(step, "GraphData1Sample").empty());
    EXPECT_EQ(objects_named(step, "GraphDataStats").size(), 1u);
    EXPECT_TRUE(step.clean());
  }
}

// ---- graphs of a group whose observation objects were given up

// A huge frequency passes the bound in group 2 only; group 1 draws every
// graph, group 2 only those of the statistics object. (The group's
// frequencies stay below 2^31 - 1 in sum, past which rows would carry
// them instead of repeating.)
const std::map<std::string, std::string> kByData = {
    {"D", "b,g,y,z,f\n1,u,1,2,1\n1,v,2,4,1\n1,u,3,3,1\n1,v,5,1,1\n"
          "2,u,1,2,1\n2,v,2,4,1073741800\n2,u,3,3,1\n2,v,5,1,1\n"}};

struct LeftOutCase {
  const char* what;
  std::string program;
  std::vector<std::string> group2_graphs;  // graph names of group 2, in order
  std::string note;                        // the text of 181/879 of group 2
};

const LeftOutCase kLeftOutCases[] = {
    {"one-sample", "BORVA DATA=d PLOTS=ALL; BY b; VAR y; FREQ f; RUN;", {"Interval"},
     "The graphs SummaryPanel, Histogram, BoxPlot, QQPlot of y are not drawn"},
    {"one-sample unpacked", "BORVA DATA=d PLOTS(UNPACK)=ALL; BY b; VAR y; FREQ f; RUN;", {"Interval"},
     "The graphs Histogram, BoxPlot, QQPlot of y are not drawn"},
    {"two-sample", "BORVA DATA=d PLOTS=ALL; BY b; CLASS g; VAR y; FREQ f; RUN;", {"Interval"},
     "The graphs SummaryPanel, Histogram, BoxPlot, QQPlot of y are not drawn"},
    {"paired", "BORVA DATA=d PLOTS=ALL; BY b; PAIRED y*z; FREQ f; RUN;", {"Interval"},
     "The graphs SummaryPanel, Histogram, BoxPlot, ProfilesPlot, AgreementPlot, QQPlot of y, z are not drawn"},
    {"crossover", "BORVA DATA=d PLOTS=ALL; BY b; VAR y z / CROSSOVER=(g g2); FREQ f; RUN;", {"Interval"},
     "The graphs Histogram, BoxPlot, ProfilesOverTrt, AgreementOfTreatments, QQPlot of y, z are not drawn"},
};

TEST(LeftOutGraphs, OnlyGraphsWhoseDataExistAreEmittedAndTheLogNamesTheOthers) {
  for (const LeftOutCase& c : kLeftOutCases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, std::string> data = kByData;
    if (c.program.find("CROSSOVER") != std::string::npos) {
      // Treatments in both periods, u then v (AB) or v then u (BA).
      data["D"] = "b,g,g2,y,z,f\n1,u,v,1,2,1\n1,v,u,2,4,1\n1,u,v,3,3,1\n1,v,u,5,1,1\n"
                  "2,u,v,1,2,1\n2,v,u,2,4,1073741800\n2,u,v,3,3,1\n2,v,u,5,1,1\n";
    }
    const step_test::StepRun step = step_test::run_step(c.program, data);
    EXPECT_EQ(step.result.return_code, 4) << step.log_text();
    EXPECT_EQ(count_logged(step, 181, 870), 1);
    ASSERT_EQ(count_logged(step, 181, 879), 1) << step.log_text();
    EXPECT_TRUE(step_test::log_has(step.result, 181, 879,
                                   c.note + ": the observation graph data they draw from were not written."))
        << step.log_text();
    std::vector<std::string> group1, group2;
    for (const auto* g : step.graphs()) {
      (g->by.at(0).formatted == "1" ? group1 : group2).push_back(g->name);
      for (const std::string& d : g->data) EXPECT_FALSE(d.empty()) << g->name;
    }
    EXPECT_GT(group1.size(), group2.size());
    EXPECT_EQ(group2, c.group2_graphs);
    // No output group is left without a graph; group 2 opens no summary
    // group.
    ASSERT_NE(step.recording, nullptr);
    int32_t summary_groups = 0;
    for (const auto& group : step.recording->groups) {
      EXPECT_GT(group.closed_at, group.opened_at) << group.name << " holds nothing";
      summary_groups += group.name == "SummaryPanel";
    }
    EXPECT_EQ(summary_groups, c.program.find("UNPACK") != std::string::npos ? 1 : 0);
    for (const std::string& v : graph_test::contract_violations(step.recording->outputs)) ADD_FAILURE() << v;
  }
}

// A second pass that reads nothing gives up the objects with an error, and
// the graphs that draw from them are left out as well.
int32_t idle_rewind(zav::DatasetHandle*, int32_t, void*) { return 1; }

TEST(LeftOutGraphs, ASecondPassThatReadsOtherwiseLeavesOutTheObservationGraphs) {
  const auto saved = platform::installed_entry<platform::service::host_rewind_by_group>();
  platform::install<platform::service::host_rewind_by_group>(&idle_rewind);
  const step_test::StepRun step =
      step_test::run_step("BORVA DATA=d PLOTS(ONLY)=(HISTOGRAM INTERVAL QQ); VAR y; RUN;", {{"D", "y\n1\n2\n4\n"}});
  platform::install<platform::service::host_rewind_by_group>(saved);
  EXPECT_TRUE(step.logged(871));
  EXPECT_TRUE(step_test::log_has(step.result, 181, 879, "The graphs Histogram, QQPlot of y are not drawn"))
      << step.log_text();
  EXPECT_EQ(graph_test::graph_heads(step),
            (std::vector<std::string>{"Interval [Graphics.Interval] data: GraphDataStats"}));
}

}  // namespace
