// Counting and walking the PAIRED requests and building the dense index of
// the PAIRED variables (see pair_lists.h).
#include "procedure/pair_lists.h"

#include <algorithm>
#include <cstring>

#include "procedure/parse_memory.h"

namespace zav {

namespace {

constexpr int32_t kCross = -zav::PAIR_CROSS;
constexpr int32_t kRequestStart = -zav::PAIR_REQUEST_START;
constexpr int32_t kListEnd = -zav::PAIR_LIST_END;

// The sides of one request, as positions in the list.
struct Request {
  int32_t left_start;
  int32_t left_count;
  int32_t right_start;
  int32_t right_count;
  bool elementwise;
  int32_t end;  // position of the marker after the request (-3, -5 or the list's end)
};

// Reads the request whose -3 marker stands at pos. Each side runs up to the
// next negative entry or the end of the list, so that a list cut short is
// never read past its end.
Request read_request(const int32_t* list, int32_t length, int32_t pos) {
  Request r{};
  r.left_start = pos + 1;
  int32_t i = r.left_start;
  while (i < length && list[i] >= 0) ++i;
  r.left_count = i - r.left_start;
  r.elementwise = i < length && list[i] != kCross;
  r.right_start = std::min(i + 2, length);  // past the operator and -4
  int32_t j = r.right_start;
  while (j < length && list[j] >= 0) ++j;
  r.right_count = j - r.right_start;
  r.end = j;
  return r;
}

bool at_list_end(const int32_t* list, int32_t length, int32_t pos) {
  return pos < 0 || pos >= length || list[pos] == kListEnd;
}

// Pairs of two different variables that one request contributes.
int64_t request_pairs(const int32_t* list, const Request& r) {
  int64_t pairs = 0;
  if (r.elementwise) {
    for (int32_t i = 0; i < r.left_count; ++i) {
      if (list[r.left_start + i] != list[r.right_start + i]) ++pairs;
    }
    return pairs;
  }
  pairs = static_cast<int64_t>(r.left_count) * r.right_count;
  for (int32_t i = 0; i < r.left_count; ++i) {
    for (int32_t j = 0; j < r.right_count; ++j) {
      if (list[r.left_start + i] == list[r.right_start + j]) --pairs;
    }
  }
  return pairs;
}

// True while the current request has another (left, right) position.
bool request_has_more(const PairIterator* it) {
  if (it->left_count == 0 || it->right_count == 0) return false;
  if (it->elementwise) {
    int32_t last = std::min(it->left_count, it->right_count) - 1;
    return it->left_pos - it->left_start < last;
  }
  return it->left_pos < it->left_start + it->left_count - 1 || it->right_pos < it->right_start + it->right_count - 1;
}

void advance_in_request(PairIterator* it) {
  if (it->elementwise) {
    ++it->left_pos;
    ++it->right_pos;
  } else if (it->right_pos < it->right_start + it->right_count - 1) {
    ++it->right_pos;
  } else {
    it->right_pos = it->right_start;
    ++it->left_pos;
  }
}

// Walks from the current position to the next pair of two different
// variables; `advance` says whether the current position was already
// produced (or is not a pair at all).
int32_t walk_to_pair(PairIterator* it, bool advance, int32_t* first, int32_t* second) {
  for (;;) {
    if (advance) {
      if (request_has_more(it)) {
        advance_in_request(it);
      } else if (scan_pair_request(it) != 0) {
        return 1;
      }
    }
    advance = true;
    // A request with an empty side has no pair: its positions point at
    // markers, never to be read as variables.
    if (it->left_count == 0 || it->right_count == 0) continue;
    int32_t a = it->list[it->left_pos];
    int32_t b = it->list[it->right_pos];
    if (a != b) {
      *first = a;
      *second = b;
      return 0;
    }
  }
}

}  // namespace

void attach_pair_list(PairIterator* iterator, const int32_t* list, int32_t length) {
  iterator->list = list;
  iterator->list_length = list != nullptr ? std::max(length, 0) : 0;
  iterator->list_pos = kPairListExhausted;
  iterator->left_count = iterator->right_count = 0;
}

int32_t scan_pair_request(PairIterator* iterator) {
  if (at_list_end(iterator->list, iterator->list_length, iterator->list_pos)) {
    iterator->list_pos = kPairListExhausted;
    return 1;
  }
  Request r = read_request(iterator->list, iterator->list_length, iterator->list_pos);
  iterator->left_start = iterator->left_pos = r.left_start;
  iterator->left_count = r.left_count;
  iterator->elementwise = r.elementwise ? 1 : 0;
  iterator->right_start = iterator->right_pos = r.right_start;
  iterator->right_count = r.right_count;
  iterator->list_pos = r.end;
  return 0;
}

int32_t get_first_pair(PairIterator* iterator, int32_t* first, int32_t* second) {
  iterator->list_pos = 0;
  if (scan_pair_request(iterator) != 0) return 1;
  return walk_to_pair(iterator, false, first, second);
}

int32_t get_next_pair(PairIterator* iterator, int32_t* first, int32_t* second) {
  if (iterator->list_pos == kPairListExhausted) return 1;
  return walk_to_pair(iterator, true, first, second);
}

int32_t get_pair_variable_index(const PairIterator* iterator, int32_t variable) {
  if (iterator == nullptr || iterator->index_map == nullptr || variable < 0 || variable >= iterator->map_size) {
    return -1;
  }
  return iterator->index_map[variable] - 1;
}

int32_t find_max_pair_variable(const int32_t* list, int32_t length) {
  int32_t largest = -1;
  for (int32_t i = 0; list != nullptr && i < length; ++i) largest = std::max(largest, list[i]);
  return largest;
}

int32_t find_max_pair_variable() {
  const ValueSlot* slot = pair_lists_detail::paired_slot();
  return slot != nullptr ? find_max_pair_variable(slot->item_list, slot->item_count) : -1;
}

PairCount count_pair_list(const int32_t* list, int32_t length) {
  PairCount count{0, false, 0, 0};
  int64_t pairs = 0;
  int32_t pos = 0;
  while (list != nullptr && !at_list_end(list, length, pos)) {
    Request r = read_request(list, length, pos);
    if (r.elementwise && r.left_count != r.right_count) {
      count.lengths_differ = true;
      count.left_count = r.left_count;
      count.right_count = r.right_count;
      return count;
    }
    pairs += request_pairs(list, r);
    if (r.end <= pos) break;  // no progress: a list without request markers
    pos = r.end;
  }
  count.pairs = static_cast<int32_t>(std::min<int64_t>(pairs, INT32_MAX));
  return count;
}

PairListResult fill_pair_list(PairIterator* iterator, zav::ParsedStatements* parsed) {
  ValueSlot& paired = parsed->value_slots[zav::SLOT_PAIRED];
  const int32_t* list = paired.item_list;
  int32_t length = list != nullptr ? paired.item_count : 0;

  PairListResult result{PairListStatus::kBuilt, {0, false, 0, 0}};
  iterator->mark = kPairIteratorMark;
  attach_pair_list(iterator, list, length);
  result.count = count_pair_list(list, length);
  if (result.count.lengths_differ) {
    result.status = PairListStatus::kLengthsDiffer;
    return result;
  }
  iterator->pair_count = result.count.pairs;

  // Dense index: mark each listed variable, then number the marked ones in
  // increasing variable number.
  iterator->map_size = find_max_pair_variable(list, length) + 1;
  int32_t distinct = 0;
  if (iterator->map_size > 0) {
    iterator->index_map = static_cast<int32_t*>(
        zav::allocate_root_block(sizeof(int32_t) * static_cast<uint64_t>(iterator->map_size), zav::ALLOC_PROCEDURE));
    if (zav::allocation_pending_failure(iterator->index_map)) {
      iterator->index_map = nullptr;
      iterator->map_size = 0;
      result.status = PairListStatus::kOutOfMemory;
      return result;
    }
    std::memset(iterator->index_map, 0, sizeof(int32_t) * static_cast<size_t>(iterator->map_size));
    for (int32_t i = 0; i < length; ++i) {
      if (list[i] >= 0) iterator->index_map[list[i]] = 1;
    }
    for (int32_t v = 0; v < iterator->map_size; ++v) {
      if (iterator->index_map[v] != 0) iterator->index_map[v] = ++distinct;
    }
  }

  // The analysis variables of a paired step: the distinct variables, so
  // that the variable of dense index d stands at position d.
  int32_t* var_list = nullptr;
  if (distinct > 0) {
    var_list = static_cast<int32_t*>(
        zav::allocate_root_block(sizeof(int32_t) * static_cast<uint64_t>(distinct), zav::ALLOC_PROCEDURE));
    if (zav::allocation_pending_failure(var_list)) {
      result.status = PairListStatus::kOutOfMemory;
      return result;
    }
    for (int32_t v = 0; v < iterator->map_size; ++v) {
      if (iterator->index_map[v] != 0) var_list[iterator->index_map[v] - 1] = v;
    }
  }
  ValueSlot& var = parsed->value_slots[zav::SLOT_VAR];
  iterator->var_slot = &var;
  iterator->saved_var_slot = var;
  iterator->var_list = var_list;
  var.given = paired.given;
  var.item_count = distinct;
  var.distinct_count = distinct;
  var.item_list = var_list;
  return result;
}

void release_pair_iterator(PairIterator* iterator) {
  if (iterator == nullptr) return;
  if (iterator->var_slot != nullptr && iterator->var_slot->item_list == iterator->var_list) {
    *iterator->var_slot = iterator->saved_var_slot;
  }
  zav::free_root_block(iterator->var_list);
  zav::free_root_block(iterator->index_map);
  zav::free_root_block(iterator);
}

PairIterator* new_pair_iterator() {
  auto* iterator = static_cast<PairIterator*>(zav::allocate_root_block(sizeof(PairIterator), zav::ALLOC_PROCEDURE));
  if (zav::allocation_pending_failure(iterator)) return nullptr;
  std::memset(static_cast<void*>(iterator), 0, sizeof(PairIterator));
  iterator->list_pos = kPairListExhausted;
  return iterator;
}

}  // namespace zav
