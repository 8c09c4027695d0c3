// Boxes of texts (see text_boxes.h).
#include "render/text_boxes.h"

#include <algorithm>

#include "render/plot_text.h"
#include "zav/verify.h"

namespace platform::render {

namespace {

// Sizes and draws a white box of label lines with optional values at the right. The box from
// text_box_at goes to draw_text_box with the same style and texts, because drawing neither
// measures nor clips them.
double widest(cairo_t* cr, const std::vector<std::string>& texts) {
  double width = 0;
  for (const std::string& t : texts) width = std::max(width, text_width(cr, t));
  return width;
}

}  // namespace

Box text_box_at(cairo_t* cr, const TextBoxStyle& style, const std::vector<std::string>& labels,
                const std::vector<std::string>& values, double x, double y) {
  font(cr, style.font_size);
  // The widest label and value may be on different lines; widths 40 and 30 in kStatisticsTable
  // need 40 + 30 + 12 + 2 * 6 = 94.
  const double w = widest(cr, labels) + widest(cr, values) + style.gap + 2 * style.pad;
  return {x, y, w, style.line * static_cast<double>(labels.size()) + style.bottom};
}

void draw_text_box(cairo_t* cr, const TextBoxStyle& style, const std::vector<std::string>& labels,
                   const std::vector<std::string>& values, const Box& box) {
  ZAV_ASSERT(values.size() <= labels.size() && "a value stands beside its label");
  ZAV_ASSERT(box.w >= 0 && box.h >= 0);
  font(cr, style.font_size);
  cairo_new_path(cr);  // the text before leaves a current point
  cairo_set_source_rgba(cr, 1, 1, 1, style.fill_alpha);
  cairo_rectangle(cr, box.x, box.y, box.w, box.h);
  if (style.border) {
    // Keeps the rectangle as the current path, which the stroke below needs.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
  } else {
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, style.ink, style.ink, style.ink);
  for (std::size_t k = 0; k < labels.size(); ++k) {
    const double baseline = box.y + 16 + style.line * static_cast<double>(k);
    show_text(cr, labels[k], box.x + style.pad, baseline);
    // Labels past the last value stand alone.
    if (k < values.size()) show_text(cr, values[k], box.x + box.w - style.pad, baseline, 1);
  }
}

}  // namespace platform::render
