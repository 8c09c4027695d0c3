// The fit's centred crossproducts and their sweep (see centred_sweep.h).
#include "fitgraphs/centred_sweep.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "modelling/numeric/model_quantities.h"
#include "modelling/numeric/vector_kernels.h"
#include "zav/verify.h"

namespace zav {

namespace {

// The packed index of (i, j) in either order.
inline size_t packed(int32_t i, int32_t j) { return static_cast<size_t>(packed_index(std::max(i, j), std::min(i, j))); }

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

namespace {

// The sweep takes the pivots in blocks of kSweepBlock. A block's columns
// (the panel: every row's entries in them) are copied out and swept pivot
// after pivot as one sweep of the whole matrix would sweep them; each
// pivot's column as it stood before the pivot is kept. The entries outside
// the block then take the block's pivots in one pass, each entry its
// updates in pivot order, so that the matrix is read and written once a
// block rather than once a pivot (at 2,000 columns the packed matrix is
// 32 MB) and an entry's updates are summed in a register. Every entry gets the same operations on the
// same operands in the same order as the pivot-by-pivot sweep, so the
// result is that sweep's to the bit.
//
// Pivot k's update of an entry (j, l), l <= j, both linked to k (b(j, k)
// and b(l, k) not 0): b(j, l) += b(j, k) / d * b(l, k) when j and l are
// both swept, -= otherwise; then b(j, k) becomes -b(j, k) / d for a swept
// j, b(j, k) / d for an unswept one, and b(k, k) 1 / d.
constexpr int32_t kSweepBlock = 32;

// The block's updates of row j = outside[jb] of the packed matrix a, in
// its columns l = outside[0..jb]: before holds each pivot's column before
// it (by row, kSweepBlock a row; 0 where the pivot does not link the row),
// pivot_of the pivots. The sign of an update is folded into its weight
// (v -= (-w) b adds w b, to the bit). A row linked to every pivot of the
// block meets the rows linked to every one four at a time, each weight
// read once for the four.
void update_outside_row(long double* a, const StepVector<int32_t>& outside, size_t jb, int32_t width,
                        const long double* before, const long double* pivot_of, const char* swept,
                        const char* linked_to_all, StepVector<int32_t>* active, long double* subtract,
                        long double* add) {
  constexpr int32_t B = kSweepBlock;
  const int32_t j = outside[jb];
  const long double* bj = before + static_cast<size_t>(j) * B;
  active->clear();
  for (int32_t c = 0; c < width; ++c) {
    if (bj[c] == 0) continue;
    active->push_back(c);
    subtract[c] = bj[c] / pivot_of[c];
    add[c] = -subtract[c];
  }
  long double* row = a + packed(j, 0);
  auto weights_of = [&](int32_t l) { return swept[j] && swept[l] ? add : subtract; };
  auto one = [&](int32_t l) {
    const long double* w = weights_of(l);
    const long double* bl = before + static_cast<size_t>(l) * B;
    long double v = row[l];
    for (const int32_t c : *active)
      if (bl[c] != 0) v -= w[c] * bl[c];
    row[l] = v;
  };
  size_t lb = 0;
  if (linked_to_all[j]) {
    for (; lb + 4 <= jb + 1; lb += 4) {
      const int32_t l0 = outside[lb], l1 = outside[lb + 1], l2 = outside[lb + 2], l3 = outside[lb + 3];
      const long double* w = weights_of(l0);
      if (!linked_to_all[l0] || !linked_to_all[l1] || !linked_to_all[l2] || !linked_to_all[l3] ||
          weights_of(l1) != w || weights_of(l2) != w || weights_of(l3) != w) {
        for (size_t e = lb; e < lb + 4; ++e) one(outside[e]);
        continue;
      }
      const long double *b0 = before + static_cast<size_t>(l0) * B, *b1 = before + static_cast<size_t>(l1) * B,
                        *b2 = before + static_cast<size_t>(l2) * B, *b3 = before + static_cast<size_t>(l3) * B;
      long double v0 = row[l0], v1 = row[l1], v2 = row[l2], v3 = row[l3];
      for (int32_t c = 0; c < width; ++c) {
        const long double wc = w[c];
        v0 -= wc * b0[c];
        v1 -= wc * b1[c];
        v2 -= wc * b2[c];
        v3 -= wc * b3[c];
      }
      row[l0] = v0;
      row[l1] = v1;
      row[l2] = v2;
      row[l3] = v3;
    }
  }
  for (; lb <= jb; ++lb) one(outside[lb]);
}

}  // namespace

void sweep_centred(CentredSweep* s) {
  const int32_t p = s->p, n = p + 1;
  constexpr int32_t B = kSweepBlock;
  long double* a = s->matrix.data();
  s->total = a[packed(p, p)];
  StepVector<long double> tolerance(static_cast<size_t>(p));
  for (int32_t k = 0; k < p; ++k)
    tolerance[static_cast<size_t>(k)] = std::fmax(
        std::fmin(1e-4L, s->raw_square[static_cast<size_t>(k)] * static_cast<long double>(SWEEP_RELATIVE_TOLERANCE)),
        s->raw_square[static_cast<size_t>(k)] * kConstantAfterCentring);
  StepVector<char> swept(static_cast<size_t>(n), 0), linked_to_block(static_cast<size_t>(n), 0);
  // By row and block column: the panel, and each pivot's column before it
  // (0 for an aliased pivot: it updates nothing).
  StepVector<long double> panel(static_cast<size_t>(n) * B), before(static_cast<size_t>(n) * B);
  StepVector<long double> work(static_cast<size_t>(n)), ratio(static_cast<size_t>(n)), pivot_of(B);
  StepVector<long double> subtract(B), add(B);
  StepVector<char> linked_to_all(static_cast<size_t>(n), 0);
  StepVector<int32_t> linked, outside, active;
  auto at = [](int32_t j, int32_t c) { return static_cast<size_t>(j) * B + static_cast<size_t>(c); };
  for (int32_t k0 = 0; k0 < p; k0 += B) {
    const int32_t width = std::min(B, p - k0), k1 = k0 + width;
    auto in_block = [&](int32_t j) { return j >= k0 && j < k1; };
    for (int32_t j = 0; j < n; ++j)
      for (int32_t c = 0; c < width; ++c) panel[at(j, c)] = a[packed(j, k0 + c)];
    std::fill(before.begin(), before.end(), 0.0L);
    std::fill(linked_to_block.begin(), linked_to_block.end(), 0);
    for (int32_t c = 0; c < width; ++c) {
      const int32_t k = k0 + c;
      const long double d = panel[at(k, c)];
      if (!(d > tolerance[static_cast<size_t>(k)])) {
        // Aliased: its row and column are cleared, so that G is a
        // generalised inverse and nothing later reads the combination.
        for (int32_t j = 0; j < n; ++j) panel[at(j, c)] = 0;
        for (int32_t e = 0; e < width; ++e) panel[at(k, e)] = 0;
        continue;
      }
      linked.clear();
      for (int32_t j = 0; j < n; ++j) {
        work[static_cast<size_t>(j)] = j == k ? 0.0L : panel[at(j, c)];
        if (work[static_cast<size_t>(j)] == 0) continue;
        linked.push_back(j);
        ratio[static_cast<size_t>(j)] = work[static_cast<size_t>(j)] / d;
        before[at(j, c)] = work[static_cast<size_t>(j)];
        if (!in_block(j)) linked_to_block[static_cast<size_t>(j)] = 1;
      }
      pivot_of[static_cast<size_t>(c)] = d;
      // The panel's entries (j, m), m a block column: an entry of two block
      // columns is held twice, and both copies take the same update.
      for (int32_t e = 0; e < width; ++e) {
        const int32_t m = k0 + e;
        if (work[static_cast<size_t>(m)] == 0) continue;
        for (const int32_t j : linked) {
          const int32_t hi = std::max(j, m), lo = std::min(j, m);
          const long double wj = ratio[static_cast<size_t>(hi)];
          const long double term = work[static_cast<size_t>(lo)];
          if (swept[static_cast<size_t>(hi)] && swept[static_cast<size_t>(lo)])
            panel[at(j, e)] += wj * term;
          else
            panel[at(j, e)] -= wj * term;
        }
      }
      for (const int32_t j : linked) {
        const long double v =
            swept[static_cast<size_t>(j)] ? -work[static_cast<size_t>(j)] / d : work[static_cast<size_t>(j)] / d;
        panel[at(j, c)] = v;
        if (in_block(j)) panel[at(k, j - k0)] = v;
      }
      panel[at(k, c)] = 1.0L / d;
      swept[static_cast<size_t>(k)] = 1;
      s->swept[static_cast<size_t>(k)] = true;
    }
    for (int32_t j = 0; j < n; ++j)
      for (int32_t c = 0; c < width; ++c) a[packed(j, k0 + c)] = panel[at(j, c)];
    // The entries of the rows and columns outside the block that a pivot of
    // the block links, each taking the block's pivots in order.
    outside.clear();
    for (int32_t j = 0; j < n; ++j) {
      if (!linked_to_block[static_cast<size_t>(j)]) continue;
      outside.push_back(j);
      bool every = true;
      for (int32_t c = 0; c < width && every; ++c) every = before[at(j, c)] != 0;
      linked_to_all[static_cast<size_t>(j)] = every;
    }
    for (size_t jb = 0; jb < outside.size(); ++jb)
      update_outside_row(a, outside, jb, width, before.data(), pivot_of.data(), swept.data(),
                         linked_to_all.data(), &active, subtract.data(), add.data());
  }
  s->alpha.assign(static_cast<size_t>(p), 0.0L);
  for (int32_t j = 0; j < p; ++j)
    if (s->swept[static_cast<size_t>(j)]) s->alpha[static_cast<size_t>(j)] = a[packed(p, j)];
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
