// Text and field utilities of the modelling library. Names, level texts and
// formatted values are fixed-length fields padded with blanks and carried
// with their widths; a few lists are chains of blocks of length-prefixed
// strings. Every routine stays inside the lengths it is given: a negative
// length or width counts as 0 (except where a negative width has a meaning
// of its own, as in copy_to_field), and a NULL pointer counts as an empty
// text where stated.
#pragma once

#include <cstdint>

namespace zav {

inline constexpr std::int32_t STATUS_FIELD_OVERFLOW = static_cast<std::int32_t>(0x8000200Du);
inline constexpr std::int32_t STATUS_FIXED = static_cast<std::int32_t>(0x803FC004u);

// Fields and padded texts ----------------------------------------------------

// Moves the text of the field: 'L'/'l' to the left, 'R'/'r' to the right,
// 'C'/'c' centred (the odd blank on the right); other letters leave it. The
// bytes the text left become blanks. length (when given) receives the text's
// length without leading and trailing blanks, start its new offset (0 and 0
// for an all-blank field).
void justify_field(char* field, std::int32_t width, char mode, std::int32_t* length, std::int32_t* start);

// Copies min(length, width) bytes of text (overlap-safe) and pads with blanks
// to width; returns the bytes copied. A negative width w is a NUL-terminated
// destination with room for -w - 1 bytes: the copy is cut to that and a NUL
// follows. A NULL text gives an all-blank field (or an empty string).
std::int32_t copy_to_field(const char* text, std::int32_t length, char* field, std::int32_t width);

// value in decimal, right-justified with blanks before it; 0, or
// STATUS_FIELD_OVERFLOW with the field all '*' when it does not fit (and
// without touching anything for a width below 1).
std::int32_t format_int_to_field(std::int32_t value, char* field, std::int32_t width);

// Blank-padded comparison: 0 when equal once the shorter is padded with
// blanks; otherwise -k or +k (a below or above b), k the 1-based position of
// the first difference. A NULL text has length 0.
std::int32_t compare_padded(const char* a, std::int32_t length_a, const char* b, std::int32_t length_b);

// compare_padded through the host's upper-case table, or through
// host_compare_text_folded when the session asks for locale comparison.
std::int32_t compare_padded_folded(const char* a, std::int32_t length_a, const char* b, std::int32_t length_b,
                                   std::int32_t argument);

// A packed string list: blocks of a 24-byte header (next block at byte 8,
// int32 index of the block's last string at byte 20) and then the block's
// strings, each a length byte and that many bytes. The index-th string:
// 0 with text and length, 1 when no block holds the index.
std::int32_t get_packed_string(const void* chain, std::int32_t index, const char** text, std::int32_t* length);

inline constexpr std::int32_t PACKED_BLOCK_HEADER = 24;

// Bytes and strings (NULL-safe) -----------------------------------------------

std::int32_t find_byte(const void* buffer, std::int32_t n, std::int32_t byte);  // -1 when absent
std::int32_t find_byte_not_in_set(const void* buffer, std::int32_t n, const void* set, std::int32_t set_length);
std::int64_t find_byte_in(const void* buffer, std::int64_t n, std::int32_t byte);
std::int64_t find_byte_not(const void* buffer, std::int64_t n, std::int32_t byte);
std::int64_t find_short_not(const std::uint16_t* array, std::int64_t n, std::uint16_t value);
std::int32_t all_bytes_are(std::int32_t byte, const void* buffer, std::int64_t n);  // 1 for n <= 0
std::int32_t all_shorts_are(std::uint16_t value, const std::uint16_t* array, std::int64_t n);
std::int32_t compare_bytes(const void* a, const void* b, std::int64_t n);  // -1, 0, 1, unsigned
std::int32_t compare_shorts(const std::uint16_t* a, const std::uint16_t* b, std::int64_t n);
void fill_bytes(void* buffer, std::int32_t byte, std::int64_t n);
void fill_shorts(std::uint16_t* array, std::uint16_t value, std::int64_t n);
void copy_bytes(const void* source, void* destination, std::int64_t n);  // forward copy
void move_bytes(const void* source, void* destination, std::int64_t n);  // overlap-safe

// A copy of size bytes of block in memory from the allocator object's fourth
// entry, called as (object, size, 0, extra); NULL when block or object is
// NULL or the allocation fails.
using BlockAllocateEntry = void* (*)(void* object, std::uint64_t size, std::int32_t flags, std::uint64_t extra);
void* duplicate_block(const void* block, std::uint64_t size, void* allocator_object, std::uint64_t extra);

void upcase_ascii(char* buffer, std::int64_t n);
void downcase_ascii(char* buffer, std::int64_t n);
std::int64_t text_length_or_zero(const char* text);
std::int64_t wide_text_length_or_zero(const char16_t* text);
void copy_text_or_empty(const char* source, char* destination);
void copy_wide_text_or_empty(const char16_t* source, char16_t* destination);
std::int32_t max_int(std::int32_t a, std::int32_t b);
std::int32_t return_fixed_status();  // STATUS_FIXED

}  // namespace zav
