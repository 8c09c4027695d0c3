// The analyses of one BY group: the driver's per-group entry, the one-sample
// test (one-sample, paired and crossover A - B designs), the folded F test
// of equal variances, and the shared bound check of equivalence limits. The
// two-sample statistics (class_statistics, two_sample_test) are declared
// here too; analyze_by_group calls them for the two-sample and crossover
// designs.
#pragma once

#include <cstdint>

#include "procedure/analysis_records.h"

struct BorvaState;

// Reads the BY group once and analyses every analysis of it when
// `current_analysis` is 0; returns 0 at once otherwise. A negative read code
// -m is logged as catalogue 181 message m and returned; a positive code is
// returned unlogged. Builds the graph data when graphics are on.
int32_t analyze_by_group(BorvaState* state);

// t test of `first` (and, with TOST, of `second` in the second pass) against
// the null value or the equivalence bounds; writes main_test/main_equivalence
// or, for the crossover, ab_test/ab_equivalence of `results`. Returns 0.
int32_t one_sample_test(BorvaState* state, const AnalysisAccumulator* first, const AnalysisAccumulator* second,
                        AnalysisResults* results, int32_t analysis);

// Folded F test of equal variances of `first` and `second` into `test`;
// logs the zero-variance note once per BY group.
void folded_f_test(BorvaState* state, const AnalysisAccumulator* first, const AnalysisAccumulator* second,
                   FoldedFTest* test);

// Bound checks with the relative tolerance of limits against bounds: an
// upper limit is outside when it exceeds its bound by more than the
// tolerance, a lower limit when it falls short of it by more.
bool upper_limit_outside(double limit, double bound);
bool lower_limit_outside(double limit, double bound);

// Pooled two-sample statistics and test of `a` against `b` into the
// difference record `diff` (two-sample levels, crossover half differences).
int32_t class_statistics(BorvaState* state, AnalysisAccumulator* a, AnalysisAccumulator* b,
                         AnalysisAccumulator* diff, AnalysisResults* results, int32_t analysis);

// Unequal-variance comparison of the same records, after class_statistics.
int32_t two_sample_test(BorvaState* state, AnalysisAccumulator* a, AnalysisAccumulator* b,
                        AnalysisAccumulator* diff, AnalysisResults* results, int32_t analysis);

