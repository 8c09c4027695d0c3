// Number and missing-value display for the listing.
#include "output/value_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace zav::output {

std::optional<uint8_t> missing_code(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  if ((bits >> 48) != 0xFFFF) return std::nullopt;
  return static_cast<uint8_t>((bits >> 40) & 0xFF);
}

double missing_value(uint8_t code) {
  uint64_t bits = (uint64_t{0xFFFF} << 48) | (uint64_t{code} << 40);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::string missing_display(uint8_t code) {
  if (code == kMissingUnderscore) return "";
  if (code <= kMissingLetterA && code > kMissingLetterA - 26)
    return std::string(1, static_cast<char>('A' + (kMissingLetterA - code)));
  return ".";
}

std::string NumberFormat::name() const {
  char buf[32];
  switch (kind) {
    case Kind::best: std::snprintf(buf, sizeof buf, "BEST%d.", width); break;
    case Kind::fixed: std::snprintf(buf, sizeof buf, "%d.%d", width, decimals); break;
    case Kind::d: std::snprintf(buf, sizeof buf, "D%d.%d", width, decimals); break;
    case Kind::pvalue: std::snprintf(buf, sizeof buf, "PVALUE%d.%d", width, decimals); break;
  }
  return buf;
}

std::optional<NumberFormat> NumberFormat::parse(const std::string& text) {
  NumberFormat f;
  std::string rest = text;
  auto take_prefix = [&rest](const char* prefix) {
    size_t n = std::strlen(prefix);
    if (rest.size() >= n && rest.compare(0, n, prefix) == 0) {
      rest.erase(0, n);
      return true;
    }
    return false;
  };
  if (take_prefix("PVALUE")) {
    f.kind = Kind::pvalue;
    f.width = 6;
    f.decimals = 4;
  } else if (take_prefix("BEST")) {
    f.kind = Kind::best;
  } else if (take_prefix("D")) {
    f.kind = Kind::d;
  } else {
    f.kind = Kind::fixed;
  }
  if (rest.empty()) return f.kind == Kind::pvalue ? std::optional(f) : std::nullopt;
  int w = 0, d = 0;
  size_t dot = rest.find('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string ws = rest.substr(0, dot), ds = rest.substr(dot + 1);
  for (char c : ws + ds)
    if (c < '0' || c > '9') return std::nullopt;
  if (!ws.empty()) w = std::stoi(ws);
  if (!ds.empty()) d = std::stoi(ds);
  if (w <= 0 && f.kind != Kind::pvalue) return std::nullopt;
  if (w > 0) f.width = w;
  if (!ds.empty() || f.kind != Kind::pvalue) f.decimals = d;
  if (f.kind == Kind::best) f.decimals = 0;
  return f;
}

namespace {

// "%.*g" with the exponent written compactly ("1.5E-5", "2E12").
std::string general(double v, int precision) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", precision, v);
  std::string s = buf;
  size_t e = s.find('e');
  if (e == std::string::npos) return s;
  std::string mantissa = s.substr(0, e);
  std::string exponent = s.substr(e + 1);
  bool negative = !exponent.empty() && exponent[0] == '-';
  if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.erase(0, 1);
  while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
  return mantissa + "E" + (negative ? "-" : "") + exponent;
}

// The most significant digits of v that fit in width characters.
std::string best(double v, int width) {
  if (v == 0) return "0";
  for (int precision = width < 15 ? width : 15; precision >= 1; --precision) {
    std::string s = general(v, precision);
    if (static_cast<int>(s.size()) <= width) return s;
  }
  return std::string(static_cast<size_t>(width > 0 ? width : 1), '*');
}

// v with the given decimals, dropping decimals until it fits the width and
// falling back to best() when even none fit.
std::string fixed(double v, int width, int decimals) {
  for (int d = decimals; d >= 0; --d) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", d, v);
    std::string s = buf;
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    if (static_cast<int>(s.size()) <= width) return s;
  }
  return best(v, width);
}

}  // namespace

std::string format_number(double v, const NumberFormat& format) {
  if (auto code = missing_code(v)) return missing_display(*code);
  if (std::isnan(v)) return ".";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  switch (format.kind) {
    case NumberFormat::Kind::best:
      return best(v, format.width);
    case NumberFormat::Kind::fixed:
      return fixed(v, format.width, format.decimals);
    case NumberFormat::Kind::d: {
      double half_unit = 0.5 * std::pow(10.0, -format.decimals);
      if (v != 0 && std::fabs(v) < half_unit) return best(v, format.width);
      return fixed(v, format.width, format.decimals);
    }
    case NumberFormat::Kind::pvalue: {
      double floor = std::pow(10.0, -format.decimals);
      if (v < floor && format.decimals > 0)
        return "<." + std::string(static_cast<size_t>(format.decimals - 1), '0') + "1";
      return fixed(v, format.width, format.decimals);
    }
  }
  return best(v, format.width);
}

}  // namespace zav::output
