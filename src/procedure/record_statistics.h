// Statistics of one accumulator record derived from its sums once a BY
// group has been read: mean, corrected sum of squares, standard deviation
// and error, coefficients of variation, and the confidence limits of the
// mean, the standard deviation and the CV.
#pragma once

#include <cstdint>

#include "module_messages.h"
#include "procedure/analysis_records.h"

namespace zav {

struct BorvaState;

// Which limits of the mean a record gets.
enum LimitRule : int32_t {
  LIMITS_TWO_SIDED = 0,
  LIMITS_LOWER_ONLY = 1,  // SIDES=U: an interval with only a lower limit
  LIMITS_UPPER_ONLY = 2,  // SIDES=L: an interval with only an upper limit
};

// Code returned when a value, mean or limit would overflow.
inline constexpr int32_t READ_OVERFLOW = -msg::VALUE_TOO_LARGE.number;
// Code returned when the squared deviations of values that differ fall below
// the normal range of doubles, so that the variance cannot be formed.
inline constexpr int32_t READ_UNDERFLOW = -msg::DEVIATIONS_TOO_SMALL.number;

// Deviations from the shift below SMALL_DEVIATION have squares that may
// fall below the normal range of doubles. While reading, every record also
// sums its squared deviations times DEVIATION_SCALE squared in its `css`
// field (which holds -1 once a deviation is not that small, and the
// corrected sum of squares once the statistics are derived). An analysis
// whose plain sums underflow runs on its data scaled up by DEVIATION_SCALE,
// whose sum of squares that is (scaled_analysis.h); records whose plain sum
// does not underflow never use it.
inline constexpr double SMALL_DEVIATION = 0x1p-500;
inline constexpr double DEVIATION_SCALE = 0x1p600;

// Results that would pass the largest double are shown missing (the host's
// standard missing value) rather than failing their BY group, and the log
// names them once for each analysis of the group. The kinds of result:
enum TooLarge : uint32_t {
  TOO_LARGE_MEAN = 1u << 0,
  TOO_LARGE_STD_DEV = 1u << 1,
  TOO_LARGE_STD_ERR = 1u << 2,
  TOO_LARGE_CV = 1u << 3,
  TOO_LARGE_MEAN_LIMITS = 1u << 4,    // of the mean, or of a difference or ratio
  TOO_LARGE_SPREAD_LIMITS = 1u << 5,  // of the standard deviation or the CV
  TOO_LARGE_EQUIVALENCE_LIMITS = 1u << 6,
  TOO_LARGE_RATIO_EXTREMES = 1u << 7,
  TOO_LARGE_EXTREMES = 1u << 8,
};

// The ends mean -/+ q x std_err of an interval under `rule` (an absent end
// is minus or plus infinity); an end past the largest double is missing and
// marked TOO_LARGE_MEAN_LIMITS.
void mean_limit_ends(double mean, double std_err, double q, int32_t rule, double* lcl, double* ucl);

// Starts a BY group of `analysis_count` analyses: nothing is too large yet.
void start_too_large(int32_t analysis_count);
// The analysis later marks are for.
void set_too_large_analysis(int32_t k);
// Marks results of the current analysis as shown missing.
void mark_too_large(uint32_t kinds);
// Logs the note of analysis k when results of it were shown missing.
void log_too_large(BorvaState* state, int32_t k);

// The limit rule of the record at reading index `index` (the accumulator
// slot numbering up to 15) under the step's design and options.
int32_t limit_rule_for(const BorvaState* state, int32_t index);

// Derives the statistics and limits of `record` from its sums. `index` is
// the reading index of its array (11 and 12 also get the 4-variance CV).
// Reads `lognormal`, `ratio_forms`, `alpha` of the state. Returns 0, or
// READ_OVERFLOW when a value would overflow, READ_UNDERFLOW when the
// variance of differing values underflows (the record is then partly
// filled).
int32_t derive_record_statistics(const BorvaState* state, AnalysisAccumulator* record,
                                 int32_t index, int32_t limit_rule);

}  // namespace zav
