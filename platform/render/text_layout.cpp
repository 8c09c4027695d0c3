// The text stack of the graphs (see text_layout.h): Pango over cairo, with
// fontconfig choosing the fallback fonts.
#include "render/text_layout.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <new>
#include <unordered_map>
#include <utility>

#include "core/memory_reserve.h"
#include "zav/verify.h"

namespace platform::render {

namespace {

// A thread's fonts and layouts. Pango's font maps and contexts are not
// shared between threads; each thread that draws has its own.
class TextStack {
 public:
  TextStack() = default;
  TextStack(const TextStack&) = delete;
  TextStack& operator=(const TextStack&) = delete;
  // The font map and its context stay to the end of the process: Pango
  // sorts and matches fonts on threads of its own, over the map's fonts,
  // and a sort it started may still run as the process ends (most of all
  // when memory ran out as the fonts were loaded); a map let go under it
  // is read after it is freed (SIGSEGV).
  ~TextStack() {
    forget_layouts();
    for (auto& [key, desc] : descriptions_) pango_font_description_free(desc);
  }

  Status load() {
    if (!tried_) {
      tried_ = true;
      loaded_ = load_once();
    }
    if (!loaded_) return Failure{why_};
    return {};
  }

  // The fonts, loaded now if they were not; without them (memory ran out
  // as they were loaded), or once memory has run out in the run
  // (core/memory_reserve.h), nothing more is laid out, and the graph's
  // step ends as memory running out ends it, never with a graph drawn
  // without its texts.
  void need_fonts() {
    if (!load() || memory_reserve_spent()) throw std::bad_alloc();
  }

  // The layout of the text in the font, laid out once and kept. The layout
  // stays valid until the next call.
  PangoLayout* layout(const std::string& text, const TextFont& f) {
    need_fonts();
    std::string key = font_key(f);
    key += text;
    if (const auto it = layouts_.find(key); it != layouts_.end()) return it->second;
    // Kept texts are let go all at once when there are many: the texts of a
    // graph are measured and drawn together, those of the one before are
    // seldom asked for again.
    if (layouts_.size() >= kKeptLayouts) forget_layouts();
    PangoLayout* l = pango_layout_new(context_);
    pango_layout_set_font_description(l, description(f));
    pango_layout_set_single_paragraph_mode(l, TRUE);
    pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
    layouts_.emplace(std::move(key), l);
    return l;
  }

  // A layout of its own, not kept, for lines of a width.
  PangoLayout* new_layout(const std::string& text, const TextFont& f) {
    need_fonts();
    PangoLayout* l = pango_layout_new(context_);
    pango_layout_set_font_description(l, description(f));
    pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
    return l;
  }

  FontHeights heights(const TextFont& f) {
    need_fonts();
    const std::string key = font_key(f);
    if (const auto it = heights_.find(key); it != heights_.end()) return it->second;
    PangoFontMetrics* m = pango_context_get_metrics(context_, description(f), nullptr);
    const FontHeights h{static_cast<double>(pango_font_metrics_get_ascent(m)) / PANGO_SCALE,
                        static_cast<double>(pango_font_metrics_get_descent(m)) / PANGO_SCALE};
    pango_font_metrics_unref(m);
    heights_.emplace(key, h);
    return h;
  }

 private:
  static constexpr std::size_t kKeptLayouts = 1024;

  static std::string font_key(const TextFont& f) {
    char key[32];
    std::snprintf(key, sizeof key, "%c%.17g\x1f", f.bold ? 'B' : 'R', f.size);
    return key;
  }

  PangoFontDescription* description(const TextFont& f) {
    const std::string key = font_key(f);
    if (const auto it = descriptions_.find(key); it != descriptions_.end()) return it->second;
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, kFont);
    pango_font_description_set_weight(d, f.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(d, f.size * PANGO_SCALE);
    descriptions_.emplace(key, d);
    return d;
  }

  void forget_layouts() {
    for (auto& [key, l] : layouts_) g_object_unref(l);
    layouts_.clear();
  }

  bool load_once() {
    // Memory that ran out inside fontconfig is seen only as the reserve
    // spent (core/memory_reserve.h): fontconfig goes on with what it had
    // (part of its configuration, no hash of the families), and is asked
    // nothing more.
    if (!FcInit() || memory_reserve_spent()) {
      why_ = "the font configuration could not be loaded";
      return false;
    }
    map_ = pango_cairo_font_map_new();
    context_ = map_ ? pango_font_map_create_context(map_) : nullptr;
    if (!context_ || memory_reserve_spent()) {
      why_ = "the font library could not be started";
      return false;
    }
    // Unhinted metrics at unrounded positions: the same layout on every
    // surface, in user units (the size is absolute).
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    const bool options_made = cairo_font_options_status(options) == CAIRO_STATUS_SUCCESS;
    if (options_made) pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    if (!options_made) {
      why_ = "the font options could not be made";
      return false;
    }
    pango_context_set_round_glyph_positions(context_, FALSE);
    // The faces: the main font at both weights. Where the main family is
    // missing fontconfig answers with the nearest font it has, and the
    // texts are drawn in that; only no font at all is a failure.
    for (bool bold : {false, true}) {
      PangoFont* face = pango_font_map_load_font(map_, context_, description({10, bold}));
      if (face && memory_reserve_spent()) {
        g_object_unref(face);
        face = nullptr;
      }
      if (!face) {
        why_ = std::string("no font could be loaded for ") + kFont + (bold ? " Bold" : "");
        return false;
      }
      g_object_unref(face);
    }
    loaded_ = true;  // for the layout below
    // The fallback faces of the characters most often met beyond the main
    // font's, loaded now rather than by the first text that needs them.
    (void)layout("Ag \xE6\x9D\xB1\xE4\xBA\xAC \xE3\x81\xA8 \xED\x95\x9C \xD8\xA7 \xE0\xA4\x95", {10, false});
    forget_layouts();
    return true;
  }

