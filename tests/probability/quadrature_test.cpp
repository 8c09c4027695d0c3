// Tests of the trapezoid quadrature driver: the three transforms against
// integrals known in closed form, log scaling far outside the double range,
// and the failure and set-up rules of the driver.
#include <gtest/gtest.h>

#include <cmath>

#include "probability/quadrature.h"

using namespace zav;

namespace {

int gaussian(double x, void*, double* value) {
  *value = std::exp(-x * x / 2.0);
  return 0;
}

int exponential(double x, void*, double* value) {
  *value = std::exp(-x);
  return 0;
}

int inverse_sqrt(double x, void*, double* value) {
  *value = 1.0 / std::sqrt(x);
  return 0;
}

// x^(a-1) e^-x in log scale, a in user data: the integral is Gamma(a).
int log_scaled_gamma(double x, void* data, double* value) {
  auto* q = static_cast<QuadratureControl*>(static_cast<void**>(data)[0]);
  const double a = *static_cast<double*>(static_cast<void**>(data)[1]);
  const double l = (a - 1.0) * std::log(x) - x;
  if (l > q->running_exponent) q->running_exponent = static_cast<int32_t>(l);
  *value = std::exp(l - q->running_exponent);
  return 0;
}

int zero_at_centre(double x, void*, double* value) {
  *value = x == 0.0 ? 0.0 : std::exp(-x * x);
  return 0;
}

QuadratureControl make_control(int32_t transform, QuadratureIntegrand f, double start, double step) {
  QuadratureControl q{};
  q.transform = transform;
  q.integrand = f;
  q.start = start;
  q.initial_step = step;
  q.tolerance = 1e-15;
  q.level_limit = 12;
  q.convergence_mode = 1;
  return q;
}

TEST(Quadrature, ClosedFormIntegralsOnEachTransform) {
  struct Case {
    const char* what;
    int32_t transform;
    QuadratureIntegrand f;
    double a, b, start, step, expected;
  };
  const Case cases[] = {
      // integral of exp(-x^2/2) over the line is sqrt(2 pi)
      {"whole line gaussian", QUADRATURE_WHOLE_LINE, gaussian, 0, 0, 0.3, 1.0, std::sqrt(2.0 * M_PI)},
      // integral of exp(-x) over [2, inf) is exp(-2)
      {"half line exponential", QUADRATURE_HALF_LINE, exponential, 2, 0, 3, 1.0, std::exp(-2.0)},
      // integral of x^(-1/2) over [0, 4] is 4 (endpoint singularity)
      {"interval inverse sqrt", QUADRATURE_INTERVAL, inverse_sqrt, 0, 4, 1, 1.0, 4.0},
  };
  for (const Case& c : cases) {
    QuadratureControl q = make_control(c.transform, c.f, c.start, c.step);
    q.range_lower = c.a;
    q.range_upper = c.b;
    double result = 0.0;
    ASSERT_EQ(integrate_quadrature(&q, &result), 0) << c.what;
    EXPECT_NEAR(result, c.expected, 1e-13 * c.expected) << c.what;
  }
}

TEST(Quadrature, LogScalingIntegratesBeyondTheDoubleRange) {
  // Gamma(1000) = e^5905.2...: far beyond DBL_MAX, reference lgamma.
  for (double a : {3.5, 1000.0, 1e5}) {
    QuadratureControl q = make_control(QUADRATURE_HALF_LINE, log_scaled_gamma, a, 0.5 / std::sqrt(a));
    q.log_scaling = 1;
    q.scale_base = 2.718281828459045;
    q.applied_exponent = q.running_exponent = -2147483647;
    double shape = a;
    void* data[2] = {&q, &shape};
    q.user_data = data;
    double result = 0.0;
    ASSERT_EQ(integrate_quadrature(&q, &result), 0) << a;
    const double log_integral = std::log(result) + q.running_exponent;
    EXPECT_NEAR(log_integral, std::lgamma(a), 1e-13 * std::lgamma(a)) << a;
  }
}

TEST(Quadrature, FailureRules) {
  double result = -7.0;
  // A zero centre value fails at once.
  QuadratureControl q = make_control(QUADRATURE_WHOLE_LINE, zero_at_centre, 0, 1);
  EXPECT_EQ(integrate_quadrature(&q, &result), 1);
  EXPECT_EQ(q.level, 0);
  // Convergence mode 2 never converges: the level limit ends it.
  q = make_control(QUADRATURE_WHOLE_LINE, gaussian, 0, 1);
  q.convergence_mode = 2;
  q.level_limit = 5;
  EXPECT_EQ(integrate_quadrature(&q, &result), 1);
  EXPECT_EQ(q.level, 6);
  EXPECT_EQ(result, -7.0);  // written only on success
}

TEST(Quadrature, FinePrecisionTightensTheStopTest) {
  // With tau = 1e-12 the plain test stops once the change is below 1e-6
  // relative; the fine one below 1e-9, which takes at least one more level
  // from a coarse start.
  QuadratureControl plain = make_control(QUADRATURE_WHOLE_LINE, gaussian, 0.1, 2.0);
  plain.tolerance = 1e-12;
  QuadratureControl fine = plain;
  fine.precision_mode = QUADRATURE_FINE_PRECISION;
  double r1 = 0, r2 = 0;
  ASSERT_EQ(integrate_quadrature(&plain, &r1), 0);
  ASSERT_EQ(integrate_quadrature(&fine, &r2), 0);
  EXPECT_GT(fine.level, plain.level);
  EXPECT_LT(plain.last_change, 1e-6);
  EXPECT_LT(fine.last_change, 1e-9);
}

TEST(Quadrature, ScaleDerivedFromStart) {
  double result = 0;
  // Half line with start <= a: the points are centred at a + initial_step.
  QuadratureControl q = make_control(QUADRATURE_HALF_LINE, exponential, 1.0, 0.75);
  q.range_lower = 2.0;
  ASSERT_EQ(integrate_quadrature(&q, &result), 0);
  EXPECT_EQ(q.start, 0.75);
  EXPECT_NEAR(result, std::exp(-2.0), 1e-14);
  // Interval with start at b (within 2^-26.5 relative): scale 1, the midpoint.
  q = make_control(QUADRATURE_INTERVAL, inverse_sqrt, 4.0 * (1 + 1e-9), 1.0);
  q.range_upper = 4.0;
  ASSERT_EQ(integrate_quadrature(&q, &result), 0);
  EXPECT_EQ(q.start, 1.0);
  EXPECT_EQ(q.range_width, 4.0);
}

// Integrand whose exponent rises by 800 once past x = 1 (so the earlier
// sums are scaled to 0), or falls by 800 there (which fails).
struct JumpData {
  QuadratureControl* q;
  int32_t jump;
};
int jumping(double x, void* data, double* value) {
  auto* d = static_cast<JumpData*>(data);
  if (x > 1.0 && d->jump != 0) {
    d->q->running_exponent = d->jump;
    d->jump = 0;
  }
  *value = std::exp(-x);
  return 0;
}

TEST(Quadrature, ExponentJumpsRescaleOrFail) {
  for (int32_t jump : {800, -800}) {
    QuadratureControl q = make_control(QUADRATURE_HALF_LINE, jumping, 0.5, 1.0);
    q.log_scaling = 1;
    q.scale_base = 2.718281828459045;
    JumpData d{&q, jump};
    q.user_data = &d;
    q.log_base = 1.0;  // what integrate_quadrature derives from the base e
    q.tolerance = 1e-15;
    q.half_step = 1.0;
    const int status = start_quadrature(1, &q);
    if (jump > 0) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(q.applied_exponent, 800);
      // the centre value (x = 0.5) was scaled to 0
      EXPECT_LT(q.integral, 1.0);
    } else {
      EXPECT_EQ(status, 1);
    }
  }
}

}  // namespace
