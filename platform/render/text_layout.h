// The text stack of the graphs: Pango lays each text out over cairo, in
// the graphs' one font family at a size and weight. Fontconfig picks, for
// every character the main font lacks (CJK, scripts DejaVu does not cover),
// a font that has it, as every text stack does; Pango shapes the runs
// (kerning, combining marks), orders right-to-left runs and finds where a
// line may break. The fonts, the layout context and the texts laid out
// last are kept per thread: the same ticks, levels and legend entries are
// measured again and again, and each graph is drawn twice (SVG and PNG).
//
// Every text is laid out with unhinted metrics, so that a graph's SVG and
// PNG are laid out alike and a width does not depend on the surface.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/result.h"

namespace platform::render {

// The graphs' main font family; others only where it lacks a character.
inline constexpr const char* kFont = "DejaVu Sans";

// The font a text is set in: the main family at `size` user units.
struct TextFont {
  double size = 10;
  bool bold = false;
};

// The text with every byte that is not part of a UTF-8 character
// replaced by U+FFFD, as it is laid out.
std::string valid_text(const std::string& text);

// Loads the font configuration and the faces the graphs are drawn with
// (the main font at both weights, or the nearest fontconfig has where it
// is missing, and the fallback fonts of the characters tried), once per
// thread; later calls only answer. The reason when the configuration or a
// face could not be loaded (memory ran out). This is the
// one place the fonts are loaded: quor calls it before its first step,
// where a failure is one clear ERROR; the functions below call it first
// (as in the tests), and without the fonts they throw std::bad_alloc, so
// that the step ends as memory running out ends it.
Status load_fonts();

// How far the text advances (its logical width), in user units.
double layout_width(const std::string& text, const TextFont& f);

// The ascent and descent of the main font at the size, in user units.
struct FontHeights {
  double ascent = 0;
  double descent = 0;
};
FontHeights font_heights(const TextFont& f);

// Draws the text with its left end at x and its first baseline at y, in
// the current source colour and transformation.
void draw_layout(cairo_t* cr, const std::string& text, const TextFont& f, double x, double y);

// The byte offsets at which the text may be cut without splitting a
// character cluster (a base with its marks, an emoji sequence), in
// increasing order from 0 to text.size().
std::vector<std::size_t> cut_points(const std::string& text, const TextFont& f);

// The lines the text breaks into at `width` where lines may break
// (after blanks and hyphens, between ideographs), as byte ranges [begin,
// end) of the text, blanks at line ends left out; a word wider than the
// line stays whole on its line.
struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};
std::vector<ByteRange> line_breaks(const std::string& text, const TextFont& f, double width);

// What the text is set in, run by run: the byte range, the family of the
// font chosen for it and its glyph codes; `missing` when a glyph is the
// empty box of a character no font has.
struct FontRun {
  ByteRange bytes;
  std::string family;
  std::vector<unsigned> glyphs;
  bool missing = false;
};
std::vector<FontRun> font_runs(const std::string& text, const TextFont& f);

}  // namespace platform::render
