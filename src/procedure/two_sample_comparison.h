// Comparisons of two groups: the CLASS levels of the two-sample design and,
// in the crossover, the two sequences' period and treatment half
// differences. Each writes the difference record `diff` and the results
// blocks that belong to it (the crossover's treatment and period
// comparisons have their own, chosen by the array `diff` lies in).
#pragma once

#include <cstdint>

#include "procedure/analysis_records.h"

namespace zav {

struct BorvaState;

// Pooled statistics, t test (or TOST) and limits of `a` against `b` for
// analysis `analysis`; returns 0.
int32_t class_statistics(BorvaState* state, const AnalysisAccumulator* a, const AnalysisAccumulator* b,
                         AnalysisAccumulator* diff, AnalysisResults* results, int32_t analysis);

// Unequal-variance test (or TOST), Cochran and Cox p-value and limits of
// the same records, after class_statistics (it reads the estimate); returns 0.
int32_t two_sample_test(BorvaState* state, const AnalysisAccumulator* a, const AnalysisAccumulator* b,
                        AnalysisAccumulator* diff, AnalysisResults* results, int32_t analysis);

// Folded F test of equal variances of `first` and `second` into `test`;
// logs the zero-variance note once per BY group.
void folded_f_test(BorvaState* state, const AnalysisAccumulator* first, const AnalysisAccumulator* second,
                   FoldedFTest* test);

}  // namespace zav
