// Number and missing-value display for the listing.
#include "output/value_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace zav::output {

std::string missing_display(uint8_t code) {
  if (code == data::kMissingNotApplicableCode) return "";
  return std::string(1, data::missing_letter(code));
}

std::string NumberFormat::name() const {
  const std::string w = std::to_string(width), d = std::to_string(decimals);
  switch (kind) {
    case Kind::best: return "BEST" + w + ".";
    case Kind::fixed: return w + "." + d;
    case Kind::d: return "D" + w + "." + d;
    case Kind::pvalue: return "PVALUE" + w + "." + d;
  }
  return "BEST" + w + ".";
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

// Table columns show up to 15 significant digits.
constexpr int32_t kBestDigits = 15;

// The most significant digits of v that fit in width characters (at most
// kBestDigits); asterisks when none do.
std::string best(double v, int width) {
  std::string s = data::best_digits(v, width, kBestDigits);
  if (s.empty()) s.assign(static_cast<size_t>(width > 0 ? width : 1), '*');
  return s;
}

// v with the given decimals, dropping decimals until it fits the width and
// falling back to best() when even none fit.
std::string fixed(double v, int width, int decimals) {
  for (int d = decimals; d >= 0; --d) {
    std::string s = data::fixed_digits(v, d);
    if (static_cast<int>(s.size()) <= width) return s;
  }
  return best(v, width);
}

}  // namespace

std::string format_number(double v, const NumberFormat& format) {
  if (auto code = data::missing_code(v)) return missing_display(*code);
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
