// Vector and packed-matrix kernels: the BLAS-backed ones against plain loops,
// the packed updates and factorizations against dense arithmetic, and the
// floating-point guard: the exception it raises for a flag of the BLAS call,
// and the caller's trap settings unchanged after every guarded call.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <csignal>
#include <limits>
#include <random>
#include <vector>

#include <xmmintrin.h>

#include "common/fp_traps.h"
#include "modelling/numeric/vector_kernels.h"
#include "common/step_run.h"

namespace {

std::vector<double> random_vector(std::mt19937& rng, int n) {
  std::uniform_real_distribution<double> u(-3, 3);
  std::vector<double> v(static_cast<std::size_t>(n));
  for (double& x : v) x = u(rng);
  return v;
}

TEST(BlasKernels, AgreeWithPlainLoops) {
  std::mt19937 rng(11);
  // The lengths run from the empty vector up to 40, so both short and long loops inside the
  // kernels are reached.
  for (int n = 0; n <= 40; ++n) {
    const std::vector<double> x = random_vector(rng, n), y = random_vector(rng, n);
    // The wider type keeps the rounding of the reference sum small, and the tolerance below grows
    // with the number of terms.
    long double dot = 0;
    double max_abs = 0;
    for (int i = 0; i < n; ++i) {
      dot += static_cast<long double>(x[static_cast<std::size_t>(i)]) * y[static_cast<std::size_t>(i)];
      max_abs = std::max(max_abs, std::fabs(x[static_cast<std::size_t>(i)]));
    }
    EXPECT_NEAR(zav::compute_dot_checked(x.data(), y.data(), n), static_cast<double>(dot), 1e-13 * (n + 1)) << n;
    // Compared exactly, because the result is the absolute value of one element and involves no
    // rounding.
    EXPECT_EQ(zav::find_max_abs(x.data(), n), max_abs) << n;
    // dst = y + a x, into a new vector and in place.
    std::vector<double> into(static_cast<std::size_t>(n), 99.0), in_place = y;
    zav::compute_axpy_checked(into.data(), y.data(), x.data(), n, -1.5);
    zav::compute_axpy_checked(in_place.data(), in_place.data(), x.data(), n, -1.5);
    for (int i = 0; i < n; ++i) {
      const double want = y[static_cast<std::size_t>(i)] + -1.5 * x[static_cast<std::size_t>(i)];
      EXPECT_NEAR(into[static_cast<std::size_t>(i)], want, 1e-15 * 8);
      EXPECT_NEAR(in_place[static_cast<std::size_t>(i)], want, 1e-15 * 8);
    }
    // A factor of 0 in place must leave each value exactly as it was.
    std::vector<double> unchanged = y;
    zav::compute_axpy_checked(unchanged.data(), unchanged.data(), x.data(), n, 0.0);
    EXPECT_EQ(unchanged, y);
  }
  // With a stride of 2 the values read are 1, -7 and 3. A result of 100 would mean that the
  // elements between them were read.
  const double strided[] = {1, 100, -7, 100, 3, 100};
  EXPECT_EQ(zav::find_max_abs_strided(strided, 2, 3), 7.0);
  EXPECT_EQ(zav::find_max_abs_strided(strided, 2, 0), 0.0);
}

TEST(BlasKernels, ScaledNormAvoidsOverflowAndUnderflow) {
  // Squaring 3e200 would give 9e400, beyond the range of a double, so the norm has to scale its
  // values first: 3, 4, 5 times 1e200.
  const double big[] = {3e200, 4e200, 0};
  EXPECT_NEAR(zav::compute_norm2_scaled(3, 1, big), 5e200, 5e200 * 1e-15);
  // The squares would be near 1e-399 and vanish to 0. The stride of 2 also has to skip each 99.
  const double tiny[] = {3e-200, 99, 4e-200, 99};
  EXPECT_NEAR(zav::compute_norm2_scaled(2, 2, tiny), 5e-200, 5e-200 * 1e-15);
  const double zero[] = {0, 0};
  EXPECT_EQ(zav::compute_norm2_scaled(2, 1, zero), 0.0);
  const double plain[] = {1, 2, 2};
  EXPECT_NEAR(zav::compute_norm2_scaled(3, 1, plain), 3.0, 1e-15);
}

TEST(VectorHelpers, SumsScalesAndMissingValues) {
  const double x[] = {1, 2, 3.5};
  EXPECT_EQ(zav::sum_vector(x, 3), 6.5);
  EXPECT_EQ(zav::sum_vector(x, 0), 0.0);
  double y[3];
  zav::scale_vector(y, x, 3, 2);
  EXPECT_EQ(y[2], 7.0);
  // This value is a NaN that the host counts as missing. The function tells it from other NaNs by
  // its bits, since an ordinary quiet NaN must give 0.
  const double with_missing[] = {1, std::bit_cast<double>(0xFFFFB20000000000ull)};
  EXPECT_EQ(zav::has_missing_double(with_missing, 2), 1);
  const double plain_nan[] = {1, std::numeric_limits<double>::quiet_NaN()};  // not the host's pattern
  EXPECT_EQ(zav::has_missing_double(plain_nan, 2), 0);
}

TEST(PackedKernels, RankOneUpdateMatchesDenseSum) {
  const int n = 4;
  // The lower triangle of a 4 x 4 matrix has 4 * 5 / 2 = 10 entries, stored row by row.
  std::vector<double> S(10, 0.0);
  const double x1[] = {1, 2, 0, -1}, x2[] = {0.5, -1, 3, 2};
  EXPECT_EQ(zav::update_packed_rank1(x1, n, 2.0, S.data()), 1);
  EXPECT_EQ(zav::update_packed_rank1(x2, n, 0.5, S.data()), 1);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) {
      // Entry (1, 0) is 2 * 2 * 1 + 0.5 * (-1) * 0.5 = 3.75.
      EXPECT_DOUBLE_EQ(S[static_cast<std::size_t>(zav::packed_index(i, j))], 2.0 * x1[i] * x1[j] + 0.5 * x2[i] * x2[j]);
    }
  }
  const std::vector<double> before = S;
  const double missing_x[] = {1, 2, std::bit_cast<double>(0xFFFFD10000000000ull), 4};
  // A missing value in the row, a weight of 0 and a NaN weight each return 0 and must leave the
  // whole sum untouched, even the entries that come before the missing value.
  EXPECT_EQ(zav::update_packed_rank1(missing_x, n, 1.0, S.data()), 0);
  EXPECT_EQ(zav::update_packed_rank1(x1, n, 0.0, S.data()), 0);
  EXPECT_EQ(zav::update_packed_rank1(x1, n, std::numeric_limits<double>::quiet_NaN(), S.data()), 0);
  EXPECT_EQ(S, before);
}

