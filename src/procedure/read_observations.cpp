// One pass over the observations of a BY group: each observation's CLASS
// level or crossover sequence, its frequency and weight, and for every
// analysis the values that go into the design's accumulators, with the
// values set aside counted; then the statistics and limits of every record
// filled, and the ordering of the two levels.
#include "procedure/read_observations.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "procedure/borva_state.h"
#include "procedure/level_ordering.h"
#include "procedure/numeric_rules.h"
#include "procedure/pair_lists.h"
#include "procedure/record_statistics.h"
#include "procedure/scaled_analysis.h"
#include "procedure/step_support.h"
#include "procedure/summary_statistics.h"
#include "zav/verify.h"

namespace zav {

namespace {

constexpr int32_t RAW_VALUE_LENGTH = 256;

// The analysis whose values the last read of this thread gave up on, for
// the message of its read code; -1 for none (the frequency times the
// weight of an observation).
thread_local int32_t failed_analysis = -1;

// The difference a - b of two values, false when it would pass the
// largest double (the host traps an overflow).
bool difference(double a, double b, double* d) {
  if ((a < 0.0) != (b > 0.0) || std::fabs(a) <= LARGEST_DOUBLE - std::fabs(b)) {
    *d = a - b;
    return true;
  }
  return false;
}

// The answer of a reading of the group when an analysis is to be read again
// scaled down.
constexpr int32_t READ_AGAIN = 1 << 30;
// The sum of squares above which an analysis is read scaled down: 2^-40
// times the largest double.
constexpr double HUGE_SUM_OF_SQUARES = LARGEST_DOUBLE * 0x1p-40;

// What one pass has seen so far.
struct PassState {
  bool read = false;              // an observation was read
  bool passed = false;            // an observation passed the level, frequency and weight tests
  int32_t not_positive = 0;       // lognormal values set aside
  int32_t near_zero_denominator = 0;  // ratio-form values set aside
  bool level_set[2] = {false, false};
  bool treatments_set = false;
  int32_t sequence = 0;           // crossover: 1 = AB, 2 = BA
  double f = 1.0;                 // frequency of the observation
  double fw = 1.0;                // frequency x weight
  bool used = false;              // a value of the observation was accumulated
};

// A lognormal analysis takes the logarithm of every positive value, however
// small: only values not above zero are set aside.
bool not_positive(double v) { return !(v > 0.0); }

// A ratio's denominator counts as zero when it is zero or below the normal
// range, whatever the unit of the data; a ratio that would pass the largest
// double is an overflow of its own.
bool denominator_near_zero(double denominator) { return !(std::fabs(denominator) >= SMALLEST_NORMAL); }

// Why a pair (or a crossover subject's two periods) is left out: either
// member missing or, under DIST=LOGNORMAL, not above zero; or, in the ratio
// forms, its `denominator` counted as zero.
SetAside pair_set_aside(const BorvaState* s, double first, double second, double denominator) {
  if (is_missing_input(first) || is_missing_input(second)) return SetAside::kMissing;
  if (s->lognormal && (not_positive(first) || not_positive(second))) return SetAside::kNotPositive;
  if (s->ratio_forms && denominator_near_zero(denominator)) return SetAside::kNearZeroDenominator;
  return SetAside::kNone;
}

// The periods of crossover analysis k in the current row, in the units the
// analysis reads them (a missing value stays as it is).
void scaled_periods(const BorvaState* s, int32_t k, double* y1, double* y2) {
  const double scale = input_scale(k);
  const double v1 = s->observation_values[2 * k], v2 = s->observation_values[2 * k + 1];
  *y1 = v1 * (is_missing_input(v1) ? 1.0 : scale);
  *y2 = v2 * (is_missing_input(v2) ? 1.0 : scale);
}

// True when `why` leaves the values out, counting the ones the WARNINGs of
// the group report.
bool counted_aside(SetAside why, PassState* pass) {
  if (why == SetAside::kNotPositive) ++pass->not_positive;
  if (why == SetAside::kNearZeroDenominator) ++pass->near_zero_denominator;
  return why != SetAside::kNone;
}

// Adds value v to record r with the observation's frequency f and fw.
// `log_scale` says v is already a logarithm (lognormal main values and the
// crossover differences); `member` values of a lognormal analysis are on the
// data scale and are logged after the extremes are kept. The ratio record
// keeps only its count, extremes and shift. Returns 0 or READ_OVERFLOW.
int32_t add_value(const BorvaState* s, AnalysisAccumulator* r, double v, bool log_scale, bool ratio_record,
                  PassState* pass) {
  if (s->lognormal && log_scale) {
    if (v > EXP_ARGUMENT_LIMIT) return READ_OVERFLOW;
    const double e = std::exp(v);
    if (e < r->minimum) r->minimum = e;
    if (e > r->maximum) r->maximum = e;
  } else {
    if (v < r->minimum) r->minimum = v;
    if (v > r->maximum) r->maximum = v;
    if (s->lognormal) v = std::log(v);
  }
  if (r->n == 0.0) {
    r->shift = v;
    r->css = 0.0;  // the scaled sum of squares (record_statistics.h) starts
  }
  if (r->n > LARGEST_DOUBLE - pass->f) return READ_OVERFLOW;
  r->n += pass->f;
  r->record_count += 1;
  pass->used = true;
  if (ratio_record) return 0;
  // Values of opposite signs near the largest double have no finite
  // difference.
  if ((v < 0.0) != (r->shift < 0.0) && std::fabs(v) > LARGEST_DOUBLE - std::fabs(r->shift)) return READ_OVERFLOW;
  const double d = v - r->shift;

  const double fw = pass->fw;
  if (std::fabs(d) > SQUARE_BOUND) return READ_OVERFLOW;
  // fw x d and the sums they enter must stay finite: the host traps an
  // overflow, so each is bounded before it is formed.
  const double ad = std::fabs(d);
  if (ad > 1.0 && fw > LARGEST_DOUBLE / ad) return READ_OVERFLOW;
  const double weighted = fw * d;
  if (std::fabs(r->sum_dev) > LARGEST_DOUBLE - std::fabs(weighted)) return READ_OVERFLOW;
  if (r->sum_weights > LARGEST_DOUBLE - fw) return READ_OVERFLOW;
  r->sum_dev += weighted;
  r->sum_weights += fw;
  double q = d * d;
  if (fw != 1.0) {
    if (fw > 1.0 && q > LARGEST_DOUBLE / fw) return READ_OVERFLOW;
    q *= fw;
  }
  if (q > LARGEST_DOUBLE - r->sum_sq_dev) return READ_OVERFLOW;
  r->sum_sq_dev += q;
  // While every deviation is tiny, the squares are also summed scaled up,
  // where they keep their digits (see record_statistics.h).
  if (r->css >= 0.0) {
    const double scaled = ad < SMALL_DEVIATION ? d * DEVIATION_SCALE : 0.0;
    const double sq = scaled * scaled * fw;
    r->css = ad < SMALL_DEVIATION && sq <= LARGEST_DOUBLE / 2.0 - r->css ? r->css + sq : -1.0;
  }
  return 0;
}

// The analyses of the group with a ratio past the largest double: bit 1
// for a positive one, bit 0 for a negative one.
thread_local std::vector<uint8_t> ratio_beyond;

void mark_ratio_beyond(int32_t k, bool positive) {
  if (ratio_beyond.size() <= static_cast<size_t>(k)) ratio_beyond.resize(static_cast<size_t>(k) + 1, 0);
  ratio_beyond[static_cast<size_t>(k)] |= positive ? 2 : 1;
}

// first - theta x second and first / second of the ratio forms, each false
// when it would pass the largest double (the host traps an overflow).
bool form_value(double first, double theta, double second, double* value) {
  const double product = std::fabs(theta) > 1.0 && std::fabs(second) > LARGEST_DOUBLE / std::fabs(theta)
                             ? LARGEST_DOUBLE
                             : std::fabs(theta * second);
  if (product >= LARGEST_DOUBLE || std::fabs(first) > LARGEST_DOUBLE - product) return false;
  *value = first - theta * second;
  return true;
}
bool ratio_value(double first, double second, double* value) {
  if (std::fabs(second) < 1.0 && std::fabs(first) > LARGEST_DOUBLE * std::fabs(second)) return false;
  *value = first / second;
  return true;
}

// Adds the ratio-form values of a pair (first against second) to analysis
// k's form and ratio records.
int32_t add_form_values(BorvaState* s, int32_t k, double first, double second, PassState* pass) {
  AnalysisAccumulator* form = s->tost ? &s->acc_form_upper[k] : &s->acc_form_null[k];
  const double theta = s->tost ? s->upper_bound : s->null_value;
  double v;
  if (!form_value(first, theta, second, &v)) return READ_OVERFLOW;
  int32_t code = add_value(s, form, v, false, false, pass);
  if (code != 0) return code;
  if (s->tost) {
    if (!form_value(first, s->lower_bound, second, &v)) return READ_OVERFLOW;
    if ((code = add_value(s, &s->acc_form_lower[k], v, false, false, pass)) != 0) return code;
  }
  if (!ratio_value(first, second, &v)) {
    // A ratio past the largest double: the extreme it sets is shown missing.
    const bool positive = (first < 0.0) == (second < 0.0);
    v = positive ? LARGEST_DOUBLE : -LARGEST_DOUBLE;
    mark_ratio_beyond(k, positive);
  }
  return add_value(s, &s->acc_ratio[k], v, false, true, pass);
}

}  // namespace

// The general read path: the host reads the next observation; its record,
// or null at the end of the group.
void* read_next_record_general(DatasetRequest* request, DatasetHandle* dataset) {
  request->dataset = dataset;
  host_read_next(request);
  return dataset->general_record;
}

// A direct read whose status the host is to see: a nonzero status is
// reported there and ends the step, as the handle's record is not
// refreshed by a failed read (the step ends rather than analyse the group
// on partial data or read the stale record again).
void* read_status_to_host(BorvaState* state, DatasetRequest* request, DatasetHandle* dataset, int32_t status) {
  host_read_status(request, status, 1);
  if (status != 0) {
    raise_return_code(state, RC_SYSTEM_ERROR);
    end_step_quietly(state);
  }
  return dataset->current_record;
}

void transfer_observation_by_host(ObservationReader* reader) { host_reader_transfer(reader, nullptr); }

namespace {

bool all_blank(const char* text, int32_t length) {
  for (int32_t k = 0; k < length; ++k)
    if (text[k] != ' ') return false;
  return true;
}

// Stores a new level (index k) from the current observation's bound values.
void set_level(char* text, char* raw, double* value, const char* bound_text, int32_t width, uint8_t type,
               double bound_value, const char* bound_raw) {
  std::memcpy(text, bound_text, static_cast<size_t>(width));
  text[width] = '\0';
  if (type == VARIABLE_NUMERIC) {
    *value = bound_value;
  } else {
    std::memcpy(raw, bound_raw, RAW_VALUE_LENGTH);
    raw[RAW_VALUE_LENGTH] = '\0';
  }
}

}  // namespace

SetAside value_set_aside(const BorvaState* s, double x) {
  if (is_missing_input(x)) return SetAside::kMissing;
  return s->lognormal && not_positive(x) ? SetAside::kNotPositive : SetAside::kNone;
}

SetAside paired_set_aside(const BorvaState* s, int32_t k) {
  const double first = s->observation_values[get_pair_variable_index(s->pair_iterator, s->acc_main[k].variable)];
  const double second =
      s->observation_values[get_pair_variable_index(s->pair_iterator, s->acc_main[k].second_variable)];
  return pair_set_aside(s, first, second, second);
}

SetAside crossover_set_aside(const BorvaState* s, int32_t k, int32_t seq) {
  double y1, y2;
  scaled_periods(s, k, &y1, &y2);
  return pair_set_aside(s, y1, y2, seq == 1 ? y2 : y1);
}

int32_t choose_class_level(BorvaState* s, bool level_set[2]) {
  const int32_t width = s->class_format_length;
  const bool numeric = s->class_type == VARIABLE_NUMERIC;
  if (numeric ? is_missing_input(s->class_value) : all_blank(s->class_raw, RAW_VALUE_LENGTH)) return -1;
  for (int32_t k = 0; k < 2; ++k) {
    if (level_set[k] && std::memcmp(s->class_text, s->class_level_text[k], static_cast<size_t>(width)) == 0)
      return k;
  }
  for (int32_t k = 0; k < 2; ++k) {
    if (!level_set[k]) {
      set_level(s->class_level_text[k], s->class_level_raw[k], &s->class_level_value[k], s->class_text, width,
                s->class_type, s->class_value, s->class_raw);
      level_set[k] = true;
      return k;
    }
  }
  return READ_THIRD_CLASS_LEVEL;
}

namespace {

// The CLASS level of the observation (see choose_class_level).
int32_t class_level(BorvaState* s, PassState* pass) { return choose_class_level(s, pass->level_set); }

// The crossover sequence of the observation: 1 (AB) or 2 (BA), 0 to set it
// aside, or a read code.
int32_t crossover_sequence(BorvaState* s, PassState* pass) {
  const size_t width = static_cast<size_t>(s->treatment_format_length);
  if (s->treatment_type == VARIABLE_NUMERIC) {
    if (is_missing_input(s->treatment_value[0]) || is_missing_input(s->treatment_value[1])) return 0;
  } else if (all_blank(s->treatment_raw[0], RAW_VALUE_LENGTH) || all_blank(s->treatment_raw[1], RAW_VALUE_LENGTH)) {
    return 0;
  }
  if (!pass->treatments_set) {
    if (std::memcmp(s->treatment_text[0], s->treatment_text[1], width) == 0) return READ_SAME_TREATMENTS;
    for (int32_t k = 0; k < 2; ++k) {
      set_level(s->treatment_level_text[k], s->treatment_level_raw[k], &s->treatment_level_value[k],
                s->treatment_text[k], s->treatment_format_length, s->treatment_type, s->treatment_value[k],
                s->treatment_raw[k]);
    }
    pass->treatments_set = true;
    return order_treatments(s) ? 2 : 1;
  }
  const bool p1_a = std::memcmp(s->treatment_text[0], s->treatment_level_text[0], width) == 0;
  const bool p1_b = std::memcmp(s->treatment_text[0], s->treatment_level_text[1], width) == 0;
  const bool p2_a = std::memcmp(s->treatment_text[1], s->treatment_level_text[0], width) == 0;
  const bool p2_b = std::memcmp(s->treatment_text[1], s->treatment_level_text[1], width) == 0;
  if (p1_a && p2_b) return 1;
  if (p1_b && p2_a) return 2;
  return READ_BAD_SEQUENCE;
}

// The values of analysis k of a one-sample, two-sample or paired
// observation (`level_array` is the record array of its CLASS level).
int32_t add_analysis_values(BorvaState* s, int32_t k, AnalysisAccumulator* level_array, PassState* pass) {
  double first = 0.0, second = 0.0, main_value;
  const bool paired = s->analysis_kind == KIND_PAIRED;
  if (paired) {
    const int32_t i1 = get_pair_variable_index(s->pair_iterator, s->acc_main[k].variable);
    const int32_t i2 = get_pair_variable_index(s->pair_iterator, s->acc_main[k].second_variable);
    first = s->observation_values[i1];
    second = s->observation_values[i2];
    if (counted_aside(pair_set_aside(s, first, second, second), pass)) return 0;
    const double scale = input_scale(k);
    if (scale != 1.0) {
      first *= scale;
      second *= scale;
    }
    if (s->lognormal) {
      main_value = std::log(first) - std::log(second);
    } else if (!difference(first, second, &main_value)) {
      return READ_OVERFLOW;
    }
  } else {
    const double x = s->observation_values[k];
    if (counted_aside(value_set_aside(s, x), pass)) return 0;
    main_value = s->lognormal ? std::log(x) : x * input_scale(k);
  }
  int32_t code = add_value(s, &level_array[k], main_value, true, false, pass);
  if (code != 0 || !paired) return code;
  if ((code = add_value(s, &s->acc_pair_first[k], first, false, false, pass)) != 0) return code;
  if ((code = add_value(s, &s->acc_pair_second[k], second, false, false, pass)) != 0) return code;
  if (s->ratio_forms) return add_form_values(s, k, first, second, pass);
  return 0;
}

// The values of crossover analysis k of an observation of sequence `seq`.
int32_t add_crossover_values(BorvaState* s, int32_t k, int32_t seq, PassState* pass) {
  ZAV_ASSERT(seq == 1 || seq == 2);  // observations of neither sequence are set aside
  double y1, y2;
  scaled_periods(s, k, &y1, &y2);
  const bool ab = seq == 1;
  const double a = ab ? y1 : y2;  // response under treatment A
  const double b = ab ? y2 : y1;  // response under treatment B
  if (counted_aside(pair_set_aside(s, y1, y2, b), pass)) return 0;
  double d;
  if (s->lognormal) {
    d = std::log(y1) - std::log(y2);
  } else if (!difference(y1, y2, &d)) {
    return READ_OVERFLOW;
  }
  struct Case {
    AnalysisAccumulator* record;
    double value;
    bool log_scale;
  };
  // Values of the other sequence are not added (the host's missing value).
  const Case cases[] = {
      {ab ? &s->acc_a_period1[k] : nullptr, y1, false},
      {ab ? nullptr : &s->acc_a_period2[k], y2, false},
      {ab ? nullptr : &s->acc_b_period1[k], y1, false},
      {ab ? &s->acc_b_period2[k] : nullptr, y2, false},
      {&s->acc_ab_diff[k], ab ? d : -d, true},
      {ab ? &s->acc_seq1_period_half[k] : nullptr, d / 2.0, true},
      {ab ? nullptr : &s->acc_seq2_period_half[k], d / 2.0, true},
      {ab ? &s->acc_seq1_trt_half[k] : nullptr, d / 2.0, true},
      {ab ? nullptr : &s->acc_seq2_trt_half[k], -d / 2.0, true},
  };
  for (const Case& c : cases) {
    if (c.record == nullptr) continue;
    const int32_t code = add_value(s, c.record, c.value, c.log_scale, false, pass);
    if (code != 0) return code;
  }
  if (s->ratio_forms) return add_form_values(s, k, a, b, pass);
  return 0;
}

// The largest magnitude of the values of analysis k seen so far in the
// group, in the data's units: the extremes of its records and the values of
// the current observation, twice over for the differences and forms made
// from them.
double analysis_magnitude(BorvaState* s, int32_t k) {
  const double back = 1.0 / input_scale(k);
  double m = 0.0;
  // |v| times `times`, held at the largest double.
  auto times_bounded = [](double v, double times) {
    return times > 1.0 && v > LARGEST_DOUBLE / times ? LARGEST_DOUBLE : v * times;
  };
  auto take = [&](double v, double times) {
    if (!is_missing_input(v) && std::fabs(v) <= LARGEST_DOUBLE) m = std::fmax(m, times_bounded(std::fabs(v), times));
  };
  for (int32_t index = 0; index < READ_INDEX_COUNT - 1; ++index) {
    const AnalysisAccumulator* array = accumulator_array(s, index);
    if (array == nullptr || !(array[k].n > 0.0)) continue;
    take(array[k].minimum, back);
    take(array[k].maximum, back);
  }
  if (s->analysis_kind == KIND_PAIRED) {
    take(s->observation_values[get_pair_variable_index(s->pair_iterator, s->acc_main[k].variable)], 1.0);
    take(s->observation_values[get_pair_variable_index(s->pair_iterator, s->acc_main[k].second_variable)], 1.0);
  } else if (s->analysis_kind == KIND_CROSSOVER) {
    take(s->observation_values[2 * k], 1.0);
    take(s->observation_values[2 * k + 1], 1.0);
  } else {
    take(s->observation_values[k], 1.0);
  }
  for (double theta : {s->null_value, s->lower_bound, s->upper_bound})
    if (s->ratio_forms && !is_missing_input(theta) && std::fabs(theta) > 1.0) m = times_bounded(m, std::fabs(theta));
  return m;
}

// Start of the BY group: value cells, level values, reset, zero sums, blank
// level texts.
void start_group(BorvaState* s) {
  for (int32_t k = 0; k < s->variable_count; ++k) s->observation_values[k] = 0.0;
  const double class_start = s->class_type == VARIABLE_NUMERIC ? -LARGEST_DOUBLE : standard_missing();
  const double treatment_start = s->treatment_type == VARIABLE_NUMERIC ? -LARGEST_DOUBLE : standard_missing();
  s->class_level_value[0] = s->class_level_value[1] = class_start;
  s->treatment_level_value[0] = s->treatment_level_value[1] = treatment_start;
  reset_accumulators(s);
  for (int32_t index = 0; index < READ_INDEX_COUNT; ++index) {
    AnalysisAccumulator* array = accumulator_array(s, index);
    if (array == nullptr) continue;
    for (int32_t k = 0; k < s->analysis_count; ++k) {
      AnalysisAccumulator& r = array[k];
      r.shift = r.n = r.sum_weights = r.sum_dev = r.sum_sq_dev = 0.0;
      r.minimum = LARGEST_DOUBLE;
      r.maximum = -LARGEST_DOUBLE;
    }
  }
  if (s->analysis_kind == KIND_TWO_SAMPLE) {
    for (int32_t k = 0; k < 2; ++k) {
      std::memset(s->class_level_text[k], ' ', static_cast<size_t>(s->class_format_length));
      if (s->class_type == VARIABLE_CHARACTER) std::memset(s->class_level_raw[k], ' ', RAW_VALUE_LENGTH);
    }
  } else if (s->analysis_kind == KIND_CROSSOVER) {
    for (int32_t k = 0; k < 2; ++k) {
      std::memset(s->treatment_level_text[k], ' ', static_cast<size_t>(s->treatment_format_length));
      if (s->treatment_type == VARIABLE_CHARACTER) std::memset(s->treatment_level_raw[k], ' ', RAW_VALUE_LENGTH);
    }
  }
}

// The observations that reached analysis k's main records: the one record
// of a one-sample or paired analysis, both CLASS levels', or the crossover
// differences.
int32_t analysis_observation_count(BorvaState* s, int32_t k) {
  int32_t count = 0;
  const int32_t indices[2] = {s->analysis_kind == KIND_CROSSOVER ? ACC_AB_DIFF : ACC_MAIN,
                              s->analysis_kind == KIND_TWO_SAMPLE ? ACC_CLASS2 : -1};
  for (const int32_t index : indices)
    if (const AnalysisAccumulator* array = index < 0 ? nullptr : accumulator_array(s, index)) count += array[k].record_count;
  return count;
}

// End of the pass: extremes of empty records, the failure codes, the
// warnings, the derived statistics and the ordering of the levels.
int32_t finish_group(BorvaState* s, const PassState& pass) {
  for (int32_t index = 0; index < READ_INDEX_COUNT; ++index) {
    AnalysisAccumulator* array = accumulator_array(s, index);
    if (array == nullptr) continue;
    for (int32_t k = 0; k < s->analysis_count; ++k) {
      // Judged by the count: the largest double is a value like any other.
      if (array[k].record_count == 0) array[k].minimum = array[k].maximum = NOT_COMPUTED;
    }
  }
  if (!pass.read) return READ_NO_OBSERVATIONS;
  if (!pass.passed) {
    const bool fw_given = s->freq_variable >= 0 || s->weight_variable >= 0;
    if (s->analysis_kind == KIND_CROSSOVER)
      return fw_given ? READ_CROSSOVER_NONE_PASSED_FREQ_WEIGHT : READ_CROSSOVER_NONE_PASSED;
    return fw_given ? READ_NONE_PASSED_FREQ_WEIGHT : READ_NONE_PASSED;
  }
  if (s->analysis_kind == KIND_TWO_SAMPLE && !pass.level_set[1]) return READ_ONE_CLASS_LEVEL;
  // Sums of squares this close to the largest double leave the limits and
  // comparisons made from them (chi-square quotients, squared quantiles,
  // pooled sums) no room: such an analysis is read again scaled down (one
  // already scaled down for values past the range of the sums has its values
  // where they have that room).
  for (int32_t k = 0; k < s->analysis_count; ++k) {
    if (input_scale(k) != 1.0) continue;
    bool huge = false;
    for (int32_t index = 0; index < READ_INDEX_COUNT - 1 && !huge; ++index) {
      const AnalysisAccumulator* array = accumulator_array(s, index);
      huge = array != nullptr && array[k].n > 0.0 && array[k].sum_sq_dev > HUGE_SUM_OF_SQUARES;
    }
    if (huge && scale_down_analysis_mildly(s, k)) return READ_AGAIN;
  }
  if (pass.not_positive > 0) {
    log_message(msg::NOT_POSITIVE_SET_ASIDE, pass.not_positive, group_subject());
    raise_return_code(s, RC_WARNING);
  }
  if (pass.near_zero_denominator > 0) {
    log_message(msg::DENOMINATOR_SET_ASIDE, pass.near_zero_denominator, group_subject());
    raise_return_code(s, RC_WARNING);
  }
  // An analysis that no observation reached still gets its tables (of
  // missing values), but the log says so and the step does not end as a
  // success: a reader of the tables alone would take them for a result.
  for (int32_t k = 0; k < s->analysis_count; ++k) {
    if (analysis_observation_count(s, k) > 0) continue;
    log_message(msg::NO_OBSERVATIONS, analysis_name(s, k).c_str());
    raise_return_code(s, RC_WARNING);
  }
  // Analyses whose squared deviations underflow are derived from the sums
  // of their data scaled up.
  for (int32_t k = 0; k < s->analysis_count; ++k) scale_observed_analysis(s, k);
  for (int32_t index = 0; index < READ_INDEX_COUNT - 1; ++index) {
    AnalysisAccumulator* array = accumulator_array(s, index);
    if (array == nullptr) continue;
    const int32_t rule = limit_rule_for(s, index);
    for (int32_t k = 0; k < s->analysis_count; ++k) {
      set_too_large_analysis(k);
      const int32_t code = derive_record_statistics(s, &array[k], index, rule);
      // An analysis read scaled down for values past the range of the sums
      // whose other values then fall below the normal range in squares has
      // no scale for both: its values are too large for it.
      if (code == READ_UNDERFLOW && input_scale(k) != 1.0) return read_failure_for(READ_OVERFLOW, k);
      if (code != 0) return read_failure_for(code, k);
    }
  }
  // A ratio past the largest double leaves its extreme missing.
  for (size_t k = 0; k < ratio_beyond.size() && s->acc_ratio != nullptr; ++k) {
    if (ratio_beyond[k] == 0 || k >= static_cast<size_t>(s->analysis_count)) continue;
    if (ratio_beyond[k] & 2) s->acc_ratio[k].maximum = standard_missing();
    if (ratio_beyond[k] & 1) s->acc_ratio[k].minimum = standard_missing();
    set_too_large_analysis(static_cast<int32_t>(k));
    mark_too_large(TOO_LARGE_RATIO_EXTREMES);
  }
  set_too_large_analysis(-1);
  order_levels(s);
  return 0;
}

}  // namespace

void reset_accumulators(BorvaState* s) {
  s->obs_used = s->obs_group1 = s->obs_group2 = 0;
  for (int32_t slot = 0; slot < ACCUMULATOR_SLOT_COUNT; ++slot) {
    AnalysisAccumulator* array = accumulator_slot(s, slot);
    if (array == nullptr) continue;
    for (int32_t k = 0; k < s->analysis_count; ++k) {
      AnalysisAccumulator& r = array[k];
      r.record_count = 0;
      for (double* d = &r.shift; d <= &r.cv_4var_umpu_ucl; ++d) *d = NOT_COMPUTED;
    }
  }
  if (s->results == nullptr) return;
  for (int32_t k = 0; k < s->analysis_count; ++k) {
    AnalysisResults& r = s->results[k];
    // Every block is doubles followed by at most three flags; fill the
    // doubles by block so the flags can be cleared apart.
    auto fill = [](double* first, int32_t count) {
      for (int32_t i = 0; i < count; ++i) first[i] = NOT_COMPUTED;
    };
    for (TestResult* t : {&r.main_test, &r.unequal_test, &r.treatment_test, &r.period_test, &r.ab_test,
                          &r.treatment_unequal_test, &r.period_unequal_test})
      fill(&t->t_value, 3);
    for (CochranResult* c : {&r.cochran_test, &r.treatment_cochran, &r.period_cochran}) fill(&c->df, 2);
    for (FoldedFTest* f : {&r.equality_test, &r.treatment_equality_test}) {
      fill(&f->f_value, 4);
      f->swapped = 0;
    }
    for (EquivalenceTest* e : {&r.main_equivalence, &r.treatment_equivalence, &r.period_equivalence,
                               &r.ab_equivalence}) {
      fill(&e->t_lower, 7);
      e->upper_within = e->lower_within = e->equivalent = 0;
    }
    for (EquivalenceTestUnequal* e :
         {&r.unequal_equivalence, &r.treatment_unequal_equivalence, &r.period_unequal_equivalence}) {
      fill(&e->t_lower, 8);
      e->upper_within = e->lower_within = e->equivalent = 0;
    }
  }
}

AnalysisAccumulator* accumulator_array(BorvaState* s, int32_t index) {
  const int32_t kind = s->analysis_kind;
  switch (index) {
    case 0: return kind != KIND_CROSSOVER ? s->acc_main : nullptr;
    case 1: return kind == KIND_TWO_SAMPLE ? s->acc_class2 : nullptr;
    case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 11: case 12:
      return kind == KIND_CROSSOVER ? accumulator_slot(s, index) : nullptr;
    case 14: case 15: return kind == KIND_PAIRED ? accumulator_slot(s, index) : nullptr;
    case 16:
      if (!s->ratio_forms) return nullptr;
      return s->tost ? s->acc_form_upper : s->acc_form_null;
    case 17: return s->ratio_forms && s->tost ? s->acc_form_lower : nullptr;
    case 18: return s->ratio_forms ? s->acc_ratio : nullptr;
    default: return nullptr;
  }
}

int32_t read_by_group(BorvaState* state) {
  failed_analysis = -1;
  start_scaled_group();
  start_too_large(state->analysis_count);
  if (state->summary_input != SUMMARY_NONE) return read_summary_statistics(state);
  return read_observations(state);
}

namespace {
int32_t read_observations_once(BorvaState* s, int32_t* scaled_analysis);
}  // namespace

int32_t read_observations(BorvaState* s) {
  for (;;) {
    int32_t scaled_analysis = 0;
    const int32_t code = read_observations_once(s, &scaled_analysis);
    if (code != READ_AGAIN) return code;
    // The group from its start, with the analyses marked scaled down.
    if (host_rewind_by_group(s->dataset, REWIND_BY_GROUP_CODE, nullptr) == 0)
      return read_failure_for(READ_OVERFLOW, scaled_analysis);
  }
}

namespace {

// One reading of the group: READ_AGAIN when an analysis was marked to be
// read scaled down, *scaled_analysis then naming it when the values of an
// observation met the range of its sums.
int32_t read_observations_once(BorvaState* s, int32_t* scaled_analysis) {
  start_group(s);
  ratio_beyond.clear();
  PassState pass;
  DatasetRequest request{};
  while (s->dataset != nullptr) {
    void* record = read_next_record(s, &request, s->dataset);
    if (record == nullptr) break;
    pass.read = true;
    if (s->analysis_kind == KIND_TWO_SAMPLE && s->class_type == VARIABLE_CHARACTER)
      std::memset(s->class_raw, ' ', RAW_VALUE_LENGTH);
    if (s->analysis_kind == KIND_CROSSOVER && s->treatment_type == VARIABLE_CHARACTER) {
      std::memset(s->treatment_raw[0], ' ', RAW_VALUE_LENGTH);
      std::memset(s->treatment_raw[1], ' ', RAW_VALUE_LENGTH);
    }
    transfer_observation(s->reader);

    int32_t level = 0;
    if (s->analysis_kind == KIND_TWO_SAMPLE) {
      level = class_level(s, &pass);
      if (level < -1) return level;
      if (level < 0) continue;
      ZAV_ASSERT(level <= 1);  // a third level ended the read
    } else if (s->analysis_kind == KIND_CROSSOVER) {
      level = crossover_sequence(s, &pass);
      if (level < 0) return level;
      if (level == 0) continue;
    }

    double f = 1.0, w = 1.0;
    if (s->freq_variable >= 0) {
      if (is_missing_input(s->freq_value) || s->freq_value < 1.0) continue;
      f = std::floor(s->freq_value);
    }
    if (s->weight_variable >= 0) {
      if (is_missing_input(s->weight_value) || !(s->weight_value > SMALLEST_NORMAL)) continue;
      w = s->weight_value;
    }
    // f x w may pass the largest double only for absurd frequencies and
    // weights; such an observation cannot be accumulated.
    if (w > 1.0 && f > LARGEST_DOUBLE / w) return READ_OVERFLOW;
    pass.f = f;
    pass.fw = f * w;
    pass.passed = true;
    pass.used = false;

    for (int32_t k = 0; k < s->analysis_count; ++k) {
      int32_t code;
      if (s->analysis_kind == KIND_CROSSOVER) {
        code = add_crossover_values(s, k, level, &pass);
      } else {
        AnalysisAccumulator* array = s->analysis_kind == KIND_TWO_SAMPLE && level == 1 ? s->acc_class2 : s->acc_main;
        code = add_analysis_values(s, k, array, &pass);
      }
      if (code == READ_OVERFLOW && scale_down_analysis(s, k, analysis_magnitude(s, k))) {
        // Values past the range of the sums: the group is read again from
        // its start with this analysis's values scaled down.
        *scaled_analysis = k;
        return READ_AGAIN;
      }
      if (code != 0) return read_failure_for(code, k);
    }
    if (pass.used) {
      s->obs_used += 1;
      if (s->analysis_kind == KIND_TWO_SAMPLE) {
        (level == 0 ? s->obs_group1 : s->obs_group2) += 1;
      } else if (s->analysis_kind == KIND_CROSSOVER) {
        (level == 1 ? s->obs_group1 : s->obs_group2) += 1;
      }
    }
  }
  return finish_group(s, pass);
}

}  // namespace

int32_t read_failure_for(int32_t code, int32_t k) {
  if (code < 0) failed_analysis = k;
  return code;
}

std::string analysis_name(BorvaState* s, int32_t k) {
  auto name = [&](int32_t number) {
    const VariableInfo* info = variable_info(s, number);
    return info == nullptr || info->name_length <= 0 ? std::string()
                                                     : std::string(info->name, static_cast<size_t>(info->name_length));
  };
  if (s->analysis_kind == KIND_ONE_SAMPLE || s->analysis_kind == KIND_TWO_SAMPLE) return name(s->variable_numbers[k]);
  const char* separator = s->analysis_kind == KIND_CROSSOVER ? ", " : (s->ratio ? " / " : " - ");
  return name(s->acc_main[k].variable) + separator + name(s->acc_main[k].second_variable);
}

namespace {

// A level text of `width` bytes (up to a NUL) without its leading and
// trailing blanks.
std::string level_shown(const char* text, int32_t width) {
  int32_t end = 0;
  while (end < width && text[end] != '\0') ++end;
  while (end > 0 && is_host_blank(static_cast<unsigned char>(text[end - 1]))) --end;
  int32_t start = 0;
  while (start < end && is_host_blank(static_cast<unsigned char>(text[start]))) ++start;
  return std::string(text + start, static_cast<size_t>(end - start));
}

// What an observation must have that none of the group had: the CLASS level
// (two-sample), the frequency and the weight, as the step has them.
std::string valid_parts(const BorvaState* s, bool with_class) {
  std::vector<std::string> parts;
  if (with_class) parts.emplace_back("CLASS level");
  if (s->freq_variable >= 0) parts.emplace_back("frequency");
  if (s->weight_variable >= 0) parts.emplace_back("weight");
  return joined(parts);
}

}  // namespace

void log_read_failure(BorvaState* s, int32_t code) {
  const char* subject_of_group = group_subject();
  const std::string class_name = s->class_name != nullptr && s->class_name_length > 0
                                     ? std::string(s->class_name, static_cast<size_t>(s->class_name_length))
                                     : std::string();
  const auto name_length = static_cast<int32_t>(class_name.size());
  switch (code) {
    case READ_NO_OBSERVATIONS: log_message(msg::NO_OBSERVATIONS, subject_of_group); return;
    case READ_NONE_PASSED: log_message(msg::NONE_PASSED, subject_of_group); return;
    case READ_CROSSOVER_NONE_PASSED: log_message(msg::CROSSOVER_NONE_PASSED, subject_of_group); return;
    case READ_NONE_PASSED_FREQ_WEIGHT: {
      const std::string parts = valid_parts(s, s->analysis_kind == KIND_TWO_SAMPLE);
      log_message(msg::NONE_PASSED_FREQ_WEIGHT, subject_of_group, parts.c_str());
      return;
    }
    case READ_CROSSOVER_NONE_PASSED_FREQ_WEIGHT: {
      const std::string parts = valid_parts(s, false);
      log_message(msg::CROSSOVER_NONE_PASSED_FREQ_WEIGHT, subject_of_group, parts.c_str());
      return;
    }
    case READ_ONE_CLASS_LEVEL: {
      const std::string level = level_shown(s->class_level_text[0], s->class_format_length);
      log_message(msg::ONE_CLASS_LEVEL, name_length, class_name.c_str(), static_cast<int32_t>(level.size()),
                  level.c_str(), subject_of_group);
      return;
    }
    case READ_THIRD_CLASS_LEVEL: {
      // The two levels kept and the observation's, which would be a third.
      const int32_t width = s->class_format_length;
      const std::string first = level_shown(s->class_level_text[0], width);
      const std::string second = level_shown(s->class_level_text[1], width);
      const std::string third = level_shown(s->class_text, width);
      log_message(msg::THIRD_CLASS_LEVEL, name_length, class_name.c_str(), static_cast<int32_t>(first.size()),
                  first.c_str(), static_cast<int32_t>(second.size()), second.c_str(),
                  static_cast<int32_t>(third.size()), third.c_str());
      return;
    }
    default: break;
  }
  if (!read_failure_names_variable(code)) {
    log_message(read_failure_message(code));
    return;
  }
  std::string subject;
  if (failed_analysis >= 0 && failed_analysis < s->analysis_count) {
    subject = analysis_name(s, failed_analysis);
  } else if (s->weight_variable >= 0) {  // the frequency times the weight
    const VariableInfo* info = variable_info(s, s->weight_variable);
    if (info != nullptr) subject.assign(info->name, static_cast<size_t>(info->name_length));
  }
  const auto length = static_cast<int32_t>(subject.size());
  const char* text = subject.c_str();
  if (code == READ_OVERFLOW) log_message(msg::VALUE_TOO_LARGE, length, text);
  else log_message(msg::DEVIATIONS_TOO_SMALL, length, text);
}

}  // namespace zav
