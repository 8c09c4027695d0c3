// Number and missing-value display for the listing.
#include "output/value_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace platform::output {

namespace {

// The not-applicable code appends nothing, so such a value shows as blank; other codes show what
// missing_letter gives.
void append_missing(std::string& out, uint8_t code) {
  if (code != data::kMissingNotApplicableCode) out += data::missing_letter(code);
}

}  // namespace

std::string missing_display(uint8_t code) {
  std::string s;
  append_missing(s, code);
  return s;
}

// For a format that parse made, this text parses back to the same format.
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
  // Only PVALUE may stand without numbers, as 6.4; a bare "BEST" or "D" and an empty text are
  // refused.
  if (rest.empty()) return f.kind == Kind::pvalue ? std::optional(f) : std::nullopt;
  int w = 0, d = 0;
  size_t dot = rest.find('.');
  // The dot is required even where no decimals follow: "BEST12." is read, "BEST12" is not.
  if (dot == std::string::npos) return std::nullopt;
  std::string ws = rest.substr(0, dot), ds = rest.substr(dot + 1);
  for (char c : ws + ds)
    if (c < '0' || c > '9') return std::nullopt;
  if (!ws.empty()) w = std::stoi(ws);
  if (!ds.empty()) d = std::stoi(ds);
  if (w <= 0 && f.kind != Kind::pvalue) return std::nullopt;
  if (w > 0) f.width = w;
  // PVALUE keeps its default for whichever part is left out: "PVALUE8." is 8.4 and "PVALUE.3" is
  // 6.3. For the other kinds, missing decimals mean 0.
  if (!ds.empty() || f.kind != Kind::pvalue) f.decimals = d;
  if (f.kind == Kind::best) f.decimals = 0;
  return f;
}

namespace {

// Table columns show up to 15 significant digits.
constexpr int32_t kBestDigits = 15;

// The most significant digits of v that fit in width characters (at most
// kBestDigits); asterisks when none do.
void append_best(std::string& out, double v, int width) {
  if (!data::append_best_digits(out, v, width, kBestDigits)) out.append(static_cast<size_t>(width > 0 ? width : 1), '*');
}

// v with the given decimals, dropping decimals until it fits the width and
// falling back to best when even none fit.
void append_fixed(std::string& out, double v, int width, int decimals) {
  const size_t mark = out.size();
  for (int d = decimals; d >= 0; --d) {
    // 12345.678 as 7.2 first gives "12345.68", 8 characters, and is then tried again with one
    // decimal as "12345.7", which fits. Each failed try is cut back to mark, so that text already
    // in out stays.
    if (static_cast<int>(data::append_fixed_digits(out, v, d)) <= width) return;
    out.resize(mark);
  }
  append_best(out, v, width);
}

// 10^-decimals as std::pow gives it (the formats' rounding thresholds),
// from a table for the decimals that formats carry.
double negative_power_of_ten(int decimals) {
  constexpr int kTabled = 32;
  static const auto table = [] {
    std::array<double, kTabled> t{};
    for (int d = 0; d < kTabled; ++d) t[static_cast<size_t>(d)] = std::pow(10.0, -d);
    return t;
  }();
  return decimals >= 0 && decimals < kTabled ? table[static_cast<size_t>(decimals)] : std::pow(10.0, -decimals);
}

}  // namespace

void append_number(std::string& out, double v, const NumberFormat& format) {
  // Tested before isnan, since a NaN that carries a missing code would otherwise show as a plain
  // dot.
  if (auto code = data::missing_code(v)) return append_missing(out, *code);
  if (std::isnan(v)) {
    out += '.';
    return;
  }
  if (std::isinf(v)) {
    out += v > 0 ? "Inf" : "-Inf";
    return;
  }
  switch (format.kind) {
    case NumberFormat::Kind::best:
      return append_best(out, v, format.width);
    case NumberFormat::Kind::fixed:
      return append_fixed(out, v, format.width, format.decimals);
    case NumberFormat::Kind::d:
      // Below half a unit of the last decimal a nonzero value would round to zero, so its
      // significant digits are shown instead. With 3 decimals the limit is 0.0005: 0.0004 goes to
      // best, while 0.0006 shows as 0.001. Zero itself keeps the fixed form.
      if (v != 0 && std::fabs(v) < 0.5 * negative_power_of_ten(format.decimals)) return append_best(out, v, format.width);
      return append_fixed(out, v, format.width, format.decimals);
    case NumberFormat::Kind::pvalue:
      // With 4 decimals the limit is 0.0001: 0.00003 shows as "<.0001" (three zeros, then the 1),
      // whatever the width, and a value equal to the limit is printed as a number. The test for
      // decimals above 0 also keeps the count of zeros from going below none.
      if (v < negative_power_of_ten(format.decimals) && format.decimals > 0) {
        out += "<.";
        out.append(static_cast<size_t>(format.decimals - 1), '0');
        out += '1';
        return;
      }
      return append_fixed(out, v, format.width, format.decimals);
  }
  append_best(out, v, format.width);
}

std::string format_number(double v, const NumberFormat& format) {
  std::string s;
  append_number(s, v, format);
  return s;
}

}  // namespace platform::output
