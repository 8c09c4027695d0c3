// The texts of an axis' ticks: one form for all of them, as R's format()
// of the tick vector gives it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/odds_ratio_layers.h"
#include "render/plot_text.h"

namespace platform::render {
namespace {

TEST(TickTexts, OneFormForAllTicksAsRFormatsTheVector) {
  struct Case {
    std::vector<double> ticks;
    std::vector<std::string> texts;  // R 4.2: format(ticks, trim = TRUE), the call beside each
  };
  const std::vector<Case> cases = {
      // format(c(900000, 950000, 1e6, 1.05e6, 1.1e6), trim = TRUE)
      {{900000, 950000, 1e6, 1.05e6, 1.1e6}, {"900000", "950000", "1000000", "1050000", "1100000"}},
      // format(seq(0, 1.2e-4, 2e-5), trim = TRUE)
      {{0, 2e-5, 4e-5, 6e-5, 8e-5, 1e-4, 1.2e-4},
       {"0.00000", "0.00002", "0.00004", "0.00006", "0.00008", "0.00010", "0.00012"}},
      // format(c(-0.5, 0, 0.5, 1), trim = TRUE)
      {{-0.5, 0, 0.5, 1}, {"-0.5", "0.0", "0.5", "1.0"}},
      // format(c(1e5, 2e5, 3e5), trim = TRUE)
      {{1e5, 2e5, 3e5}, {"1e+05", "2e+05", "3e+05"}},
      // format(c(0, 5e6, 1e7, 1.5e7), trim = TRUE)
      {{0, 5e6, 1e7, 1.5e7}, {"0.0e+00", "5.0e+06", "1.0e+07", "1.5e+07"}},
      // format(c(2.6, 2.4, 2.2, 2, 1.8), trim = TRUE)
      {{2.6, 2.4, 2.2, 2, 1.8}, {"2.6", "2.4", "2.2", "2.0", "1.8"}},
      // format(c(-1, 0, 1, 2, 3), trim = TRUE)
      {{-1, 0, 1, 2, 3}, {"-1", "0", "1", "2", "3"}},
      // format(c(0, 0.05, 0.1, 0.15), trim = TRUE)
      {{0, 0.05, 0.1, 0.15}, {"0.00", "0.05", "0.10", "0.15"}},
      // format(c(1e-8, 2e-8, 3e-8), trim = TRUE)
      {{1e-8, 2e-8, 3e-8}, {"1e-08", "2e-08", "3e-08"}},
      // format(c(-2e5, 0, 2e5, 4e5), trim = TRUE)
      {{-2e5, 0, 2e5, 4e5}, {"-2e+05", "0e+00", "2e+05", "4e+05"}},
      // format(c(1.5e10, 2e10), trim = TRUE)
      {{1.5e10, 2e10}, {"1.5e+10", "2.0e+10"}},
      // format(c(123456.7, 123456.8), trim = TRUE)
      {{123456.7, 123456.8}, {"123456.7", "123456.8"}},
      // Ticks made as sums of steps carry the steps' rounding: 3 * 0.1 is
      // 0.30000000000000004, -0.2 + 0.2 * 1 may leave 1e-17; R rounds to
      // 7 digits first: format(c(0.1, 0.2, 0.3), trim = TRUE)
      {{0.1, 0.2, 3 * 0.1}, {"0.1", "0.2", "0.3"}},
      // format(c(-0.2, 0, 0.2, 0.4), trim = TRUE)
      {{-0.2, 1e-17, 0.2, 0.4}, {"-0.2", "0.0", "0.2", "0.4"}},
      // Ticks near 1e-300 are not taken for zero: format(c(0, 5e-301, 1e-300), trim = TRUE)
      {{0, 5e-301, 1e-300}, {"0e+00", "5e-301", "1e-300"}},
      // format(c(-1e308, 0, 1e308), trim = TRUE)
      {{-1e308, 0, 1e308}, {"-1e+308", "0e+00", "1e+308"}},
  };
  for (const Case& c : cases) EXPECT_EQ(tick_texts(c.ticks), c.texts) << c.texts.front() << " ...";
  // Ticks that 7 digits read alike get as many more as tell them apart, up
  // to 15 (R 4.2 reads all of these "1e+12" by default):
  const std::vector<Case> apart = {
      // format(c(999999990000, 999999995000, 1e12, 1000000005000, 1000000010000), digits = 15, trim = TRUE)
      {{999999990000, 999999995000, 1e12, 1000000005000, 1000000010000},
       {"999999990000", "999999995000", "1000000000000", "1000000005000", "1000000010000"}},
      // format(seq(1e12 - 4000, 1e12 + 4000, 2000), digits = 15, trim = TRUE)
      {{999999996000, 999999998000, 1e12, 1000000002000, 1000000004000},
       {"999999996000", "999999998000", "1000000000000", "1000000002000", "1000000004000"}},
      // format(c(1, 1 + 2e-9, 1 + 4e-9), digits = 15, trim = TRUE)
      {{1, 1 + 2e-9, 1 + 4e-9}, {"1.000000000", "1.000000002", "1.000000004"}},
  };
  for (const Case& c : apart) EXPECT_EQ(tick_texts(c.ticks), c.texts) << c.texts.front() << " ...";
  // A tick alone: format(1e6) is "1e+06", format(1050000) "1050000".
  EXPECT_EQ(tick_text(1e6), "1e+06");
  EXPECT_EQ(tick_text(1050000), "1050000");
}

TEST(TickTexts, LogAxisTicksAreNeverTakenForZero) {
  struct Case {
    std::vector<double> values;
    std::vector<std::string> texts;  // R 4.2: format(values, trim = TRUE)
  };
  const std::vector<Case> cases = {
      // format(c(1e-8, 1e-4, 1, 1e4, 1e8, 1e12), trim = TRUE): tick_texts
      // reads 1e-8 beside 1e12 as 0
      {{1e-8, 1e-4, 1, 1e4, 1e8, 1e12}, {"1e-08", "1e-04", "1e+00", "1e+04", "1e+08", "1e+12"}},
      // format(10^seq(-300, 300, 100), trim = TRUE)
      {{1e-300, 1e-200, 1e-100, 1, 1e100, 1e200, 1e300},
       {"1e-300", "1e-200", "1e-100", "1e+00", "1e+100", "1e+200", "1e+300"}},
      // format(c(0.01, 1, 100, 10000), trim = TRUE)
      {{0.01, 1, 100, 1e4}, {"1e-02", "1e+00", "1e+02", "1e+04"}},
      // format(c(0.002, 0.005, 0.01, 0.02), trim = TRUE)
      {{0.002, 0.005, 0.01, 0.02}, {"0.002", "0.005", "0.010", "0.020"}},
      // format(c(0.0498, 0.368, 2.72, 20.1), trim = TRUE)
      {{0.0498, 0.368, 2.72, 20.1}, {"0.0498", "0.3680", "2.7200", "20.1000"}},
  };
  for (const Case& c : cases) EXPECT_EQ(log_tick_texts(c.values), c.texts) << c.texts.front() << " ...";
  // The ticks of a log axis from their natural logs: exp(log(1e-8)) is
  // not exactly 1e-8, and reads as it.
  std::vector<double> logs;
  for (double v : cases[0].values) logs.push_back(std::log(v));
  EXPECT_EQ(axis_tick_texts(logs, true), cases[0].texts);
}

TEST(TickTexts, OddsRatioLogAxisTicksAreDoublesAboveZero) {
  // Odds ratios from 1e-300 to 1e308 on a base-10 axis padded by 5%
  // (-330.4 to 338.4): 10^-330 is 0 and 10^338 past the largest double;
  // the ticks are the powers every 100 decades between, as the one form of
  // format(10^seq(-300, 300, 100), trim = TRUE) gives them.
  const std::vector<OddsRatioTick> ticks = odds_ratio_ticks(true, 10, -330.4, 338.4);
  std::vector<std::string> texts;
  for (const OddsRatioTick& t : ticks) {
    texts.push_back(t.text);
    EXPECT_GT(t.value, 0);
    EXPECT_TRUE(std::isfinite(t.value));
    EXPECT_NEAR(std::log10(t.value), t.at, 1e-9);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"1e-300", "1e-200", "1e-100", "1e+00", "1e+100", "1e+200", "1e+300"}));
  // A few decades: every power. format(10^(-2:2), trim = TRUE)
  texts.clear();
  for (const OddsRatioTick& t : odds_ratio_ticks(true, 10, -2.2, 2.2)) texts.push_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"1e-02", "1e-01", "1e+00", "1e+01", "1e+02"}));
  // Base e: the powers by their first three digits, in one form:
  // format(signif(exp(-2:2), 3), trim = TRUE)
  texts.clear();
  for (const OddsRatioTick& t : odds_ratio_ticks(true, std::exp(1.0), -2.2, 2.2)) texts.push_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"0.135", "0.368", "1.000", "2.720", "7.390"}));
}

}  // namespace
}  // namespace platform::render
