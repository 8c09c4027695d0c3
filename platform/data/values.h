// Values of the host, in one place for data sets, the listing, data objects
// and JSON: missing values and their order, blank-padded text, and the
// digit texts that the display formats are built from.
//
// Missing values are NaNs whose top 16 bits are all ones and whose next
// byte is the missing code. The standard missing value has code 0xD1 ('.'
// complemented); the special missing values .A to .Z have the complement of
// their letter as code (.A is 0xBE, .Z is 0xA5), and ._ is the
// not-applicable code 0xD2. Sort order: every missing value comes before
// every number; among them ._ (0xD2) comes first, then . (0xD1), then the
// letters A to Z (rank = complement of the code byte - 62).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::data {

// --- missing values ------------------------------------------------------

inline constexpr uint8_t kMissingStandardCode = 0xD1;
inline constexpr uint8_t kMissingNotApplicableCode = 0xD2;

// The double with the missing code `code` (bits 0xFFFF cc00 0000 0000).
double missing_value(uint8_t code);

// The standard missing value (code 0xD1).
double standard_missing();

// True when the exponent bits of v are all ones (every missing code, NaN
// and the infinities).
bool is_missing(double v);

// The missing code of v (the byte after the top 16 bits) when v is a NaN
// whose top 16 bits are all ones; nothing otherwise.
std::optional<uint8_t> missing_code(double v);

// Reads a missing-value literal: "" or "." (standard), ".A" to ".Z" in
// either case, "._". Returns the value, or nothing when the text is not one.
std::optional<double> parse_missing_literal(std::string_view text);

// The letter of a missing code: 'A' to 'Z' for .A to .Z, '_' for ._, '.'
// for the standard code and any other.
char missing_letter(uint8_t code);

// The letter shown for a missing value in a data set: "." for the standard
// one, "A" to "Z" and "_" for the special ones, "." for any other missing
// value (a NaN or infinity without a host code).
std::string missing_display(double v);

// Sort rank of a missing code: 1 for 0xD2 (._), 2 for 0xD1, complement of
// the code - 62 for any other code (A = 3 ... Z = 28).
int32_t missing_code_rank(uint8_t code);
// The same for a missing value; a NaN or infinity without a host code
// ranks as the standard one.
int32_t missing_rank(double v);

// Three-way comparison of two numeric values in the host's order: missing
// values before numbers, missing values by rank, numbers by value.
int compare_numeric(double a, double b);

// True when a and b are the same value for grouping: equal numbers, or
// missing values of the same rank.
bool same_numeric(double a, double b);

// --- blank-padded text ---------------------------------------------------

// v without its trailing blanks.
std::string_view trim_right(std::string_view v);

// s left-aligned in exactly width characters (cut when longer).
std::string pad_left_aligned(std::string_view s, int32_t width);

// s right-aligned in exactly width characters; s must fit.
std::string pad_right_aligned(std::string_view s, int32_t width);

// Copies text into dst, blank-padded (or cut) to exactly length bytes;
// nothing when length is not positive.
void copy_padded(char* dst, std::string_view text, int32_t length);

// Compares two character values as if both were blank-padded to the same
// length, byte by byte without sign: -1, 0 or 1.
int compare_padded(std::string_view a, std::string_view b);

// --- digit texts of finite numbers ---------------------------------------

// The most significant digits of a finite v that fit in width characters,
// with at most max_digits significant digits and a compact exponent
// ("1.5E7", "2E-5"); "0" for zero; empty when nothing fits.
std::string best_digits(double v, int32_t width, int32_t max_digits);
// The same appended to out (nothing when nothing fits); false when nothing
// fits. The listing writes its cells this way, into one reused buffer.
bool append_best_digits(std::string& out, double v, int32_t width, int32_t max_digits);

// v rounded to `decimals` places ("%.*f"), without the sign of a value
// that rounds to zero.
std::string fixed_digits(double v, int32_t decimals);
// The same appended to out; the length of what it appended.
size_t append_fixed_digits(std::string& out, double v, int32_t decimals);

}  // namespace platform::data
