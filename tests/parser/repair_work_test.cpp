// Repairing syntax errors costs work in proportion to the statement's
// length: four times the bad items cost at most about four times the
// work, counted by the parser (tokens examined, stack symbols fed, bytes
// read to place the errors), so that the check holds in every build and
// under any load. Finding each error's line by counting line ends from the
// statement's start made it quadratic.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "parser_harness.h"

namespace parser_test {
namespace {

struct LinearRepairCase {
  const char* name;
  std::string (*statement)(int n);  // a statement of n bad items, each a syntax error repaired
};

void PrintTo(const LinearRepairCase& c, std::ostream* os) { *os << c.name; }

std::string repeated_items(const char* item, int n) {
  std::string items;
  for (int i = 0; i < n; ++i) items += item;
  return items;
}

const LinearRepairCase kLinearRepairCases[] = {
    {"plots_items_on_one_line",
     [](int n) { return "BORVA DATA=scores PLOTS=(" + repeated_items("box() ", n) + "); VAR y;"; }},
    {"plots_items_a_line_each",
     [](int n) { return "BORVA DATA=scores PLOTS=(" + repeated_items("box()\n", n) + "); VAR y;"; }},
    // The comment grows with the items: its bytes are read once, not once
    // for every error after it.
    {"after_a_long_comment",
     [](int n) {
       return "BORVA DATA=scores /*" + std::string(400u * n, 'x') + "*/ PLOTS=(" + repeated_items("box() ", n) +
              "); VAR y;";
     }},
    {"stray_tokens_in_a_list", [](int n) { return "BORVA DATA=scores;\nVAR y" + repeated_items(" % y y", n) + ";"; }},
};

class LinearRepair : public ::testing::TestWithParam<LinearRepairCase> {};

TEST_P(LinearRepair, FourTimesTheErrorsCostAtMostFourTimesTheWork) {
  const LinearRepairCase& c = GetParam();
  constexpr int kItems = 200;
  const auto small = parse(c.statement(kItems));
  const auto large = parse(c.statement(4 * kItems));
  // Every item is an error of its own (one more may follow at the end).
  EXPECT_GE(small->work.errors, static_cast<unsigned>(kItems)) << small->log.all.substr(0, 2000);
  EXPECT_LE(small->work.errors, static_cast<unsigned>(kItems + 1));
  EXPECT_GE(large->work.errors, 4u * kItems);
  EXPECT_LE(large->work.errors, 4u * kItems + 1);
  ASSERT_GT(small->work.total(), 0u);
  // A fixed part (the statement's start) and a part per error and per byte:
  // the ratio stays below 4, never near the 16 of a quadratic.
  const double ratio = static_cast<double>(large->work.total()) / static_cast<double>(small->work.total());
  EXPECT_LE(ratio, 4.2) << "work " << small->work.total() << " -> " << large->work.total() << " (tokens "
                        << small->work.tokens_examined << " -> " << large->work.tokens_examined << ", symbols "
                        << small->work.symbols_fed << " -> " << large->work.symbols_fed << ", bytes "
                        << small->work.bytes_scanned << " -> " << large->work.bytes_scanned << ")";
  EXPECT_GE(ratio, 2.0);  // the count does follow the errors
}

INSTANTIATE_TEST_SUITE_P(Shapes, LinearRepair, ::testing::ValuesIn(kLinearRepairCases),
                         [](const ::testing::TestParamInfo<LinearRepairCase>& info) { return info.param.name; });

// A statement free of errors costs no repair work at all.
TEST(LinearRepair, AStatementWithoutErrorsCostsNoRepairWork) {
  const auto p = parse("BORVA DATA=scores PLOTS=(" + repeated_items("box ", 1000) + "); VAR y;");
  EXPECT_EQ(p->result->status, 0) << p->log.all.substr(0, 2000);
  EXPECT_EQ(p->work.total(), 0u);
  EXPECT_EQ(p->work.errors, 0u);
}

}  // namespace
}  // namespace parser_test
