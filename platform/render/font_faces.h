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

// Loads the configuration and the faces, with kFont matched to a file of
// its own in both weights. Empty when they are loaded (now or before), else
// why not (beginning "out of memory" when memory ran out; the font not
// found). The faces and the libraries' caches are given back at exit.
std::string load_fonts();

// Sets cr's face to the loaded one of kFont, bold or not (loading the faces
// first when load_fonts has not been called, as in the tests). Without the
// faces it throws: std::bad_alloc when memory ran out as they were loaded,
// else std::runtime_error with the reason.
void set_font_face(cairo_t* cr, bool bold);

}  // namespace platform::render