  bool tried_ = false;
  bool loaded_ = false;
  std::string why_;
  PangoFontMap* map_ = nullptr;
  PangoContext* context_ = nullptr;
  std::unordered_map<std::string, PangoFontDescription*> descriptions_;
  std::unordered_map<std::string, PangoLayout*> layouts_;
  std::unordered_map<std::string, FontHeights> heights_;
};

// cairo's, fontconfig's and Pango's font caches stay for the process:
// Pango's font map asks fontconfig on a thread of its own and may hold
// faces and cache files to the end, so neither cairo's reset nor
// FcFini() can run at exit safely (each finds them in use, at random).
// What fontconfig keeps that way the leak checker of the sanitizer builds
// is told of; nothing of ours is.

TextStack& stack() {
  thread_local TextStack s;
  return s;
}

// Pango takes only valid UTF-8: a byte that is not part of a character
// is laid out as U+FFFD. Callers hand valid text (valid_text) wherever
// they keep byte offsets.
std::string valid(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* v = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string s(v);
  g_free(v);
  return s;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// fontconfig's configuration, kept to the end of the process (above).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

std::string valid_text(const std::string& text) { return valid(text); }

Status load_fonts() { return stack().load(); }

double layout_width(const std::string& text, const TextFont& f) {
  if (text.empty()) return 0;
  PangoLayout* l = stack().layout(valid(text), f);
  PangoRectangle logical;
  pango_layout_get_extents(l, nullptr, &logical);
  return static_cast<double>(logical.width) / PANGO_SCALE;
}

FontHeights font_heights(const TextFont& f) { return stack().heights(f); }

void draw_layout(cairo_t* cr, const std::string& text, const TextFont& f, double x, double y) {
  if (text.empty()) return;
  PangoLayout* l = stack().layout(valid(text), f);
  const double baseline = static_cast<double>(pango_layout_get_baseline(l)) / PANGO_SCALE;
  cairo_move_to(cr, x, y - baseline);
  pango_cairo_show_layout(cr, l);
  cairo_move_to(cr, x, y);
}

std::vector<std::size_t> cut_points(const std::string& text, const TextFont& f) {
  std::vector<std::size_t> points;
  ZAV_ASSERT(g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr));
  PangoLayout* l = text.empty() ? nullptr : stack().layout(text, f);
  if (!l) {
    // No text: its one point.
    for (std::size_t k = 0; k <= text.size(); ++k)
      if (k == text.size() || (static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) points.push_back(k);
    return points;
  }
  int n = 0;
  const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(l, &n);
  const char* p = text.data();
  for (int k = 0; k < n; ++k) {
    if (attrs[k].is_cursor_position || k == 0 || k == n - 1) points.push_back(static_cast<std::size_t>(p - text.data()));
    if (k < n - 1) p = g_utf8_next_char(p);
  }
  return points;
}

std::vector<ByteRange> line_breaks(const std::string& text, const TextFont& f, double width) {
  ZAV_ASSERT(g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr));
  std::vector<ByteRange> lines;
  PangoLayout* l = text.empty() ? nullptr : stack().new_layout(text, f);
  if (!l) return {{0, text.size()}};
  pango_layout_set_wrap(l, PANGO_WRAP_WORD);
  pango_layout_set_width(l, static_cast<int>(width * PANGO_SCALE));
  for (GSList* it = pango_layout_get_lines_readonly(l); it; it = it->next) {
    const auto* line = static_cast<const PangoLayoutLine*>(it->data);
    std::size_t begin = static_cast<std::size_t>(line->start_index);
    std::size_t end = begin + static_cast<std::size_t>(line->length);
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\n')) --end;
    while (begin < end && text[begin] == ' ') ++begin;
    if (end > begin) lines.push_back({begin, end});
  }
  g_object_unref(l);
  return lines;
}

std::vector<FontRun> font_runs(const std::string& text, const TextFont& f) {
  std::vector<FontRun> runs;
  const std::string t = valid(text);
  PangoLayout* l = t.empty() ? nullptr : stack().layout(t, f);
  if (!l) return runs;
  for (GSList* it = pango_layout_get_lines_readonly(l); it; it = it->next)
    for (GSList* r = static_cast<PangoLayoutLine*>(it->data)->runs; r; r = r->next) {
      const auto* run = static_cast<const PangoGlyphItem*>(r->data);
      FontRun one;
      one.bytes = {static_cast<std::size_t>(run->item->offset),
                   static_cast<std::size_t>(run->item->offset + run->item->length)};
      if (PangoFont* font = run->item->analysis.font) {
        PangoFontDescription* d = pango_font_describe(font);
        if (const char* name = pango_font_description_get_family(d)) one.family = name;
        pango_font_description_free(d);
      }
      for (int g = 0; g < run->glyphs->num_glyphs; ++g) {
        const PangoGlyph glyph = run->glyphs->glyphs[g].glyph;
        one.glyphs.push_back(glyph);
        one.missing = one.missing || (glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0;
      }
      runs.push_back(std::move(one));
    }
  return runs;
}

}  // namespace platform::render
