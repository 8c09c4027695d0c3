// The faces the renderer sets its texts in (see font_faces.h): the font
// library's configuration read whole (FcInit), kFont matched to a font file
// in both weights, and cairo's faces of it made and held. cairo resolves a
// face for each size and kind of surface it draws on through the font
// library, which then works from a configuration read whole: a failure
// there is a status of cairo's (out of memory), which the drawing reports.
#include "render/font_faces.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <new>

#include "render/plot_text.h"

namespace platform::render {

namespace {

struct Faces {
  cairo_font_face_t* face[2] = {};  // normal, bold
  bool tried = false;
  std::string why;  // empty when loaded
};

Faces& faces() {
  static Faces f;
  return f;
}

// Whether the font library matches kFont at the weight to a font file (the
// font itself, or the one the configuration puts in its place where it is
// not installed, as cairo would); false when memory ran out.
bool font_matched(bool bold) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPattern* match = nullptr;
  FcResult result = FcResultNoMatch;
  if (FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFont)) &&
      FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_MEDIUM) &&
      FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
    FcDefaultSubstitute(pattern);
    match = FcFontMatch(nullptr, pattern, &result);
  }
  FcPatternDestroy(pattern);
  FcChar8* file = nullptr;
  const bool matched = match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  if (match) FcPatternDestroy(match);
  return matched;
}

void release_faces() {
  for (cairo_font_face_t*& face : faces().face) {
    if (face) cairo_font_face_destroy(face);
    face = nullptr;
  }
}

// cairo and the font library keep their caches for the process; the faces
// and caches are given back at exit, so that a run leaves no memory behind.
void release_at_exit() {
  release_faces();
  cairo_debug_reset_static_data();
  FcFini();
}

std::string load() {
  if (!FcInit()) return "out of memory while the font configuration was read";
  for (const bool bold : {false, true}) {
    if (!font_matched(bold)) return "out of memory while the font was looked for";
    cairo_font_face_t* face = cairo_toy_font_face_create(kFont, CAIRO_FONT_SLANT_NORMAL,
                                                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(face);
      return "out of memory while the font's face was made";
    }
    faces().face[bold] = face;
  }
  return {};
}

}  // namespace

std::string load_fonts() {
  Faces& f = faces();
  if (f.tried) return f.why;
  f.tried = true;
  std::atexit(&release_at_exit);
  f.why = load();
  if (!f.why.empty()) release_faces();
  return f.why;
}

void set_font_face(cairo_t* cr, bool bold) {
  load_fonts();
  if (cairo_font_face_t* face = faces().face[bold]) {
    cairo_set_font_face(cr, face);
    return;
  }
  // No face to draw with: memory ran out as the faces were loaded, and the
  // step ends so.
  throw std::bad_alloc();
}

}  // namespace platform::render
