// Vector and packed-matrix kernels (see vector_kernels.h).
#include "modelling/numeric/vector_kernels.h"

#include <bit>
#include <cmath>

#include "modelling/numeric/fp_guard.h"

extern "C" {
// The BLAS routines take every argument by address, so counts and strides are passed as pointers;
// idamax_ returns a position counted from 1.
double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy);
void daxpy_(const int* n, const double* a, const double* x, const int* incx, double* y, const int* incy);
int idamax_(const int* n, const double* x, const int* incx);
}

namespace zav {

namespace {

constexpr int kUnitStride = 1;

// An ordinary NaN, with 0x7FF8 in its top 16 bits, does not match, so code that must also reject
// those tests std::isnan separately.
bool is_missing(double v) { return (std::bit_cast<std::uint64_t>(v) >> 48) == 0xFFFF; }

}  // namespace

double compute_dot_checked(const double* x, const double* y, std::int32_t n) {
  if (n <= 0) return 0;
  if (n == 1) return x[0] * y[0];
  if (n == 2) return x[0] * y[0] + x[1] * y[1];
  const std::uint32_t saved = enter_fp_guard();
  const double result = ddot_(&n, x, &kUnitStride, y, &kUnitStride);
  leave_fp_guard(saved);
  return result;
}

void compute_axpy_checked(double* dst, const double* y, const double* x, std::int32_t n, double a) {
  if (n <= 0) return;
  if (dst != y) {
    // With a equal to 0 the product is not formed, so an infinity or NaN in x cannot spoil a plain
    // copy of y.
    for (std::int32_t i = 0; i < n; ++i) dst[i] = a == 0 ? y[i] : a * x[i] + y[i];
    return;
  }
  if (a == 0) return;
  if (n <= 2) {
    for (std::int32_t i = 0; i < n; ++i) dst[i] += a * x[i];
    return;
  }
  const std::uint32_t saved = enter_fp_guard();
  daxpy_(&n, &a, x, &kUnitStride, dst, &kUnitStride);
  leave_fp_guard(saved);
}

double find_max_abs(const double* x, std::int32_t n) {
  if (n <= 0) return 0;
  const std::uint32_t saved = enter_fp_guard();
  const int k = idamax_(&n, x, &kUnitStride);
  leave_fp_guard(saved);
  return std::fabs(x[k >= 1 ? k - 1 : 0]);
}

double find_max_abs_strided(const double* x, std::int32_t stride, std::int32_t n) {
  if (n < 1) return 0;
  double m = std::fabs(x[0]);
  for (std::int32_t i = 1; i < n; ++i) {
    const double v = std::fabs(x[static_cast<std::int64_t>(i) * stride]);
    // A NaN never compares greater, so later NaNs are passed over, while a NaN in x[0] stays in m
    // to the end.
    if (std::isgreater(v, m)) m = v;
  }
  return m;
}

// Dividing by the largest magnitude m keeps the squares from overflowing. For (3, 4), m is 4, the
// ratios 0.75 and 1 have squares summing to 1.5625, and 4 * 1.25 gives 5. A zero or NaN m is
// returned before it can become a divisor.
double compute_norm2_scaled(std::int32_t n, std::int32_t stride, const double* x) {
  const double m = stride == 1 ? find_max_abs(x, n) : find_max_abs_strided(x, stride, n);
  if (m == 0 || std::isnan(m)) return m;
  const double c = m > 1 ? std::sqrt(m) : m;
  double sum = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const double v = x[static_cast<std::int64_t>(i) * stride];
    const double d = c + std::fabs(v) == c ? 0 : v / m;
    if (1 + d != 1) sum += d * d;
  }
  return m * std::sqrt(sum);
}

double sum_vector(const double* x, std::int32_t n) {
  double s = 0;
  for (std::int32_t i = 0; i < n; ++i) s += x[i];
  return s;
}

void scale_vector(double* dst, const double* src, std::int32_t n, double a) {
  for (std::int32_t i = 0; i < n; ++i) dst[i] = a * src[i];
}

std::int32_t has_missing_double(const double* x, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) {
    if (is_missing(x[i])) return 1;
  }
  return 0;
}

std::int32_t update_packed_rank1(const double* x, std::int32_t n, double w, double* S) {
  // These tests come before the first write, so a rejected vector or weight leaves S untouched.
  if (has_missing_double(x, n) || is_missing(w) || std::isnan(w) || w == 0) return 0;
  for (std::int32_t i = 0; i < n; ++i) {
    if (x[i] == 0 || std::isnan(x[i])) continue;
    double* row = S + packed_index(i, 0);
    // Row i holds columns 0 to i, hence i + 1 elements. With x = (1, 2) and w = 3, row 0 gains 3
    // and row 1 gains 6 and 12.
    compute_axpy_checked(row, row, x, i + 1, x[i] * w);
  }
  return 1;
}

