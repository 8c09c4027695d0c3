// Missing-value codes of the host: making, recognising, showing and
// ordering them (see missing.h for the encoding).
#include "data/missing.h"

#include <bit>
#include <cctype>

namespace zav::data {

// Packs a one-byte missing code into the bits of a NaN, takes it out again, and orders such values
// among numbers. Code 0xD1 shifted left by 40 bits gives 0xFFFFD10000000000. Letters are stored as
// complements, so reading and showing a literal both invert the byte. Comparison sorts out missing
// values before it uses < and >, because those are false for a NaN.
double missing_value(uint8_t code) {
  return std::bit_cast<double>(0xFFFF000000000000ull | (uint64_t{code} << 40));
}

double standard_missing() { return missing_value(kMissingStandardCode); }

bool is_missing(double v) {
  return (std::bit_cast<uint64_t>(v) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

std::optional<uint8_t> missing_code(double v) {
  uint64_t bits = std::bit_cast<uint64_t>(v);
  // An ordinary positive quiet NaN starts with 0x7FF8, so it has no code although is_missing
  // accepts it.
  if ((bits >> 48) != 0xFFFF) return std::nullopt;
  return static_cast<uint8_t>((bits >> 40) & 0xFF);
}

std::optional<double> parse_missing_literal(std::string_view text) {
  if (text.empty() || text == ".") return standard_missing();
  if (text.size() == 2 && text[0] == '.') {
    char c = text[1];
    if (c == '_') return missing_value(kMissingNotApplicableCode);
    if (std::isalpha(static_cast<unsigned char>(c))) {
      char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // For ".a" the letter becomes 'A' (0x41), whose complement is the code 0xBE.
      return missing_value(static_cast<uint8_t>(~upper));
    }
  }
  return std::nullopt;
}

std::string missing_display(double v) {
  auto code = missing_code(v);
  if (code) {
    if (*code == kMissingNotApplicableCode) return "_";
    auto c = static_cast<unsigned char>(~*code);
    if (c >= 'A' && c <= 'Z') return std::string(1, static_cast<char>(c));
  }
  return ".";
}

int32_t missing_rank(double v) {
  auto code = missing_code(v);
  if (!code) return 2;  // a NaN or infinity without a host code ranks as standard
  if (*code == kMissingNotApplicableCode) return 1;
  if (*code == kMissingStandardCode) return 2;
  // ~ works on an int, so the inner cast cuts the result back to one byte: 0xBE gives 0x41, which
  // is 65, and the rank is 3.
  return static_cast<int32_t>(static_cast<uint8_t>(~*code)) - 62;
}

int compare_numeric(double a, double b) {
  bool ma = is_missing(a), mb = is_missing(b);
  if (ma && mb) {
    int32_t ra = missing_rank(a), rb = missing_rank(b);
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
  }
  if (ma) return -1;
  if (mb) return 1;
  return a < b ? -1 : (a > b ? 1 : 0);
}

bool same_numeric(double a, double b) { return compare_numeric(a, b) == 0; }

}  // namespace zav::data
