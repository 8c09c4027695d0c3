// B-spline basis values against R's splines::splineDesign (run here, R 4.x,
// each call beside its numbers) and against the closed form of the uniform
// cubic B-spline; the partition of unity inside the knots; the checked power.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "modelling/design/bspline_basis.h"
#include "common/step_run.h"

namespace {

struct BasisCase {
  std::vector<double> knots;
  int degree;
  double x;
  std::vector<double> design;  // the R row: one value per basis function
};

// Basis values placed in a design row as the spline code places them: the
// d + 1 values belong to the functions starting at knot span - 1 - d.
std::vector<double> design_row(const BasisCase& c, std::int32_t* status) {
  const int d = c.degree;
  const int K = static_cast<int>(c.knots.size());
  std::vector<double> N(static_cast<std::size_t>(d + 1)), left(static_cast<std::size_t>(d + 1)),
      right(static_cast<std::size_t>(d + 1));
  std::int32_t span = d;
  *status = zav::compute_bspline_basis(c.x, d, K, &span, c.knots.data(), N.data(), left.data(), right.data());
  std::vector<double> row(static_cast<std::size_t>(K - d - 1), 0.0);
  for (int j = 0; j <= d; ++j) {
    const int column = span - 1 - d + j;
    if (column >= 0 && column < static_cast<int>(row.size())) row[static_cast<std::size_t>(column)] = N[static_cast<std::size_t>(j)];
  }
  return row;
}

TEST(BsplineBasis, MatchesSplineDesign) {
  const BasisCase cases[] = {
      // splineDesign(c(-3:6), 0.5, ord = 4)
      {{-3, -2, -1, 0, 1, 2, 3, 4, 5, 6}, 3, 0.5,
       {0.0208333333333333, 0.479166666666667, 0.479166666666667, 0.0208333333333333, 0, 0}},
      // splineDesign(c(0,0,0,0,1,2,2,3,3,3,3), c(0.3, 1.5, 2.0, 2.7), ord = 4): a double knot at 2
      {{0, 0, 0, 0, 1, 2, 2, 3, 3, 3, 3}, 3, 0.3, {0.343, 0.54225, 0.108, 0.00675, 0, 0, 0}},
      {{0, 0, 0, 0, 1, 2, 2, 3, 3, 3, 3}, 3, 1.5, {0, 0.03125, 0.250, 0.65625, 0.0625, 0, 0}},
      {{0, 0, 0, 0, 1, 2, 2, 3, 3, 3, 3}, 3, 2.0, {0, 0, 0, 0.5, 0.5, 0, 0}},
      {{0, 0, 0, 0, 1, 2, 2, 3, 3, 3, 3}, 3, 2.7, {0, 0, 0, 0.0135, 0.2025, 0.441, 0.343}},
      // splineDesign(c(0,1,2,3,4,5), c(2.25, 2.9), ord = 3)
      {{0, 1, 2, 3, 4, 5}, 2, 2.25, {0.28125, 0.6875, 0.03125}},
      {{0, 1, 2, 3, 4, 5}, 2, 2.9, {0.00500000000000001, 0.5900, 0.40500}},
      // splineDesign(c(0,0,1,2,3,3), c(0.5, 2.5), ord = 2)
      {{0, 0, 1, 2, 3, 3}, 1, 0.5, {0.5, 0.5, 0, 0}},
      {{0, 0, 1, 2, 3, 3}, 1, 2.5, {0, 0, 0.5, 0.5}},
  };
  for (const BasisCase& c : cases) {
    std::int32_t status = -9;
    const std::vector<double> row = design_row(c, &status);
    EXPECT_EQ(status, 0) << "x = " << c.x;
    ASSERT_EQ(row.size(), c.design.size());
    for (std::size_t j = 0; j < row.size(); ++j) EXPECT_NEAR(row[j], c.design[j], 1e-13) << "x = " << c.x << " column " << j;
  }
}

// Uniform cubic B-spline pieces at u in [0, 1) (textbook closed form):
// (1-u)^3/6, (3u^3 - 6u^2 + 4)/6, (-3u^3 + 3u^2 + 3u + 1)/6, u^3/6.
TEST(BsplineBasis, UniformCubicMatchesTheClosedFormAndSumsToOne) {
  std::vector<double> knots;
  for (int k = -3; k <= 12; ++k) knots.push_back(k * 0.5);
  for (double x = 0.0; x < 4.5; x += 0.0625) {
    double N[4], left[3], right[3];
    std::int32_t span = 3;
    ASSERT_EQ(zav::compute_bspline_basis(x, 3, static_cast<int>(knots.size()), &span, knots.data(), N, left, right), 0);
    const double u = (x - knots[static_cast<std::size_t>(span - 1)]) / 0.5;
    const double expected[4] = {std::pow(1 - u, 3) / 6, (3 * u * u * u - 6 * u * u + 4) / 6,
                                (-3 * u * u * u + 3 * u * u + 3 * u + 1) / 6, u * u * u / 6};
    double sum = 0;
    for (int j = 0; j < 4; ++j) {
      EXPECT_NEAR(N[j], expected[j], 1e-14) << x;
      sum += N[j];
    }
    EXPECT_NEAR(sum, 1.0, 1e-14) << x;
  }
}

TEST(BsplineBasis, OutsideTheKnotsAndDegreeZero) {
  const double knots[] = {0, 1, 2, 3, 4, 5, 6};
  double N[4], left[3], right[3];
  std::int32_t span = 3;
  EXPECT_EQ(zav::compute_bspline_basis(9.0, 3, 7, &span, knots, N, left, right), 1);
  EXPECT_EQ(N[3], 1.0);
  EXPECT_EQ(N[0] + N[1] + N[2], 0.0);
  span = 3;
  EXPECT_EQ(zav::compute_bspline_basis(1.5, 3, 7, &span, knots, N, left, right), -1);  // below t[d-1] = 2
  EXPECT_EQ(N[0], 1.0);
  EXPECT_EQ(N[1] + N[2] + N[3], 0.0);
  span = 0;
  EXPECT_EQ(zav::compute_bspline_basis(2.5, 0, 7, &span, knots, N, left, right), 0);
  EXPECT_EQ(N[0], 1.0);
  EXPECT_EQ(span, 3);  // the first knot above 2.5
  span = 3;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(zav::compute_bspline_basis(nan, 3, 7, &span, knots, N, left, right), -1);  // no trap on a NaN
}

TEST(PowerChecked, StatusesAndValues) {
  step_test::run_as_step([] {
    const double missing = host_root->constants->standard_missing_value;
    struct Case {
      double a, b;
      std::int32_t status;
      double value;  // ignored when status is not 0
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {-8, 1.0 / 3, zav::POWER_NEGATIVE_BASE, 0}, {0, -1, zav::POWER_ZERO_BASE, 0},
        {0, 0, zav::POWER_ZERO_BASE, 0},            {10, 400, zav::POWER_OVERFLOW, 0},
        {0.5, 2000, zav::POWER_OK, 0},              {-2, 3, zav::POWER_OK, -8},
        {-2, -3, zav::POWER_OK, -0.125},            {-2, 4, zav::POWER_OK, 16},
        {0, 2.5, zav::POWER_OK, 0},                 {7, 1, zav::POWER_OK, 7},
        {7, 0, zav::POWER_OK, 1},                   {-1, 1e20, zav::POWER_NEGATIVE_BASE, 0},  // too large to be told integral
        {-1, 7, zav::POWER_OK, -1},                 {2, 1e300, zav::POWER_OVERFLOW, 0},
        {0.5, 1e300, zav::POWER_OK, 0},             {2, -1e300, zav::POWER_OK, 0},
        {2, 0.5, zav::POWER_OK, std::sqrt(2.0)},    {1.5, 37, zav::POWER_OK, std::pow(1.5, 37)},
        {3, 200.5, zav::POWER_OK, std::pow(3.0, 200.5)}, {inf, 2, zav::POWER_OVERFLOW, 0},
    };
    for (const Case& c : cases) {
      std::int32_t status = -1;
      const double v = zav::compute_power_checked(c.a, c.b, &status);
      EXPECT_EQ(status, c.status) << c.a << "^" << c.b;
      if (c.status == zav::POWER_OK) {
        EXPECT_NEAR(v, c.value, std::fabs(c.value) * 1e-14) << c.a << "^" << c.b;
      } else {
        EXPECT_EQ(std::memcmp(&v, &missing, sizeof v), 0) << c.a << "^" << c.b;
      }
    }
    platform::end_step(0);
  });
}

}  // namespace
