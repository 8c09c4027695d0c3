// Display of numbers and missing values in the host's listing: the numeric
// formats that table columns carry (BESTw., w.d, Dw.d and PVALUEw.d), built
// on the host's values (data/values.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/values.h"

namespace platform::output {

// How the listing shows a missing code: as a data set shows it (values.h),
// except that ._ is blank there (the cells of a row that the statistic does
// not apply to).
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
// The same appended to out (the listing writes every cell into one buffer).
void append_number(std::string& out, double v, const NumberFormat& format);

}  // namespace platform::output
