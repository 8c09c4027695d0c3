// Key list helpers: lists of count keys of step bytes each, compared
// bytewise, and lookup in a packed string list (text_utilities.h).
#pragma once

#include <cstdint>

namespace zav {

// Index of the first of the count keys equal to key; count when none is
// (also for a step below 1).
std::int32_t find_key(const void* keys, std::int32_t count, const void* key, std::int32_t step);

// How the keys of a relate to those of b, for lists without repeated keys:
// 0 the same set, -1 a a proper subset of b, 1 b a proper subset of a, 999
// neither.
std::int32_t compare_key_lists(const void* a, std::int32_t count_a, const void* b, std::int32_t count_b,
                               std::int32_t step);

// Number of equal pairs (i, j), i over a and j over b; for each pair, i then
// j in order, i is appended to out_a and j to out_b when given (room for
// the number of pairs, at most count_a * count_b).
std::int32_t match_key_lists(const void* a, std::int32_t count_a, std::int32_t* out_a, const void* b,
                             std::int32_t count_b, std::int32_t* out_b, std::int32_t step);

// Index of the first of the count strings of the packed string list that has
// this length and these bytes; count when none is.
std::int32_t find_packed_string(const void* chain, std::int32_t count, const char* text, std::int32_t length);

}  // namespace zav
