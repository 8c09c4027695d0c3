// Scaled analyses: the choice of the analyses of a BY group whose squared
// deviations underflow, the scaling of their records' sums (or given
// statistics) up by DEVIATION_SCALE, the tests run with the tested values
// scaled alike, and the scaling back of every result in the data's units.
#include "procedure/scaled_analysis.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "procedure/borva_state.h"
#include "procedure/numeric_rules.h"
#include "procedure/record_statistics.h"

namespace zav {

namespace {

constexpr double SCALE = DEVIATION_SCALE;
constexpr double UNSCALE = 1.0 / DEVIATION_SCALE;

// The analyses of the current BY group that run scaled. Empty for data
// whose squares do not underflow, so that they allocate nothing.
thread_local std::vector<int32_t> scaled_analyses;

bool is_scaled(int32_t k) {
  return std::find(scaled_analyses.begin(), scaled_analyses.end(), k) != scaled_analyses.end();
}

// A value that is a number (not a missing code, an infinity code or
// NOT_COMPUTED).
bool ordinary(double v) { return !is_missing_input(v); }

// A number that stays finite when scaled up.
bool fits(double v) { return !ordinary(v) || std::fabs(v) <= LARGEST_DOUBLE * UNSCALE; }

// Numbers in the data's units back from the scaled data's.
void scale_back(double* v) {
  if (ordinary(*v)) *v *= UNSCALE;
}
void scale_back_square(double* v) {
  if (ordinary(*v)) *v = *v * UNSCALE * UNSCALE;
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

void start_scaled_group() { scaled_analyses.clear(); }

bool scale_observed_analysis(BorvaState* s, int32_t k) {
  if (!analysis_can_scale(s)) return false;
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
    if (ordinary(sd) && sd > 0.0 && sd * sd < SMALLEST_NORMAL) underflows = true;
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

void run_analysis_tests(BorvaState* s, int32_t k, void (*tests)(BorvaState*, int32_t)) {
  if (!is_scaled(k)) {
    tests(s, k);
    return;
  }
  double* const tested[] = {&s->null_value, &s->lower_bound, &s->upper_bound};
  double saved[3];
  for (int i = 0; i < 3; ++i) {
    saved[i] = *tested[i];
    if (tested_values_scale(s) && ordinary(*tested[i])) *tested[i] *= SCALE;
  }
  tests(s, k);
  for (int i = 0; i < 3; ++i) *tested[i] = saved[i];

  // The estimate and limits of a two-sample ratio of means are ratios;
  // its pooled standard deviation and error are in the data's units.
  const bool ratio_estimates = s->normal_ratio && s->analysis_kind == KIND_TWO_SAMPLE;
  for_each_record(s, k, [&](int32_t slot, AnalysisAccumulator* r) {
    for (double* v : {&r->shift, &r->sum_dev, &r->minimum, &r->maximum, &r->std_dev, &r->std_err,
                      &r->std_dev_lcl, &r->std_dev_ucl, &r->std_dev_umpu_lcl, &r->std_dev_umpu_ucl})
      scale_back(v);
    if (!(ratio_estimates && slot == ACC_CLASS_DIFF))
      for (double* v : {&r->mean, &r->mean_lcl, &r->mean_ucl, &r->mean_lcl_unequal, &r->mean_ucl_unequal})
        scale_back(v);
    scale_back_square(&r->sum_sq_dev);
    scale_back_square(&r->css);
  });
  if (ratio_estimates) return;
  AnalysisResults& results = s->results[k];
  for (EquivalenceTest* e : {&results.main_equivalence, &results.treatment_equivalence, &results.period_equivalence,
                             &results.ab_equivalence}) {
    scale_back(&e->upper_limit);
    scale_back(&e->lower_limit);
  }
  for (EquivalenceTestUnequal* e : {&results.unequal_equivalence, &results.treatment_unequal_equivalence,
                                    &results.period_unequal_equivalence}) {
    scale_back(&e->upper_limit);
    scale_back(&e->lower_limit);
  }
}

}  // namespace zav