TEST(PackedKernels, CholeskyRowsRebuildTheMatrix) {
  // A = L L' for a known lower triangle L.
  const double L[4][4] = {{2, 0, 0, 0}, {1, 3, 0, 0}, {-1, 0.5, 1.5, 0}, {0.25, 2, -1, 1}};
  std::vector<double> A(10);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j <= i; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += L[i][k] * L[j][k];
      A[static_cast<std::size_t>(zav::packed_index(i, j))] = s;
    }
  }
  // The rows must be done in order, since each one uses the finished rows above it. In row 1, A
  // holds 2 and 10: the first becomes 2 / 2 = 1 and the pivot sqrt(10 - 1 * 1) = 3.
  for (int i = 0; i < 4; ++i) zav::compute_cholesky_row(i, A.data(), 1e-12);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j <= i; ++j) EXPECT_NEAR(A[static_cast<std::size_t>(zav::packed_index(i, j))], L[i][j], 1e-14);
  }
  // A singular pivot becomes 0 and the column below it 0.
  std::vector<double> B = {1, 1, 1, 0, 0, 4};  // [[1,1,0],[1,1,0],[0,0,4]]
  for (int i = 0; i < 3; ++i) zav::compute_cholesky_row(i, B.data(), 1e-12);
  // The second pivot is 1 - 1 * 1 = 0, below the tolerance. The last row does not depend on it and
  // still gets sqrt(4) = 2.
  EXPECT_EQ(B[2], 0.0);
  EXPECT_NEAR(B[5], 2.0, 1e-15);
}

