// A white picture of 200 x 150 pixels on an image surface at one unit per
// pixel, for tests that draw the same marks two ways and compare the
// pixels, and the largest channel difference of two pixels.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace platform::render::pictures {

struct Picture {
  cairo_surface_t* surface;
  cairo_t* cr;
  Picture() : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 150)), cr(cairo_create(surface)) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.7);
  }
  ~Picture() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  uint32_t pixel(int x, int y) {
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  }
};

// The largest channel difference of two pixels.
inline int difference(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift : {0, 8, 16})
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
  return worst;
}

}  // namespace platform::render::pictures
