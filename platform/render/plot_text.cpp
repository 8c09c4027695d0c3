// The texts of a plot (see plot_text.h).
#include "render/plot_text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>

#include "render/template_statistics.h"
#include "render/wide_range.h"
#include "zav/verify.h"

namespace platform::render {

namespace {

// The font set by font(), kept with the cairo context it was set on (as
// cairo's own font is): its size in 1/64 units and its weight in one word.
const cairo_user_data_key_t kFontKey{};

TextFont font_of(cairo_t* cr) {
  const auto word = reinterpret_cast<std::uintptr_t>(cairo_get_user_data(cr, &kFontKey));
  if (word == 0) return {};
  return {static_cast<double>(word >> 1) / 64, (word & 1) != 0};
}

}  // namespace

void font(cairo_t* cr, double size, bool bold) {
  ZAV_ASSERT(size > 0 && size < 1e6);
  const auto word = (static_cast<std::uintptr_t>(std::lround(size * 64)) << 1) | (bold ? 1u : 0u);
  cairo_set_user_data(cr, &kFontKey, reinterpret_cast<void*>(word), nullptr);
}

double text_width(cairo_t* cr, const std::string& text) { return layout_width(text, font_of(cr)); }

FontHeights font_heights(cairo_t* cr) { return font_heights(font_of(cr)); }

void show_text(cairo_t* cr, const std::string& text, double x, double y, double anchor) {
  const TextFont f = font_of(cr);
  draw_layout(cr, text, f, x - anchor * layout_width(text, f), y);
}

namespace {

// The longest start of the text, cut where a character cluster ends and
// ended with an ellipsis, that fits the room (at least one cluster).
std::string cut_to(cairo_t* cr, const std::string& text, double room) {
  const TextFont f = font_of(cr);
  const std::vector<std::size_t> points = cut_points(text, f);
  auto cut_at = [&](std::size_t k) {
    std::size_t end = points[k];
    while (end > 0 && text[end - 1] == ' ') --end;
    return text.substr(0, end) + "\xE2\x80\xA6";
  };
  // The widths grow with the cut's place: the longest that fits by halves.
  std::size_t lo = 1, hi = points.size() >= 2 ? points.size() - 2 : 0;
  if (hi < lo) return text;
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (layout_width(cut_at(mid), f) <= room) lo = mid;
    else hi = mid - 1;
  }
  return cut_at(lo);
}

}  // namespace

std::string fitting(cairo_t* cr, const std::string& longer, const std::string& shorter, double room) {
  const std::string text = valid_text(longer);
  if (text_width(cr, text) <= room) return text;
  if (!shorter.empty()) return valid_text(shorter);
  return cut_to(cr, text, room);
}

std::vector<std::string> wrapped(cairo_t* cr, const std::string& longer, double width, int most) {
  const std::string text = valid_text(longer);
  if (text_width(cr, text) <= width || most <= 1) return {fitting(cr, text, "", width)};
  // Where lines may break (after blanks and hyphens, between ideographs);
  // the last line holds the rest, each line cut to the width.
  const std::vector<ByteRange> breaks = line_breaks(text, font_of(cr), width);
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < breaks.size(); ++k) {
    const bool last = static_cast<int>(lines.size()) == most - 1;
    std::string line = text.substr(breaks[k].begin, (last ? breaks.back().end : breaks[k].end) - breaks[k].begin);
    lines.push_back(fitting(cr, line, "", width));
    if (last) break;
  }
  return lines;
}

std::vector<double> value_ticks(const Range& r) {
  std::vector<double> ticks;
  for (int classes : {5, 8, 12}) {
    ticks.clear();
    // The largest double ends breaks past it: a limit, not a pretty value.
    const double slack = 1e-9 * difference(r.lo, r.hi);
    for (double t : pretty_breaks(r.lo, r.hi, classes))
      if (t >= r.lo - slack && t <= r.hi + slack && std::fabs(t) < DBL_MAX) ticks.push_back(t);
    if (ticks.size() >= 4) break;
  }
  return ticks;
}

std::vector<double> log_axis_ticks(const Range& r) {
  std::vector<double> ticks;
  const double a = std::exp(r.lo), b = std::exp(r.hi);
  if (!(a > 0) || !(b > a) || !std::isfinite(b)) return ticks;
  const double decades = std::log10(b / a);
  if (decades < 1) {
    // Less than a decade: pretty steps of the data's units, as a linear axis has.
    for (double t : value_ticks({a, b}))
      if (t > 0) ticks.push_back(std::log(t));
    return ticks;
  }
  // 1, 2 and 5 times each power of ten; past three decades the powers
  // alone, every so many of them to keep about six.
  const bool fine = decades < 3;
  const int every = fine ? 1 : static_cast<int>(std::ceil(decades / 6));
  const int first = static_cast<int>(std::floor(std::log10(a))), last = static_cast<int>(std::ceil(std::log10(b)));
  for (int e = first; e <= last; ++e) {
    if (e % every != 0) continue;
    for (double m : {1.0, 2.0, 5.0}) {
      if (!fine && m != 1) continue;
      const double t = m * std::pow(10.0, e);
      if (t >= a * (1 - 1e-9) && t <= b * (1 + 1e-9)) ticks.push_back(std::log(t));
    }
  }
  return ticks;
}

namespace {

// Whether the texts of ticks (at the logs of their values on a log axis)
// centred under them on an axis `length` pixels long keep 6 pixels apart.
bool ticks_clear(cairo_t* cr, const std::vector<double>& ticks, const Range& r, double length, bool log_axis) {
  const std::vector<std::string> texts = axis_tick_texts(ticks, log_axis);
  for (std::size_t k = 1; k < ticks.size(); ++k) {
    const double gap = (fraction_of(ticks[k], r.lo, r.hi) - fraction_of(ticks[k - 1], r.lo, r.hi)) * length;
    if (gap < (text_width(cr, texts[k - 1]) + text_width(cr, texts[k])) / 2 + 6) return false;
  }
  return true;
}

}  // namespace

