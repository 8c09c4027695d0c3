// Reading one BY group into the accumulators of every analysis: the reset
// of the records at the start of a group, the arrays that reading fills, and
// the single pass over the group's observations (CLASS levels, crossover
// sequences, FREQ and WEIGHT, values set aside) with the derived statistics
// of every record it filled; the rule of the values set aside, which the
// graph data asks too.
#pragma once

#include <cstdint>
#include <string>

#include "host/message_id.h"
#include "module_messages.h"
#include "procedure/analysis_records.h"
#include "procedure/record_statistics.h"
#include "zav/host_records.h"

namespace zav {

struct BorvaState;

// Read codes of a BY group (negative: the group is given up and the
// procedure message whose number is -code is logged, see
// read_failure_message).
inline constexpr int32_t READ_THIRD_CLASS_LEVEL = -msg::THIRD_CLASS_LEVEL.number;
inline constexpr int32_t READ_NO_OBSERVATIONS = -msg::NO_OBSERVATIONS.number;
inline constexpr int32_t READ_ONE_CLASS_LEVEL = -msg::ONE_CLASS_LEVEL.number;
inline constexpr int32_t READ_NONE_PASSED = -msg::NONE_PASSED.number;
inline constexpr int32_t READ_NONE_PASSED_FREQ_WEIGHT = -msg::NONE_PASSED_FREQ_WEIGHT.number;
inline constexpr int32_t READ_SAME_TREATMENTS = -msg::SAME_TREATMENTS.number;
inline constexpr int32_t READ_BAD_SEQUENCE = -msg::BAD_SEQUENCE.number;
inline constexpr int32_t READ_CROSSOVER_NONE_PASSED = -msg::CROSSOVER_NONE_PASSED.number;
inline constexpr int32_t READ_CROSSOVER_NONE_PASSED_FREQ_WEIGHT = -msg::CROSSOVER_NONE_PASSED_FREQ_WEIGHT.number;

// The message of a negative read code: minus its number. The codes of
// READ_OVERFLOW, READ_UNDERFLOW and READ_THIRD_CLASS_LEVEL name a variable
// (log_read_failure); every other one is a message without arguments.
inline zav::MessageId<> read_failure_message(int32_t code) { return {zav::CATALOG_PROCEDURE, -code}; }
inline bool read_failure_names_variable(int32_t code) {
  return code == READ_OVERFLOW || code == READ_UNDERFLOW || code == READ_THIRD_CLASS_LEVEL;
}

// Logs the message of negative read code `code` of the last read: the
// messages that name a variable name the CLASS variable, or the analysis
// whose values the read gave up on (its variable, "a - b" for a pair,
// "p1, p2" for a crossover response).
void log_read_failure(BorvaState* state, int32_t code);

// Returns `code`, noting analysis k as the one a failing code is for.
int32_t read_failure_for(int32_t code, int32_t k);

// Analysis k as messages name it (see log_read_failure).
std::string analysis_name(BorvaState* state, int32_t k);

// Sets the observation counters to 0, every double of every accumulator
// record (from shift on) and of every results record to NOT_COMPUTED, and
// the record counts and result flags to 0. Variable numbers stay.
void reset_accumulators(BorvaState* state);

// The reading indices: 0 to READ_INDEX_COUNT - 1.
inline constexpr int32_t READ_INDEX_COUNT = 19;

// The array that reading fills for reading index `index` (the accumulator
// slot numbering up to 15; 16 the form of the null value or upper bound, 17
// the form of the lower bound, 18 the ratio record), or null when it takes
// no part under the step's design and options.
AnalysisAccumulator* accumulator_array(BorvaState* state, int32_t index);

// Reads the current BY group: summary statistics or raw observations.
// Returns 0, a negative read code, or (summary input only) a positive code
// that leaves the group out.
int32_t read_by_group(BorvaState* state);

// One pass over the observations of the current BY group. Returns 0 or a
// negative read code.
int32_t read_observations(BorvaState* state);

// Reads the next row of the group (ending the step on a failed read);
// returns its record address, or null at the end of the group. Inline, as
// both passes over a group read every row: a direct read whose status is 0
// and not asked to be checked is answered here; the general read path and
// every status the host is to see go out of line.
void* read_next_record_general(zav::DatasetRequest* request, zav::DatasetHandle* dataset);
void* read_status_to_host(BorvaState* state, zav::DatasetRequest* request, zav::DatasetHandle* dataset,
                          int32_t status);
inline void* read_next_record(BorvaState* state, zav::DatasetRequest* request, zav::DatasetHandle* dataset) {
  if (dataset->flags & zav::DATASET_READ_GENERAL) return read_next_record_general(request, dataset);
  request->dataset = dataset;
  request->kind = zav::REQUEST_READ_NEXT;
  request->flags |= zav::REQUEST_COUNT_OBSERVATION;
  const int32_t status = dataset->functions->read_next(request);
  dataset->status = status;
  if (status != 0 || (dataset->flags & zav::DATASET_CHECK_STATUS)) [[unlikely]]
    return read_status_to_host(state, request, dataset, status);
  dataset->observation_counter += 1;
  dataset->current_record = request->record;
  return request->record;
}

// Moves the bound variables of the current row into their cells: through
// the reader's fast transfer when it offers one, else host_reader_transfer.
void transfer_observation_by_host(zav::ObservationReader* reader);
inline void transfer_observation(zav::ObservationReader* reader) {
  if (reader == nullptr) return;
  if ((reader->flags & zav::READER_FAST_TRANSFER) && reader->source_record != nullptr &&
      reader->source_record->transfer != nullptr) {
    reader->cleared_word = 0;
    reader->transfer_function = reader->source_record->transfer;
    reader->transfer_object->function(reader->transfer_object);
  } else {
    transfer_observation_by_host(reader);
  }
}

// The CLASS level of the current row: 0 or 1 (the first two formatted
// values met, which are stored as the levels and marked in `level_set`),
// -1 for a missing or blank value, or READ_THIRD_CLASS_LEVEL.
int32_t choose_class_level(BorvaState* state, bool level_set[2]);

// Why an analysis leaves out its values of the current row (the frequency
// and weight aside): a missing value, a value not above zero under
// DIST=LOGNORMAL, or a ratio-form denominator counted as zero. The read
// and the graph data ask the same questions, so the graphs draw exactly
// the values the tables were computed from.
enum class SetAside : uint8_t { kNone, kMissing, kNotPositive, kNearZeroDenominator };
// True for the reasons of the analysis's own rules, which leave out values
// that are there (not kNone, not kMissing).
inline bool set_aside_by_rule(SetAside why) {
  return why == SetAside::kNotPositive || why == SetAside::kNearZeroDenominator;
}
// Value x of a one-sample or two-sample analysis.
SetAside value_set_aside(const BorvaState* state, double x);
// The pair of paired analysis k in the current row, as read.
SetAside paired_set_aside(const BorvaState* state, int32_t k);
// The two periods of crossover analysis k in the current row of sequence
// `seq` (1 AB, 2 BA).
SetAside crossover_set_aside(const BorvaState* state, int32_t k, int32_t seq);

}  // namespace zav
