// Display formats of data set variables: the numeric default (BESTw.),
// fixed decimals (w.d), character ($w.) and value labels, and the texts
// they make. A formatted value is always exactly the format's width: numbers
// right-aligned, character values and value labels left-aligned.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/values.h"

namespace platform::data {

// One value label: a numeric value (or missing code) or a character value
// (compared without trailing blanks), and the text shown for it.
struct ValueLabel {
  double number = 0;
  std::string text;
  std::string label;
};

struct Format {
  enum class Kind : uint8_t { Best, Fixed, Character };
  Kind kind = Kind::Best;
  int32_t width = 12;
  int32_t decimals = 0;
  bool given = false;  // set by the companion file, not the default
  std::vector<ValueLabel> value_labels;

  // The format's name as the host shows it: "BEST12.", "8.2", "$10.".
  std::string name() const;
};

inline constexpr int32_t kDefaultNumericWidth = 12;
inline constexpr int32_t kMaxNumericWidth = 32;
inline constexpr int32_t kMaxCharacterLength = 32767;

// Reads a format name: "BESTw.", "w.", "w.d" (numeric, w 1..32,
// d below w) or "$w." (character, w 1..32767); letter case does not
// matter. Returns nothing when the text is none of these.
std::optional<Format> parse_format(std::string_view text);

// The numeric value v under format f, exactly `width` characters (missing
// values as their letter or "."; a number that does not fit as asterisks).
std::string format_number(const Format& f, double v, int32_t width);

// The character value v under format f, exactly `width` characters.
std::string format_text(const Format& f, std::string_view v, int32_t width);

}  // namespace platform::data
