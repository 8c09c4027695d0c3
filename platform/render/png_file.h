// A graph's PNG file from the pixels of its image surface. The file is
// encoded here, without row filters at a middle compression level: graphs
// are flat colours with sharp edges, which compress as small unfiltered as
// with the adaptive filters cairo's writer tries on every row, in a third
// of the time. The pixels are those of the image, as cairo writes them.
#pragma once

#include <cairo.h>

#include <string>

namespace platform::render {

// Writes an RGB24 image surface as an 8-bit RGB PNG file with a white
// background chunk; false with the reason in *why (a file that cannot be
// written as cairo's CAIRO_STATUS_WRITE_ERROR, with errno the system's
// reason).
bool write_png_file(cairo_surface_t* image, const std::string& path, std::string* why);

}  // namespace platform::render
