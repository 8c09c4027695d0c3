// The texts of a plot (see plot_text.h).
#include "render/plot_text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/font_faces.h"
#include "render/template_statistics.h"
#include "render/wide_range.h"

namespace platform::render {

double text_width(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  return e.x_advance;
}

void font(cairo_t* cr, double size, bool bold) {
  set_font_face(cr, bold);
  cairo_set_font_size(cr, size);
}

void show_text(cairo_t* cr, const std::string& text, double x, double y, double anchor) {
  cairo_move_to(cr, x - anchor * text_width(cr, text), y);
  cairo_show_text(cr, text.c_str());
}

std::string fitting(cairo_t* cr, const std::string& longer, const std::string& shorter, double room) {
  if (text_width(cr, longer) <= room || shorter.empty()) {
    if (text_width(cr, longer) <= room) return longer;
    std::size_t keep = longer.size();
    std::string t = longer;
    while (keep > 1 && text_width(cr, t) > room) {
      --keep;
      while (keep > 0 && (static_cast<unsigned char>(longer[keep]) & 0xC0) == 0x80) --keep;  // a continuation byte
      std::size_t end = keep;
      while (end > 0 && longer[end - 1] == ' ') --end;
      t = longer.substr(0, end) + "\xE2\x80\xA6";
    }
    return t;
  }
  return shorter;
}

std::vector<std::string> wrapped(cairo_t* cr, const std::string& text, double width, int most) {
  std::vector<std::string> lines;
  if (text_width(cr, text) <= width || most <= 1) return {fitting(cr, text, "", width)};
  // The words, each with the blank or hyphen that ends it.
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    word += c;
    if (c == ' ' || c == '-') {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  auto trimmed = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  std::string line;
  std::size_t k = 0;
  for (; k < words.size(); ++k) {
    const std::string longer = line + words[k];
    if (line.empty() || text_width(cr, trimmed(longer)) <= width) {
      line = longer;
      continue;
    }
    lines.push_back(fitting(cr, trimmed(line), "", width));
    line = words[k];
    if (static_cast<int>(lines.size()) == most - 1) break;
  }
  // The last line holds the rest, cut to the width.
  for (++k; k < words.size(); ++k) line += words[k];
  if (!trimmed(line).empty()) lines.push_back(fitting(cr, trimmed(line), "", width));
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
  std::vector<double> shown;
  for (double t : ticks) shown.push_back(log_axis ? std::exp(t) : t);
  const std::vector<std::string> texts = tick_texts(shown);
  for (std::size_t k = 1; k < ticks.size(); ++k) {
    const double gap = (fraction_of(ticks[k], r.lo, r.hi) - fraction_of(ticks[k - 1], r.lo, r.hi)) * length;
    if (gap < (text_width(cr, texts[k - 1]) + text_width(cr, texts[k])) / 2 + 6) return false;
  }
  return true;
}

}  // namespace

std::vector<double> clear_ticks(cairo_t* cr, const Range& r, double length, bool log_axis) {
  const std::vector<double> ticks = log_axis ? log_axis_ticks(r) : value_ticks(r);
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

// A value's form at 7 significant digits: its sign, its power of ten and
// the significant digits it needs (trailing zeros dropped), read from its
// rounded form so that 1.0500000000000002e6 needs 3.
struct Significant {
  bool negative;
  int power;
  int digits;
};

Significant significant(double v) {
  if (v == 0) return {false, 0, 1};
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.6e", std::fabs(v));
  const char* e = std::strchr(buffer, 'e');
  int digits = 7;
  while (digits > 1 && e[-(8 - digits)] == '0') --digits;  // buffer is d.dddddde...: e[-1] is the 7th digit
  return {v < 0, std::atoi(e + 1), digits};
}

}  // namespace

std::vector<std::string> tick_texts(const std::vector<double>& ticks) {
  std::vector<std::string> texts;
  if (ticks.empty()) return texts;
  // Values a hair from 0 beside ticks far larger (sums of steps) are 0.
  double largest = 0;
  for (double v : ticks) largest = std::max(largest, std::fabs(v));
  std::vector<double> values;
  for (double v : ticks) values.push_back(std::fabs(v) < 1e-12 * largest ? 0.0 : v);
  bool negative = false;
  int left = 1, right = 0, digits = 1, low_power = 0, high_power = 0;
  for (double v : values) {
    const Significant s = significant(v);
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
  for (double v : values) {
    char buffer[400];
    if (fixed) std::snprintf(buffer, sizeof buffer, "%.*f", right, v);
    else std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, v);
    texts.push_back(buffer);
  }
  return texts;
}

}  // namespace platform::render
