// The one-sample t test (one-sample, paired and crossover A - B designs)
// and the bound checks of equivalence limits that the two-group
// comparisons share.
#pragma once

#include <cstdint>

#include "procedure/analysis_records.h"

namespace zav {

struct BorvaState;

// t test of `first` (and, with TOST, of `second` in the second pass) against
// the null value or the equivalence bounds; writes main_test/main_equivalence
// or, for the crossover, ab_test/ab_equivalence of `results`. Returns 0.
int32_t one_sample_test(BorvaState* state, const AnalysisAccumulator* first, const AnalysisAccumulator* second,
                        AnalysisResults* results, int32_t analysis);

// Bound checks with the relative tolerance of limits against bounds: an
// upper limit is outside when it exceeds its bound by more than the
// tolerance, a lower limit when it falls short of it by more.
bool upper_limit_outside(double limit, double bound);
bool lower_limit_outside(double limit, double bound);

}  // namespace zav
