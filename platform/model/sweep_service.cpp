// host_sweep_pivot: one pivot of the reversible sweep operator on a
// symmetric matrix stored packed by rows (element (i, j), j <= i, at
// i(i+1)/2 + j).
//
// The status text holds one byte per pivot, '1' for a swept pivot and '0'
// otherwise, and says how the entries are signed: with the swept set S the
// matrix is kept so that, after the design pivots of a crossproduct matrix
//   [ X'X  X'Y ]
//   [ Y'X  Y'Y ]
// are swept, the design block holds (X'X)^- itself (not its negative), the
// rows of the unswept responses hold the estimates, and the response block
// the residual crossproducts; the entries between an unswept pivot c and
// the swept ones hold the coefficients of c regressed on them. In the
// symmetric sweep of A. P. Dempster ("Elements of Continuous Multivariate
// Analysis", Addison-Wesley 1969) the swept-by-swept block carries the
// opposite sign; this form negates that block, which gives the update
//   b(j, l) -= b(j, k) b(k, l) / d   unless j and l are both swept (then +=),
//   b(j, k)  = b(j, k) / d, negated when j is swept,   b(k, k) = 1 / d
// for an unswept pivot k with d = b(k, k) above the tolerance. A swept pivot
// is swept back (reversed) by the same step with "both swept" read as
// "neither swept", so sweeping a pivot twice gives the matrix back.
//
// A pivot element that does not exceed the tolerance (or is not a number)
// leaves the matrix and the pivot's status byte unchanged.
#include <cstdint>

#include "host_api.h"
#include "zav/verify.h"

namespace platform {

namespace {

inline std::int64_t packed(std::int64_t i, std::int64_t j) { return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i; }

void sweep_pivot_entry(double* a, std::int32_t k, std::int32_t n, char* status, double* work, double tolerance) {
  if (!a || !status || !work || k < 0 || k >= n) return;
  const bool reverse = status[k] == '1';
  const double d = a[packed(k, k)];
  if (!(d > tolerance)) return;
  auto swept = [&](std::int32_t j) {
    ZAV_ASSERT(status[j] == '0' || status[j] == '1');
    return status[j] == '1';
  };
  for (std::int32_t j = 0; j < n; ++j) work[j] = j == k ? 0.0 : a[packed(j, k)];
  for (std::int32_t j = 0; j < n; ++j) {
    if (j == k || work[j] == 0) continue;
    const double wj = work[j] / d;
    double* row = a + packed(j, 0);
    for (std::int32_t l = 0; l <= j; ++l) {
      if (l == k) continue;
      const bool plus = reverse ? !swept(j) && !swept(l) : swept(j) && swept(l);
      row[l] += plus ? wj * work[l] : -wj * work[l];
    }
  }
  for (std::int32_t j = 0; j < n; ++j)
    if (j != k) a[packed(j, k)] = swept(j) ? -work[j] / d : work[j] / d;
  a[packed(k, k)] = 1.0 / d;
  ZAV_ASSERT(swept(k) == reverse);
  status[k] = reverse ? '0' : '1';
}

const ServiceRegistrar registrar([] { install<service::host_sweep_pivot>(&sweep_pivot_entry); });

}  // namespace

}  // namespace platform
