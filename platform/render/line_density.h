// Lines by the hundred thousand (a profile per subject) shown as one raster
// of line density: each pixel of the plot area holds the count of lines
// through it, drawn darker the more lines pass, rather than a stroke per
// line that buries the rest under the last ones drawn.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/legend_place.h"
#include "render/plot_model.h"

namespace platform::render {

// More lines than this in one series layer are drawn as their density.
inline constexpr std::size_t kLinesAsDensity = 4096;

// The counts of a density mark's lines (xs, ys, the points of each line
// one after another, a NaN x between lines) in the pixels of the frame's
// area: pixel (i, j) is the square of device pixels from (x0 + i, y0 + j).
// Each line is rasterised one pixel wide (a pixel for every step along its
// longer direction, the segment's ends at the pixels their points lie in),
// and counts once in each pixel it passes, its points where two of its
// segments meet included. Parts outside the area count nowhere; segments
// with an end that is not finite are left out.
struct LineDensity {
  int64_t x0 = 0, y0 = 0;
  int width = 0, height = 0;
  std::vector<uint32_t> counts;  // row by row
  uint32_t most = 0;
  uint32_t at(int i, int j) const { return counts[static_cast<std::size_t>(j) * static_cast<std::size_t>(width) + i]; }
};
LineDensity line_density(const Frame& f, const Mark& mk);

// The opacity of a pixel's colour for its count: none for no line, from
// 0.15 for one line to 1 for the most, on the scale of log(count), so
// that a pixel of a few lines shows beside one of thousands.
double density_opacity(uint32_t count, uint32_t most);

// Draws density marks [first, last) as one image: each pixel in the mix
// of the marks' palette colours weighed by their counts there, as opaque
// as density_opacity makes the marks' count together (groups drawn one
// over another would hide the first under the last).
void stroke_line_densities(cairo_t* cr, const Frame& f, const Mark* first, const Mark* last);
// The centre of every pixel a line passes.
void ink_line_density(const Frame& f, const Mark& mk, Ink ink);

}  // namespace platform::render
