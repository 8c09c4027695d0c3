// A graph's PNG file written from its image's pixels (see png_file.h).
#include "render/png_file.h"

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform::render {

namespace {

// Graphs compress about as small at this level as at zlib's default, in
// two thirds of its time.
constexpr int kCompressionLevel = 4;
constexpr std::size_t kChunkBytes = 1 << 16;  // the most one IDAT chunk holds here

void put_be32(std::vector<unsigned char>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

// A PNG file being written: chunks go out as they are made; the first
// failure stops it with the system's errno kept.
class PngWriter {
 public:
  explicit PngWriter(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
    if (!file_) error_ = errno ? errno : EIO;
  }
  ~PngWriter() {
    if (file_) std::fclose(file_);
  }
  void bytes(const void* data, std::size_t n) {
    if (error_) return;
    if (std::fwrite(data, 1, n, file_) != n) error_ = errno ? errno : EIO;
  }
  void chunk(const char type[4], const unsigned char* data, std::size_t n) {
    std::vector<unsigned char> head;
    put_be32(head, static_cast<uint32_t>(n));
    head.insert(head.end(), type, type + 4);
    bytes(head.data(), head.size());
    if (n) bytes(data, n);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (n) crc = crc32(crc, data, static_cast<uInt>(n));
    std::vector<unsigned char> tail;
    put_be32(tail, static_cast<uint32_t>(crc));
    bytes(tail.data(), tail.size());
  }
  // Closes the file; the errno of the first failure, or 0.
  int close() {
    if (file_ && std::fclose(file_) != 0 && !error_) error_ = errno ? errno : EIO;
    file_ = nullptr;
    return error_;
  }
  int error() const { return error_; }

 private:
  std::FILE* file_;
  int error_ = 0;
};

}  // namespace

Status cairo_checked(cairo_status_t status) {
  if (status == CAIRO_STATUS_SUCCESS) return {};
  return Failure{cairo_status_to_string(status)};
}

Status write_png_file(cairo_surface_t* image, const std::string& path) {
  if (Status surface = cairo_checked(cairo_surface_status(image)); !surface) return surface;
  if (cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(image) != CAIRO_FORMAT_RGB24)
    return cairo_checked(CAIRO_STATUS_INVALID_FORMAT);
  cairo_surface_flush(image);
  const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* pixels = cairo_image_surface_get_data(image);
  if (width <= 0 || height <= 0 || !pixels) return cairo_checked(CAIRO_STATUS_INVALID_SIZE);
  PngWriter png(path);
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  png.bytes(kSignature, sizeof kSignature);
  std::vector<unsigned char> header;
  put_be32(header, static_cast<uint32_t>(width));
  put_be32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits a sample, RGB, deflate, no filter choice, not interlaced
  png.chunk("IHDR", header.data(), header.size());
  static const unsigned char kWhite[6] = {0, 0xff, 0, 0xff, 0, 0xff};  // the background, 16 bits a sample
  png.chunk("bKGD", kWhite, sizeof kWhite);

  z_stream z{};
  if (deflateInit(&z, kCompressionLevel) != Z_OK) return cairo_checked(CAIRO_STATUS_NO_MEMORY);
  std::vector<unsigned char> row(1 + 3 * static_cast<std::size_t>(width)), out(kChunkBytes);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  bool ok = true;
  for (int y = 0; y <= height && ok && !png.error(); ++y) {
    const bool last = y == height;
    if (!last) {
      // Each pixel is one native 32-bit word, x R G B from the high byte.
      row[0] = 0;  // no filter
      const unsigned char* line = pixels + static_cast<std::ptrdiff_t>(y) * stride;
      for (int x = 0; x < width; ++x) {
        uint32_t p;
        std::memcpy(&p, line + 4 * static_cast<std::ptrdiff_t>(x), 4);
        row[1 + 3 * x] = static_cast<unsigned char>(p >> 16);
        row[2 + 3 * x] = static_cast<unsigned char>(p >> 8);
        row[3 + 3 * x] = static_cast<unsigned char>(p);
      }
      z.next_in = row.data();
      z.avail_in = static_cast<uInt>(row.size());
    }
    int status;
    do {
      status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      if (status == Z_STREAM_ERROR) {
        ok = false;
        break;
      }
      if (z.avail_out == 0 || (last && status == Z_STREAM_END)) {
        png.chunk("IDAT", out.data(), out.size() - z.avail_out);
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
      }
    } while (last ? status != Z_STREAM_END : z.avail_in > 0 || z.avail_out == 0);
  }
  deflateEnd(&z);
  png.chunk("IEND", nullptr, 0);
  const int error = png.close();
  if (!ok) return cairo_checked(CAIRO_STATUS_NO_MEMORY);
  if (error) {
    Status unwritten = cairo_checked(CAIRO_STATUS_WRITE_ERROR);
    errno = error;
    return unwritten;
  }
  return {};
}

}  // namespace platform::render
