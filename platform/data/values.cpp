// Values of the host: missing codes (making, recognising, showing and
// ordering them), blank-padded text and digit texts (see values.h).
#include "data/values.h"
#include "zav/verify.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform::data {

double missing_value(uint8_t code) {
  return std::bit_cast<double>(0xFFFF000000000000ull | (uint64_t{code} << 40));
}

double standard_missing() { return missing_value(kMissingStandardCode); }

bool is_missing(double v) {
  return (std::bit_cast<uint64_t>(v) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

std::optional<uint8_t> missing_code(double v) {
  uint64_t bits = std::bit_cast<uint64_t>(v);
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
      return missing_value(static_cast<uint8_t>(~upper));
    }
  }
  return std::nullopt;
}

char missing_letter(uint8_t code) {
  if (code == kMissingNotApplicableCode) return '_';
  auto c = static_cast<unsigned char>(~code);
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c) : '.';
}

std::string missing_display(double v) {
  auto code = missing_code(v);
  return std::string(1, code ? missing_letter(*code) : '.');
}

int32_t missing_code_rank(uint8_t code) {
  if (code == kMissingNotApplicableCode) return 1;
  if (code == kMissingStandardCode) return 2;
  return static_cast<int32_t>(static_cast<uint8_t>(~code)) - 62;
}

int32_t missing_rank(double v) {
  auto code = missing_code(v);
  return code ? missing_code_rank(*code) : 2;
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

std::string_view trim_right(std::string_view v) {
  size_t n = v.size();
  while (n > 0 && v[n - 1] == ' ') --n;
  return v.substr(0, n);
}

std::string pad_left_aligned(std::string_view s, int32_t width) {
  std::string out(s.substr(0, static_cast<size_t>(width)));
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

std::string pad_right_aligned(std::string_view s, int32_t width) {
  ZAV_ASSERT(width >= 0 && s.size() <= static_cast<size_t>(width));
  std::string out(static_cast<size_t>(width) - s.size(), ' ');
  out += s;
  return out;
}

void copy_padded(char* dst, std::string_view text, int32_t length) {
  if (length <= 0) return;
  auto n = static_cast<size_t>(length);
  size_t k = std::min(n, text.size());
  std::memcpy(dst, text.data(), k);
  std::memset(dst + k, ' ', n - k);
}

int compare_padded(std::string_view a, std::string_view b) {
  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
    auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

namespace {

// Room for any "%.*f" of a double with up to 340 decimals.
constexpr size_t kDigitRoom = 700;

// "%.*G" of v with a compact exponent ("1.5E7", "2E-5"), into out; its
// length. std::to_chars's precision forms give printf's digits and rounding
// without its stdio machinery (the listing formats every cell this way).
size_t general_digits(double v, int precision, char* out, size_t room) {
  char* end = std::to_chars(out, out + room, v, std::chars_format::general, precision).ptr;
  char* e = std::find(out, end, 'e');
  if (e == end) return static_cast<size_t>(end - out);
  *e = 'E';
  char* from = e + 1;
  char* to = e + 1;
  if (*from == '-') *to++ = *from++;
  else if (*from == '+') ++from;
  while (from + 1 < end && *from == '0') ++from;
  while (from < end) *to++ = *from++;
  return static_cast<size_t>(to - out);
}

}  // namespace

bool append_best_digits(std::string& out, double v, int32_t width, int32_t max_digits) {
  if (v == 0) {
    out += '0';
    return true;
  }
  char buf[64];
  // Whole numbers below 1e15 are exact in "%.0f" and as integers; writing
  // them directly gives what the digit search below would, without the
  // search.
  if (std::fabs(v) < 1e15 && v == std::floor(v)) {
    const char* end = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v)).ptr;
    if (end - buf <= width) {
      out.append(buf, static_cast<size_t>(end - buf));
      return true;
    }
  }
  for (int32_t p = std::min(width, max_digits); p >= 1; --p) {
    const size_t n = general_digits(v, static_cast<int>(p), buf, sizeof buf);
    if (static_cast<int32_t>(n) <= width) {
      out.append(buf, n);
      return true;
    }
  }
  return false;
}

std::string best_digits(double v, int32_t width, int32_t max_digits) {
  std::string s;
  append_best_digits(s, v, width, max_digits);
  return s;
}

// Room for the text exact_fixed_digits writes: a sign, 20 digits of 2^64
// units, the point, and zeros before the digits up to the decimals.
constexpr size_t kExactRoom = 48;

// "%.*f" of v when v has fewer than 2^53 units and v * 10^decimals rounds to
// fewer than 2^64 units of the last place, written at the end of room;
// empty when v is not such a value. The digits are worked out exactly in
// integers: v is m * 2^-s, so v * 10^decimals is m * 10^decimals / 2^s,
// rounded half to even as printf rounds the binary value (without the cost
// of the general digit generation, which the listing pays for nearly every
// cell).
std::string_view exact_fixed_digits(double v, int32_t decimals, char (&room)[kExactRoom]) {
  constexpr int32_t kMostDecimals = 17;  // 2^53 * 10^17 < 2^110: m * 10^decimals fits 128 bits
  if (decimals < 0 || decimals > kMostDecimals) return {};
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  const auto biased = static_cast<int32_t>((bits >> 52) & 0x7FF);
  if (biased == 0x7FF) return {};  // infinities and NaNs
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  const uint64_t m = biased == 0 ? fraction : fraction | (uint64_t{1} << 52);
  const int32_t shift = biased == 0 ? 1074 : 1075 - biased;  // v = m * 2^-shift
  if (shift < 0) return {};  // 2^53 and above
  static constexpr uint64_t kPowers[kMostDecimals + 1] = {1,
                                                          10,
                                                          100,
                                                          1000,
                                                          10000,
                                                          100000,
                                                          1000000,
                                                          10000000,
                                                          100000000,
                                                          1000000000,
                                                          10000000000,
                                                          100000000000,
                                                          1000000000000,
                                                          10000000000000,
                                                          100000000000000,
                                                          1000000000000000,
                                                          10000000000000000,
                                                          100000000000000000};
  const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * kPowers[decimals];
  unsigned __int128 units = 0;  // below 2^-1 when shift is 128 or more: rounds to 0
  if (shift == 0) {
    units = scaled;
  } else if (shift < 128) {
    units = scaled >> shift;
    const unsigned __int128 rest = scaled - (units << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    if (rest > half || (rest == half && (units & 1) != 0)) ++units;
  }
  if ((units >> 64) != 0) return {};
  // The digits from the last place back: the decimals, the point, the
  // whole part (at least "0"), the sign unless the value rounds to zero.
  // Two digits at a step: the chain of divisions is the cost.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  auto u = static_cast<uint64_t>(units);
  const bool negative = (bits >> 63) != 0 && u != 0;
  char* const end = room + kExactRoom;
  char* p = end;
  int32_t d = 0;
  for (; d + 2 <= decimals; d += 2) {
    const uint64_t pair = u % 100;
    u /= 100;
    p -= 2;
    std::memcpy(p, kPairs + 2 * pair, 2);
  }
  if (d < decimals) {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  }
  if (decimals > 0) *--p = '.';
  while (u >= 100) {
    const uint64_t pair = u % 100;
    u /= 100;
    p -= 2;
    std::memcpy(p, kPairs + 2 * pair, 2);
  }
  if (u >= 10) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * u, 2);
  } else {
    *--p = static_cast<char>('0' + u);
  }
  if (negative) *--p = '-';
  return {p, static_cast<size_t>(end - p)};
}

