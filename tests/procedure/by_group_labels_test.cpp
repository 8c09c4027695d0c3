// Level and treatment labels of every BY group show whole: a later group
// whose labels are longer than the first group's gets tables measured on
// its own labels.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/step_run.h"

namespace {

using step_test::StepRun;
using step_test::text;

const char* const kData =
    "g,c,x,p1,p2,t1,t2\n"
    "1,a,1,1,2,A,B\n"
    "1,a,2,2,3,A,B\n"
    "1,b,3,3,3,B,A\n"
    "1,b,4,4,3.5,B,A\n"
    "2,verylonglevel1,1,1,2,verylongtreatA,verylongtreatB\n"
    "2,verylonglevel1,2,2,2.5,verylongtreatA,verylongtreatB\n"
    "2,verylonglevel2,3,3,4,verylongtreatB,verylongtreatA\n"
    "2,verylonglevel2,4.5,4,3,verylongtreatB,verylongtreatA\n"
    "3,u,1,1,2,X,Y\n"
    "3,u,2,2,2.5,X,Y\n"
    "3,v,3,3,4,Y,X\n"
    "3,v,4.5,4,3,Y,X\n";

// The texts of column `column` over every row of every instance of `table`.
std::set<std::string> column_texts(const StepRun& run, const char* table, const char* column) {
  std::set<std::string> out;
  for (const auto* t : run.tables(table))
    for (size_t row = 0; row < t->rows.size(); ++row) out.insert(text(*t, row, column));
  return out;
}

TEST(ByGroupLabels, LaterGroupsShowTheirLabelsWhole) {
  StepRun run = step_test::run_step("BORVA DATA=d; BY g; CLASS c; VAR x; RUN;", {{"D", kData}});
  ASSERT_EQ(run.result.return_code, 0) << run.log_text();
  std::set<std::string> classes = column_texts(run, "Statistics", "Class");
  EXPECT_TRUE(classes.count("verylonglevel1")) << run.log_text();
  EXPECT_TRUE(classes.count("verylonglevel2"));
  EXPECT_TRUE(classes.count("a"));
  EXPECT_TRUE(classes.count("u"));  // a shorter group after a longer one
  EXPECT_TRUE(run.result.leftover_objects.empty());

  run = step_test::run_step("BORVA DATA=d; BY g; VAR p1 p2 / CROSSOVER=(t1 t2); RUN;", {{"D", kData}});
  ASSERT_EQ(run.result.return_code, 0) << run.log_text();
  const std::set<std::string> treatments = column_texts(run, "Statistics", "Treatment");
  EXPECT_TRUE(treatments.count("verylongtreatA")) << run.log_text();
  EXPECT_TRUE(treatments.count("verylongtreatB"));
  EXPECT_TRUE(treatments.count("A"));
  EXPECT_TRUE(run.result.leftover_objects.empty());
}

}  // namespace
