// Which CLASS level or crossover sequence each observation reaches in the
// observation objects of a BY group, checked against the tables of the same
// step: for level texts of unequal lengths, formats wider than the values,
// value labels, data order and BY groups, every observation object holds as
// many rows as the Statistics table counts for its level or sequence, and
// the mean of its responses is the mean that table reports.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/step_run.h"
#include "output/data_objects.h"
#include "output/output_system.h"

namespace {

using platform::output::DataObjectRecord;

struct LevelCase {
  const char* what;
  std::string program;
  std::map<std::string, std::string> data;
  std::vector<std::string> levels;  // per BY group: the first level's (or treatment A's) text
};

std::vector<const DataObjectRecord*> levels_objects_named(const step_test::StepRun& step, const std::string& name) {
  std::vector<const DataObjectRecord*> out;
  for (const DataObjectRecord* d : platform::output::step_data_objects(step.result.step_number))
    if (d->name == name) out.push_back(d);
  return out;
}

int levels_column_of(const DataObjectRecord& d, const std::string& name) {
  for (size_t k = 0; k < d.columns.size(); ++k)
    if (d.columns[k].name == name) return static_cast<int>(k);
  ADD_FAILURE() << "no column " << name << " in " << d.name;
  return 0;
}

std::string trimmed(std::string t) {
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// The mean of a numeric column over rows [first, end); 0 without rows
// (the tests' traps forbid comparing a NaN).
double column_mean(const DataObjectRecord& d, const std::string& column, size_t first = 0) {
  const size_t c = static_cast<size_t>(levels_column_of(d, column));
  double sum = 0;
  size_t n = 0;
  for (size_t r = first; r < d.rows.size(); ++r) {
    sum += d.rows[r][c].number;
    ++n;
  }
  return n ? sum / static_cast<double>(n) : 0.0;
}

// Rows of the table whose columns hold the given texts.
size_t table_row(const platform::output::TableInstance& t, const std::map<std::string, std::string>& where) {
  for (size_t r = 0; r < t.rows.size(); ++r) {
    bool all = true;
    for (const auto& [column, value] : where) all = all && step_test::text(t, r, column) == value;
    if (all) return r;
  }
  ADD_FAILURE() << "no row of " << t.name << " with the texts asked";
  return 0;
}

// Two-sample: the rows of level k of the Statistics table are row k; the
// stacked object holds both seed rows, then one row per frequency unit.
const LevelCase kTwoSampleCases[] = {
    {"a first level shorter than the second", "BORVA DATA=t; CLASS g; VAR y; RUN;",
     {{"T", "g,y\nabcde,1\nab,2\nabcde,3\nab,4\nab,5\n"}}, {"ab"}},
    {"Drug and Placebo", "BORVA DATA=t; CLASS g; VAR y; RUN;",
     {{"T", "g,y\nPlacebo,3.1\nDrug,4.2\nDrug,5.0\nPlacebo,2.2\nDrug,6.1\nPlacebo,2.9\nDrug,4.4\n"}}, {"Drug"}},
    {"no and yes", "BORVA DATA=t; CLASS g; VAR y; RUN;",
     {{"T", "g,y\nyes,10\nno,12\nno,14\nyes,9\nno,11\n"}}, {"no"}},
    {"a format wider than every value", "BORVA DATA=t; CLASS g; VAR y; RUN;",
     {{"T", "g,y\nx,1\nyy,2\nx,4\nyy,3\nyy,7\n"}, {"T.META", "format g $8.\n"}}, {"x"}},
    {"numeric levels shown by value labels", "BORVA DATA=t; CLASS g; VAR y; RUN;",
     {{"T", "g,y\n2,3.1\n1,4.2\n1,5.0\n2,2.2\n1,6.1\n"},
      {"T.META", "value-label g 1 \"Drug\"\nvalue-label g 2 \"Placebo\"\n"}},
     {"Drug"}},
    {"the longer level first in data order", "BORVA DATA=t ORDER=DATA; CLASS g; VAR y; RUN;",
     {{"T", "g,y\nPlacebo,3\nDrug,4\nDrug,6\nPlacebo,2\nDrug,5\n"}}, {"Placebo"}},
    {"frequencies repeat the rows of each level", "BORVA DATA=t; CLASS g; VAR y; FREQ f; RUN;",
     {{"T", "g,y,f\nyes,10,2\nno,12,1\nno,14,3\nyes,9,1\nno,11,2\n"}}, {"no"}},
    {"BY groups of other level lengths", "BORVA DATA=t; BY k; CLASS g; VAR y; RUN;",
     {{"T", "k,g,y\n1,ab,1\n1,abcde,2\n1,ab,4\n2,Drug,3\n2,Placebo,5\n2,Placebo,8\n2,Drug,2\n"}},
     {"ab", "Drug"}},
};

TEST(ObservationLevels, EachTwoSampleObservationReachesTheObjectOfItsLevel) {
  for (const LevelCase& c : kTwoSampleCases) {
    SCOPED_TRACE(c.what);
    const step_test::StepRun step = step_test::run_step(c.program, c.data);
    ASSERT_EQ(step.result.return_code, 0) << step.log_text();
    const auto stats = step.tables("Statistics");
    const auto stacked = levels_objects_named(step, "GraphData2SampleStacked");
    const auto class1 = levels_objects_named(step, "GraphData2SampleClass1");
    const auto class2 = levels_objects_named(step, "GraphData2SampleClass2");
    ASSERT_EQ(stats.size(), c.levels.size());
    ASSERT_EQ(stacked.size(), c.levels.size());
    ASSERT_EQ(class1.size(), c.levels.size());
    ASSERT_EQ(class2.size(), c.levels.size());
    for (size_t b = 0; b < c.levels.size(); ++b) {
      SCOPED_TRACE(b);
      const platform::output::TableInstance& t = *stats[b];
      ASSERT_EQ(step_test::text(t, 0, "Class"), c.levels[b]);
      const std::string second = step_test::text(t, 1, "Class");
      const double n1 = step_test::number(t, 0, "N"), n2 = step_test::number(t, 1, "N");
      EXPECT_EQ(static_cast<double>(class1[b]->rows.size()), n1);
      EXPECT_EQ(static_cast<double>(class2[b]->rows.size()), n2);
      EXPECT_NEAR(column_mean(*class1[b], "Y11"), step_test::number(t, 0, "Mean"), 1e-12);
      EXPECT_NEAR(column_mean(*class2[b], "Y21"), step_test::number(t, 1, "Mean"), 1e-12);
      // The stacked object: the two seed rows, then each observation under
      // its own level's text.
      const DataObjectRecord& s = *stacked[b];
      ASSERT_EQ(static_cast<double>(s.rows.size()), 2 + n1 + n2);
      const size_t cls = static_cast<size_t>(levels_column_of(s, "Class"));
      EXPECT_EQ(trimmed(s.rows[0][cls].text), c.levels[b]);
      EXPECT_EQ(trimmed(s.rows[1][cls].text), second);
      double in_first = 0;
      for (size_t r = 2; r < s.rows.size(); ++r) {
        const std::string level = trimmed(s.rows[r][cls].text);
        EXPECT_TRUE(level == c.levels[b] || level == second) << level;
        in_first += level == c.levels[b];
      }
      EXPECT_EQ(in_first, n1);
    }
  }
}

// Crossover: sequence 1 gives treatment A in period 1. The Statistics table
// counts each sequence on its period-1 row.
const LevelCase kCrossoverCases[] = {
    {"Ref and Test", "BORVA DATA=x; VAR y1 y2 / CROSSOVER=(t1 t2); RUN;",
     {{"X", "y1,y2,t1,t2\n1,2,Ref,Test\n3,5,Test,Ref\n2,4,Ref,Test\n7,6,Test,Ref\n4,4,Ref,Test\n"}}, {"Ref"}},
    {"the first subject in the second sequence", "BORVA DATA=x; VAR y1 y2 / CROSSOVER=(t1 t2); RUN;",
     {{"X", "y1,y2,t1,t2\n3,5,Test,Ref\n1,2,Ref,Test\n7,6,Test,Ref\n2,4,Ref,Test\n6,9,Test,Ref\n"}}, {"Ref"}},
    {"a format wider than the treatments", "BORVA DATA=x; VAR y1 y2 / CROSSOVER=(t1 t2); RUN;",
     {{"X", "y1,y2,t1,t2\n1,2,A,BB\n3,5,BB,A\n2,4,A,BB\n7,6,BB,A\n"},
      {"X.META", "format t1 $6.\nformat t2 $6.\n"}},
     {"A"}},
    {"numeric treatments shown by value labels", "BORVA DATA=x; VAR y1 y2 / CROSSOVER=(t1 t2); RUN;",
     {{"X", "y1,y2,t1,t2\n1,2,1,2\n3,5,2,1\n2,4,1,2\n7,6,2,1\n5,5,2,1\n"},
      {"X.META", "value-label t1 1 \"Ref\"\nvalue-label t1 2 \"Test\"\n"
                 "value-label t2 1 \"Ref\"\nvalue-label t2 2 \"Test\"\n"}},
     {"Ref"}},
    {"frequencies", "BORVA DATA=x; VAR y1 y2 / CROSSOVER=(t1 t2); FREQ f; RUN;",
     {{"X", "y1,y2,t1,t2,f\n1,2,Ref,Test,2\n3,5,Test,Ref,1\n2,4,Ref,Test,1\n7,6,Test,Ref,3\n"}}, {"Ref"}},
};

TEST(ObservationLevels, EachCrossoverSubjectReachesTheObjectsOfItsSequence) {
  for (const LevelCase& c : kCrossoverCases) {
    SCOPED_TRACE(c.what);
    const step_test::StepRun step = step_test::run_step(c.program, c.data);
    ASSERT_EQ(step.result.return_code, 0) << step.log_text();
    const platform::output::TableInstance& t = step.table("Statistics");
    const size_t ab = table_row(t, {{"Sequence", "1"}, {"Period", "1"}});
    const size_t ba = table_row(t, {{"Sequence", "2"}, {"Period", "1"}});
    EXPECT_EQ(step_test::text(t, ab, "Treatment"), c.levels[0]);
    const double n1 = step_test::number(t, ab, "N"), n2 = step_test::number(t, ba, "N");
    const auto seq1 = levels_objects_named(step, "GraphDataABBASeq1");
    const auto seq2 = levels_objects_named(step, "GraphDataABBASeq2");
    const auto stacked = levels_objects_named(step, "GraphDataABBAStacked");
    const auto semi = levels_objects_named(step, "GraphDataABBASemistacked");
    ASSERT_TRUE(seq1.size() == 1 && seq2.size() == 1 && stacked.size() == 1 && semi.size() == 1);
    EXPECT_EQ(static_cast<double>(seq1[0]->rows.size()), n1);
    EXPECT_EQ(static_cast<double>(seq2[0]->rows.size()), n2);
    // Sequence 1 has A in period 1, sequence 2 has B in period 1.
    EXPECT_NEAR(column_mean(*seq1[0], "YA11"), step_test::number(t, ab, "Mean"), 1e-12);
    EXPECT_NEAR(column_mean(*seq2[0], "YB11"), step_test::number(t, ba, "Mean"), 1e-12);
    EXPECT_EQ(static_cast<double>(stacked[0]->rows.size()), 4 + 2 * (n1 + n2));
    EXPECT_EQ(static_cast<double>(semi[0]->rows.size()), 2 + n1 + n2);
    // Past the seed rows, the semistacked rows of sequence 1 number n1.
    const size_t sequence = static_cast<size_t>(levels_column_of(*semi[0], "Sequence"));
    double first = 0;
    for (size_t r = 2; r < semi[0]->rows.size(); ++r) first += semi[0]->rows[r][sequence].number == 1;
    EXPECT_EQ(first, n1);
  }
}

}  // namespace
