// Display formats: parsing format names such as 8.2 and formatting numeric and
// character values under them (see format.h).
#include "data/format.h"

#include <cctype>

#include "data/values.h"

namespace platform::data {
namespace {

// BESTw. shows up to 17 significant digits, enough for every double.
constexpr int32_t kBestDigits = 17;

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// A small decimal integer of at most 5 digits; -1 when s is not one.
int32_t small_int(std::string_view s) {
  // The digit limit keeps the sum below 100000, so it cannot overflow. Leading zeros count as
  // digits: "00008" gives 8, but "000008" gives -1.
  if (!all_digits(s) || s.size() > 5) return -1;
  int32_t v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

const ValueLabel* find_number_label(const Format& f, double v) {
  for (const ValueLabel& l : f.value_labels) {
    bool lm = is_missing(l.number), vm = is_missing(v);
    if (lm != vm) continue;
    // Missing values are matched by rank, other numbers by exact equality with no tolerance. The
    // first label that fits wins.
    if (lm ? missing_rank(l.number) == missing_rank(v) : l.number == v) return &l;
  }
  return nullptr;
}

}  // namespace

std::string Format::name() const {
  switch (kind) {
    case Kind::Best: return "BEST" + std::to_string(width) + ".";
    case Kind::Fixed:
      // The period stays even without decimals, so width 8 gives "8." and parse_format can read
      // the name back.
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
    // Must come before the lengths are computed: a bare "BEST" or "$" fails here, where t.size() -
    // 5 or - 2 would wrap around.
    if (t.back() != '.') return std::nullopt;
    // Takes what lies between prefix and period: "BEST12." has 7 characters, so 2 are read from
    // position 4. "BEST." leaves none, which small_int refuses.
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
  // Decimals must be fewer than the width: "8.2" passes and "2.2" does not. A second period, as in
  // "8.2.", makes d -1.
  if (w < 1 || w > kMaxNumericWidth || d < 0 || (d > 0 && d >= w)) return std::nullopt;
  f.kind = Format::Kind::Fixed;
  f.width = w;
  f.decimals = d;
  return f;
}

std::string format_number(const Format& f, double v, int32_t width) {
  if (width < 1) return {};
  // Labels are tried before the missing test, so a missing value can have a label too.
  if (const ValueLabel* l = find_number_label(f, v)) return pad_left_aligned(l->label, width);
  if (is_missing(v)) return pad_right_aligned(missing_display(v), width);
  std::string s;
  if (f.kind == Format::Kind::Fixed) {
    s = fixed_digits(v, f.decimals);
    // Decimals are given up before the number is: 1234567.891 under 8.2 would need 10 characters,
    // so it is written anew to fit the width. Asterisks appear only if that yields nothing.
    if (static_cast<int32_t>(s.size()) > width) s = best_digits(v, width, kBestDigits);
  } else {
    s = best_digits(v, width, kBestDigits);
  }
  if (s.empty()) return std::string(static_cast<size_t>(width), '*');
  return pad_right_aligned(s, width);
}

std::string format_text(const Format& f, std::string_view v, int32_t width) {
  if (width < 1) return {};
  std::string_view key = trim_right(v);
  for (const ValueLabel& l : f.value_labels)
    if (trim_right(l.text) == key) return pad_left_aligned(l.label, width);
  // Trimming serves the label lookup only; an unlabelled value is padded from its original text.
  return pad_left_aligned(v, width);
}

}  // namespace platform::data