TEST(PackedKernels, QuadraticFormsMatchDenseProducts) {
  const int n = 3;
  const double A[] = {2, 0.5, 3, -1, 0.25, 4};  // symmetric, packed
  // Only the lower triangle is stored, so an index above the diagonal is swapped.
  auto a = [&](int i, int j) { return i >= j ? A[zav::packed_index(i, j)] : A[zav::packed_index(j, i)]; };
  const double X[] = {1, -2, 0.5, 3, 1, -1, 0, 2, 2};  // 3 rows
  // Three rows of X give 3 * 4 / 2 = 6 forms, one for each pair with l <= j.
  double out[6] = {}, work[3];
  zav::compute_packed_quadratic_forms(A, n, X, 3, out, work, 0);
  int k = 0;
  for (int j = 0; j < 3; ++j) {
    for (int l = 0; l <= j; ++l, ++k) {
      double s = 0;
      for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) s += X[l * n + r] * a(r, c) * X[j * n + c];
      }
      EXPECT_NEAR(out[k], s, 1e-13) << j << "," << l;
    }
  }
  // The last argument of 1 adds to what the output holds, so the 10 must stay in the result. With
  // 0 the old content is replaced, as the calls below show on the same variable.
  double single[1] = {10};
  zav::compute_packed_quadratic_forms(A, n, X, 1, single, work, 1);
  EXPECT_NEAR(single[0], 10 + out[0], 1e-13);
  // One row with zeros (a design row of one CLASS level among many): the
  // rows of A where it is 0 are not read. By hand, x = (0, 2, 2):
  // 4 * 3 + 2 * (2 * 2 * 0.25) + 4 * 4 = 30; x = (0, 0, 0) gives 0.
  const double sparse[] = {0, 2, 2}, zero[] = {0, 0, 0};
  zav::compute_packed_quadratic_forms(A, n, sparse, 1, single, work, 0);
  EXPECT_EQ(single[0], 30);
  zav::compute_packed_quadratic_forms(A, n, zero, 1, single, work, 0);
  EXPECT_EQ(single[0], 0);
}

TEST(PackedKernels, GramSchmidtFactorsAndFindsDependentColumns) {
  // The second column is twice the first, so nothing is left of it after the projection. The
  // return value counts such columns; the matching column of Q (indexes 1, 3, 5) and the diagonal
  // of R are set to 0.
  const double dependent[] = {1, 2, 1, 2, 1, 2};  // columns (1,1,1) and (2,2,2), row-major 3 x 2
  double Q[6], R[3];
  EXPECT_EQ(zav::orthonormalize_columns(3, 2, dependent, Q, R), 1);
  EXPECT_NEAR(Q[0], 1 / std::sqrt(3.0), 1e-15);
  EXPECT_EQ(Q[1], 0.0);
  EXPECT_EQ(Q[3], 0.0);
  EXPECT_EQ(Q[5], 0.0);
  EXPECT_EQ(R[2], 0.0);  // R(1, 1)
  EXPECT_NEAR(R[0], std::sqrt(3.0), 1e-15);

  std::mt19937 rng(5);
  const int m = 6, n = 4;
  const std::vector<double> A = random_vector(rng, m * n);
  std::vector<double> Q2(static_cast<std::size_t>(m * n)), R2(10);
  EXPECT_EQ(zav::orthonormalize_columns(m, n, A.data(), Q2.data(), R2.data()), 0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double s = 0;
      for (int r = 0; r < m; ++r) s += Q2[static_cast<std::size_t>(r * n + i)] * Q2[static_cast<std::size_t>(r * n + j)];
      // The columns of Q2 must have length 1 and be at right angles to each other.
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-13);
    }
  }
  for (int r = 0; r < m; ++r) {
    for (int j = 0; j < n; ++j) {  // column j = sum_i R(j, i) q_i
      double s = 0;
      // R is upper triangular but stored packed by column, so the row and column indexes are
      // swapped for packed_index.
      for (int i = 0; i <= j; ++i) s += R2[static_cast<std::size_t>(zav::packed_index(j, i))] * Q2[static_cast<std::size_t>(r * n + i)];
      EXPECT_NEAR(s, A[static_cast<std::size_t>(r * n + j)], 1e-13);
    }
  }
}

// --- the floating-point guard ---------------------------------------------

volatile std::sig_atomic_t g_signals = 0;
// A signal handler writes these, so they are volatile and of the type the language allows for
// that.
volatile std::sig_atomic_t g_code = 0;
void record_sigfpe(int, siginfo_t* info, void*) {
  g_signals = g_signals + 1;
  // The code tells which exception it was, for example FPE_FLTOVF for overflow or FPE_FLTINV for
  // an invalid operation.
  g_code = info->si_code;
}

// Installs a SIGFPE handler that records the exception and returns.
class FpGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    struct sigaction action {};
    action.sa_sigaction = &record_sigfpe;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, &previous_);
    g_signals = 0;
    g_code = 0;
  }
  void TearDown() override {
    sigaction(SIGFPE, &previous_, nullptr);
    // Each test ends with the host's traps on, whatever it did to them.
    zav_test::enable_traps();
  }
  // The control part of the register: masks and rounding, without the flags.
  static unsigned control() { return _mm_getcsr() & ~0x3Fu; }
  struct sigaction previous_ {};
};

