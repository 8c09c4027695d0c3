// Scaled analyses: the choice of the analyses of a BY group whose squared
// deviations underflow, the scaling of their records' sums (or given
// statistics) up by DEVIATION_SCALE, the tests run with the tested values
// scaled alike, and the scaling back of every result in the data's units.
#include "procedure/scaled_analysis.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "procedure/borva_state.h"
#include "procedure/numeric_rules.h"
#include "procedure/record_statistics.h"
#include "procedure/step_support.h"

namespace zav {

namespace {

constexpr double SCALE = DEVIATION_SCALE;
constexpr double UNSCALE = 1.0 / DEVIATION_SCALE;

// The analyses of the current BY group that run scaled up, and those read
// scaled down. Empty for data whose squares neither underflow nor overflow,
// so that they allocate nothing.
thread_local std::vector<int32_t> scaled_analyses;
thread_local std::vector<std::pair<int32_t, double>> down_scaled_analyses;  // analysis, factor

bool is_scaled(int32_t k) {
  return std::find(scaled_analyses.begin(), scaled_analyses.end(), k) != scaled_analyses.end();
}
// The factor analysis k is read with, 1 when it is not scaled down.
double down_factor(int32_t k) {
  for (const auto& [analysis, factor] : down_scaled_analyses)
    if (analysis == k) return factor;
  return 1.0;
}
bool is_down_scaled(int32_t k) { return !down_scaled_analyses.empty() && down_factor(k) != 1.0; }

// Values scaled down are taken to about 2^496: their deviations and sums of
// squares then fit, while values near 1 keep squares in the normal range.
// The comparisons of two groups square the variance parts (the
// Satterthwaite degrees of freedom), which must stay below the square root
// of the largest double: their values are taken to about 2^240.
constexpr int kDownTarget = 496;
constexpr int kDownTargetComparison = 240;
// The smallest factor tried.
constexpr double kSmallestDownFactor = 0x1p-800;

// A value that is a number (not a missing code, an infinity code or
// NOT_COMPUTED).
bool ordinary(double v) { return !is_missing_input(v); }

// A number that stays finite when scaled up.
bool fits(double v) { return !ordinary(v) || std::fabs(v) <= LARGEST_DOUBLE * UNSCALE; }

// Numbers in the data's units back from the scaled data's, by `back` (the
// inverse of the factor the analysis was scaled by). A number that would pass
// the largest double is missing, and marked as results of `kind` (0: a sum
// the tables do not show).
void scale_back(double* v, double back, uint32_t kind = 0) {
  if (!ordinary(*v)) return;
  if (back > 1.0 && std::fabs(*v) > LARGEST_DOUBLE / back) {
    *v = standard_missing();
    if (kind != 0) mark_too_large(kind);
    return;
  }
  *v *= back;
}
void scale_back_square(double* v, double back) {
  scale_back(v, back);
  scale_back(v, back);
}

// The records of analysis k that hold values in the data's units: every
// accumulator array but the ratio record's (whose ratios do not change).
template <typename Visit>
void for_each_record(BorvaState* s, int32_t k, Visit visit) {
  for (int32_t slot = 0; slot < ACCUMULATOR_SLOT_COUNT; ++slot) {
    if (slot == ACC_RATIO) continue;
    AnalysisAccumulator* array = accumulator_slot(s, slot);
    if (array != nullptr) visit(slot, &array[k]);
  }
}

bool accumulated(const AnalysisAccumulator& r) { return ordinary(r.n) && r.n > 0.0; }

// The tested values are in the data's units unless the test is of a ratio
// (a ratio of means, the ratio forms, or lognormal data on the log scale).
bool tested_values_scale(const BorvaState* s) { return !s->ratio; }

// The tested values and the data of analysis k stay finite scaled up;
// lognormal analyses work on logarithms, which the scale would shift, not
// multiply (and whose deviations never underflow in squares: two different
// logarithms of doubles differ by far more than 2^-511).
bool analysis_can_scale(const BorvaState* s) {
  if (s->lognormal) return false;
  if (tested_values_scale(s))
    for (double v : {s->null_value, s->lower_bound, s->upper_bound})
      if (!fits(v)) return false;
  return true;
}

void mark_scaled(int32_t k) {
  if (!is_scaled(k)) scaled_analyses.push_back(k);
}

}  // namespace

void start_scaled_group() {
  scaled_analyses.clear();
  down_scaled_analyses.clear();
}

double input_scale(int32_t k) { return down_scaled_analyses.empty() ? 1.0 : down_factor(k); }

namespace {

// Reads analysis k with `factor` from now on; false when it is below the
// smallest tried.
bool set_down_factor(int32_t k, double factor) {
  if (factor < kSmallestDownFactor) return false;
  for (auto& entry : down_scaled_analyses) {
    if (entry.first == k) {
      entry.second = factor;
      return true;
    }
  }
  down_scaled_analyses.emplace_back(k, factor);
  return true;
}

}  // namespace

bool scale_down_analysis(const BorvaState* s, int32_t k, double magnitude) {
  if (s->lognormal || !(magnitude > 0.0)) return false;
  int exponent = 0;
  std::frexp(magnitude, &exponent);
  const int target = s->analysis_kind == KIND_TWO_SAMPLE || s->analysis_kind == KIND_CROSSOVER
                         ? kDownTargetComparison
                         : kDownTarget;
  double factor = exponent > target ? std::ldexp(1.0, target - exponent) : 0x1p-16;
  const double before = down_factor(k);
  if (factor > before * 0x1p-16) factor = before * 0x1p-16;
  return set_down_factor(k, factor);
}

bool scale_down_analysis_mildly(const BorvaState* s, int32_t k) {
  if (s->lognormal) return false;
  return set_down_factor(k, down_factor(k) * 0x1p-64);
}

bool scale_observed_analysis(BorvaState* s, int32_t k) {
  if (!analysis_can_scale(s) || is_down_scaled(k)) return false;
  bool underflows = false, fit = true;
  for_each_record(s, k, [&](int32_t, AnalysisAccumulator* r) {
    if (!accumulated(*r)) return;
    // The plain squares lost their digits: only the scaled sum (kept while
    // every deviation was small, see SMALL_DEVIATION) can stand in for them.
    // A record without it has its plain sum times the scale squared, which
    // must stay finite.
    const bool lost = r->maximum > r->minimum && r->sum_sq_dev < SMALLEST_NORMAL;
    const bool kept = r->css >= 0.0;
    if (lost) underflows = true;
    if (lost && !(kept && r->css > 0.0)) fit = false;
    if (!kept && r->sum_sq_dev > LARGEST_DOUBLE * UNSCALE * UNSCALE) fit = false;
    for (double v : {r->shift, r->sum_dev, r->minimum, r->maximum})
      if (!fits(v)) fit = false;
  });
  if (!underflows || !fit) return false;
  for_each_record(s, k, [&](int32_t, AnalysisAccumulator* r) {
    if (!accumulated(*r)) return;
    r->shift *= SCALE;
    r->sum_dev *= SCALE;
    r->minimum *= SCALE;
    r->maximum *= SCALE;
    r->sum_sq_dev = r->css >= 0.0 ? r->css : r->sum_sq_dev * SCALE * SCALE;
  });
  mark_scaled(k);
  return true;
}

bool scale_summary_analysis(BorvaState* s, int32_t k) {
  if (!analysis_can_scale(s)) return false;
  bool underflows = false, fit = true;
  for_each_record(s, k, [&](int32_t, AnalysisAccumulator* r) {
    const double sd = r->std_dev;
    // (Squared only below 1: a huge one would overflow.)
    if (ordinary(sd) && sd > 0.0 && sd < 1.0 && sd * sd < SMALLEST_NORMAL) underflows = true;
    if (ordinary(sd) && sd > SQUARE_BOUND * UNSCALE) fit = false;
    for (double v : {r->mean, r->minimum, r->maximum})
      if (!fits(v)) fit = false;
  });
  if (!underflows || !fit) return false;
  for_each_record(s, k, [&](int32_t, AnalysisAccumulator* r) {
    for (double* v : {&r->mean, &r->std_dev, &r->minimum, &r->maximum})
      if (ordinary(*v)) *v *= SCALE;
  });
  mark_scaled(k);
  return true;
}

bool scale_down_summary_analysis(BorvaState* s, int32_t k) {
  if (s->lognormal || is_scaled(k)) return false;
  bool needed = false;
  double magnitude = 0.0;
  for_each_record(s, k, [&](int32_t, AnalysisAccumulator* r) {
    for (double v : {r->mean, r->std_dev, r->minimum, r->maximum})
      if (ordinary(v)) magnitude = std::fmax(magnitude, std::fabs(v));
    const double sd = r->std_dev, n = r->n;
    if (!ordinary(sd) || !ordinary(n) || !(n > 2.0)) {
      if (ordinary(sd) && sd > SQUARE_BOUND) needed = true;
      return;
    }
    if (sd > SQUARE_BOUND || sd * sd > LARGEST_DOUBLE / (n - 1.0)) needed = true;
  });
  if (!needed || !scale_down_analysis(s, k, magnitude)) return false;
  const double factor = down_factor(k);
  for_each_record(s, k, [&](int32_t, AnalysisAccumulator* r) {
    for (double* v : {&r->mean, &r->std_dev, &r->minimum, &r->maximum})
      if (ordinary(*v)) *v *= factor;
  });
  return true;
}

void run_analysis_tests(BorvaState* s, int32_t k, void (*tests)(BorvaState*, int32_t)) {
  const bool up = is_scaled(k), down = !up && is_down_scaled(k);
  if (!up && !down) {
    tests(s, k);
    return;
  }
  const double factor = up ? SCALE : down_factor(k), back = up ? UNSCALE : 1.0 / factor;
  double* const tested[] = {&s->null_value, &s->lower_bound, &s->upper_bound};
  double saved[3];
  for (int i = 0; i < 3; ++i) {
    saved[i] = *tested[i];
    if (tested_values_scale(s) && ordinary(*tested[i])) *tested[i] *= factor;
  }
  tests(s, k);
  for (int i = 0; i < 3; ++i) *tested[i] = saved[i];

  // The estimate and limits of a two-sample ratio of means are ratios;
  // its pooled standard deviation and error are in the data's units.
  const bool ratio_estimates = s->normal_ratio && s->analysis_kind == KIND_TWO_SAMPLE;
  // Limits of the standard deviation are noted only where the tables show them.
  const uint32_t equal_spread = s->ci_equal_tailed ? TOO_LARGE_SPREAD_LIMITS : 0u;
  const uint32_t umpu_spread = s->ci_umpu ? TOO_LARGE_SPREAD_LIMITS : 0u;
  for_each_record(s, k, [&](int32_t slot, AnalysisAccumulator* r) {
    for (double* v : {&r->shift, &r->sum_dev}) scale_back(v, back);
    for (double* v : {&r->minimum, &r->maximum}) scale_back(v, back, TOO_LARGE_EXTREMES);
    scale_back(&r->std_dev, back, TOO_LARGE_STD_DEV);
    scale_back(&r->std_err, back, TOO_LARGE_STD_ERR);
    for (double* v : {&r->std_dev_lcl, &r->std_dev_ucl}) scale_back(v, back, equal_spread);
    for (double* v : {&r->std_dev_umpu_lcl, &r->std_dev_umpu_ucl}) scale_back(v, back, umpu_spread);
    if (!(ratio_estimates && slot == ACC_CLASS_DIFF)) {
      scale_back(&r->mean, back, TOO_LARGE_MEAN);
      for (double* v : {&r->mean_lcl, &r->mean_ucl, &r->mean_lcl_unequal, &r->mean_ucl_unequal})
        scale_back(v, back, TOO_LARGE_MEAN_LIMITS);
    }
    scale_back_square(&r->sum_sq_dev, back);
    scale_back_square(&r->css, back);
  });
  if (ratio_estimates) return;
  AnalysisResults& results = s->results[k];
  for (EquivalenceTest* e : {&results.main_equivalence, &results.treatment_equivalence, &results.period_equivalence,
                             &results.ab_equivalence}) {
    scale_back(&e->upper_limit, back, TOO_LARGE_EQUIVALENCE_LIMITS);
    scale_back(&e->lower_limit, back, TOO_LARGE_EQUIVALENCE_LIMITS);
  }
  for (EquivalenceTestUnequal* e : {&results.unequal_equivalence, &results.treatment_unequal_equivalence,
                                    &results.period_unequal_equivalence}) {
    scale_back(&e->upper_limit, back, TOO_LARGE_EQUIVALENCE_LIMITS);
    scale_back(&e->lower_limit, back, TOO_LARGE_EQUIVALENCE_LIMITS);
  }
}

}  // namespace zav
