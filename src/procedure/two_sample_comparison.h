// Comparisons of two groups: the CLASS levels of the two-sample design and,
// in the crossover, the two sequences' period and treatment half
// differences. Each writes the difference record `diff` and the results
// blocks that belong to it (the crossover's treatment and period
// comparisons have their own, chosen by the array `diff` lies in).
#pragma once

#include "procedure/analysis_records.h"

struct BorvaState;

// Pooled statistics, t test (or TOST) and limits of `a` against `b`.
void compare_groups_pooled(BorvaState* state, const AnalysisAccumulator* a, const AnalysisAccumulator* b,
                           AnalysisAccumulator* diff, AnalysisResults* results);

// Unequal-variance test (or TOST), Cochran and Cox p-value and limits of
// the same records, after compare_groups_pooled (it reads the estimate).
void compare_groups_unequal(BorvaState* state, const AnalysisAccumulator* a, const AnalysisAccumulator* b,
                            AnalysisAccumulator* diff, AnalysisResults* results);

// Folded F test of equal variances of `first` and `second` into `test`;
// logs the zero-variance note once per BY group.
void folded_f_test(BorvaState* state, const AnalysisAccumulator* first, const AnalysisAccumulator* second,
                   FoldedFTest* test);