TEST_F(FpGuard, OverflowInsideTheBlasRaisesOneOverflowAndKeepsTheTraps) {
  const unsigned before = control();
  // 0x1F80 selects the six mask bits, where a set bit means masked. 0x1900 leaves only denormal,
  // underflow and inexact masked.
  ASSERT_EQ(before & 0x1F80u, 0x1900u);  // the host's mode: invalid, divide, overflow unmasked
  const double x[] = {1e200, 1, 1}, y[] = {1e200, 1, 1};
  const double r = zav::compute_dot_checked(x, y, 3);
  // The product 1e400 does not fit a double. The handler returns, so the caller still gets the
  // infinite result after exactly one signal.
  EXPECT_TRUE(std::isinf(r));
  EXPECT_EQ(g_signals, 1);
  EXPECT_EQ(g_code, FPE_FLTOVF);
  EXPECT_EQ(control(), before);
  EXPECT_EQ(fegetexcept(), zav_test::kHostTraps);
}

TEST_F(FpGuard, InvalidAndOverflowOfAxpyAndIdamax) {
  const unsigned before = control();
  const double inf = std::numeric_limits<double>::infinity();
  const double x[] = {inf, 1, 1}, y[] = {0, 1, 1};
  zav::compute_dot_checked(x, y, 3);  // inf * 0
  EXPECT_EQ(g_signals, 1);
  EXPECT_EQ(g_code, FPE_FLTINV);
  EXPECT_EQ(control(), before);
  double dst[] = {1e300, 1e300, 1e300};
  const double big[] = {1e300, 1e300, 1e300};
  // 1e300 + 1e10 * 1e300 overflows in all three elements, yet the count goes up by one only: the
  // guard reports once for a call, not for an element.
  zav::compute_axpy_checked(dst, dst, big, 3, 1e10);
  EXPECT_EQ(g_signals, 2);
  EXPECT_EQ(g_code, FPE_FLTOVF);
  EXPECT_EQ(control(), before);
  const double with_nan[] = {1, std::numeric_limits<double>::quiet_NaN(), 3};
  zav::find_max_abs(with_nan, 3);  // whatever the BLAS compares, no trap escapes
  EXPECT_EQ(control(), before);
}

TEST_F(FpGuard, CleanCallsLeaveTheRegisterAsItWas) {
  // The whole register is compared here, flags included. The sum 4 + 6 + 6 + 4 is exact, so the
  // call has no flag to leave behind.
  const unsigned full_before = _mm_getcsr();
  const double x[] = {1, 2, 3, 4}, y[] = {4, 3, 2, 1};
  EXPECT_EQ(zav::compute_dot_checked(x, y, 4), 20.0);
  EXPECT_EQ(_mm_getcsr(), full_before);
  EXPECT_EQ(g_signals, 0);
}

TEST_F(FpGuard, MaskedCallerKeepsItsMaskAndGetsTheFlag) {
  // Masks the traps until the end of the test body, before TearDown runs.
  zav_test::TrapsOff off;
  const unsigned before = control();
  // Host code with its traps masked compares NaNs freely after a guarded call.
  const double x[] = {1e200, 1, 1};
  zav::compute_dot_checked(x, x, 3);
  EXPECT_EQ(g_signals, 0);
  EXPECT_EQ(control(), before);
  // With overflow masked there is no signal, but the caller can still learn of it from the sticky
  // flag.
  EXPECT_TRUE(std::fetestexcept(FE_OVERFLOW));
  // Volatile keeps the compiler from working out the comparison in advance, so it really runs with
  // the current masks.
  volatile double nan = std::numeric_limits<double>::quiet_NaN();
  volatile bool below = nan < 1.0;  // would trap had the guard unmasked invalid
  EXPECT_FALSE(below);
  EXPECT_EQ(g_signals, 0);
}

TEST(FpGuardInAStep, TheHostEndsTheStepOnTheRaisedException) {
  const platform::StepResult r = step_test::run_as_step([] {
    const double x[] = {1e200, 1, 1};
    zav::compute_dot_checked(x, x, 3);
    // Reached only if the exception did not end the step, so arriving here is itself the failure.
    ADD_FAILURE() << "the step went on after the exception";
    platform::end_step(0);
  });
  EXPECT_TRUE(r.trapped);
  EXPECT_EQ(r.return_code, zav::RC_SYSTEM_ERROR);
  EXPECT_TRUE(step_test::log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_FP_TRAP, "overflow"));
  EXPECT_EQ(fegetexcept(), zav_test::kHostTraps);  // the test's own traps are back
}

}  // namespace
