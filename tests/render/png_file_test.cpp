// The graph PNG writer against cairo's own PNG reader: every pixel back as
// drawn, for images of one pixel, of one row, and of noise that takes many
// compressed chunks; a file that cannot be written fails with the system's
// reason.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "render/png_file.h"

namespace platform::render {
namespace {

// Draws pictures on cairo image surfaces, sends them through write_png_file into a folder of the
// running test, and checks what comes back. The round trip loads each file with cairo's own reader
// and counts the pixels that differ; the failure test looks at errno and the returned reason
// instead. Image owns the surface it is given or creates and destroys it at the end of its scope,
// so callers never release one themselves.
struct Image {
  cairo_surface_t* surface;
  explicit Image(cairo_surface_t* s) : surface(s) {}
  Image(int width, int height) : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)) {}
  ~Image() { cairo_surface_destroy(surface); }
  uint32_t pixel(int x, int y) const {
    // Drawing may still be pending in cairo; the flush brings it into the memory read below.
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    uint32_t p;
    std::memcpy(&p, row + 4 * x, 4);
    // RGB24 leaves the top byte unused, so it is masked off and cannot count as a difference.
    return p & 0xFFFFFF;
  }
};

class PngFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("zav_png_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted run of the same test may have left, so that a file found later
    // comes from this run.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

// A picture of what graphs hold: a white ground, antialiased shapes, a
// gradient, and (with noise) pixels that do not compress.
void draw(cairo_surface_t* s, bool noise) {
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_pattern_t* ramp = cairo_pattern_create_linear(0, 0, cairo_image_surface_get_width(s), 0);
  cairo_pattern_add_color_stop_rgb(ramp, 0, 0.9, 0.1, 0.2);
  cairo_pattern_add_color_stop_rgb(ramp, 1, 0.1, 0.3, 0.8);
  cairo_set_source(cr, ramp);
  cairo_arc(cr, 0.4 * cairo_image_surface_get_width(s), 0.5 * cairo_image_surface_get_height(s), 7.3, 0, 2 * M_PI);
  cairo_fill(cr);
  // The context holds its own reference to the pattern, so this gives up only ours.
  cairo_pattern_destroy(ramp);
  cairo_set_source_rgb(cr, 0.2, 0.42, 0.69);
  cairo_set_line_width(cr, 1.2);
  cairo_move_to(cr, 0.5, 0.3);
  cairo_line_to(cr, cairo_image_surface_get_width(s) - 0.7, cairo_image_surface_get_height(s) - 0.2);
  cairo_stroke(cr);
  cairo_destroy(cr);
  if (noise) {
    // Writing to the bytes directly needs a flush before and cairo_surface_mark_dirty after, or
    // cairo may work from stale contents.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    uint32_t state = 12345;
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
      for (int x = 0; x < cairo_image_surface_get_width(s); ++x) {
        state = state * 1664525u + 1013904223u;  // a fixed sequence
        // The shift drops the low bits, the least random of such a sequence, and leaves 24 bits of
        // colour under a zero top byte.
        const uint32_t p = state >> 8;
        std::memcpy(data + y * cairo_image_surface_get_stride(s) + 4 * x, &p, 4);
      }
    cairo_surface_mark_dirty(s);
  }
}

TEST_F(PngFile, PixelsReadBackAsDrawn) {
  struct Case {
    const char* what;
    int width, height;
    bool noise;
  };
  const Case cases[] = {
      {"one pixel", 1, 1, false},
      {"one row", 37, 1, false},
      {"one column", 1, 29, false},
      {"a graph", 640, 480, false},
      {"noise over many chunks", 300, 400, true},
  };
  for (const Case& c : cases) {
    Image drawn(c.width, c.height);
    draw(drawn.surface, c.noise);
    // Every case writes to the same path, so each write after the first must replace a whole
    // earlier file.
    const std::string path = (dir_ / "p.png").string();
    const platform::Status written = write_png_file(drawn.surface, path);
    ASSERT_TRUE(written) << c.what << ": " << written.error().why;
    if (c.noise) {
      // The noise is 300 * 400 * 3 = 360000 bytes of colour that hardly shrink, well above the
      // bound of 3 * 65536 = 196608.
      EXPECT_GT(std::filesystem::file_size(path), 3u << 16) << c.what;  // more than three compressed chunks
    }
    // On failure cairo returns a surface in an error state, not null, so the status is checked
    // before anything else is asked of it.
    Image read(cairo_image_surface_create_from_png(path.c_str()));
    ASSERT_EQ(cairo_surface_status(read.surface), CAIRO_STATUS_SUCCESS) << c.what;
    ASSERT_EQ(cairo_image_surface_get_width(read.surface), c.width) << c.what;
    ASSERT_EQ(cairo_image_surface_get_height(read.surface), c.height) << c.what;
    // Opaque RGB: cairo reads it back as RGB24.
    EXPECT_EQ(cairo_image_surface_get_format(read.surface), CAIRO_FORMAT_RGB24) << c.what;
    int differ = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) differ += drawn.pixel(x, y) != read.pixel(x, y);
    EXPECT_EQ(differ, 0) << c.what;
  }
}

TEST_F(PngFile, FilesThatCannotBeWrittenFailWithTheSystemsReason) {
  Image drawn(20, 10);
  draw(drawn.surface, false);
  struct Case {
    const char* what;
    std::string path;
    int error;
  };
  const Case cases[] = {
      {"a folder that does not exist", (dir_ / "none" / "p.png").string(), ENOENT},
      {"a full device", "/dev/full", ENOSPC},
  };
  for (const Case& c : cases) {
    // /dev/full opens normally but fails each write with ENOSPC; systems without it skip this
    // case.
    if (c.error == ENOSPC && !std::filesystem::exists(c.path)) continue;
    errno = 0;
    const platform::Status written = write_png_file(drawn.surface, c.path);
    // Saved at once, since the assertions and their messages may change errno.
    const int error = errno;
    ASSERT_FALSE(written) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    // The reason text is cairo's general write error for both cases; only errno tells them apart.
    EXPECT_EQ(written.error().why, cairo_status_to_string(CAIRO_STATUS_WRITE_ERROR)) << c.what;
  }
  Image alpha(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4));
  const platform::Status refused = write_png_file(alpha.surface, (dir_ / "a.png").string());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().why, cairo_status_to_string(CAIRO_STATUS_INVALID_FORMAT));
  // A refused format must leave no file behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a.png"));
}

}  // namespace
}  // namespace platform::render
