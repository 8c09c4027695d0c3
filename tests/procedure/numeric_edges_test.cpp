// The analyses at the edges of the input range: results that do not depend
// on the unit of measurement, t statistics too small to move a p-value,
// data on a scale whose squares leave the normal range, and inputs whose
// sums or products would pass the largest double.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host_api.h"
#include "common/step_run.h"

namespace {

using step_test::number;
using step_test::StepRun;

// One design: a program and its data, columns of numbers given as rows of
// factors; the columns named in `scaled` are multiplied by the unit.
struct Design {
  const char* name;
  const char* program;
  const char* header;
  std::vector<std::vector<double>> rows;
  std::vector<bool> scaled;
};

void PrintTo(const Design& d, std::ostream* os) { *os << d.name; }

std::string csv(const Design& d, double unit) {
  std::string out = std::string(d.header) + "\n";
  char buffer[64];
  for (const auto& row : d.rows) {
    for (size_t k = 0; k < row.size(); ++k) {
      std::snprintf(buffer, sizeof buffer, "%.17g", d.scaled[k] ? row[k] * unit : row[k]);
      out += (k > 0 ? "," : "") + std::string(buffer);
    }
    out += "\n";
  }
  return out;
}

const std::vector<std::vector<double>> kTwoGroups = {{1, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}, {2, 6.5}};
const std::vector<std::vector<double>> kPairs = {{1, 1.4}, {2, 2.1}, {3, 3.9}, {4.5, 4.4}, {5, 6.2}};
const std::vector<std::vector<double>> kCrossover = {{1, 1.4, 1, 2}, {2, 2.1, 1, 2}, {3, 3.9, 1, 2},
                                                     {4.5, 4.4, 2, 1}, {5, 6.2, 2, 1}, {2.5, 2.2, 2, 1}};

const Design kDesigns[] = {
    {"one_sample", "BORVA DATA=d H0=0; VAR x; RUN;", "g,x", kTwoGroups, {false, true}},
    {"one_sample_upper", "BORVA DATA=d SIDES=U; VAR x; RUN;", "g,x", kTwoGroups, {false, true}},
    {"two_sample", "BORVA DATA=d; CLASS g; VAR x; RUN;", "g,x", kTwoGroups, {false, true}},
    {"two_sample_lognormal", "BORVA DATA=d DIST=LOGNORMAL; CLASS g; VAR x; RUN;", "g,x", kTwoGroups,
     {false, true}},
    {"two_sample_ratio", "BORVA DATA=d TEST=RATIO DIST=NORMAL; CLASS g; VAR x; RUN;", "g,x", kTwoGroups,
     {false, true}},
    {"paired", "BORVA DATA=d; PAIRED x*y; RUN;", "x,y", kPairs, {true, true}},
    {"paired_lognormal", "BORVA DATA=d DIST=LOGNORMAL; PAIRED x*y; RUN;", "x,y", kPairs, {true, true}},
    {"paired_ratio", "BORVA DATA=d TEST=RATIO DIST=NORMAL; PAIRED x*y; RUN;", "x,y", kPairs, {true, true}},
    {"crossover", "BORVA DATA=d; VAR p1 p2 / CROSSOVER=(t1 t2); RUN;", "p1,p2,t1,t2", kCrossover,
     {true, true, false, false}},
    {"crossover_ignore_period", "BORVA DATA=d; VAR p1 p2 / CROSSOVER=(t1 t2) IGNOREPERIOD; RUN;", "p1,p2,t1,t2",
     kCrossover, {true, true, false, false}},
};

// Every t, df and p of every test table of a run, in output order.
std::vector<double> test_numbers(const StepRun& run) {
  std::vector<double> out;
  for (const char* name : {"TTests", "EquivTests"}) {
    for (const auto* table : run.tables(name)) {
      for (size_t row = 0; row < table->rows.size(); ++row) {
        for (const char* column : {"tValue", "DF", "Probt"}) {
          if (step_test::has_column(*table, column)) out.push_back(number(*table, row, column));
        }
      }
    }
  }
  return out;
}

class UnitOfMeasurement : public ::testing::TestWithParam<Design> {};

// Multiplying the data by 1e-13 or 1e13 changes no t, df or p beyond
// rounding: no tolerance of the analyses is an absolute one.
TEST_P(UnitOfMeasurement, TestsDoNotDependOnTheUnit) {
  const Design& d = GetParam();
  const StepRun base = step_test::run_step(d.program, {{"D", csv(d, 1.0)}});
  ASSERT_EQ(base.result.return_code, 0) << base.log_text();
  const std::vector<double> want = test_numbers(base);
  ASSERT_FALSE(want.empty());
  // (Far above, squared values pass the square-root bound of the largest
  // double, which the design guards on its own terms.)
  for (double unit : {1e-13, 1e13, 1e-100}) {
    const StepRun run = step_test::run_step(d.program, {{"D", csv(d, unit)}});
    EXPECT_EQ(run.result.return_code, 0) << unit << "\n" << run.log_text();
    const std::vector<double> got = test_numbers(run);
    ASSERT_EQ(got.size(), want.size()) << unit;
    for (size_t k = 0; k < want.size(); ++k) {
      ASSERT_TRUE(std::isfinite(got[k])) << unit << " #" << k << " want " << want[k];
      EXPECT_NEAR(got[k], want[k], 1e-9 * std::fmax(1.0, std::fabs(want[k]))) << unit << " #" << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Designs, UnitOfMeasurement, ::testing::ValuesIn(kDesigns),
                         [](const auto& info) { return std::string(info.param.name); });

// Two groups with frequencies and weights, and beside the scaled column a
// second analysis variable on the unit scale.
const std::vector<std::vector<double>> kWeighted = {{1, 1, 2, 0.5, 1.5}, {1, 2, 1, 1.5, 2.5}, {1, 4, 3, 1, 3.1},
                                                    {2, 3, 1, 2, 0.5},   {2, 5, 2, 0.25, 1}, {2, 6.5, 1, 1, 2.2}};

// Designs on data whose squared deviations fall below the normal range, and
// their tested values in the data's units: {lo} and {hi} in the program
// stand for -0.5 and 1.5 times the unit.
const Design kTinyDesigns[] = {
    {"one_sample", "BORVA DATA=d H0={hi}; VAR x; RUN;", "g,x", kTwoGroups, {false, true}},
    {"one_sample_tost", "BORVA DATA=d TOST({lo}, {hi}); VAR x; RUN;", "g,x", kTwoGroups, {false, true}},
    {"two_sample", "BORVA DATA=d COCHRAN; CLASS g; VAR x; RUN;", "g,x", kTwoGroups, {false, true}},
    {"two_sample_freq_weight", "BORVA DATA=d; CLASS g; VAR x y; FREQ f; WEIGHT w; RUN;", "g,x,f,w,y", kWeighted,
     {false, true, false, false, false}},
    {"two_sample_upper", "BORVA DATA=d H0={lo} SIDES=U; CLASS g; VAR x; RUN;", "g,x", kTwoGroups, {false, true}},
    {"two_sample_tost", "BORVA DATA=d TOST({lo}, {hi}); CLASS g; VAR x; RUN;", "g,x", kTwoGroups, {false, true}},
    {"two_sample_ratio", "BORVA DATA=d TEST=RATIO DIST=NORMAL; CLASS g; VAR x; RUN;", "g,x", kTwoGroups,
     {false, true}},
    {"two_sample_ratio_tost", "BORVA DATA=d TEST=RATIO DIST=NORMAL TOST(0.5, 2); CLASS g; VAR x; RUN;", "g,x",
     kTwoGroups, {false, true}},
    {"paired_tost", "BORVA DATA=d TOST({lo}, {hi}); PAIRED x*y; RUN;", "x,y", kPairs, {true, true}},
    {"paired_ratio", "BORVA DATA=d TEST=RATIO DIST=NORMAL; PAIRED x*y; RUN;", "x,y", kPairs, {true, true}},
    {"paired_ratio_tost", "BORVA DATA=d TEST=RATIO DIST=NORMAL TOST(0.8, 1.25); PAIRED x*y; RUN;", "x,y", kPairs,
     {true, true}},
    {"crossover", "BORVA DATA=d; VAR p1 p2 / CROSSOVER=(t1 t2); RUN;", "p1,p2,t1,t2", kCrossover,
     {true, true, false, false}},
    {"crossover_tost", "BORVA DATA=d TOST({lo}, {hi}); VAR p1 p2 / CROSSOVER=(t1 t2); RUN;", "p1,p2,t1,t2",
     kCrossover, {true, true, false, false}},
    {"crossover_ignore_period", "BORVA DATA=d; VAR p1 p2 / CROSSOVER=(t1 t2) IGNOREPERIOD; RUN;", "p1,p2,t1,t2",
     kCrossover, {true, true, false, false}},
    {"crossover_ratio", "BORVA DATA=d TEST=RATIO DIST=NORMAL; VAR p1 p2 / CROSSOVER=(t1 t2) IGNOREPERIOD; RUN;",
     "p1,p2,t1,t2", kCrossover, {true, true, false, false}},
};

std::string program_for(const Design& d, double unit) {
  std::string program = d.program;
  for (auto [mark, value] : {std::pair{"{lo}", -0.5}, std::pair{"{hi}", 1.5}}) {
    const size_t at = program.find(mark);
    if (at == std::string::npos) continue;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value * unit);
    program.replace(at, 4, buffer);
  }
  return program;
}

// Every number of every table of a run, by table, row and column.
std::map<std::string, double> table_numbers(const StepRun& run) {
  std::map<std::string, double> out;
  for (const char* name : {"Statistics", "ConfLimits", "TTests", "Equality", "EquivTests", "EquivLimits"}) {
    int instance = 0;
    for (const auto* table : run.tables(name)) {
      for (size_t row = 0; row < table->rows.size(); ++row)
        for (size_t k = 0; k < table->columns.size(); ++k)
          if (table->columns[k].text_width() == 0)
            out[std::string(name) + "#" + std::to_string(instance) + " row " + std::to_string(row) + " " +
                table->columns[k].name] = number(*table, row, table->columns[k].name);
      ++instance;
    }
  }
  return out;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class TinyData : public ::testing::TestWithParam<Design> {};

// Data whose squares underflow (times 2^-1000) give every t, df, p and F of
// the same data times 2^-400, which need no scaling, bit for bit, and their
// means, standard deviations and limits divided by 2^600 exactly: a power
// of two scales without rounding. Down at the smallest normal doubles
// (2^-1021) results below the normal range keep only its precision, and
// differences halved there lose their last bit.
TEST_P(TinyData, TestsAreThoseOfTheDataScaledUp) {
  const Design& d = GetParam();
  for (int exponent : {-1000, -1021}) {
    const double unit = std::ldexp(1.0, exponent), up = std::ldexp(unit, 600);
    const StepRun tiny = step_test::run_step(program_for(d, unit), {{"D", csv(d, unit)}});
    const StepRun reference = step_test::run_step(program_for(d, up), {{"D", csv(d, up)}});
    ASSERT_EQ(tiny.result.return_code, 0) << exponent << "\n" << tiny.log_text();
    ASSERT_EQ(reference.result.return_code, 0) << reference.log_text();
    const std::map<std::string, double> got = table_numbers(tiny), want = table_numbers(reference);
    ASSERT_EQ(got.size(), want.size());
    ASSERT_GT(got.count("TTests#0 row 0 tValue") + got.count("EquivTests#0 row 0 tValue"), 0u);
    for (const auto& [cell, value] : want) {
      const double g = got.count(cell) ? got.at(cell) : std::nan("");
      const double back = std::ldexp(g, 600);
      if (exponent == -1000) {
        EXPECT_TRUE(same_bits(g, value) || back == value) << cell << ": " << g << " against " << value;
      } else {
        const double near = 1e-13 * std::fabs(value) + std::ldexp(4.0, -474);
        EXPECT_TRUE(same_bits(g, value) || std::fabs(g - value) <= 1e-13 * std::fabs(value) ||
                    std::fabs(back - value) <= near)
            << exponent << " " << cell << ": " << g << " against " << value;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Designs, TinyData, ::testing::ValuesIn(kTinyDesigns),
                         [](const auto& info) { return std::string(info.param.name); });

// Positive values of a lognormal analysis are kept however small they are.
TEST(NumericEdges, LognormalKeepsTinyPositiveValues) {
  const StepRun run = step_test::run_step("BORVA DATA=d DIST=LOGNORMAL; VAR x; RUN;",
                                          {{"D", "x\n1e-14\n3e-14\n2e-14\n0\n"}});
  EXPECT_EQ(run.result.return_code, 4) << run.log_text();  // the zero alone is left out
  EXPECT_TRUE(run.logged(116)) << run.log_text();
  EXPECT_EQ(number(run.table("Statistics"), 0, "N"), 3.0);
}

// A t statistic below 1e-17 in magnitude leaves every p-value at 1/2
// one-sided and 1 two-sided, however far its square falls below the normal
// range (the t density is at most 1/sqrt(2 pi)).
TEST(NumericEdges, TinyTStatistics) {
  const char* data = "x\n-1\n1\n-2\n2\n";
  struct Case {
    const char* h0;
    const char* sides;
    double p;
  };
  for (const Case& c : {Case{"1e-157", "", 1.0}, Case{"1e-157", "SIDES=U", 0.5}, Case{"-1e-157", "SIDES=L", 0.5},
                        Case{"1e-170", "", 1.0}, Case{"1e-170", "SIDES=U", 0.5}, Case{"1e-300", "SIDES=L", 0.5},
                        Case{"1e-18", "", 1.0}}) {
    const StepRun run = step_test::run_step(std::string("BORVA DATA=d H0=") + c.h0 + " " + c.sides + "; VAR x; RUN;",
                                            {{"D", data}});
    ASSERT_EQ(run.result.return_code, 0) << c.h0 << " " << c.sides << "\n" << run.log_text();
    EXPECT_EQ(number(run.table("TTests"), 0, "Probt"), c.p) << c.h0 << " " << c.sides;
  }
}

// Values so close together that their squared deviations leave the normal
// range give the t (or F), df and p of the same data scaled up (R on the
// data times 1e300, the call beside each row; times 1e150 where R's own
// Satterthwaite df would overflow at 1e300), down to the smallest normal
// doubles, in every design, rather than a zero standard deviation and an
// infinite t. Just above that range the sums are the plain ones, exact.
TEST(NumericEdges, SquaredDeviationsBelowTheNormalRange) {
  struct Case {
    const char* options;
    const char* program;
    const char* data;
    const char* table;  // TTests: tValue, DF, Probt; Equality: FValue, NumDF, ProbF
    size_t row;
    double t, df, p;
  };
  const char* const two_small = "g,x\na,1e-160\na,2e-160\na,4e-160\na,8e-160\nb,3e-160\nb,5e-160\nb,6e-160\n";
  const char* const two_smallest = "g,x\na,3e-308\na,5e-308\na,4e-308\na,9e-308\nb,2.5e-308\nb,3e-308\nb,7e-308\n";
  const Case cases[] = {
      // t.test(c(1,2,3)*1e-300*1e300)
      {"", "VAR x;", "x\n1e-300\n2e-300\n3e-300\n", "TTests", 0, 3.4641016151377539, 2, 0.074179900227448553},
      // t.test(c(1,2,3)*1e-160*1e300)
      {"", "VAR x;", "x\n1e-160\n2e-160\n3e-160\n", "TTests", 0, 3.4641016151377553, 2, 0.074179900227448498},
      // t.test(c(1,2,3)*1e-160*1e300, mu=1e-160*1e300)
      {" H0=1e-160", "VAR x;", "x\n1e-160\n2e-160\n3e-160\n", "TTests", 0, 1.7320508075688776, 2,
       0.22540333075851646},
      // t.test(c(3,5,4,9)*1e-308*1e300): near the smallest normal double
      {"", "VAR x;", "x\n3e-308\n5e-308\n4e-308\n9e-308\n", "TTests", 0, 3.992462778304211, 3, 0.028147028070252118},
      // t.test(c(1,3,2,8)*1e-170*1e300, c(2,1,1,3)*1e-170*1e300, paired=TRUE)
      {"", "PAIRED a*b;", "a,b\n1e-170,2e-170\n3e-170,1e-170\n2e-170,1e-170\n8e-170,3e-170\n", "TTests", 0,
       1.3999999999999999, 3, 0.25600732874811383},
      // a <- c(1,2,4,8)*1e-160*1e150; b <- c(3,5,6)*1e-160*1e150; t.test(a, b, var.equal=TRUE)
      {"", "CLASS g; VAR x;", two_small, "TTests", 0, -0.46425488374246771, 5, 0.66197763449616231},
      // t.test(a, b)
      {"", "CLASS g; VAR x;", two_small, "TTests", 1, -0.51455829669748732, 4.5454327812479614, 0.63088428577454492},
      // var.test(a, b)
      {"", "CLASS g; VAR x;", two_small, "Equality", 0, 4.1071428571428559, 3, 0.40396621851574577},
      // a <- c(3,5,4,9)*1e-308*1e300; b <- c(2.5,3,7)*1e-308*1e300; t.test(a, b, var.equal=TRUE)
      {"", "CLASS g; VAR x;", two_smallest, "TTests", 0, 0.55281623223133103, 5, 0.60419366639923999},
      // t.test(a, b)
      {"", "CLASS g; VAR x;", two_smallest, "TTests", 1, 0.55891365451005215, 4.6237855258376905,
       0.60219822514390708},
      // var.test(a, b)
      {"", "CLASS g; VAR x;", two_smallest, "Equality", 0, 1.1369863013698629, 3, 0.99900162404886994},
      // p1 <- c(1,3,2,8,2,6)*1e-170*1e300; p2 <- c(2,1,1,3,5,4)*1e-170*1e300; d <- (p1 - p2)/2;
      // t.test(d[1:3], d[4:6], var.equal=TRUE): the treatment test of sequences AB and BA
      {"", "VAR p1 p2 / CROSSOVER=(s1 s2);",
       "s1,s2,p1,p2\nA,B,1e-170,2e-170\nA,B,3e-170,1e-170\nA,B,2e-170,1e-170\n"
       "B,A,8e-170,3e-170\nB,A,2e-170,5e-170\nB,A,6e-170,4e-170\n",
       "TTests", 0, -0.26726124191242434, 4, 0.80248201692889698},
      // x <- c(3,5,4,9)*1e-170*1e300; y <- c(2,5,3,6)*1e-170*1e300; t.test(x - y): the ratio form
      // x - 1 y of the ratio test
      {" TEST=RATIO DIST=NORMAL", "PAIRED a*b;", "a,b\n3e-170,2e-170\n5e-170,5e-170\n4e-170,3e-170\n9e-170,6e-170\n",
       "TTests", 0, 1.9867985355975655, 3, 0.14112193971403433},
      // m <- 2e-160*1e300; s <- 1e-160*1e300; t <- m / (s / sqrt(3)); 2*pt(-abs(t), 2)
      {"", "VAR x;", "_TYPE_,x\nN,3\nMEAN,2e-160\nSTD,1e-160\n", "TTests", 0, 3.4641016151377544, 2,
       0.074179900227448539},
      // n1 <- 4; n2 <- 3; m1 <- 2e-160*1e300; m2 <- 5e-160*1e300; s1 <- 1e-160*1e300; s2 <- 2e-160*1e300;
      // sp <- sqrt(((n1-1)*s1^2 + (n2-1)*s2^2)/(n1+n2-2)); t <- (m1-m2)/(sp*sqrt(1/n1+1/n2)); 2*pt(-abs(t), 5)
      {"", "CLASS g; VAR x;", "_TYPE_,g,x\nN,a,4\nMEAN,a,2e-160\nSTD,a,1e-160\nN,b,3\nMEAN,b,5e-160\nSTD,b,2e-160\n",
       "TTests", 0, -2.6482044885142488, 5, 0.045524613766174407},
  };
  for (const Case& c : cases) {
    const StepRun run =
        step_test::run_step(std::string("BORVA DATA=d") + c.options + "; " + c.program + " RUN;", {{"D", c.data}});
    ASSERT_EQ(run.result.return_code, 0) << c.data << run.log_text();
    const bool f = std::string(c.table) == "Equality";
    const auto& table = run.table(c.table);
    EXPECT_NEAR(number(table, c.row, f ? "FValue" : "tValue"), c.t, 1e-13 * std::fabs(c.t)) << c.data << c.row;
    EXPECT_NEAR(number(table, c.row, f ? "NumDF" : "DF"), c.df, 1e-13 * c.df) << c.data << c.row;
    EXPECT_NEAR(number(table, c.row, f ? "ProbF" : "Probt"), c.p, 1e-13) << c.data << c.row;
  }
  // The standard deviation is that of the data: sd(c(1,2,3)) = 1.
  const StepRun tiny = step_test::run_step("BORVA DATA=d; VAR x; RUN;", {{"D", "x\n1e-300\n2e-300\n3e-300\n"}});
  EXPECT_NEAR(number(tiny.table("Statistics"), 0, "StdDev"), 1e-300, 1e-313);

  // Data the scale would carry past the largest double still fail their
  // group, with the message naming the variable: here a group far apart
  // from the tiny one.
  const StepRun two = step_test::run_step("BORVA DATA=d; CLASS g; VAR x; RUN;",
                                          {{"D", "g,x\na,1e-160\na,2e-160\nb,3e200\nb,3e200\n"}});
  EXPECT_EQ(two.result.return_code, 112) << two.log_text();
  EXPECT_TRUE(two.logged(143)) << two.log_text();
  EXPECT_NE(two.log_text().find("The deviations of x are too small"), std::string::npos) << two.log_text();
  EXPECT_TRUE(two.tables("TTests").empty());
  const StepRun summary =
      step_test::run_step("BORVA DATA=d H0=1e200; VAR x; RUN;", {{"D", "_TYPE_,x\nN,3\nMEAN,2e-160\nSTD,1e-160\n"}});
  EXPECT_EQ(summary.result.return_code, 112) << summary.log_text();
  EXPECT_TRUE(summary.logged(143)) << summary.log_text();

  // 1e-150: squares near 1e-300 are normal; sd 1e-150, t = 2 sqrt(3).
  const StepRun run = step_test::run_step("BORVA DATA=d; VAR x; RUN;", {{"D", "x\n1e-150\n2e-150\n3e-150\n"}});
  ASSERT_EQ(run.result.return_code, 0) << run.log_text();
  EXPECT_NEAR(number(run.table("Statistics"), 0, "StdDev"), 1e-150, 1e-164);
  EXPECT_NEAR(number(run.table("TTests"), 0, "tValue"), 2.0 * std::sqrt(3.0), 1e-13);
}

}  // namespace

namespace {

const char* const kGroups =
    "c,x,y,f,w\n"
    "a,1,2,1,1\n"
    "a,1.1,2.5,1e300,1e308\n"
    "a,1.2,4,1,1\n"
    "b,1.3,3,1,1\n"
    "b,1.35,3.5,1e300,1e308\n"
    "b,1.5,3,1,1\n";

struct Extreme {
  const char* name;
  const char* program;
  const char* data;
  int32_t message;  // CATALOG_PROCEDURE message the step must log, 0 for none
  int32_t return_code;
};

// Inputs whose sums, squares or products would pass the largest double:
// each step runs to its end without a floating-point trap, failing a group
// with the message that names the cause where its statistics cannot be
// formed, and giving the limiting result where they can.
const Extreme kExtremes[] = {
    {"cochran_huge_h0", "BORVA DATA=d H0=1e308 COCHRAN; CLASS c; VAR x; RUN;", kGroups, 0, 0},
    {"ratio_huge_h0", "BORVA DATA=d H0=1e308 TEST=RATIO DIST=NORMAL; CLASS c; VAR x; RUN;", kGroups, 0, 0},
    {"ratio_huge_h0_product", "BORVA DATA=d H0=1e308 TEST=RATIO DIST=NORMAL COCHRAN; CLASS c; VAR x; RUN;",
     "c,x\na,3\na,4\na,4.5\nb,5\nb,6\n", 0, 0},
    {"opposite_extreme_groups", "BORVA DATA=d; CLASS c; VAR x; RUN;", "c,x\na,1e308\na,1e308\nb,-1e308\nb,-1e308\n",
     0, 0},
    // Differences near the largest double: read scaled down, the limits
    // past it shown missing with a note.
    {"paired_opposite_extremes", "BORVA DATA=d; PAIRED x*y; RUN;", "x,y\n1e308,0\n0,1e308\n1,2\n", 147, 0},
    {"paired_ratio_tost_opposite_extremes", "BORVA DATA=d TEST=RATIO DIST=NORMAL TOST(0.5, 2); PAIRED x*y; RUN;",
     "x,y\n1e308,0\n0,1e308\n1,2\n", 7, 112},
    {"one_sample_tost_near_the_largest", "BORVA DATA=d TOST(-1e308, 1e308); VAR x; RUN;",
     "x\n1e308\n-1e308\n1e308\n", 147, 0},
    {"two_sample_cochran_near_the_largest", "BORVA DATA=d COCHRAN CI=UMPU; CLASS c; VAR x; RUN;",
     "c,x\na,1e308\na,-1e308\na,1e308\nb,-1e308\nb,1e308\nb,5\n", 147, 0},
    {"two_sample_tost_near_the_largest", "BORVA DATA=d TOST(-1e300, 1e300); CLASS c; VAR x; RUN;",
     "c,x\na,1e308\na,-1e308\na,1e308\nb,-1e308\nb,1e308\nb,5\n", 147, 0},
    {"two_sample_ratio_near_the_largest", "BORVA DATA=d TEST=RATIO DIST=NORMAL; CLASS c; VAR x; RUN;",
     "c,x\na,1e308\na,-1e308\na,1e308\nb,-1e308\nb,1e308\nb,5\n", 147, 0},
    // Sums of squares near the largest double whose limits, pooled sums
    // and chi-square quotients would pass it: read scaled down, all shown.
    {"two_sample_sums_of_squares_near_the_largest", "BORVA DATA=d CI=UMPU; CLASS c; VAR x; RUN;",
     "c,x\na,0\na,1e154\nb,0\nb,1e154\n", 0, 0},
    {"two_sample_ratio_sums_of_squares_near_the_largest", "BORVA DATA=d TEST=RATIO DIST=NORMAL; CLASS c; VAR x; RUN;",
     "c,x\na,1\na,1e154\nb,1\nb,1e154\n", 0, 0},
    // Periods of values near the largest double beside periods of ordinary
    // ones have no common scale: still refused, naming the response.
    {"crossover_near_the_largest", "BORVA DATA=d; VAR p1 p2 / CROSSOVER=(t1 t2); RUN;",
     "p1,p2,t1,t2\n1e308,-1e308,A,B\n-1e308,1e308,A,B\n3,4,B,A\n1e308,2,B,A\n", 7, 112},
    // A frequency past the largest int cannot repeat its rows in the graph
    // data: that observation alone is left out of them, without a warning.
    {"two_sample_huge_freq", "BORVA DATA=d COCHRAN; CLASS c; VAR x; FREQ f; RUN;", kGroups, 144, 0},
    {"two_sample_huge_weight", "BORVA DATA=d; CLASS c; VAR x; WEIGHT w; RUN;", kGroups, 0, 0},
    {"tost_extreme_bounds", "BORVA DATA=d TOST(-1e308, 1e308); VAR x; RUN;", kGroups, 0, 0},
    {"tost_extreme_bounds_class", "BORVA DATA=d TOST(-1e308, 1e308); CLASS c; VAR x; RUN;", kGroups, 0, 0},
    {"summary_huge_std", "BORVA DATA=d; VAR x; RUN;", "_TYPE_,x\nN,3\nMEAN,2\nSTD,1e154\n", 0, 0},
    // A standard deviation whose square would overflow in the test for
    // squares that underflow.
    {"summary_two_sample_huge_std", "BORVA DATA=d; CLASS c; VAR x; RUN;",
     "_TYPE_,c,x\nN,a,3\nMEAN,a,2\nSTD,a,1e200\nN,b,4\nMEAN,b,1e300\nSTD,b,1e250\n", 0, 0},
    {"summary_huge_n", "BORVA DATA=d; VAR x; RUN;", "_TYPE_,x\nN,1e300\nMEAN,2\nSTD,1\n", 145, 0},
    {"summary_n_past_int", "BORVA DATA=d; VAR x; RUN;", "_TYPE_,x\nN,3e9\nMEAN,2\nSTD,1\n", 145, 0},
    // Frequencies of 2e9 sum past 2^31 - 1: the rows of the group's
    // observation graph data carry them rather than repeat (no warning).
    {"freq_past_int", "BORVA DATA=d; VAR x; FREQ f; RUN;", "x,f\n1,2e9\n2,2e9\n3,1\n", 144, 0},
};

void PrintTo(const Extreme& e, std::ostream* os) { *os << e.name; }

class ExtremeInputs : public ::testing::TestWithParam<Extreme> {};

TEST_P(ExtremeInputs, EndWithoutATrap) {
  const Extreme& e = GetParam();
  const StepRun run = step_test::run_step(e.program, {{"D", e.data}});
  EXPECT_FALSE(run.result.trapped) << run.log_text();
  EXPECT_EQ(run.result.return_code, e.return_code) << run.log_text();
  if (e.message != 0) {
    EXPECT_TRUE(run.logged(e.message)) << run.log_text();
  }
  EXPECT_TRUE(run.result.leftovers.empty()) << run.log_text();
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtremeInputs, ::testing::ValuesIn(kExtremes),
                         [](const auto& info) { return std::string(info.param.name); });

// Past 2^31 - 1 degrees of freedom the p-values are missing, and the log
// says why; below it there is no such note.
TEST(NumericEdges, DegreesOfFreedomPastTheDistributionRange) {
  StepRun run = step_test::run_step("BORVA DATA=d; VAR x; FREQ f; RUN;", {{"D", "x,f\n1,2e9\n2,2e9\n3,1\n"}});
  EXPECT_TRUE(run.logged(144)) << run.log_text();
  EXPECT_TRUE(std::isnan(number(run.table("TTests"), 0, "Probt")));
  run = step_test::run_step("BORVA DATA=d; VAR x; FREQ f; RUN;", {{"D", "x,f\n1,2e8\n2,2e8\n3,1\n"}});
  EXPECT_FALSE(run.logged(144)) << run.log_text();
  EXPECT_FALSE(std::isnan(number(run.table("TTests"), 0, "Probt")));
}

// The note says the limits are shown missing: the unbiased limits of the
// standard deviation of a row past 2^31 - 1 degrees of freedom are, like the
// equal-tailed ones, while a row within the range keeps its own (each class
// below has 1.5e9 - 1 degrees of freedom, the pooled row 3e9 - 2).
TEST(NumericEdges, UnbiasedLimitsPastTheDistributionRangeAreMissing) {
  struct Case {
    const char* program;
    const char* data;
    size_t row;                 // the ConfLimits row past the range
    std::vector<size_t> within;  // rows within it
  };
  const char* const two = "c,x,f\na,1,5e8\na,2,5e8\na,3,5e8\nb,2,5e8\nb,4,5e8\nb,5,5e8\n";
  for (const Case& c : {Case{"BORVA DATA=d CI=UMPU; VAR x; FREQ f; RUN;", "x,f\n1,2e9\n2,2e9\n3,1\n", 0, {}},
                        Case{"BORVA DATA=d CI=UMPU; CLASS c; VAR x; FREQ f; RUN;", two, 2, {0, 1}}}) {
    const StepRun run = step_test::run_step(c.program, {{"D", c.data}});
    ASSERT_TRUE(run.logged(144)) << run.log_text();
    const auto& conf = run.table("ConfLimits");
    for (const char* column : {"LowerCLStdDev", "UpperCLStdDev", "UMPULowerCLStdDev", "UMPUUpperCLStdDev"}) {
      if (!step_test::has_column(conf, column)) continue;
      EXPECT_TRUE(std::isnan(number(conf, c.row, column))) << c.program << " " << column;
      if (!std::string(column).starts_with("UMPU")) continue;
      for (size_t row : c.within) EXPECT_FALSE(std::isnan(number(conf, row, column))) << column << " " << row;
    }
    EXPECT_FALSE(std::isnan(number(conf, c.row, "StdDev")));
  }
}

// An infinite t of the Cochran and Cox search: p at its lower end (unequal
// group sizes) or 0 (equal sizes).
TEST(NumericEdges, CochranOfAHugeNullValue) {
  const StepRun run = step_test::run_step("BORVA DATA=d H0=1e308 COCHRAN; CLASS c; VAR x; RUN;",
                                          {{"D", "c,x\na,1\na,1.1\na,1.2\nb,1.3\nb,1.35\n"}});
  ASSERT_EQ(run.result.return_code, 0) << run.log_text();
  const auto& tests = run.table("TTests");
  ASSERT_EQ(tests.rows.size(), 3u);
  EXPECT_EQ(number(tests, 0, "Probt"), 0.0);
  EXPECT_EQ(number(tests, 2, "Probt"), 0.0001);
}

// Results past the largest double are shown missing, with a note that names
// them, and every other result of the group is shown: the t tests are those
// of the data scaled into range (R on the scaled data, or worked by hand),
// the statistics those of the data.
TEST(NumericEdges, ResultsTooLargeAreShownMissing) {
  struct Cell {
    const char* table;
    size_t row;
    const char* column;
    double value;  // NaN: shown missing
  };
  struct Case {
    const char* name;
    const char* program;
    const char* data;
    const char* noted;  // what the note names
    std::vector<Cell> cells;
  };
  const double missing = std::nan("");
  const Case cases[] = {
      // t.test(c(1, -1, 1)): t 0.5, df 2, p 0.66666666666666674; the mean
      // 1e308 / 3, the standard deviation sqrt(4 / 3) 1e308, its lower limit
      // sqrt(2 * (4/3) / qchisq(0.975, 2)) * 1e308 = 6.0120438086873237e307.
      {"one_sample_near_the_largest_double", "BORVA DATA=d; VAR x; RUN;", "x\n1e308\n-1e308\n1e308\n",
       "the confidence limits of the mean and the confidence limits of the standard deviation",
       {{"TTests", 0, "tValue", 0.5},
        {"TTests", 0, "DF", 2},
        {"TTests", 0, "Probt", 0.66666666666666674},
        {"Statistics", 0, "Mean", 1e308 / 3},
        {"Statistics", 0, "StdDev", 1.1547005383792515e308},
        {"Statistics", 0, "StdErr", 1.1547005383792515e308 / std::sqrt(3.0)},
        {"Statistics", 0, "Minimum", -1e308},
        {"ConfLimits", 0, "LowerCLMean", missing},
        {"ConfLimits", 0, "UpperCLMean", missing},
        {"ConfLimits", 0, "LowerCLStdDev", 6.0120438086873237e307},
        {"ConfLimits", 0, "UpperCLStdDev", missing}}},
      // a <- c(1, -1, 1); b <- c(-1, 1, 0); the data are 1e308 times these.
      // t.test(a, b, var.equal = TRUE): t 0.37796447300922725, df 4, p
      // 0.72465863649609552; t.test(a, b): df 3.91999999999999904, p
      // 0.72503018472486125; the pooled standard deviation
      // sqrt((2 var(a) + 2 var(b)) / 4) 1e308 = 1.0801234497346432e308.
      {"two_sample_near_the_largest_double", "BORVA DATA=d; CLASS c; VAR x; RUN;",
       "c,x\na,1e308\na,-1e308\na,1e308\nb,-1e308\nb,1e308\nb,0\n",
       "the confidence limits of the mean and the confidence limits of the standard deviation",
       {{"TTests", 0, "tValue", 0.37796447300922725},
        {"TTests", 0, "Probt", 0.72465863649609552},
        {"TTests", 1, "tValue", 0.37796447300922725},
        {"TTests", 1, "DF", 3.91999999999999904},
        {"TTests", 1, "Probt", 0.72503018472486125},
        {"Statistics", 2, "Mean", 1e308 / 3},
        {"Statistics", 2, "StdDev", 1.0801234497346432e308},
        {"ConfLimits", 2, "LowerCLMean", missing}}},
      // A group variance of 5e301, whose square the unequal-variance degrees
      // of freedom cannot hold and whose sums of squares are read scaled
      // down; the standard error is sqrt(2.5e301 + 0.25) as it is. R on the
      // data over 1e140 (where its own df does not overflow):
      // t.test(c(0, 1e151) / 1e140, c(1, 2) / 1e140): t 1, df 1, p
      // 0.49999999999999956, conf.int * 1e140 -5.8531023680873481e151 and
      // 6.8531023680873477e151; t.test(c(0, 1e151), c(1, 2), var.equal =
      // TRUE): p 0.42264973081037427, -1.6513263648747310e151 and
      // 2.6513263648747309e151. Nothing is too large.
      {"two_sample_variance_past_the_square_root", "BORVA DATA=d; CLASS c; VAR x; RUN;",
       "c,x\na,0\na,1e151\nb,1\nb,2\n", nullptr,
       {{"TTests", 0, "tValue", 1.0},
        {"TTests", 0, "Probt", 0.42264973081037427},
        {"TTests", 1, "tValue", 1.0},
        {"TTests", 1, "DF", 1.0},
        {"TTests", 1, "Probt", 0.49999999999999956},
        {"ConfLimits", 2, "LowerCLMean", -1.6513263648747310e151},
        {"ConfLimits", 2, "UpperCLMean", 2.6513263648747309e151},
        {"ConfLimits", 3, "LowerCLMean", -5.8531023680873481e151},
        {"ConfLimits", 3, "UpperCLMean", 6.8531023680873477e151}}},
      // y <- log(c(1e-14, 2, 3, 4)); t.test(y): t -0.87260629835278058, df 3,
      // p 0.44709816589761248; exp(mean(y)) 0.00069992710231611634,
      // sqrt(exp(var(y)) - 1) 1.5832219499878298e60, the lower CV limit
      // sqrt(exp(3 * var(y) / qchisq(0.975, 3)) - 1) 20828568622856314880,
      // the geometric mean limits exp(mean(y) -/+ qt(0.975, 3) * sd(y) / 2)
      // 2.1816020271569317e-15 and 224558806.99518421. The 0 is set aside.
      {"lognormal_cv_limit", "BORVA DATA=d DIST=LOGNORMAL; VAR x; RUN;", "x\n1e-14\n2\n3\n4\n0\n",
       "the confidence limits of the coefficient of variation",
       {{"TTests", 0, "tValue", -0.87260629835278058},
        {"TTests", 0, "Probt", 0.44709816589761248},
        {"Statistics", 0, "GeomMean", 0.00069992710231611634},
        {"Statistics", 0, "CV", 1.5832219499878298e60},
        {"ConfLimits", 0, "LowerCLGeomMean", 2.1816020271569317e-15},
        {"ConfLimits", 0, "UpperCLGeomMean", 224558806.99518421},
        {"ConfLimits", 0, "LowerCLCV", 20828568622856314880.0},
        {"ConfLimits", 0, "UpperCLCV", missing}}},
      // The forms x - 1 y are 1e300 - 1e-12 and 1: for two values t is
      // (a + b) / |a - b|, here 1 to double precision, and P(|T| > 1) on one
      // degree of freedom is 1/2. The ratio 1e312 is past the largest double.
      {"ratio_past_the_largest_double", "BORVA DATA=d TEST=RATIO DIST=NORMAL; PAIRED x*y; RUN;",
       "x,y\n1e300,1e-12\n2,1\n", "the extremes of the ratios",
       {{"TTests", 0, "tValue", 1.0},
        {"TTests", 0, "DF", 1},
        {"TTests", 0, "Probt", 0.5},
        {"Statistics", 0, "Minimum", 2.0},
        {"Statistics", 0, "Maximum", missing}}},
      // a <- log(c(0.65, 2.32)); b <- log(c(1.1, 0.9, 1.3, 0.8, 1.05, 1.2,
      // 0.95, 1.15, 0.85, 1.0, 1.25)); t.test(a, b, var.equal = TRUE): t
      // 0.70245254346274999, df 11, p 0.49699301352726644, exp(conf.int)
      // 0.69853637778147326 and 2.00395034759189183; the CV of a
      // sqrt(exp(var(a)) - 1) 1.1165319738011956 and its lower limit
      // sqrt(exp(var(a) / qchisq(0.975, 1)) - 1) 0.41811880088480258 (the
      // upper one passes the largest double).
      {"lognormal_two_sample_small_group", "BORVA DATA=d DIST=LOGNORMAL; CLASS arm; VAR chg; RUN;", nullptr,
       "the confidence limits of the coefficient of variation",
       {{"TTests", 0, "tValue", 0.70245254346274999},
        {"TTests", 0, "DF", 11},
        {"TTests", 0, "Probt", 0.49699301352726644},
        {"ConfLimits", 2, "LowerCLGeomMean", 0.69853637778147326},
        {"ConfLimits", 2, "UpperCLGeomMean", 2.00395034759189183},
        {"ConfLimits", 0, "CV", 1.1165319738011956},
        {"ConfLimits", 0, "LowerCLCV", 0.41811880088480258},
        {"ConfLimits", 0, "UpperCLCV", missing}}},
      // Summary statistics whose sum of squares 1e308 x (n - 1) passes the
      // largest double: se <- 1e154 / sqrt(3); 2 / se 3.4641016151377544e-154,
      // 2 -/+ qt(0.975, 2) se = -/+2.4841377117503304e154, 2 pt(-2 / se, 2) 1;
      // every result finite, so nothing is noted.
      {"summary_sum_of_squares_past_the_largest", "BORVA DATA=d; VAR x; RUN;", "_TYPE_,x\nN,3\nMEAN,2\nSTD,1e154\n",
       nullptr,
       {{"TTests", 0, "tValue", 3.4641016151377544e-154},
        {"TTests", 0, "DF", 2},
        {"TTests", 0, "Probt", 1.0},
        {"Statistics", 0, "StdDev", 1e154},
        {"ConfLimits", 0, "LowerCLMean", -2.4841377117503304e154},
        {"ConfLimits", 0, "UpperCLMean", 2.4841377117503304e154}}},
      // Two groups given by summary statistics (n 3 and 4, sd 1e200 and
      // 1e250): the pooled sd 1e250 sqrt((2e-100 + 3) / 5), to double
      // precision 1e250 sqrt(0.6) = 7.7459666924148342e249, and t the mean
      // difference -1e300 over sp sqrt(1/3 + 1/4), -1e50 / sqrt(0.35) =
      // -1.6903085094570333e50 on 5 df.
      {"summary_two_sample_past_the_largest", "BORVA DATA=d; CLASS c; VAR x; RUN;",
       "_TYPE_,c,x\nN,a,3\nMEAN,a,2\nSTD,a,1e200\nN,b,4\nMEAN,b,1e300\nSTD,b,1e250\n", nullptr,
       {{"TTests", 0, "tValue", -1.6903085094570333e50},
        {"TTests", 0, "DF", 5},
        {"Statistics", 2, "StdDev", 7.7459666924148342e249}}},
      // The same with CI=NONE: the CV limits are not shown, so nothing is
      // noted, and the tests are the same.
      {"lognormal_two_sample_small_group_ci_none", "BORVA DATA=d DIST=LOGNORMAL CI=NONE; CLASS arm; VAR chg; RUN;",
       nullptr, nullptr,
       {{"TTests", 0, "tValue", 0.70245254346274999},
        {"TTests", 0, "DF", 11},
        {"TTests", 0, "Probt", 0.49699301352726644},
        {"ConfLimits", 2, "LowerCLGeomMean", 0.69853637778147326},
        {"ConfLimits", 2, "UpperCLGeomMean", 2.00395034759189183}}},
  };
  const std::string small_group =
      "arm,chg\nA,0.65\nA,2.32\nB,1.1\nB,0.9\nB,1.3\nB,0.8\nB,1.05\nB,1.2\nB,0.95\nB,1.15\nB,0.85\nB,1.0\n"
      "B,1.25\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StepRun run = step_test::run_step(c.program, {{"D", c.data ? std::string(c.data) : small_group}});
    EXPECT_LE(run.result.return_code, 4) << run.log_text();
    EXPECT_FALSE(run.logged(7)) << run.log_text();
    if (c.noted != nullptr) {
      EXPECT_TRUE(step_test::log_has(run.result, 181, 147, std::string("shown missing: ") + c.noted + "."))
          << run.log_text();
    } else {
      EXPECT_FALSE(run.logged(147)) << run.log_text();
    }
    for (const Cell& cell : c.cells) {
      const double got = number(run.table(cell.table), cell.row, cell.column);
      if (std::isnan(cell.value)) {
        EXPECT_TRUE(std::isnan(got)) << cell.table << " " << cell.column << ": " << got;
      } else {
        EXPECT_NEAR(got, cell.value, 1e-10 * std::fabs(cell.value)) << cell.table << " " << cell.column;
      }
    }
  }
}

}  // namespace

namespace {

// A sample of 1.2 million (through FREQ) still gets its unbiased limits of
// the standard deviation, close to the equal-tailed ones at that size.
TEST(NumericEdges, UnbiasedLimitsOfALargeSample) {
  const StepRun run = step_test::run_step("BORVA DATA=d CI=UMPU; VAR x; FREQ f; RUN;",
                                          {{"D", "x,f\n1,400000\n2,400000\n3,400000\n"}});
  ASSERT_EQ(run.result.return_code, 0) << run.log_text();
  const auto& conf = run.table("ConfLimits");
  const double lower = number(conf, 0, "UMPULowerCLStdDev"), upper = number(conf, 0, "UMPUUpperCLStdDev");
  ASSERT_FALSE(std::isnan(lower)) << run.log_text();
  ASSERT_FALSE(std::isnan(upper));
  // sd = sqrt(800000 / 1199999); to first order the interval is
  // sd (1 -/+ 1.96 / sqrt(2 df)), the next terms being of order sd / df.
  const double sd = std::sqrt(800000.0 / 1199999.0), half = 1.959964 * sd / std::sqrt(2.0 * 1199999.0);
  EXPECT_NEAR(lower, sd - half, 2.0 * sd / 1199999.0);
  EXPECT_NEAR(upper, sd + half, 2.0 * sd / 1199999.0);
}

}  // namespace
