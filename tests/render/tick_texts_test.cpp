// The texts of an axis' ticks: one form for all of them, as R's format()
// of the tick vector gives it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  // A tick alone: format(1e6) is "1e+06", format(1050000) "1050000".
  EXPECT_EQ(tick_text(1e6), "1e+06");
  EXPECT_EQ(tick_text(1050000), "1050000");
}

}  // namespace
}  // namespace platform::render
