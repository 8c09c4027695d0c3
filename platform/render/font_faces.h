// The faces the renderer sets its texts in: the font configuration and the
// faces of kFont (normal and bold), loaded once, before the first step, and
// kept to the end of the run. The font library reads its configuration when
// it is first asked for a face; under memory running out it has been seen
// to fail inside that reading and later to read through a null pointer,
// which no status of cairo's reports. Read first, outside any step, such a
// failure is one clear error.
#pragma once

#include <cairo.h>

#include <string>

namespace platform::render {

// Loads the configuration and the faces, with kFont matched to a font file
// in both weights (where it is not installed, to the one the configuration
// puts in its place, as before). Empty when they are loaded (now or
// before), else why not: memory ran out, the only way it fails. The faces
// and the libraries' caches are given back at exit.
std::string load_fonts();

// Sets cr's face to the loaded one of kFont, bold or not (loading the faces
// first when load_fonts has not been called, as in the tests). Without the
// faces (memory ran out as they were loaded) it throws std::bad_alloc.
void set_font_face(cairo_t* cr, bool bold);

}  // namespace platform::render
