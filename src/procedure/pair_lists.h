// The PAIRED lists: counting the pairs of the PAIRED statement's requests,
// walking them in their fixed order (request by request; right side fastest
// within a "*" request, position by position within a ":" request), and the
// dense index of the distinct PAIRED variables that the observation values
// of a paired step are laid out by.
//
// The SLOT_PAIRED list holds, per request, -3, the left variables, -2 ("*")
// or -1 (":"), -4, the right variables, and -5 after the last request. A
// pair of a variable with itself is never produced and never counted; a
// request with an empty side yields no pair.
//
// The step-level entry points (count_pairs, build_pair_list,
// allocate_pair_iterator) are templates over the step record, which needs
// only error_flag, return_code and pair_iterator; everything else is plain
// functions over the iterator and the list.
#pragma once

#include <cstdint>

#include "host/host_services.h"
#include "host/message_id.h"
#include "module_messages.h"
#include "procedure/parse_state.h"
#include "zav/parse_records.h"

// Walking state over the PAIRED list; kept in the step record.
namespace zav {

struct PairIterator {
  int32_t mark;          // kPairIteratorMark once built
  int32_t map_size;      // largest variable number in the list plus 1
  int32_t pair_count;    // number of pairs (count_pairs)
  int32_t* index_map;    // map_size entries: 1 + dense index of a listed variable, else 0 (owned)
  int32_t left_start;    // list position of the first left variable of the current request
  int32_t right_start;   // list position of the first right variable
  int32_t left_pos;      // list position of the current left variable
  int32_t right_pos;     // list position of the current right variable
  int32_t left_count;    // left variables of the current request
  int32_t right_count;   // right variables of the current request
  int32_t list_pos;      // marker ending the current request; kPairListExhausted at the end
  uint8_t elementwise;   // the current request uses ":"
  // The list walked, and the VAR slot rewrite this iterator owns and undoes
  // on release.
  const int32_t* list;
  int32_t list_length;
  int32_t* var_list;             // the rewritten VAR list (owned)
  zav::ValueSlot* var_slot;      // the slot rewritten, or null
  zav::ValueSlot saved_var_slot; // its content before the rewrite
};

inline constexpr int32_t kPairIteratorMark = 32123;
// list_pos once the list is exhausted. A 32-bit position, so that no list
// is too long for the walk.
inline constexpr int32_t kPairListExhausted = INT32_MAX;

// Points the iterator at a PAIRED list of length entries and marks it
// exhausted (a walk starts with get_first_pair).
void attach_pair_list(PairIterator* iterator, const int32_t* list, int32_t length);

// Reads the request that starts at list_pos; returns 1 at the end of the
// list (list_pos becomes kPairListExhausted), else 0 with the request's
// sides, operator and positions set and list_pos at the marker ending it.
int32_t scan_pair_request(PairIterator* iterator);

// First pair of the walk: 0 with the two variable numbers, or 1 when the
// list yields no pair.
int32_t get_first_pair(PairIterator* iterator, int32_t* first, int32_t* second);

// Next pair of the walk: 0 with the two variable numbers, or 1 when there
// are no more.
int32_t get_next_pair(PairIterator* iterator, int32_t* first, int32_t* second);

// Dense 0-based index of a PAIRED variable among the distinct ones, which is
// its position in observation_values; -1 for a variable not in the list
// (numbers outside the map included).
int32_t get_pair_variable_index(const PairIterator* iterator, int32_t variable);

// Largest entry of a PAIRED list: -1 when it holds no variable.
int32_t find_max_pair_variable(const int32_t* list, int32_t length);
// The same for the running step's SLOT_PAIRED list.
int32_t find_max_pair_variable();

// Result of counting a PAIRED list: the number of pairs of two different
// variables, or, for a ":" request whose sides differ in length, the first
// such request's two lengths.
struct PairCount {
  int32_t pairs;
  bool lengths_differ;
  int32_t left_count;
  int32_t right_count;
};
PairCount count_pair_list(const int32_t* list, int32_t length);

// What fill_pair_list did.
enum class PairListStatus { kBuilt, kLengthsDiffer, kOutOfMemory };
struct PairListResult {
  PairListStatus status;
  PairCount count;
};

// Builds the iterator over the PAIRED slot of parsed: counts the pairs,
// makes the dense index (zero-filled map from the root's first allocator)
// and rewrites the VAR slot to the distinct PAIRED variables in increasing
// variable number (given as the PAIRED slot; item_count = distinct_count =
// their number). Stops before allocating when a ":" request has sides of
// different lengths; reports a failed allocation.
PairListResult fill_pair_list(PairIterator* iterator, zav::ParsedStatements* parsed);

// Undoes the VAR slot rewrite and frees the index map, the rewritten VAR
// list and the iterator itself; null is ignored.
void release_pair_iterator(PairIterator* iterator);

// Allocates a zero-filled iterator; null after a failed allocation.
PairIterator* new_pair_iterator();

// ---------------------------------------------------------------------------
// Step-level entry points
// ---------------------------------------------------------------------------

namespace pair_lists_detail {

// The fatal path: sets the error flag, raises the return code to at least
// floor and ends the step, releasing first what the step holds where the
// step record has a release (the procedure's own; found by its type).
template <typename StepState>
[[noreturn]] void end_step(StepState* state, int32_t floor) {
  state->error_flag = 1;
  if (state->return_code < floor) state->return_code = floor;
  const int32_t code = state->return_code;
  if constexpr (requires { release_step_resources(state); }) release_step_resources(state);
  host_end_step(code, 0);
}

// Ends the step for a ":" request with sides of different lengths.
template <typename StepState>
[[noreturn]] void end_step_lengths_differ(StepState* state, const PairCount& count) {
  zav::log_message(msg::PAIR_LENGTHS_DIFFER, count.left_count, count.right_count);
  end_step(state, zav::RC_OPTION_ERROR);
}

inline const zav::ValueSlot* paired_slot() {
  zav::ParsedStatements* parsed = current_parsed_statements();
  return parsed != nullptr ? &parsed->value_slots[zav::SLOT_PAIRED] : nullptr;
}

}  // namespace pair_lists_detail

// Number of pairs of the running step's PAIRED list. Ends the step (message
// 36 with the two lengths, RC_OPTION_ERROR) on a ":" request whose sides
// differ in length.
template <typename StepState>
int32_t count_pairs(StepState* state) {
  const zav::ValueSlot* slot = pair_lists_detail::paired_slot();
  if (slot == nullptr || slot->item_list == nullptr) return 0;
  PairCount count = count_pair_list(slot->item_list, slot->item_count);
  if (count.lengths_differ) pair_lists_detail::end_step_lengths_differ(state, count);
  return count.pairs;
}

// Allocates the step's PairIterator; ends the step (RC_OUT_OF_MEMORY) when
// the allocation fails.
template <typename StepState>
PairIterator* allocate_pair_iterator(StepState* state) {
  PairIterator* iterator = new_pair_iterator();
  if (iterator == nullptr) pair_lists_detail::end_step(state, zav::RC_OUT_OF_MEMORY);
  return iterator;
}

// Builds state->pair_iterator over the running step's PAIRED list and
// rewrites the VAR slot (see fill_pair_list); returns the number of pairs.
// Ends the step on sides of different lengths (message 36, RC_OPTION_ERROR)
// or a failed allocation (RC_OUT_OF_MEMORY).
template <typename StepState>
int32_t build_pair_list(StepState* state) {
  PairListResult result = fill_pair_list(state->pair_iterator, current_parsed_statements());
  if (result.status == PairListStatus::kLengthsDiffer) {
    pair_lists_detail::end_step_lengths_differ(state, result.count);
  }
  if (result.status == PairListStatus::kOutOfMemory) pair_lists_detail::end_step(state, zav::RC_OUT_OF_MEMORY);
  return result.count.pairs;
}

}  // namespace zav
