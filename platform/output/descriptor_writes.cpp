// Whole writes to a descriptor, waiting on a non-blocking one (see
// descriptor_writes.h).
#include "output/descriptor_writes.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace platform::output {

namespace {

// Waits until fd can take a write (or has an error, which the next write
// then reports); false when fd is not a descriptor poll can wait on.
bool wait_writable(int fd) {
  pollfd p{fd, POLLOUT, 0};
  for (;;) {
    const int n = ::poll(&p, 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (p.revents & POLLNVAL)) return false;
    return true;
  }
}

}  // namespace

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_writable(fd)) return false;
      continue;
    }
    if (done <= 0) return false;
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

DescriptorBuffer::DescriptorBuffer(int fd, std::size_t size) : fd_(fd), buffer_(size) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorBuffer::~DescriptorBuffer() { drain(); }

bool DescriptorBuffer::drain() {
  const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
  const bool written = write_all(fd_, pbase(), size);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return written;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int DescriptorBuffer::sync() { return drain() ? 0 : -1; }

namespace {

ssize_t write_standard_error(void*, const char* data, std::size_t size) {
  return write_all(STDERR_FILENO, data, size) ? static_cast<ssize_t>(size) : -1;
}

}  // namespace

bool standard_error_waits() {
  static bool made = false;
  static std::once_flag once;
  std::call_once(once, [] {
    cookie_io_functions_t io{};
    io.write = &write_standard_error;
    std::FILE* err = ::fopencookie(nullptr, "w", io);
    if (!err) return;
    std::setvbuf(err, nullptr, _IONBF, 0);
    // The C library's stderr is a variable a program may set.
    std::fflush(stderr);
    stderr = err;
    made = true;
  });
  return made;
}

}  // namespace platform::output
