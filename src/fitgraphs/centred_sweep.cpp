// The fit's centred crossproducts and their sweep (see centred_sweep.h).
#include "fitgraphs/centred_sweep.h"

#include <cmath>
#include <vector>

#include "modelling/numeric/model_quantities.h"
#include "zav/verify.h"

namespace zav {

namespace {

inline size_t packed(int32_t i, int32_t j) {
  const size_t a = static_cast<size_t>(i >= j ? i : j), b = static_cast<size_t>(i >= j ? j : i);
  return a * (a + 1) / 2 + b;
}

// Below this fraction of its raw sum of squares a centred column's sum is
// the rounding of its mean: distinct doubles differ by 2^-53 of their size.
const long double kConstantAfterCentring = std::ldexp(1.0L, -110);

}  // namespace

WeightedSums::WeightedSums(int32_t p)
    : sum(static_cast<size_t>(p) + 1, 0.0L), square(static_cast<size_t>(p) + 1, 0.0L),
      indicator(static_cast<size_t>(p) + 1, true) {}

void WeightedSums::add(double w, const double* x, double y) {
  const int32_t p = static_cast<int32_t>(sum.size()) - 1;
  const long double lw = w;
  weight += lw;
  for (int32_t j = 0; j <= p; ++j) {
    const long double v = j < p ? x[j] : y;
    sum[static_cast<size_t>(j)] += lw * v;
    square[static_cast<size_t>(j)] += lw * v * v;
    if (v != 0 && v != 1) indicator[static_cast<size_t>(j)] = false;
  }
}

void start_centred_sweep(CentredSweep* s, const WeightedSums& sums, int32_t intercept) {
  const int32_t p = static_cast<int32_t>(sums.sum.size()) - 1;
  s->p = p;
  s->intercept = intercept;
  s->weight_sum = sums.weight;
  s->centre.assign(static_cast<size_t>(p) + 1, 0.0L);
  s->raw_square = sums.square;
  s->matrix.assign(packed(p, p) + 1, 0.0L);
  s->swept.assign(static_cast<size_t>(p), false);
  if (intercept < 0 || !(sums.weight > 0)) return;
  for (int32_t j = 0; j <= p; ++j) {
    if (j == intercept) continue;
    const long double mean = sums.sum[static_cast<size_t>(j)] / sums.weight;
    const long double spread = sums.square[static_cast<size_t>(j)] / sums.weight - mean * mean;
    // The response is always centred: its centred sum is the total SS.
    if (j == p || (!sums.indicator[static_cast<size_t>(j)] && mean * mean > spread))
      s->centre[static_cast<size_t>(j)] = mean;
  }
}

void centre_row(const CentredSweep& s, const double* x, long double* t) {
  const long double one = s.intercept >= 0 ? x[s.intercept] : 0.0L;
  for (int32_t j = 0; j < s.p; ++j) t[j] = x[j] - s.centre[static_cast<size_t>(j)] * one;
}

void add_centred_row(CentredSweep* s, double w, const double* x, double y) {
  const int32_t p = s->p;
  // The row's nonzero centred entries, the response's last, in the
  // thread's scratch: never the step's memory, so it is kept from step to
  // step, and a trap leaves it to the thread.
  thread_local std::vector<long double> t;
  thread_local std::vector<int32_t> nonzero;
  t.resize(static_cast<size_t>(p) + 1);
  nonzero.clear();
  centre_row(*s, x, t.data());
  t[static_cast<size_t>(p)] = y - s->centre[static_cast<size_t>(p)];
  for (int32_t j = 0; j <= p; ++j)
    if (t[static_cast<size_t>(j)] != 0) nonzero.push_back(j);
  const long double lw = w;
  for (size_t a = 0; a < nonzero.size(); ++a) {
    const int32_t i = nonzero[a];
    const long double wt = lw * t[static_cast<size_t>(i)];
    long double* row = s->matrix.data() + packed(i, 0);
    for (size_t b = 0; b <= a; ++b) row[nonzero[b]] += wt * t[static_cast<size_t>(nonzero[b])];
  }
}

void sweep_centred(CentredSweep* s) {
  const int32_t n = s->p + 1;
  long double* a = s->matrix.data();
  s->total = a[packed(s->p, s->p)];
  StepVector<long double> tolerance(static_cast<size_t>(s->p));
  for (int32_t k = 0; k < s->p; ++k)
    tolerance[static_cast<size_t>(k)] = std::fmax(
        std::fmin(1e-4L, s->raw_square[static_cast<size_t>(k)] * static_cast<long double>(SWEEP_RELATIVE_TOLERANCE)),
        s->raw_square[static_cast<size_t>(k)] * kConstantAfterCentring);
  // For the pivot k: the entries b(j, k) that are not 0 (linked), and for
  // each the value an unswept row j subtracts and a swept row j adds:
  // b(j, l) -= b(j, k) b(k, l) / d, += when j and l are both swept.
  StepVector<char> swept(static_cast<size_t>(n), 0);
  StepVector<long double> work(static_cast<size_t>(n)), unswept_term, swept_term;
  StepVector<int32_t> linked;
  for (int32_t k = 0; k < s->p; ++k) {
    const long double d = a[packed(k, k)];
    if (!(d > tolerance[static_cast<size_t>(k)])) {
      // Aliased: its row and column are cleared, so that G is a
      // generalised inverse and nothing later reads the combination.
      for (int32_t j = 0; j < n; ++j) a[packed(k, j)] = 0;
      continue;
    }
    linked.clear();
    unswept_term.clear();
    swept_term.clear();
    for (int32_t j = 0; j < n; ++j) {
      work[static_cast<size_t>(j)] = j == k ? 0.0L : a[packed(j, k)];
      if (work[static_cast<size_t>(j)] == 0) continue;
      linked.push_back(j);
      unswept_term.push_back(-work[static_cast<size_t>(j)]);
      swept_term.push_back(swept[static_cast<size_t>(j)] ? work[static_cast<size_t>(j)] : -work[static_cast<size_t>(j)]);
    }
    const size_t m = linked.size();
    for (size_t jb = 0; jb < m; ++jb) {
      const int32_t j = linked[jb];
      const long double wj = work[static_cast<size_t>(j)] / d;
      const long double* term = swept[static_cast<size_t>(j)] ? swept_term.data() : unswept_term.data();
      long double* row = a + packed(j, 0);
      for (size_t lb = 0; lb <= jb; ++lb) row[linked[lb]] += wj * term[lb];
    }
    for (const int32_t j : linked)
      a[packed(j, k)] = swept[static_cast<size_t>(j)] ? -work[static_cast<size_t>(j)] / d : work[static_cast<size_t>(j)] / d;
    a[packed(k, k)] = 1.0L / d;
    swept[static_cast<size_t>(k)] = 1;
    s->swept[static_cast<size_t>(k)] = true;
  }
  s->alpha.assign(static_cast<size_t>(s->p), 0.0L);
  for (int32_t j = 0; j < s->p; ++j)
    if (s->swept[static_cast<size_t>(j)]) s->alpha[static_cast<size_t>(j)] = a[packed(s->p, j)];
}

long double centred_quadratic_form(const CentredSweep& s, const double* x) {
  // Over the row's nonzero centred entries of swept columns: a row of CLASS
  // indicators has a few.
  thread_local std::vector<long double> t;
  thread_local std::vector<int32_t> nonzero;
  t.resize(static_cast<size_t>(s.p));
  nonzero.clear();
  centre_row(s, x, t.data());
  for (int32_t j = 0; j < s.p; ++j)
    if (t[static_cast<size_t>(j)] != 0 && s.swept[static_cast<size_t>(j)]) nonzero.push_back(j);
  long double q = 0;
  for (size_t a = 0; a < nonzero.size(); ++a) {
    const int32_t i = nonzero[a];
    const long double* row = s.matrix.data() + packed(i, 0);
    long double inner = 0;
    for (size_t b = 0; b < a; ++b) inner += row[nonzero[b]] * t[static_cast<size_t>(nonzero[b])];
    q += t[static_cast<size_t>(i)] * (2 * inner + row[i] * t[static_cast<size_t>(i)]);
  }
  return q;
}

StepVector<long double> centred_estimates(const CentredSweep& s) {
  StepVector<long double> b(static_cast<size_t>(s.p), 0.0L);
  long double offset = 0;
  for (int32_t j = 0; j < s.p; ++j) {
    if (!s.swept[static_cast<size_t>(j)]) continue;
    b[static_cast<size_t>(j)] = s.alpha[static_cast<size_t>(j)];
    if (j != s.intercept) offset += s.centre[static_cast<size_t>(j)] * b[static_cast<size_t>(j)];
  }
  // x'b = x_0 (alpha_0 - sum_j c_j alpha_j + the response's centre) + sum_j x_j alpha_j.
  if (s.intercept >= 0 && s.swept[static_cast<size_t>(s.intercept)])
    b[static_cast<size_t>(s.intercept)] += s.centre[static_cast<size_t>(s.p)] - offset;
  return b;
}

void set_centred_estimates(CentredSweep* s, const StepVector<long double>& b) {
  s->alpha = b;
  if (s->intercept < 0) return;
  long double offset = 0;
  for (int32_t j = 0; j < s->p; ++j)
    if (j != s->intercept) offset += s->centre[static_cast<size_t>(j)] * b[static_cast<size_t>(j)];
  s->alpha[static_cast<size_t>(s->intercept)] += offset - s->centre[static_cast<size_t>(s->p)];
}

void apply_raw_inverse(const CentredSweep& s, const StepVector<long double>& g, StepVector<long double>* change) {
  // G = T Gc T': the gradient of the centred columns is T'g, the change of
  // the own-scale estimates T times theirs.
  StepVector<long double> gc(g);
  if (s.intercept >= 0)
    for (int32_t j = 0; j < s.p; ++j)
      if (j != s.intercept) gc[static_cast<size_t>(j)] -= s.centre[static_cast<size_t>(j)] * g[static_cast<size_t>(s.intercept)];
  apply_centred_inverse(s, gc, change);
  if (s.intercept < 0) return;
  long double offset = 0;
  for (int32_t j = 0; j < s.p; ++j)
    if (j != s.intercept) offset += s.centre[static_cast<size_t>(j)] * (*change)[static_cast<size_t>(j)];
  (*change)[static_cast<size_t>(s.intercept)] -= offset;
}

long double centred_residual(const CentredSweep& s, const double* x, double y) {
  const long double one = s.intercept >= 0 ? x[s.intercept] : 0.0L;
  long double e = y - s.centre[static_cast<size_t>(s.p)] * one;
  for (int32_t j = 0; j < s.p; ++j) {
    const long double a = s.alpha[static_cast<size_t>(j)];
    if (a == 0) continue;
    e -= (x[j] - s.centre[static_cast<size_t>(j)] * one) * a;
  }
  return e;
}

void apply_centred_inverse(const CentredSweep& s, const StepVector<long double>& g, StepVector<long double>* change) {
  const int32_t p = s.p;
  change->assign(static_cast<size_t>(p), 0.0L);
  for (int32_t i = 0; i < p; ++i) {
    if (!s.swept[static_cast<size_t>(i)]) continue;
    long double v = 0;
    for (int32_t j = 0; j < p; ++j)
      if (s.swept[static_cast<size_t>(j)] && g[static_cast<size_t>(j)] != 0) v += s.matrix[packed(i, j)] * g[static_cast<size_t>(j)];
    (*change)[static_cast<size_t>(i)] = v;
  }
}

long double centred_inverse_entry(const CentredSweep& s, int32_t i, int32_t j) {
  ZAV_ASSERT(i >= 0 && i < s.p && j >= 0 && j < s.p);
  // G = T Gc T', T the identity but for the intercept's row, which holds
  // 1 at the intercept and -centre elsewhere.
  auto row_of_t = [&](int32_t r, int32_t k) -> long double {
    if (r != s.intercept) return r == k ? 1.0L : 0.0L;
    return k == s.intercept ? 1.0L : -s.centre[static_cast<size_t>(k)];
  };
  long double v = 0;
  for (int32_t k = 0; k < s.p; ++k) {
    const long double tik = row_of_t(i, k);
    if (tik == 0 || !s.swept[static_cast<size_t>(k)]) continue;
    for (int32_t l = 0; l < s.p; ++l) {
      const long double tjl = row_of_t(j, l);
      if (tjl == 0 || !s.swept[static_cast<size_t>(l)]) continue;
      v += tik * s.matrix[packed(k, l)] * tjl;
    }
  }
  return v;
}

}  // namespace zav