size_t append_fixed_digits(std::string& out, double v, int32_t decimals) {
  char room[kExactRoom];
  if (const std::string_view exact = exact_fixed_digits(v, decimals, room); !exact.empty()) {
    out.append(exact);
    return exact.size();
  }
  char buf[kDigitRoom];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, static_cast<int>(decimals));
  if (ec != std::errc()) {  // more decimals than a double has: printf's text
    const size_t mark = out.size();
    const auto n = static_cast<size_t>(std::snprintf(nullptr, 0, "%.*f", static_cast<int>(decimals), v));
    out.resize(mark + n);
    std::snprintf(out.data() + mark, n + 1, "%.*f", static_cast<int>(decimals), v);
    if (out[mark] == '-' && out.find_first_not_of("-0.", mark) == std::string::npos) out.erase(mark, 1);
    return out.size() - mark;
  }
  const char* begin = buf;
  if (buf[0] == '-' && std::all_of(buf + 1, end, [](char c) { return c == '0' || c == '.'; })) ++begin;
  out.append(begin, static_cast<size_t>(end - begin));
  return static_cast<size_t>(end - begin);
}

std::string fixed_digits(double v, int32_t decimals) {
  std::string s;
  append_fixed_digits(s, v, decimals);
  return s;
}

}  // namespace platform::data
