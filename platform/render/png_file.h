// A graph's PNG file from the pixels of its image surface. The file is
// encoded here, without row filters at a middle compression level: graphs
// are flat colours with sharp edges, which compress as small unfiltered as
// with the adaptive filters cairo's writer tries on every row, in a third
// of the time. The pixels are those of the image, as cairo writes them.
#pragma once

#include <cairo.h>

#include <string>

#include "core/result.h"

namespace platform::render {

// Cairo's status as a Status: its text (cairo_status_to_string) when it is
// not success.
Status cairo_checked(cairo_status_t status);

// Writes an RGB24 image surface as an 8-bit RGB PNG file with a white
// background chunk; else the reason in cairo's words (a file that cannot
// be written as CAIRO_STATUS_WRITE_ERROR, with errno the system's reason).
Status write_png_file(cairo_surface_t* image, const std::string& path);

}  // namespace platform::render
