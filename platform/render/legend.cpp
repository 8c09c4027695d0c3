// A plot's legend (see legend.h).
#include "render/legend.h"

#include <algorithm>

#include "render/mark_drawing.h"
#include "render/plot_text.h"

namespace platform::render {

namespace {

// The rows of a legend under a plot: its lines and points first, after
// the legend's title, then the bands.
std::vector<LegendEntry> bands_last(std::vector<LegendEntry> legend) {
  // A stable partition keeps the entries' own order within the lines and points and within the
  // bands.
  std::stable_partition(legend.begin(), legend.end(), [](const LegendEntry& e) { return e.kind != Mark::area; });
  return legend;
}

}  // namespace

std::vector<LegendEntry> legend_entries_once(const std::vector<LegendEntry>& legend) {
  std::vector<LegendEntry> once;
  // Entries are matched by text alone, so the first with a given text supplies the swatch and
  // later ones are dropped even if their kind or colour differs.
  for (const LegendEntry& e : legend)
    if (std::none_of(once.begin(), once.end(), [&](const LegendEntry& o) { return o.text == e.text; }))
      once.push_back(e);
  return once;
}

std::pair<double, double> legend_size(cairo_t* cr, const std::vector<LegendEntry>& legend) {
  // The font is set before measuring because the widths depend on it; draw_legend sets the same
  // size, so its texts fit the box.
  font(cr, 11);
  double width = 0;
  for (const LegendEntry& e : legend) width = std::max(width, text_width(cr, e.text));
  // The 40 covers the 34 before the text, where the swatch goes, and 6 after it; three entries
  // give a height of 16 * 3 + 8 = 56.
  return {width + 40, 16.0 * legend.size() + 8};
}

void draw_legend(cairo_t* cr, const Box& place, const std::vector<LegendEntry>& legend) {
  if (legend.empty()) return;
  font(cr, 11);
  const double x = place.x, y = place.y, w = place.w, h = place.h;
  cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
  cairo_rectangle(cr, x, y, w, h);
  // Filling with preserve keeps the rectangle as the current path, so the stroke below outlines
  // it.
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
  for (std::size_t k = 0; k < legend.size(); ++k) {
    const double ly = y + 14 + 16.0 * k;
    draw_swatch(cr, legend[k], x, ly);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    show_text(cr, legend[k].text, x + 34, ly);
  }
}

// With draw false the same walk only measures, so a caller can learn the height first and get the
// same wrapping when it draws at the same width.
double legend_rows(cairo_t* cr, const std::vector<LegendEntry>& all, const std::string& title, double x, double y,
                   double w, bool draw) {
  const std::vector<LegendEntry> legend = bands_last(legend_entries_once(all));
  if (legend.empty()) return 0;
  font(cr, 10);
  double at = x, row = 0;
  if (!title.empty()) {
    if (draw) {
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
      show_text(cr, title + ":", at, y + 12);
    }
    at += text_width(cr, title + ":") + 10;
  }
  for (const LegendEntry& e : legend) {
    const double need = 34 + text_width(cr, e.text) + 14;
    // An entry at the start of a row is never wrapped, so one wider than w runs over rather than
    // leaving an empty row. With no title, w = 200 and needs of 98 each, two entries fit (196) and
    // the third starts row 1.
    if (at > x && at + need > x + w) {
      at = x;
      row += 1;
    }
    if (draw) {
      draw_swatch(cr, e, at, y + 12 + 15 * row);
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
      show_text(cr, e.text, at + 34, y + 12 + 15 * row);
    }
    at += need;
  }
  return 15 * (row + 1) + 4;
}

}  // namespace platform::render
