// The distinct values of a column, by which layers tell lines, groups and
// subjects apart: each row numbered by its value in the order the values
// first come, whichever way the values are looked up (whole numbers close
// together through a table from the least, others through a hash table).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graph_fixtures.h"
#include "render/distinct_values.h"

namespace platform::render {
namespace {

struct NumberCase {
  const char* what;
  std::vector<double> values;
  std::vector<int> of_row;      // each row's value's number, -1 for none
  std::vector<double> numbers;  // the values in order of first rows
};

TEST(DistinctValues, RowsNumberedByTheirValuesInTheOrderTheyFirstCome) {
  const double inf = HUGE_VAL, miss = zav_test::kMissing;
  const std::vector<NumberCase> cases = {
      {"subjects, each in two rows, one missing", {1, 1, 2, 2, miss, 3, 3}, {0, 0, 1, 1, -1, 2, 2}, {1, 2, 3}},
      {"first come, first numbered", {5, 3, 5, 4}, {0, 1, 0, 2}, {5, 3, 4}},
      {"-0 and 0 one value", {-0.0, 0, 1, -0.0}, {0, 0, 1, 0}, {0, 1}},
      {"subjects 1,000,001 and 1,000,002 apart", {1000001, 1000002, 1000001}, {0, 1, 0}, {1000001, 1000002}},
      {"negative whole numbers", {-3, -1, -3, -2}, {0, 1, 0, 2}, {-3, -1, -2}},
      {"whole numbers far apart", {0, 1e9, 5, 1e9}, {0, 1, 2, 1}, {0, 1e9, 5}},
      {"whole numbers past 2^53", {9007199254740994.0, 1, 9007199254740994.0}, {0, 1, 0}, {9007199254740994.0, 1}},
      {"fractions", {0.5, 0.25, 0.5}, {0, 1, 0}, {0.5, 0.25}},
      {"infinities are no values", {inf, 2, -inf, 2}, {-1, 0, -1, 0}, {2}},
      {"nothing but missing values", {miss, miss}, {-1, -1}, {}},
  };
  for (const NumberCase& c : cases) {
    const output::DataObjectRecord d = zav_test::data_object("D", {{"Y", c.values}});
    const output::GraphRecord g = zav_test::graph("G", "ProfilesP", {{"_BY", "Y"}}, {&d});
    const GraphInputs in(g, {&d});
    const Input by{"by", Read::column, "_BY", 0, false};
    const DistinctValues v = distinct_values(&by, in, c.values.size());
    EXPECT_TRUE(v.numeric) << c.what;
    EXPECT_EQ(v.of_row, c.of_row) << c.what;
    EXPECT_EQ(v.numbers, c.numbers) << c.what;
    for (double x : v.numbers) EXPECT_FALSE(x == 0 && std::signbit(x)) << c.what << ": 0 kept as -0";
    // Fewer rows than the object has: only theirs are numbered.
    const DistinctValues first = distinct_values(&by, in, 2);
    EXPECT_EQ(first.of_row, std::vector<int>(c.of_row.begin(), c.of_row.begin() + 2)) << c.what;
  }
}

TEST(DistinctValues, TextsWithoutTheirBlanksAndBlankRowsWithoutAValue) {
  // The fixture pads each text with blanks, as a character cell holds it.
  const output::DataObjectRecord d = zav_test::data_object("D", {{"G", {}, {"B-A", "A-B", "", "B-A", "A-B "}}});
  const output::GraphRecord g = zav_test::graph("G", "ProfilesP", {{"_BY", "G"}}, {&d});
  const GraphInputs in(g, {&d});
  const Input by{"by", Read::column, "_BY", 0, false};
  const DistinctValues v = distinct_values(&by, in, 5);
  EXPECT_FALSE(v.numeric);
  EXPECT_EQ(v.of_row, (std::vector<int>{0, 1, -1, 0, 1}));
  EXPECT_EQ(v.texts, (std::vector<std::string>{"B-A", "A-B"}));
  // An input naming no column numbers no row.
  const Input none{"by", Read::column, "_NONE", 0, false};
  EXPECT_EQ(distinct_values(&none, in, 3).of_row, (std::vector<int>{-1, -1, -1}));
}

}  // namespace
}  // namespace platform::render
