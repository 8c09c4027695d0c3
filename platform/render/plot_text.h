// The texts of a plot: the font set on a cairo context, a text's width,
// text set at an anchor (laid out by text_layout.h),
// texts cut to the room they have, and the value ticks of an axis with
// their texts.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "render/plot_model.h"
#include "render/text_layout.h"

namespace platform::render {

// The font at size, bold or not, for the texts measured and drawn on cr
// from now on.
void font(cairo_t* cr, double size, bool bold = false);
// How far the text advances in the current font.
double text_width(cairo_t* cr, const std::string& text);
// The current font's ascent and descent.
FontHeights font_heights(cairo_t* cr);
// Text at (x, y): anchor 0 left, 0.5 centre, 1 right; y is the baseline.
void show_text(cairo_t* cr, const std::string& text, double x, double y, double anchor = 0);
// The text that fits the room: the long form, else the short one, else the
// long one cut between characters (never inside a cluster of a character
// and its marks) and ended with an ellipsis.
std::string fitting(cairo_t* cr, const std::string& longer, const std::string& shorter, double room);

// A category's text on the y axis in lines of at most `width` (broken
// where lines may break: after blanks or hyphens, between ideographs; a
// word wider than the line cut), at most
// `most` lines, the last ended with an ellipsis where text remains.
inline constexpr double kCategoryWidth = 130;
std::vector<std::string> wrapped(cairo_t* cr, const std::string& text, double width, int most = 3);

// Pretty ticks inside the range: about five, and never fewer than four
// where finer pretty steps give them.
std::vector<double> value_ticks(const Range& r);
// The ticks of a log axis (the range in natural logs), at the logs of
// values in the data's units: pretty steps within a decade, 1, 2 and 5
// times the powers of ten over a few decades, the powers beyond.
std::vector<double> log_axis_ticks(const Range& r);
// The ticks of an x axis `length` pixels long whose texts (in the current
// font, centred under their ticks) stand clear of each other: those of
// value_ticks (log_axis_ticks on a log axis) where they do, else fewer
// pretty ones, else every other one, every third...
std::vector<double> clear_ticks(cairo_t* cr, const Range& r, double length, bool log_axis);
// The texts of an axis' ticks in one form for all of them, as R's format()
// of the tick vector gives them (7 significant digits): fixed with the
// decimals the finest tick needs, unless scientific notation (a mantissa
// of the digits the finest tick needs) is narrower. A tick within 1e-12 of
// the largest one's size from 0 is 0. Ticks that 7 digits do not tell
// apart (1e12 and 1e12 + 5000) get as many more digits as they need, up
// to 15 (R's format(ticks, digits = 15)).
std::vector<std::string> tick_texts(const std::vector<double>& ticks);
// The texts of the ticks of a log axis, values in the data's units (all
// above 0), in the same one form; none is taken for 0, however many
// decades below the largest it is (1e-08 beside 1e+12).
std::vector<std::string> log_tick_texts(const std::vector<double>& values);
// The ticks of an axis and their texts: value_ticks and tick_texts, or on
// a log axis (ticks at natural logs) log_axis_ticks and log_tick_texts of
// the ticks' values in the data's units.
std::vector<double> axis_ticks(const Range& r, bool log_axis);
std::vector<std::string> axis_tick_texts(const std::vector<double>& ticks, bool log_axis);
// The text of a tick by itself (tick_texts of it alone).
std::string tick_text(double v);

}  // namespace platform::render
