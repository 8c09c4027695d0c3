// Analyses whose squared deviations fall below the normal range of doubles,
// run on their data scaled up by DEVIATION_SCALE: the records' sums are
// turned into those of the data times the scale before the statistics are
// derived, the tests run with the tested values scaled alike, and every
// result in the data's units is scaled back after. A power of two scales
// exactly, so t, df, p and F are those of the data scaled up, and the means,
// standard deviations and limits those of the scaled data divided by it.
// Analyses whose squares do not underflow are never touched.
//
// The other way round, an analysis whose values pass the range of the sums
// (deviations whose squares would overflow, differences of values near the
// largest double) is read again with its values scaled down by a
// power of two; its results are scaled back alike, and a result that is then
// past the largest double is shown missing (record_statistics.h).
#pragma once

#include <cstdint>

namespace zav {

struct BorvaState;

// Starts a BY group: no analysis of it is scaled.
void start_scaled_group();

// The factor the values of analysis k are read with: a power of two below 1
// for an analysis read scaled down, else 1.
double input_scale(int32_t k);

// Marks analysis k to be read again scaled down, after its values passed the
// range of the sums; `magnitude` is the largest magnitude of its values seen
// so far in the data's units. The factor takes them to about 2^496 (2^240
// for the comparisons of two groups), or, for
// an analysis already scaled down, 2^16 lower than before. False when it
// cannot be: lognormal analyses, whose logarithms a scale would shift, not
// multiply, and factors so small that ordinary values would vanish.
bool scale_down_analysis(const BorvaState* state, int32_t k, double magnitude);

// Raw observations, before the statistics of analysis k are derived: when a
// record of the analysis has differing values whose squared deviations fall
// below the normal range, and the data, their sums and the tested values of
// the analysis all stay finite when scaled up, replaces the sums of every
// record of the analysis by those of the data scaled up (the squares from
// the scaled sum kept while reading) and returns true.
bool scale_observed_analysis(BorvaState* state, int32_t k);

// Summary input, before the records of analysis k are completed: the same
// for a given standard deviation whose square falls below the normal range;
// the given means, standard deviations and extremes are scaled up.
bool scale_summary_analysis(BorvaState* state, int32_t k);

// Marks analysis k to be read again with its values 2^64 times smaller
// than before: for sums of squares whose limits and comparisons would pass
// the largest double, while values near 1 keep their squares in the normal
// range. False for lognormal analyses.
bool scale_down_analysis_mildly(const BorvaState* state, int32_t k);

// Summary input, before the records of analysis k are completed: when a
// given standard deviation would carry the sum of squares past the largest
// double, scales the given means, standard deviations and extremes of the
// analysis down as scale_down_analysis scales values, and returns true.
bool scale_down_summary_analysis(BorvaState* state, int32_t k);

// Runs `tests` on analysis k of the group: directly, or for a scaled
// analysis with the step's tested values scaled alike while they run, after
// which the values are restored and the records and results of the
// analysis scaled back to the data's units (missing where that passes the
// largest double, and marked for the note of results too large).
void run_analysis_tests(BorvaState* state, int32_t k, void (*tests)(BorvaState*, int32_t));

}  // namespace zav