std::vector<double> clear_ticks(cairo_t* cr, const Range& r, double length, bool log_axis) {
  const std::vector<double> ticks = axis_ticks(r, log_axis);
  if (ticks_clear(cr, ticks, r, length, log_axis)) return ticks;
  if (!log_axis) {
    const double slack = 1e-9 * difference(r.lo, r.hi);
    for (int classes : {4, 3, 2}) {
      std::vector<double> fewer;
      for (double t : pretty_breaks(r.lo, r.hi, classes))
        if (t >= r.lo - slack && t <= r.hi + slack && std::fabs(t) < DBL_MAX) fewer.push_back(t);
      if (fewer.size() >= 2 && fewer.size() < ticks.size() && ticks_clear(cr, fewer, r, length, log_axis)) return fewer;
    }
  }
  for (std::size_t every = 2; every < ticks.size(); ++every) {
    std::vector<double> thinned;
    for (std::size_t k = 0; k < ticks.size(); k += every) thinned.push_back(ticks[k]);
    if (ticks_clear(cr, thinned, r, length, log_axis)) return thinned;
  }
  return ticks.empty() ? ticks : std::vector<double>{ticks.front()};
}

std::string tick_text(double v) { return tick_texts({v}).front(); }

namespace {

// A value's form at `precision` significant digits: its sign, its power
// of ten and the significant digits it needs (trailing zeros dropped),
// read from its rounded form so that 1.0500000000000002e6 needs 3 at 7.
struct Significant {
  bool negative;
  int power;
  int digits;
};

Significant significant(double v, int precision) {
  if (v == 0) return {false, 0, 1};
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, std::fabs(v));
  const char* e = std::strchr(buffer, 'e');
  int digits = precision;
  // buffer is d.ddd...e: e[-1] is the last digit, e[-(precision - k + 1)] the k-th.
  while (digits > 1 && e[-(precision - digits + 1)] == '0') --digits;
  return {v < 0, std::atoi(e + 1), digits};
}

// The texts of the values in one form at `precision` significant digits.
std::vector<std::string> texts_at(const std::vector<double>& values, int precision) {
  bool negative = false;
  int left = 1, right = 0, digits = 1, low_power = 0, high_power = 0;
  for (double v : values) {
    const Significant s = significant(v, precision);
    negative = negative || s.negative;
    left = std::max(left, s.power + 1);
    right = std::max(right, s.digits - s.power - 1);
    digits = std::max(digits, s.digits);
    low_power = std::min(low_power, s.power);
    high_power = std::max(high_power, s.power);
  }
  // The widths of the fixed and the scientific forms of the widest tick;
  // the fixed form unless it is the wider.
  const int fixed_width = (negative ? 1 : 0) + left + (right > 0 ? right + 1 : 0);
  const int exponent_digits = high_power >= 100 || low_power <= -100 ? 3 : 2;
  const int scientific_width = (negative ? 1 : 0) + digits + (digits > 1 ? 1 : 0) + 2 + exponent_digits;
  const bool fixed = fixed_width <= scientific_width;
  std::vector<std::string> texts;
  for (double v : values) {
    char buffer[400];
    if (fixed) std::snprintf(buffer, sizeof buffer, "%.*f", right, v);
    else std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, v);
    texts.push_back(buffer);
  }
  return texts;
}

// Whether two different values got one text.
bool told_apart(const std::vector<double>& values, const std::vector<std::string>& texts) {
  for (std::size_t j = 0; j < values.size(); ++j)
    for (std::size_t k = j + 1; k < values.size(); ++k)
      if (values[j] != values[k] && texts[j] == texts[k]) return false;
  return true;
}

// The texts of ticks at 7 significant digits, as R's format() gives them,
// or with as many more (up to 15, R's format(ticks, digits = 15)) as it
// takes to tell every two ticks apart.
std::vector<std::string> texts_told_apart(const std::vector<double>& values) {
  std::vector<std::string> texts = texts_at(values, 7);
  for (int precision = 8; precision <= 15 && !told_apart(values, texts); ++precision) texts = texts_at(values, precision);
  return texts;
}

}  // namespace

std::vector<std::string> tick_texts(const std::vector<double>& ticks) {
  if (ticks.empty()) return {};
  // Values a hair from 0 beside ticks far larger (sums of steps) are 0.
  double largest = 0;
  for (double v : ticks) largest = std::max(largest, std::fabs(v));
  std::vector<double> values;
  for (double v : ticks) values.push_back(std::fabs(v) < 1e-12 * largest ? 0.0 : v);
  return texts_told_apart(values);
}

std::vector<std::string> log_tick_texts(const std::vector<double>& values) {
  // Every tick of a log axis is above 0, however many decades below the
  // largest one it stands: none is taken for 0.
  ZAV_ASSERT(std::all_of(values.begin(), values.end(), [](double v) { return v > 0; }));
  return texts_told_apart(values);
}

std::vector<std::string> axis_tick_texts(const std::vector<double>& ticks, bool log_axis) {
  if (!log_axis) return tick_texts(ticks);
  std::vector<double> values;
  for (double t : ticks) values.push_back(std::exp(t));
  return log_tick_texts(values);
}

std::vector<double> axis_ticks(const Range& r, bool log_axis) { return log_axis ? log_axis_ticks(r) : value_ticks(r); }

}  // namespace platform::render
