// The texts of a plot: the one font, a text's width, text set at an anchor,
// texts cut to the room they have, and the value ticks of an axis with
// their texts.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "render/plot_model.h"

namespace platform::render {

inline constexpr const char* kFont = "DejaVu Sans";

// The font at size, bold or not.
void font(cairo_t* cr, double size, bool bold = false);
// How far the text advances in the current font.
double text_width(cairo_t* cr, const std::string& text);
// Text at (x, y): anchor 0 left, 0.5 centre, 1 right; y is the baseline.
void show_text(cairo_t* cr, const std::string& text, double x, double y, double anchor = 0);
// The text that fits the room: the long form, else the short one, else the
// long one cut between characters and ended with an ellipsis.
std::string fitting(cairo_t* cr, const std::string& longer, const std::string& shorter, double room);

// Pretty ticks inside the range: about five, and never fewer than four
// where finer pretty steps give them.
std::vector<double> value_ticks(const Range& r);
// The ticks of a log axis (the range in natural logs), at the logs of
// values in the data's units: pretty steps within a decade, 1, 2 and 5
// times the powers of ten over a few decades, the powers beyond.
std::vector<double> log_axis_ticks(const Range& r);
// A tick's text (%g, with values within 1e-12 of 0 shown as 0).
std::string tick_text(double v);

}  // namespace platform::render
