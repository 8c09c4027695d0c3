// Level and treatment labels of every BY group show whole: a later group
// whose labels are longer than the first group's gets tables measured on
// its own labels.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/step_run.h"
#include "output/data_objects.h"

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

// Level texts shorter than the variable's width end at their last
// character, and the labels' length is the longer one's: the graph data's
// Class column is as wide as the longer level, the texts built from a label
// carry no blanks, and a later BY group whose level is one character longer
// than any before gets its tables measured again (here the 14 e's, which the
// tables measured on the 13 c's would cut).
TEST(ByGroupLabels, LabelsEndAtTheirLastCharacter) {
  const StepRun run = step_test::run_step(
      "BORVA DATA=d; BY g; CLASS c; VAR x; RUN;",
      {{"D", "g,c,x\n1,A,1\n1,A,2\n1,BB,3\n1,BB,5\n2,ccccccccccccc,1\n2,ccccccccccccc,2\n2,d,3\n2,d,5\n"
             "3,eeeeeeeeeeeeee,1\n3,eeeeeeeeeeeeee,2\n3,f,3\n3,f,5\n"}});
  ASSERT_EQ(run.result.return_code, 0) << run.log_text();
  const auto statistics = run.tables("Statistics");
  ASSERT_EQ(statistics.size(), 3u);
  EXPECT_EQ(text(*statistics[0], 0, "Class"), "A");
  EXPECT_EQ(text(*statistics[0], 1, "Class"), "BB");
  EXPECT_EQ(text(*statistics[1], 0, "Class"), "ccccccccccccc");
  EXPECT_EQ(text(*statistics[2], 0, "Class"), "eeeeeeeeeeeeee");
  EXPECT_EQ(text(run.table("ConfLimits", 2), 0, "Class"), "eeeeeeeeeeeeee");
  std::vector<int32_t> lengths;
  for (const auto* d : platform::output::step_data_objects(run.result.step_number)) {
    if (d->name != "GraphData2SampleStacked") continue;
    const platform::output::ColumnRecord* c = d->column("Class");
    ASSERT_NE(c, nullptr);
    lengths.push_back(c->length);
  }
  EXPECT_EQ(lengths, (std::vector<int32_t>{2, 13, 14}));
  std::vector<std::string> labels;
  for (const auto* g : run.graphs())
    for (const auto& a : g->dynamics)
      if (a.name == "_CLASS1") labels.push_back(a.value.text);
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.front(), "A");
}

}  // namespace
