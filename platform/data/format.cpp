// Display formats: parsing format names such as 8.2 and formatting numeric and
// character values under them (see format.h).
#include "data/format.h"

#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "data/missing.h"

namespace zav::data {
namespace {

// Left-aligns s in exactly width characters (cut when longer).
std::string pad_left_aligned(std::string_view s, int32_t width) {
  std::string out(s.substr(0, static_cast<size_t>(width)));
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

// Right-aligns s in exactly width characters; s must fit.
std::string pad_right_aligned(std::string_view s, int32_t width) {
  assert(width >= 0 && s.size() <= static_cast<size_t>(width));
  std::string out(static_cast<size_t>(width) - s.size(), ' ');
  out += s;
  return out;
}

// Shortens a %G exponent: "1.5E+07" -> "1.5E7", "2E-05" -> "2E-5".
std::string compact_exponent(std::string s) {
  size_t e = s.find('E');
  if (e == std::string::npos) return s;
  std::string mant = s.substr(0, e);
  std::string exp = s.substr(e + 1);
  bool negative = !exp.empty() && exp[0] == '-';
  size_t i = (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) ? 1 : 0;
  while (i + 1 < exp.size() && exp[i] == '0') ++i;
  return mant + "E" + (negative ? "-" : "") + exp.substr(i);
}

// The shortest faithful text of a finite v in at most width characters,
// most significant digits first; empty when nothing fits.
std::string best_text(double v, int32_t width) {
  char buf[400];
  if (v == 0) return "0";
  if (std::fabs(v) < 1e15 && v == std::floor(v)) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
    if (static_cast<int32_t>(std::string_view(buf).size()) <= width) return buf;
  }
  for (int p = width < 17 ? width : 17; p >= 1; --p) {
    std::snprintf(buf, sizeof buf, "%.*G", p, v);
    std::string s = compact_exponent(buf);
    if (static_cast<int32_t>(s.size()) <= width) return s;
  }
  return {};
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// A small decimal integer of at most 5 digits; -1 when s is not one.
int32_t small_int(std::string_view s) {
  if (!all_digits(s) || s.size() > 5) return -1;
  int32_t v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

const ValueLabel* find_number_label(const Format& f, double v) {
  for (const ValueLabel& l : f.value_labels) {
    bool lm = is_missing(l.number), vm = is_missing(v);
    if (lm != vm) continue;
    if (lm ? missing_rank(l.number) == missing_rank(v) : l.number == v) return &l;
  }
  return nullptr;
}

}  // namespace

std::string_view trim_right(std::string_view v) {
  size_t n = v.size();
  while (n > 0 && v[n - 1] == ' ') --n;
  return v.substr(0, n);
}

std::string Format::name() const {
  switch (kind) {
    case Kind::Best: return "BEST" + std::to_string(width) + ".";
    case Kind::Fixed:
      return std::to_string(width) + "." + (decimals > 0 ? std::to_string(decimals) : "");
    case Kind::Character: return "$" + std::to_string(width) + ".";
  }
  return {};
}

std::optional<Format> parse_format(std::string_view text) {
  std::string upper;
  for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string_view t(upper);
  Format f;
  f.given = true;
  // $w. and BESTw. end in their period
  if (!t.empty() && (t[0] == '$' || t.substr(0, 4) == "BEST")) {
    bool character = t[0] == '$';
    if (t.back() != '.') return std::nullopt;
    int32_t w = small_int(t.substr(character ? 1 : 4, t.size() - (character ? 2 : 5)));
    if (w < 1 || w > (character ? kMaxCharacterLength : kMaxNumericWidth)) return std::nullopt;
    f.kind = character ? Format::Kind::Character : Format::Kind::Best;
    f.width = w;
    return f;
  }
  // w. or w.d
  size_t dot = t.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  int32_t w = small_int(t.substr(0, dot));
  std::string_view dec = t.substr(dot + 1);
  int32_t d = dec.empty() ? 0 : small_int(dec);
  if (w < 1 || w > kMaxNumericWidth || d < 0 || (d > 0 && d >= w)) return std::nullopt;
  f.kind = Format::Kind::Fixed;
  f.width = w;
  f.decimals = d;
  return f;
}

std::string format_number(const Format& f, double v, int32_t width) {
  if (width < 1) return {};
  if (const ValueLabel* l = find_number_label(f, v)) return pad_left_aligned(l->label, width);
  if (is_missing(v)) return pad_right_aligned(missing_display(v), width);
  std::string s;
  if (f.kind == Format::Kind::Fixed) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", f.decimals, v);
    s = buf;
    if (s == "-0" || (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos))
      s.erase(0, 1);  // no negative zero after rounding
    if (static_cast<int32_t>(s.size()) > width) s = best_text(v, width);
  } else {
    s = best_text(v, width);
  }
  if (s.empty()) return std::string(static_cast<size_t>(width), '*');
  return pad_right_aligned(s, width);
}

std::string format_text(const Format& f, std::string_view v, int32_t width) {
  if (width < 1) return {};
  std::string_view key = trim_right(v);
  for (const ValueLabel& l : f.value_labels)
    if (trim_right(l.text) == key) return pad_left_aligned(l.label, width);
  return pad_left_aligned(v, width);
}

}  // namespace zav::data
