// Display of numbers and missing values in the host's listing: the host's
// missing-value codes, and the numeric formats that table columns carry
// (BESTw., w.d, Dw.d and PVALUEw.d).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zav::output {

// A host missing value is a NaN whose top 16 bits are all ones; the byte
// below them is its code.
inline constexpr uint8_t kMissingStandard = 0xD1;        // "."
inline constexpr uint8_t kMissingUnderscore = 0xD2;      // "._": not applicable
inline constexpr uint8_t kMissingLetterA = 0xBE;         // ".A"; ".Z" is 0xA5

// The missing code of v, or nothing when v is not a host missing value.
std::optional<uint8_t> missing_code(double v);
// The double of a missing code (top 16 bits ones, the code, zero below).
double missing_value(uint8_t code);
// How the listing shows a missing code: "." for the standard missing value,
// blank for ._ (the cells of a row that the statistic does not apply to),
// the letter for .A to .Z.
std::string missing_display(uint8_t code);

struct NumberFormat {
  enum class Kind { best, fixed, d, pvalue };
  Kind kind = Kind::best;
  int width = 8;
  int decimals = 0;

  // The format's name as a person writes it: "BEST8.", "7.2", "D8.4", "PVALUE6.4".
  std::string name() const;
  // Parses such a name; nothing when it is not one of these forms.
  static std::optional<NumberFormat> parse(const std::string& text);
};

// v as the format shows it, without padding; missing values as
// missing_display, infinities as "Inf" and "-Inf", other NaNs as ".".
std::string format_number(double v, const NumberFormat& format);

}  // namespace zav::output