void compute_cholesky_row(std::int32_t i, double* A, double tol) {
  if (i < 0) return;
  double* row_i = A + packed_index(i, 0);
  for (std::int32_t j = 0; j <= i; ++j) {
    const double* row_j = A + packed_index(j, 0);
    // Columns must go left to right, because the dot product reads the j entries of row i already
    // finished. With tol 0 and rows (4) and (2, 5), row 0 becomes 2 and row 1 becomes 2 / 2 = 1,
    // then sqrt(5 - 1) = 2.
    const double r = row_i[j] - compute_dot_checked(row_j, row_i, j);
    if (j < i) {
      const double pivot = row_j[j];
      row_i[j] = pivot != 0 ? r / pivot : 0;
    } else {
      row_i[i] = r > tol ? std::sqrt(r) : 0;
    }
  }
}

void compute_packed_quadratic_forms(const double* A, std::int32_t n, const double* X, std::int32_t count,
                                    double* out, double* work, std::int32_t accumulate) {
  if (count <= 0) return;
  if (count == 1) {
    // A row of X whose entry is 0 adds a zero to the sum: it is not read, so
    // that one design row of a few nonzero entries among thousands of CLASS
    // columns costs a few rows of A (the sum is the same to the bit).
    double s = 0;
    for (std::int32_t i = 0; i < n; ++i) {
      if (X[i] == 0) continue;
      double off = 0;
      for (std::int32_t j = 0; j < i; ++j) off += A[packed_index(i, j)] * X[j];
      // Only the lower triangle is visited, so the off-diagonal part is doubled to stand for its
      // mirror image.
      s += X[i] * (A[packed_index(i, i)] * X[i] + 2 * off);
    }
    out[0] = accumulate ? out[0] + s : s;
    return;
  }
  std::int64_t next = 0;
  for (std::int32_t j = 0; j < count; ++j) {
    const double* xj = X + static_cast<std::int64_t>(j) * n;
    for (std::int32_t r = 0; r < n; ++r) {
      double s = 0;
      for (std::int32_t c = 0; c < n; ++c) s += A[r >= c ? packed_index(r, c) : packed_index(c, r)] * xj[c];
      work[r] = s;
    }
    for (std::int32_t l = 0; l <= j; ++l, ++next) {
      // work holds A times row j, and next follows packed order: (0,0), (1,0), (1,1) and so on.
      const double v = compute_dot_checked(X + static_cast<std::int64_t>(l) * n, work, n);
      out[next] = accumulate ? out[next] + v : v;
    }
  }
}

std::int32_t orthonormalize_columns(std::int32_t m, std::int32_t n, const double* A, double* Q, double* R) {
  for (std::int64_t k = 0; k < packed_index(n, 0); ++k) R[k] = 0;
  auto q = [&](std::int32_t row, std::int32_t col) -> double& { return Q[static_cast<std::int64_t>(row) * n + col]; };
  for (std::int32_t i = 0; i < n; ++i) {
    const double r = compute_norm2_scaled(m, n, A + i);
    const bool usable = r > 1.491668147e-154;
    if (usable) R[packed_index(i, i)] = r;
    for (std::int32_t row = 0; row < m; ++row) q(row, i) = usable ? A[static_cast<std::int64_t>(row) * n + i] / r : 0;
  }
  std::int32_t dependent = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    // Columns entered this pass with unit length, so b is the share left after removing the
    // earlier directions, and the threshold is relative to the column's original size.
    const double b = compute_norm2_scaled(m, n, Q + i);
    if (b > 1.110223024625157e-13) {
      R[packed_index(i, i)] *= b;
      for (std::int32_t row = 0; row < m; ++row) q(row, i) /= b;
      for (std::int32_t j = i + 1; j < n; ++j) {
        double s = 0;
        for (std::int32_t row = 0; row < m; ++row) s += q(row, i) * q(row, j);
        // R(j, j) still holds column j's original norm here, which undoes the scaling of the first
        // pass; column j's own turn multiplies it by b later.
        R[packed_index(j, i)] = s * R[packed_index(j, j)];
        for (std::int32_t row = 0; row < m; ++row) q(row, j) -= s * q(row, i);
      }
    } else {
      // The diagonal still carries the norm from the first pass and must be cleared. Entries to
      // its left stay, since they express the dependent column through earlier ones.
      for (std::int32_t j = i; j < n; ++j) R[packed_index(j, i)] = 0;
      for (std::int32_t row = 0; row < m; ++row) q(row, i) = 0;
      ++dependent;
    }
  }
  return dependent;
}

}  // namespace zav
