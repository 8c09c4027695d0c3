// In-memory sorts of the modelling library: Shell sorts in place, without
// allocation, of fixed-stride key records by a typed key (with a tie-break
// for type X), carrying an index array along, and of an array of pointers to
// keys, producing the permutation. Neither sort is stable.
//
// Key type texts: a letter, with a leading "-" for descending order.
//  D  a double at the record's start; a value whose exponent bits are all
//     ones (every missing value, NaN, infinity) counts as missing: missing
//     values are equal to each other and come before every number;
//  L  an int32 at the record's start, signed;
//  S  the record's first key-length bytes, unsigned;
//  X  an int32 at the record's start and right after it the tie-break key of
//     the second type text (a double for D, an int32 for L, key length - 4
//     bytes for S), compared on equal int32 keys with its own direction.
#pragma once

#include <cstdint>

namespace zav {

// Sorts n records that start stride bytes apart; only the key bytes move,
// and index (when given) is permuted alongside.
void sort_records_by_keys(void* records, std::int32_t n, std::int32_t* index, const char* primary_type,
                          const char* tie_break_type, std::int32_t key_length, std::int32_t stride);

// One key: D (missing values equal, before numbers), L, or any other letter
// as compare_key_value with that length. -1, 0 or 1.
std::int32_t compare_typed_key(const void* a, const void* b, char type, std::int32_t length);

// Exchanges the key bytes of two records (D 8 bytes, L 4, S length, X the
// int32 and its tie-break key); any other letter exchanges nothing.
void swap_typed_key(void* a, void* b, char type, char tie_break_type, std::int32_t length);

// Sorts n pointers to keys ascending by compare_key_value (offset 0) and
// fills permutation with the original positions.
void sort_key_pointers(const void** pointers, std::int32_t* permutation, std::int32_t n, std::int32_t length);

// The keys at a + offset and b + offset: length > 0 that many bytes,
// unsigned; 0 int32, signed; < 0 doubles in missing-value order (a missing
// value before every number, two missing values by rank: 0xD2 first, then
// 0xD1, then the other codes), -1, 0 or 1.
std::int32_t compare_key_value(const void* a, const void* b, std::int32_t length, std::int32_t offset);

}  // namespace zav
