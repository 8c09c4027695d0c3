// Boxes of texts drawn over or beside a plot: the statistics inset of the
// procedure's graphs (N, mean, standard deviation), the table of fit
// statistics, and the inset of the facts of a graph's factoids. Each is
// lines of labels, with values right-aligned beside them where it has
// values, on a white box; one drawing serves all, in the style of each.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "render/legend_place.h"

namespace platform::render {

struct TextBoxStyle {
  double font_size;
  double line;        // baseline to baseline; the first baseline is 16 below the top
  double pad;         // the texts from the box's left and right edges
  double gap;         // the least room between the widest label and the widest value
  double bottom;      // the box's height is `line` per line and this much more
  double fill_alpha;  // of the white under the texts
  bool border;        // a thin grey edge
  double ink;         // the grey of the texts
};
inline constexpr TextBoxStyle kStatisticsInset{11, 16, 6, 0, 6, 0.85, false, 0.15};
inline constexpr TextBoxStyle kStatisticsTable{10, 15, 6, 12, 8, 0.9, true, 0.1};
inline constexpr TextBoxStyle kFactoidInset{10.5, 15, 8, 10, 8, 0.9, true, 0.12};

// The box the texts need with its top left at (x, y).
Box text_box_at(cairo_t* cr, const TextBoxStyle& style, const std::vector<std::string>& labels,
                const std::vector<std::string>& values, double x, double y);

// The texts in the box: label k at the left of line k, value k at its right.
void draw_text_box(cairo_t* cr, const TextBoxStyle& style, const std::vector<std::string>& labels,
                   const std::vector<std::string>& values, const Box& box);

}  // namespace platform::render
