// Writing to a file descriptor whole, for every stream the host writes (the
// listing, the log on standard error, the --json document, the page): a
// write cut short is continued, one interrupted by a signal is made again,
// and one that a non-blocking descriptor (a pipe its reader set so, as
// event-loop runtimes do) cannot take yet waits until it can (poll) and goes
// on. Only an error of the descriptor itself (a full disk, a reader gone) is
// a failure.
#pragma once

#include <cstddef>
#include <streambuf>
#include <vector>

namespace platform::output {

// Writes all of [data, data + size) to fd; false at an error (errno says
// which).
bool write_all(int fd, const char* data, std::size_t size);

// A stream buffer over a descriptor (which it does not close), written out
// with write_all when it fills and at each flush. A failed write gives the
// buffered text up and is reported to the stream (its badbit).
class DescriptorBuffer final : public std::streambuf {
 public:
  DescriptorBuffer(int fd, std::size_t size);
  ~DescriptorBuffer() override;
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  // Writes out what is buffered; false when it could not be written.
  bool drain();

  int fd_;
  std::vector<char> buffer_;
};

// Makes the C library's standard error (the log, and every other message
// written through stderr) write with write_all: messages wait for a
// non-blocking standard error rather than being lost. Standard error stays
// unbuffered. Done once; false when the stream could not be made.
bool standard_error_waits();

}  // namespace platform::output
