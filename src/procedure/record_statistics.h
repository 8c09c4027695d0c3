// Statistics of one accumulator record derived from its sums once a BY
// group has been read: mean, corrected sum of squares, standard deviation
// and error, coefficients of variation, and the confidence limits of the
// mean, the standard deviation and the CV.
#pragma once

#include <cstdint>

#include "module_messages.h"
#include "procedure/analysis_records.h"

struct BorvaState;

// Which limits of the mean a record gets.
enum LimitRule : int32_t {
  LIMITS_TWO_SIDED = 0,
  LIMITS_LOWER_ONLY = 1,  // SIDES=U: an interval with only a lower limit
  LIMITS_UPPER_ONLY = 2,  // SIDES=L: an interval with only an upper limit
};

// Code returned when a value, mean or limit would overflow.
inline constexpr int32_t READ_OVERFLOW = -msg::VALUE_TOO_LARGE.number;

// The limit rule of the record at reading index `index` (the accumulator
// slot numbering up to 15) under the step's design and options.
int32_t limit_rule_for(const BorvaState* state, int32_t index);

// Derives the statistics and limits of `record` from its sums. `index` is
// the reading index of its array (11 and 12 also get the 4-variance CV).
// Reads `lognormal`, `ratio_forms`, `alpha` of the state. Returns 0, or
// READ_OVERFLOW when a value would overflow (the record is then partly
// filled).
int32_t derive_record_statistics(const BorvaState* state, AnalysisAccumulator* record,
                                 int32_t index, int32_t limit_rule);

