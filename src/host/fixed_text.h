// Fixed-length, blank-padded text helpers and the small utility routines of
// the module's toolkit: trimmed length, byte tests and searches, macro-text
// quoting, the host flag test and an AVL insertion keyed at a fixed offset.
// Texts are byte strings with separate lengths; no terminator is needed
// except where a length of -1 (or a needle length below 0) says so.
#pragma once

#include <cstdint>

namespace zav {

// Length of text without trailing blanks (0x20 only); 0 for an all-blank
// text and for a length of 0 or less. Longer texts are scanned a whole
// aligned 8-byte word at a time, never touching a byte outside the text.
std::int32_t get_trimmed_length(const char* text, std::int32_t length);

// 1 when each of the length bytes equals value (as an unsigned byte), also
// when length is 0 or less; else 0. A value above 255 matches no byte.
std::int32_t all_bytes_equal(std::int32_t value, const char* text, std::int32_t length);

// 0-based index of the first byte of text found in set, or -1 (also for a
// null text or set, or a length of 0 or less).
std::int32_t find_first_of_set(const char* text, std::int32_t length, const char* set, std::int32_t set_length);

// 0-based position of the first occurrence of needle in text, or -1. A needle
// length of 0 or a null needle gives 0; a negative needle length means the
// needle is NUL-terminated.
std::int32_t find_substring(const char* text, std::int32_t length, const char* needle, std::int32_t needle_length);

// The smaller of a and b.
std::int32_t min_int(std::int32_t a, std::int32_t b);

// 1 when host_get_flag_record(record, mask, b, c) gives a record whose int32
// at byte 72 has a bit of mask set; else 0.
std::int32_t test_host_flag(void* record, std::int32_t mask, std::int32_t b, std::int32_t c);

// Quotes text in place for the host macro language: Q-quoted (Q the double
// quote for kind 1, else the single quote) with Q doubled, or, for kind 1
// with "&" or "%" among the quoted bytes, the %nrstr( form that escapes "%",
// "(" and ")"; kind 3 appends "n". quoted_length, when it is in 1..length-1,
// quotes only that many bytes and moves the rest of the text up behind the
// quote. capacity is the size of the buffer at text. Returns the length of
// the quoted part with its decoration, or -1 (buffer unchanged) when the
// result would not fit in capacity.
std::int32_t quote_macro_text(char* text, std::int32_t length, std::int32_t kind, std::int32_t quoted_length,
                              std::int32_t capacity);

// Returns 0.
void* return_null();

// Inserts node into the AVL tree at root_slot (Knuth's Algorithm A, TAOCP
// 6.2.3). Nodes: left child at byte 0, right at 8, int16 balance at 16, key
// at key_offset, compared bytewise over key_length bytes, or as unsigned
// 32-bit integers when key_length is 0. Returns the node inserted, the node
// that already holds the key, or null after "ztrebld: invalid compare".
void* ztrebld_fixed_key(void** root_slot, void* node, std::int32_t key_length, std::int32_t key_offset);

}  // namespace zav
