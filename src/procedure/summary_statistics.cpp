// Summary-statistics input: a data set whose rows each give one statistic
// (N, MEAN, STD, MAX or MIN, named by a _TYPE_ or _STAT_ variable) of every
// analysis variable, for one group or for each of the two CLASS levels. The
// rows of a BY group are read into the accumulator records, each record's N,
// MEAN and STD are checked, and its standard error, corrected sum of squares
// and limits of the mean are derived as from raw observations.
#include "procedure/summary_statistics.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "host/host_services.h"
#include "module_messages.h"
#include "procedure/borva_state.h"
#include "procedure/level_ordering.h"
#include "procedure/numeric_rules.h"
#include "procedure/probability_rules.h"
#include "procedure/read_observations.h"
#include "procedure/record_statistics.h"
#include "procedure/scaled_analysis.h"
#include "procedure/step_support.h"
#include "zav/verify.h"

namespace zav {

namespace {

constexpr int32_t RAW_VALUE_LENGTH = 256;

// Failure codes of a group of summary rows.
constexpr int32_t READ_MISSING_STATISTIC = -msg::SUMMARY_MISSING_STATISTIC.number;
constexpr int32_t READ_DUPLICATE_STATISTIC = -msg::SUMMARY_DUPLICATE_STATISTIC.number;

// Statistic bits of the rows.
constexpr uint32_t BIT_N = 1, BIT_MEAN = 2, BIT_STD = 4, BIT_MAX = 16, BIT_MIN = 32;
constexpr uint32_t REQUIRED_BITS = BIT_N | BIT_MEAN | BIT_STD;
constexpr uint32_t NO_ROW_PASSED = 8;

struct RowStatistic {
  const char* literal;  // 8 bytes, blank-padded
  uint32_t bit;
  double AnalysisAccumulator::*field;
};

constexpr RowStatistic kStatistics[] = {
    {"N       ", BIT_N, &AnalysisAccumulator::n},
    {"MEAN    ", BIT_MEAN, &AnalysisAccumulator::mean},
    {"STD     ", BIT_STD, &AnalysisAccumulator::std_dev},
    {"MAX     ", BIT_MAX, &AnalysisAccumulator::maximum},
    {"MIN     ", BIT_MIN, &AnalysisAccumulator::minimum},
};

// Record check codes: 0 complete, the two codes of a record without a
// warning, and those of a warned record, numbered as their warnings.
enum : int32_t {
  CODE_NOTHING_GIVEN = 1,
  CODE_EMPTY = 2,
  CODE_NO_N = msg::SUMMARY_NO_N.number,
  CODE_N_NEGATIVE = msg::SUMMARY_N_NEGATIVE.number,
  CODE_N_ZERO = msg::SUMMARY_N_ZERO.number,
  CODE_NO_MEAN = msg::SUMMARY_NO_MEAN.number,
  CODE_N_ONE = msg::SUMMARY_N_ONE.number,
  CODE_NO_STD = msg::SUMMARY_NO_STD.number,
};

bool given(double v) { return v != NOT_COMPUTED; }

void warn(BorvaState* s, MessageId<> message) {
  log_message(message);
  raise_return_code(s, RC_WARNING);
}

// Limits of the mean of a complete record, as from raw observations: one
// one-sided interval for a one-sample SIDES=L or U test without TOST, else
// the two-sided one.
int32_t mean_limits(const BorvaState* s, AnalysisAccumulator* r) {
  // complete_record comes here only with a whole n above 1.
  ZAV_ASSERT(r->n > 1.0 && r->sum_weights == r->n);
  const bool one_sided = s->analysis_kind == KIND_ONE_SAMPLE && !s->tost && s->sides != SIDES_TWO;
  double q = 0.0;
  if (!t_quantile(r->n - 1.0, one_sided ? 1.0 - s->alpha : 1.0 - s->alpha / 2.0, &q)) {
    r->mean_lcl = r->mean_ucl = standard_missing();
    return 0;
  }
  const int32_t rule = !one_sided ? LIMITS_TWO_SIDED : s->sides == SIDES_UPPER ? LIMITS_LOWER_ONLY : LIMITS_UPPER_ONLY;
  mean_limit_ends(r->mean, r->std_err, q, rule, &r->mean_lcl, &r->mean_ucl);
  return 0;
}

// Checks and completes one record; returns its code (0 when complete) or
// READ_OVERFLOW.
int32_t complete_record(BorvaState* s, AnalysisAccumulator* r) {
  const double nc = NOT_COMPUTED;
  const bool has_n = given(r->n), has_mean = given(r->mean), has_std = given(r->std_dev);
  if (!has_n && !has_mean && !has_std) {
    warn(s, msg::SUMMARY_NOTHING_GIVEN);
    r->minimum = r->maximum = nc;
    return CODE_NOTHING_GIVEN;
  }
  if (!has_n) {
    warn(s, msg::SUMMARY_NO_N);
    r->mean = r->std_dev = r->minimum = r->maximum = nc;
    return CODE_NO_N;
  }
  if (r->n < 0.0) {
    warn(s, msg::SUMMARY_N_NEGATIVE);
    r->n = r->mean = r->std_dev = r->minimum = r->maximum = nc;
    return CODE_N_NEGATIVE;
  }
  if (std::floor(r->n) != r->n) {
    warn(s, msg::SUMMARY_N_NOT_WHOLE);
    r->n = std::floor(r->n);
  }
  r->sum_weights = r->n;
  if (r->n == 0.0) {
    if (!has_mean && !has_std) return CODE_EMPTY;
    warn(s, msg::SUMMARY_N_ZERO);
    r->mean = r->std_dev = r->minimum = r->maximum = nc;
    return CODE_N_ZERO;
  }
  if (!has_mean) {
    warn(s, msg::SUMMARY_NO_MEAN);
    r->n = r->sum_weights = r->std_dev = r->minimum = r->maximum = nc;
    return CODE_NO_MEAN;
  }
  if (r->n == 1.0) {
    if (has_std) {
      warn(s, msg::SUMMARY_N_ONE);
      r->std_dev = nc;
    }
    r->css = 0.0;
    r->minimum = r->maximum = r->mean;
    return CODE_N_ONE;
  }
  if (!has_std || r->std_dev < 0.0) {
    warn(s, msg::SUMMARY_NO_STD);
    r->n = r->sum_weights = r->mean = r->std_dev = r->minimum = r->maximum = nc;
    return CODE_NO_STD;
  }
  if (r->std_dev > SQUARE_BOUND) return READ_OVERFLOW;
  const double s2 = r->std_dev * r->std_dev;
  // s^2 (n - 1) must stay finite, and a positive s must leave a variance
  // within the normal range.
  if (r->n - 1.0 > 1.0 && s2 > LARGEST_DOUBLE / (r->n - 1.0)) return READ_OVERFLOW;
  if (r->std_dev > 0.0 && s2 < SMALLEST_NORMAL) return READ_UNDERFLOW;
  r->std_err = r->std_dev / std::sqrt(r->n);
  r->css = s2 * (r->n - 1.0);
  return mean_limits(s, r);
}

// The CLASS level of a summary row: 0 or 1, -1 to skip it, or a read code.
int32_t row_level(BorvaState* s, bool level_set[2]) {
  if (s->analysis_kind != KIND_TWO_SAMPLE) return 0;
  return choose_class_level(s, level_set);
}

}  // namespace

int32_t read_summary_statistics(BorvaState* s) {
  const bool two_sample = s->analysis_kind == KIND_TWO_SAMPLE;
  s->class_level_value[0] = s->class_level_value[1] =
      s->class_type == VARIABLE_NUMERIC ? -LARGEST_DOUBLE : standard_missing();
  for (int32_t k = 0; k < s->variable_count; ++k) s->observation_values[k] = 0.0;
  reset_accumulators(s);
  if (two_sample) {
    for (int32_t k = 0; k < 2; ++k) {
      std::memset(s->class_level_text[k], ' ', static_cast<size_t>(s->class_format_length));
      if (s->class_type == VARIABLE_CHARACTER) std::memset(s->class_level_raw[k], ' ', RAW_VALUE_LENGTH);
    }
  }

  bool row_read = false;
  uint32_t last_code = NO_ROW_PASSED;
  uint32_t bits[2] = {0, 0};
  bool level_set[2] = {false, false};
  DatasetRequest request{};
  while (s->dataset != nullptr) {
    void* record = read_next_record(s, &request, s->dataset);
    if (record == nullptr) break;
    if (two_sample && s->class_type == VARIABLE_CHARACTER) std::memset(s->class_raw, ' ', RAW_VALUE_LENGTH);
    transfer_observation(s->reader);
    row_read = true;
    const int32_t level = row_level(s, level_set);
    if (level < -1) return level;
    if (level < 0) continue;
    last_code = 0;
    const RowStatistic* statistic = nullptr;
    for (const RowStatistic& candidate : kStatistics) {
      if (host_compare_names(s->summary_type_value, candidate.literal, 8) == 0) {
        statistic = &candidate;
        break;
      }
    }
    if (statistic == nullptr) continue;
    uint32_t& level_bits = bits[level == 1 ? 1 : 0];
    if (level_bits & statistic->bit) return READ_DUPLICATE_STATISTIC;
    level_bits |= statistic->bit;
    last_code = statistic->bit;
    AnalysisAccumulator* array = level == 1 ? s->acc_class2 : s->acc_main;
    for (int32_t k = 0; k < s->analysis_count; ++k) {
      const double v = s->observation_values[k];
      array[k].*(statistic->field) = is_missing_input(v) ? NOT_COMPUTED : v;
    }
  }

  if (!row_read) return READ_NO_OBSERVATIONS;
  if (last_code == NO_ROW_PASSED) return READ_NONE_PASSED;
  if ((bits[0] & REQUIRED_BITS) != REQUIRED_BITS) return READ_MISSING_STATISTIC;
  if (two_sample) {
    if (!level_set[1]) return READ_ONE_CLASS_LEVEL;
    if ((bits[1] & REQUIRED_BITS) != REQUIRED_BITS) return READ_MISSING_STATISTIC;
  }
  // Analyses whose standard deviations underflow in squares are completed
  // from their statistics scaled up.
  // Those whose given standard deviations would carry the sums of squares
  // past the largest double are completed from them scaled down.
  for (int32_t k = 0; k < s->analysis_count; ++k)
    if (!scale_summary_analysis(s, k)) scale_down_summary_analysis(s, k);
  int32_t result = 0;
  for (AnalysisAccumulator* array : {s->acc_main, two_sample ? s->acc_class2 : nullptr}) {
    if (array == nullptr) continue;
    for (int32_t k = 0; k < s->analysis_count; ++k) {
      set_too_large_analysis(k);
      const int32_t code = complete_record(s, &array[k]);
      if (code < 0) return read_failure_for(code, k);
      if (code > 0) result = code;
    }
  }
  set_too_large_analysis(-1);
  order_levels(s);
  return result;
}

}  // namespace zav
