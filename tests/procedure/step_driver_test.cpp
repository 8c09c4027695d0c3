// The step driver through the stand-in host: the default layout (one output
// group per analysis with its heading and notes) and the NOBYVAR layout
// (table-major), several VAR and PAIRED analyses in one step, the table
// selection of the options, the read paths of the data set handle, and the
// step's return code when BY groups fail.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "data/session.h"
#include "common/step_run.h"

namespace {

using step_test::number;
using step_test::StepRun;
using step_test::text;
using platform::output::NoteRecord;
using platform::output::TitleEvent;

const char* const kData =
    "g,x,y,z,f,w\n"
    "1,4.2,3.9,1.0,1,1.0\n"
    "1,5.1,4.4,2.5,2,0.5\n"
    "1,3.9,4.1,2.0,1,2.0\n"
    "1,6.3,5.0,1.5,3,1.5\n"
    "2,7.1,6.0,3.0,1,1.0\n"
    "2,6.4,6.8,2.2,1,1.0\n"
    "2,8.2,7.0,2.9,2,1.0\n";

// The heading lines (line 3 subtitles) the step set, in order.
std::vector<std::string> headings(const StepRun& run) {
  std::vector<std::string> out;
  for (const TitleEvent& t : run.recording->titles)
    if (!t.clear && t.line == 3 && t.subtitle) out.push_back(t.text);
  return out;
}

std::vector<const NoteRecord*> notes(const StepRun& run) {
  std::vector<const NoteRecord*> out;
  for (const auto& entry : run.recording->outputs)
    if (const auto* n = std::get_if<NoteRecord>(&entry)) out.push_back(n);
  return out;
}

// Three analyses in two BY groups: six output groups, each headed by its
// variable, tables defined once and written once per analysis.
TEST(StepDriver, DefaultLayoutOneGroupPerAnalysis) {
  const StepRun run = step_test::run_step("BORVA DATA=obs; VAR x y z; BY g; RUN;", {{"OBS", kData}});
  ASSERT_EQ(run.result.return_code, 0) << run.log_text();
  const auto h = headings(run);
  ASSERT_EQ(h.size(), 6u);
  EXPECT_NE(h[0].find("x"), std::string::npos);
  EXPECT_NE(h[1].find("y"), std::string::npos);
  EXPECT_NE(h[5].find("z"), std::string::npos);
  const auto stats = run.tables("Statistics");
  ASSERT_EQ(stats.size(), 6u);
  for (const auto* t : stats) EXPECT_EQ(t->rows.size(), 1u);
  EXPECT_EQ(text(*stats[4], 0, "Variable"), "y");
  EXPECT_DOUBLE_EQ(number(*stats[3], 0, "N"), 3.0);
  EXPECT_TRUE(run.result.leftovers.empty());
  EXPECT_TRUE(run.result.leftover_objects.empty());
  EXPECT_TRUE(run.recording->violations.empty());
}

// NOBYVAR: one instance of each table per BY group with a row per analysis,
// and no group headings.
TEST(StepDriver, NobyvarIsTableMajor) {
  const StepRun run = step_test::run_step("BORVA DATA=obs NOBYVAR; VAR x y z; BY g; RUN;", {{"OBS", kData}});
  ASSERT_EQ(run.result.return_code, 0) << run.log_text();
  EXPECT_TRUE(headings(run).empty());
  const auto stats = run.tables("Statistics");
  ASSERT_EQ(stats.size(), 2u);
  ASSERT_EQ(stats[0]->rows.size(), 3u);
  EXPECT_EQ(text(*stats[0], 2, "Variable"), "z");
  EXPECT_EQ(run.tables("TTests").size(), 2u);
  EXPECT_TRUE(run.result.leftover_objects.empty());
}

// Several PAIRED requests: pairs come request by request, the right side
// fastest within "*"; each pair gets its heading "first - second".
TEST(StepDriver, SeveralPairs) {
  const StepRun run = step_test::run_step("BORVA DATA=obs; PAIRED (x y)*z x:y; RUN;", {{"OBS", kData}});
  ASSERT_EQ(run.result.return_code, 0) << run.log_text();
  const auto stats = run.tables("Statistics");
  ASSERT_EQ(stats.size(), 3u);
  EXPECT_EQ(text(*stats[0], 0, "Difference"), "x - z");
  EXPECT_EQ(text(*stats[1], 0, "Difference"), "y - z");
  EXPECT_EQ(text(*stats[2], 0, "Difference"), "x - y");
  const auto h = headings(run);
  ASSERT_EQ(h.size(), 3u);
  EXPECT_NE(h[2].find("x - y"), std::string::npos);
  // x - y over all seven rows: mean of the differences.
  const double d[] = {0.3, 0.7, -0.2, 1.3, 1.1, -0.4, 1.2};
  double mean = 0;
  for (double v : d) mean += v / 7;
  EXPECT_NEAR(number(*stats[2], 0, "Mean"), mean, 1e-14);
}

// The FREQ note comes before the WEIGHT note; for the second analysis of a
// group the FREQ note carries update mode 1 (it is recorded either way).
TEST(StepDriver, FreqAndWeightNotes) {
  const StepRun run = step_test::run_step("BORVA DATA=obs; VAR x y; FREQ f; WEIGHT w; RUN;", {{"OBS", kData}});
  ASSERT_EQ(run.result.return_code, 0) << run.log_text();
  const auto n = notes(run);
  ASSERT_EQ(n.size(), 4u);
  EXPECT_EQ(n[0]->name, "BorvaFreqNote");
  EXPECT_EQ(n[1]->name, "BorvaWtNote");
  EXPECT_NE(n[0]->text.find("f"), std::string::npos);
  EXPECT_NE(n[1]->text.find("w"), std::string::npos);
}

// A ratio of normal means on a paired analysis is tested through the ratio
// forms: no ConfLimits table; TOST adds no EquivLimits either.
TEST(StepDriver, RatioFormsLeaveOutTheLimitTables) {
  StepRun run = step_test::run_step("BORVA DATA=obs TEST=RATIO DIST=NORMAL; PAIRED x*y; RUN;", {{"OBS", kData}});
  ASSERT_LE(run.result.return_code, 4) << run.log_text();
  EXPECT_EQ(run.tables("Statistics").size(), 1u);
  EXPECT_TRUE(run.tables("ConfLimits").empty());
  EXPECT_EQ(run.tables("TTests").size(), 1u);
  run = step_test::run_step("BORVA DATA=obs TEST=RATIO DIST=NORMAL TOST(0.8, 1.25); PAIRED x*y; RUN;",
                            {{"OBS", kData}});
  ASSERT_LE(run.result.return_code, 4) << run.log_text();
  EXPECT_TRUE(run.tables("EquivLimits").empty());
  EXPECT_EQ(run.tables("EquivTests").size(), 1u);
}

// CI=EQUAL, CI=UMPU and CI=NONE decide which dispersion limits are printed.
TEST(StepDriver, ConfidenceLimitChoice) {
  struct Case {
    const char* option;
    bool equal, umpu;
  };
  for (const Case& c : {Case{"", true, false}, Case{"CI=EQUAL", true, false}, Case{"CI=UMPU", false, true},
                        Case{"CI=NONE", false, false}, Case{"CI=EQUAL CI=NONE", false, false}}) {
    const StepRun run =
        step_test::run_step(std::string("BORVA DATA=obs ") + c.option + "; VAR x; RUN;", {{"OBS", kData}});
    ASSERT_EQ(run.result.return_code, 0) << c.option << run.log_text();
    const auto& conf = run.table("ConfLimits");
    for (const auto& col : conf.columns) {
      if (col.name == "LowerCLStdDev") {
        EXPECT_EQ(col.printed(), c.equal) << c.option;
      }
      if (col.name == "UMPULowerCLStdDev") {
        EXPECT_EQ(col.printed(), c.umpu) << c.option;
      }
    }
  }
}

// Both read paths of the data set handle (direct and through
// host_read_next), with and without the reader's fast transfer, and with
// every status checked, give the same statistics.
TEST(StepDriver, ReadPathsAgree) {
  std::vector<double> means;
  for (int mode = 0; mode < 8; ++mode) {
    platform::data::read_options() = platform::data::ReadOptions{(mode & 1) != 0, (mode & 2) != 0, (mode & 4) != 0};
    const StepRun run = step_test::run_step("BORVA DATA=obs; VAR x y; BY g; FREQ f; RUN;", {{"OBS", kData}});
    ASSERT_EQ(run.result.return_code, 0) << mode << run.log_text();
    for (const auto* t : run.tables("Statistics")) means.push_back(number(*t, 0, "Mean"));
  }
  platform::data::read_options() = platform::data::ReadOptions{};
  ASSERT_EQ(means.size(), 32u);
  for (size_t k = 4; k < means.size(); ++k) EXPECT_EQ(means[k], means[k % 4]) << k;
}

// BY groups that fail: in both layouts the failure raises the return code
// (112 for an error), and the good groups are still written.
TEST(StepDriver, GroupFailuresRaiseTheReturnCode) {
  // Group 1: a sum of weights past the largest double, so the group fails
  // with message 7; group 2 is fine.
  const char* overflow =
      "g,x,w\n"
      "1,1,1.7e308\n"
      "1,2,1.7e308\n"
      "2,1.5,1\n"
      "2,2.5,1\n";
  for (const char* layout : {"", "NOBYVAR"}) {
    const StepRun run = step_test::run_step(std::string("BORVA DATA=obs ") + layout + "; VAR x; BY g; WEIGHT w; RUN;",
                                            {{"OBS", overflow}});
    EXPECT_EQ(run.result.return_code, 112) << layout << run.log_text();
    EXPECT_TRUE(run.logged(7)) << layout;
    EXPECT_EQ(run.tables("Statistics").size(), 1u) << layout;
    EXPECT_TRUE(run.result.leftovers.empty()) << layout;
  }
}

// CLASS labels are made per BY group; the earlier groups' labels are freed,
// so a strict run of several groups leaves nothing behind.
TEST(StepDriver, TwoSampleGroupsLeaveNoBlocks) {
  const char* data =
      "g,c,x\n"
      "1,a,1.0\n1,b,2.0\n1,a,1.5\n1,b,2.5\n"
      "2,a,3.0\n2,b,4.0\n2,a,3.5\n2,b,4.5\n"
      "3,a,5.0\n3,b,6.0\n3,a,5.5\n3,b,6.5\n";
  const StepRun run = step_test::run_step("BORVA DATA=obs; CLASS c; VAR x; BY g; RUN;", {{"OBS", data}});
  EXPECT_EQ(run.result.return_code, 0) << run.log_text();
  EXPECT_TRUE(run.result.leftovers.empty()) << run.log_text();
  EXPECT_EQ(headings(run).size(), 3u);
}

}  // namespace
