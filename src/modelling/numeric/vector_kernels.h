// Vector and packed-matrix kernels of the modelling library. Vectors are
// contiguous doubles (with a stride where stated); a packed matrix holds
// element (i, j), j <= i, at i(i+1)/2 + j. The dot product, the scaled
// vector addition and the index of the largest magnitude go through the BLAS
// (reference calling convention) inside the floating-point guard of
// fp_guard.h, and only for vectors longer than two.
#pragma once

#include <cstdint>

namespace zav {

// Index of element (i, j), j <= i, of a packed matrix.
constexpr std::int64_t packed_index(std::int64_t i, std::int64_t j) { return i * (i + 1) / 2 + j; }

double compute_dot_checked(const double* x, const double* y, std::int32_t n);  // 0 for n <= 0
// dst_i = y_i + a x_i; dst may be y.
void compute_axpy_checked(double* dst, const double* y, const double* x, std::int32_t n, double a);
double find_max_abs(const double* x, std::int32_t n);  // 0 for n <= 0
// max |x[i * stride]|, i < n; 0 for n < 1.
double find_max_abs_strided(const double* x, std::int32_t stride, std::int32_t n);
// Euclidean norm of n elements stride apart, scaled by the largest magnitude.
double compute_norm2_scaled(std::int32_t n, std::int32_t stride, const double* x);
double sum_vector(const double* x, std::int32_t n);  // 0 for n <= 0
void scale_vector(double* dst, const double* src, std::int32_t n, double a);
// 1 when some x_i is a missing value (top 16 bits all ones), else 0.
std::int32_t has_missing_double(const double* x, std::int32_t n);
// S += w x x' on the packed lower triangle of order n; 1 when added, 0 when
// skipped (a missing x_i, or w missing, 0 or not a number). Rows whose x_i is
// 0 or not a number are left alone.
std::int32_t update_packed_rank1(const double* x, std::int32_t n, double w, double* S);
// Row i of the packed Cholesky root of A in place (rows 0..i-1 done); a
// pivot not above tol becomes 0.
void compute_cholesky_row(std::int32_t i, double* A, double tol);
// out = packed X A X' for count rows of X (each n doubles); work holds n
// doubles; with accumulate nonzero the results are added to out. For one
// row the rows of A where x is 0 are not read (O(n) a nonzero entry).
void compute_packed_quadratic_forms(const double* A, std::int32_t n, const double* X, std::int32_t count,
                                    double* out, double* work, std::int32_t accumulate);
// Modified Gram-Schmidt of the n columns of the m x n row-major A into Q
// (m x n, row-major) and packed R (A = Q R'); returns the number of dependent
// columns, whose Q and R columns are 0.
std::int32_t orthonormalize_columns(std::int32_t m, std::int32_t n, const double* A, double* Q, double* R);

}  // namespace zav
