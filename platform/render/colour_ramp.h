// The colour ramps of the fit graphs: a value's colour on the ramp blue -
// pale yellow - red (a fitted surface, points coloured by a value) or on the
// second ramp green - white - purple (residuals beside a surface), and the
// ramp's bar with its scale beside a plot.
#pragma once

#include <cairo.h>

#include <string>

#include "render/plot_model.h"

namespace platform::render {

// The colour of t in [0, 1] on the ramp, or on the second one (the middle
// colour for a t that is not a number).
Colour ramp_colour(double t, bool second = false);
// Where z lies on the ramp's range, in [0, 1] inside it (0.5 for an empty range).
double ramp_place(const Range& ramp, double z);
// The bar of the ramp, h high at (x, y), with its value ticks and its title turned at its right.
void draw_ramp(cairo_t* cr, const Range& ramp, const std::string& title, bool second, double x, double y, double h);

}  // namespace platform::render
