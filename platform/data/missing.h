// Missing values of the host: NaNs whose top 16 bits are all ones and whose
// next byte is the missing code. The standard missing value has code 0xD1
// ('.' complemented); the special missing values .A to .Z have the
// complement of their letter as code (.A is 0xBE, .Z is 0xA5), and ._ is
// the not-applicable code 0xD2. Sort order: every missing value comes before
// every number; among them ._ (0xD2) comes first, then . (0xD1), then the
// letters A to Z (rank = complement of the code byte - 62).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zav::data {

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

// The letter shown for a missing value: "." for the standard one, "A" to
// "Z" and "_" for the special ones, "." for any other missing value.
std::string missing_display(double v);

// Sort rank of a missing value: 1 for 0xD2 (._), 2 for 0xD1, complement of
// the code - 62 for any other code (A = 3 ... Z = 28).
int32_t missing_rank(double v);

// Three-way comparison of two numeric values in the host's order: missing
// values before numbers, missing values by rank, numbers by value.
int compare_numeric(double a, double b);

// True when a and b are the same value for grouping: equal numbers, or
// missing values of the same rank.
bool same_numeric(double a, double b);

}  // namespace zav::data
