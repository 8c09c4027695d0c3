// Pieces shared by the data set loaders (CSV text, in-memory builder): the
// companion-file reader, number parsing and a scope that masks the
// floating-point traps while text is turned into numbers.
#pragma once

#include <cfenv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/dataset.h"

namespace platform::data::detail {

// The host's rule for the names of a file's variables (its VALIDVARNAME
// option): plain names (a letter or underscore, then letters, digits or
// underscores), or under ANY any name of 1 to 32 bytes but NUL, which a
// name literal ('Solar.R'n) reaches.
enum class NameRule { kPlain, kAny };

// How a load splits its text: the rows after the first line go in byte
// ranges to threads of their own. The defaults suit any file; tests set
// small ranges and windows so that short texts split at every byte. The
// names follow the rule given.
struct LoadOptions {
  unsigned threads = 0;      // 0: one per 4 MiB of rows, at most one per core and 8
  uint64_t range_bytes = 0;  // 0: one range below 4 MiB of rows, else one per thread
  size_t window_bytes = 0;   // a scanner's first window; 0: 64 KiB
  NameRule names = NameRule::kPlain;
};

// Reads a data set from a CSV file, in pieces (the file's text is never
// held whole), with optional companion text; errors name the file.
LoadResult parse_dataset_file(std::string name, const std::filesystem::path& csv, std::string_view meta_text,
                              std::string meta_source, const LoadOptions& options = {});

// The same from CSV text in memory (what parse_dataset does with the
// default options).
LoadResult parse_dataset_text(std::string name, std::string_view csv_text, std::string csv_source,
                              std::string_view meta_text, std::string meta_source, const LoadOptions& options);

// Applies companion-file text (labels, formats, value labels) to vars;
// the first error, naming `source` and its line.
DataStatus apply_meta(std::vector<Variable>& vars, std::string_view text, const std::string& source);

// What a field holds when read as a number: a decimal number (sign, digits,
// point, exponent; one too small for a double reads as the nearest one) or a
// missing-value literal, surrounding blanks ignored; a number too large for
// a double; Inf, Infinity or NaN (either case, signed or not); or nothing
// numeric at all. Raises no floating-point exception.
struct NumberField {
  enum Kind { kNotNumber, kNumber, kOutOfRange, kNotFinite } kind = kNotNumber;
  double value = 0;
};
NumberField read_number_field(std::string_view field);

inline constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The value of a field that is [-]digits[.digits] with nothing around it,
// when its digits as an integer are at most 2^53 and it has at most 22
// decimals: that integer and the power of ten are then exact doubles, and
// their quotient, rounded once, is the double nearest the decimal (what
// from_chars gives). Nothing for any other field. Most fields are such;
// read_number_field reads every other one.
inline std::optional<double> short_decimal(std::string_view field) {
  const char* p = field.data();
  const char* const end = p + field.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  uint64_t digits = 0;
  int count = 0, decimals = 0;
  for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p, ++count) digits = digits * 10 + static_cast<unsigned>(*p - '0');
  if (p < end && *p == '.')
    for (++p; p < end && static_cast<unsigned>(*p - '0') < 10; ++p, ++count, ++decimals)
      digits = digits * 10 + static_cast<unsigned>(*p - '0');
  if (p != end || count == 0 || count > 19 || decimals > 22 || digits > (uint64_t{1} << 53)) return std::nullopt;
  const double value = static_cast<double>(digits) / kPowersOfTen[decimals];
  return negative ? -value : value;
}

// The value of a field that holds a number or missing-value literal, else
// nothing.
std::optional<double> parse_number_field(std::string_view field);

// What is wrong with the names of a whole variable list, one text per
// problem, in column order: names the rule refuses (with a valid name each
// could be), duplicates (letter case ignored).
std::vector<std::string> name_problems(const std::vector<Variable>& vars, NameRule rule);

// One error for all the problems of a file, each with its line (0: none):
// a single problem is the error itself, several are one line each.
DataError file_problems(const std::string& source, const std::vector<std::pair<int64_t, std::string>>& problems);

// Checks a whole variable list by name_problems: every problem in one
// error, which names `source` and `line`.
DataStatus check_names(const std::vector<Variable>& vars, const std::string& source, int64_t line,
                       NameRule rule = NameRule::kPlain);

// Masks the floating-point traps for its lifetime and restores the
// environment (flags and traps) afterwards: number parsing may raise the
// overflow flag for a field such as 1e999, which then reads as no number.
class QuietFloatingPoint {
 public:
  QuietFloatingPoint() {
    std::fegetenv(&saved_);
    fedisableexcept(FE_ALL_EXCEPT);
  }
  ~QuietFloatingPoint() { std::fesetenv(&saved_); }
  QuietFloatingPoint(const QuietFloatingPoint&) = delete;
  QuietFloatingPoint& operator=(const QuietFloatingPoint&) = delete;

 private:
  std::fenv_t saved_;
};

}  // namespace platform::data::detail
