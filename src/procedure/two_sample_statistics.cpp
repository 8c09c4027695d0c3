// Two-sample statistics of the two-sample and crossover designs (pooled and
// unequal-variance comparisons). They are not computed yet: the difference
// records and their result blocks keep NOT_COMPUTED, which output shows as
// missing.
#include "procedure/borva_state.h"
#include "procedure/group_analysis.h"

using namespace zav;

int32_t class_statistics(BorvaState* /*state*/, AnalysisAccumulator* /*a*/, AnalysisAccumulator* /*b*/,
                         AnalysisAccumulator* /*diff*/, AnalysisResults* /*results*/, int32_t /*analysis*/) {
  return 0;
}

int32_t two_sample_test(BorvaState* /*state*/, AnalysisAccumulator* /*a*/, AnalysisAccumulator* /*b*/,
                        AnalysisAccumulator* /*diff*/, AnalysisResults* /*results*/, int32_t /*analysis*/) {
  return 0;
}

