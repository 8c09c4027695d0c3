// host_sweep_pivot: the reversible sweep on packed symmetric matrices, its
// status bytes and tolerance rule, and the blocks its callers read, on the
// crossproducts of y on x for x = 1..5, y = (1, 3, 2, 5, 4) (worked by hand:
// X'X = (5 15; 15 55), X'y = (15, 53), y'y = 55, b = (0.6, 0.8), SSE 3.6).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host_api.h"
#include "common/step_run.h"

namespace {

double at(const std::vector<double>& a, int i, int j) {
  return i >= j ? a[static_cast<std::size_t>(i * (i + 1) / 2 + j)] : a[static_cast<std::size_t>(j * (j + 1) / 2 + i)];
}

void sweep(std::vector<double>& a, int pivot, int order, std::string& status, double tol = 1e-10) {
  std::vector<double> work(static_cast<std::size_t>(order));
  host_sweep_pivot(a.data(), pivot, order, status.data(), work.data(), tol);
}

const std::vector<double> kSmall = {5, 15, 55, 15, 53, 55};

TEST(SweepService, DesignPivotsGiveInverseEstimatesAndResidual) {
  step_test::run_as_step([] {
    std::vector<double> a = kSmall;
    std::string status = "000";
    sweep(a, 0, 3, status);
    EXPECT_EQ(status, "100");
    sweep(a, 1, 3, status);
    EXPECT_EQ(status, "110");
    // (X'X)^-1 = (1.1 -0.3; -0.3 0.1)
    EXPECT_NEAR(at(a, 0, 0), 1.1, 1e-14);
    EXPECT_NEAR(at(a, 1, 0), -0.3, 1e-14);
    EXPECT_NEAR(at(a, 1, 1), 0.1, 1e-14);
    EXPECT_NEAR(at(a, 2, 0), 0.6, 1e-14);
    EXPECT_NEAR(at(a, 2, 1), 0.8, 1e-14);
    EXPECT_NEAR(at(a, 2, 2), 3.6, 1e-13);
    platform::end_step(0);
  });
}

TEST(SweepService, SweepingAgainReverses) {
  step_test::run_as_step([] {
    std::vector<double> a = kSmall;
    std::string status = "000";
    for (int k : {0, 1, 0, 1}) sweep(a, k, 3, status);
    EXPECT_EQ(status, "000");
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], kSmall[i], 1e-12 * kSmall[i]) << i;
    // The order of the pivots does not matter.
    std::vector<double> b = kSmall;
    std::string sb = "000";
    sweep(b, 1, 3, sb);
    sweep(b, 0, 3, sb);
    a = kSmall;
    status = "000";
    sweep(a, 0, 3, status);
    sweep(a, 1, 3, status);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(b[i], a[i], 1e-12) << i;
    platform::end_step(0);
  });
}

TEST(SweepService, PivotAtOrBelowTheToleranceStaysUnswept) {
  step_test::run_as_step([] {
    // Column 2 is twice column 1: after pivots 0 and 1 its pivot element is
    // 0 and its row holds its coefficients (0, 2) on the swept columns.
    std::vector<double> a = {5, 15, 55, 30, 110, 220};
    std::string status = "000";
    sweep(a, 0, 3, status);
    sweep(a, 1, 3, status);
    const std::vector<double> before = a;
    sweep(a, 2, 3, status, 1e-9);
    EXPECT_EQ(status, "110");
    EXPECT_EQ(a, before);
    EXPECT_NEAR(at(a, 2, 0), 0.0, 1e-12);
    EXPECT_NEAR(at(a, 2, 1), 2.0, 1e-12);
    // A pivot element equal to the tolerance, and one that is not a number.
    std::vector<double> one = {2.0};
    std::string s1 = "0";
    sweep(one, 0, 1, s1, 2.0);
    EXPECT_EQ(s1, "0");
    EXPECT_EQ(one[0], 2.0);
    one[0] = std::numeric_limits<double>::quiet_NaN();
    sweep(one, 0, 1, s1, 0.0);
    EXPECT_EQ(s1, "0");
    platform::end_step(0);
  });
}

}  // namespace
