// The texts of a plot (see plot_text.h).
#include "render/plot_text.h"

#include <cmath>
#include <cstdio>

#include "render/template_statistics.h"

namespace platform::render {

double text_width(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  return e.x_advance;
}

void font(cairo_t* cr, double size, bool bold) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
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

std::vector<double> value_ticks(const Range& r) {
  std::vector<double> ticks;
  for (int classes : {5, 8, 12}) {
    ticks.clear();
    for (double t : pretty_breaks(r.lo, r.hi, classes))
      if (t >= r.lo - 1e-9 * (r.hi - r.lo) && t <= r.hi + 1e-9 * (r.hi - r.lo)) ticks.push_back(t);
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

std::string tick_text(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", std::fabs(v) < 1e-12 ? 0.0 : v);
  return buffer;
}

}  // namespace platform::render
