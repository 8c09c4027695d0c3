// The default get_values of a model: letters in any order fill the same
// buffers, letters outside the table take no pointer, and the weight is the
// mean of the weight variables (missing when any is missing).
#include <gtest/gtest.h>

#include <cstring>

#include "host/module_entry.h"
#include "modelling/fit_harness.h"

namespace {

TEST(ModelValues, WeightIsTheMeanOfTheWeightVariables) {
  zav_test::FitRequest r;
  r.csv = "y,x,w1,w2\n1.5,10,2,4\n2.5,20,,4\n";
  r.model = "y = x";
  r.weights = {"w1", "w2"};
  std::vector<double> y, w, x;
  r.after = [&](zav::ModelState* m) {
    m->start_pass(m);
    while (m->next_obs(m)) {
      double yy = 0, ww = 0, xx = 0;
      // 'q' is no letter: it takes no pointer.
      m->get_values(m, "yqwz", &yy, &ww, &xx);
      y.push_back(yy);
      w.push_back(ww);
      x.push_back(xx);
    }
  };
  const auto res = zav_test::run_levelization(r);
  ASSERT_EQ(res.status, 0);
  ASSERT_EQ(y.size(), 2u);
  EXPECT_EQ(y[0], 1.5);
  EXPECT_EQ(x[1], 20.0);
  EXPECT_EQ(w[0], 3.0);
  std::uint64_t bits;
  std::memcpy(&bits, &w[1], sizeof bits);
  EXPECT_EQ(bits, zav::MISSING_STANDARD_BITS);
}

}  // namespace
