// The --json document's file: written in place, or through a spool.
#include "output/json_document.h"
#include "zav/verify.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <future>
#include <system_error>

namespace platform::output {

namespace {

// What a move or a copy reads and writes at a time.
constexpr size_t kMoveBuffer = size_t{1} << 20;

// Moves exactly size bytes with one of read, write, pread or pwrite (at
// an offset where there is one), going on after short transfers and
// interruptions; false at an error or the end of the file.
template <class Byte, class Transfer>
bool transfer_all(Transfer transfer, Byte* data, size_t size) {
  while (size > 0) {
    const ssize_t done = transfer(data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

bool write_all(int fd, const char* data, size_t size) {
  return transfer_all([fd](const char* d, size_t n) { return ::write(fd, d, n); }, data, size);
}

bool write_all_at(int fd, const char* data, size_t size, off_t at) {
  const char* const first = data;
  return transfer_all([fd, at, first](const char* d, size_t n) { return ::pwrite(fd, d, n, at + (d - first)); },
                      data, size);
}

// Reads exactly size bytes at an offset; false at an error or the end of
// the file.
bool read_all_at(int fd, char* data, size_t size, off_t at) {
  char* const first = data;
  return transfer_all([fd, at, first](char* d, size_t n) { return ::pread(fd, d, n, at + (d - first)); }, data,
                      size);
}

// A sink that hands each piece to a member function of its owner.
template <class Owner, void (Owner::*Write)(const char*, size_t)>
class ForwardSink final : public TextSink {
 public:
  explicit ForwardSink(Owner& owner) : owner_(owner) {}
  void write(const char* data, size_t size) override { (owner_.*Write)(data, size); }

 private:
  Owner& owner_;
};

// ---- In place ------------------------------------------------------------

class InPlaceFile final : public DocumentTarget {
 public:
  InPlaceFile(int fd, off_t gap) : fd_(fd), gap_(gap), buffer_(new char[kMoveBuffer]) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    end_ = at > 0 ? at : 0;
    // What the file holds past the document's start (an earlier document,
    // when the caller did not empty the file) is cut off on a thread of its
    // own, since freeing the blocks of a large file takes a while; the
    // document's first write waits for it.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > end_) {
      const off_t start = end_;
      try {
        emptying_ = std::async(std::launch::async, [fd, start] { return ::ftruncate(fd, start) == 0; });
      } catch (const std::system_error&) {  // no thread to be had: here, then
        if (::ftruncate(fd, start) != 0) failed_ = true;
      }
    }
  }

  TextSink& document() override { return document_sink_; }
  TextSink& outputs() override { return outputs_sink_; }

  void place_outputs() override {
    emptied();
    if (!has_outputs_) return;
    has_outputs_ = false;
    const off_t length = outputs_to_ - outputs_from_;
    if (!failed_ && !move_file_range(fd_, outputs_from_, length, end_, buffer_.get(), kMoveBuffer)) failed_ = true;
    end_ += length;
  }

  bool finish() override {
    emptied();
    ZAV_ASSERT(!has_outputs_);
    // What lies past the end is left over from the moves.
    if (::ftruncate(fd_, end_) != 0 || ::lseek(fd_, end_, SEEK_SET) != end_) failed_ = true;
    return !failed_;
  }

 private:
  // Waits for the file to be emptied past the document's start, once.
  void emptied() {
    if (emptying_.valid() && !emptying_.get()) failed_ = true;
  }

  void append(const char* data, size_t size) {
    emptied();
    const off_t to = end_ + static_cast<off_t>(size);
    if (has_outputs_ && to > outputs_from_) {
      // The log has outgrown the gap: the outputs move out of its way.
      const off_t from = to + gap_;
      if (!failed_ && !move_file_range(fd_, outputs_from_, outputs_to_ - outputs_from_, from, buffer_.get(), kMoveBuffer))
        failed_ = true;
      outputs_to_ += from - outputs_from_;
      outputs_from_ = from;
    }
    if (!failed_ && !write_all_at(fd_, data, size, end_)) failed_ = true;
    end_ = to;
  }

  void add_output_text(const char* data, size_t size) {
    emptied();
    if (!has_outputs_) {
      has_outputs_ = true;
      outputs_from_ = outputs_to_ = end_ + gap_;
    }
    if (!failed_ && !write_all_at(fd_, data, size, outputs_to_)) failed_ = true;
    outputs_to_ += static_cast<off_t>(size);
  }

  int fd_;
  off_t gap_;
  std::unique_ptr<char[]> buffer_;
  off_t end_ = 0;  // where the document's next text goes
  // The running step's outputs so far, when it has any.
  bool has_outputs_ = false;
  off_t outputs_from_ = 0;
  off_t outputs_to_ = 0;
  bool failed_ = false;
  std::future<bool> emptying_;  // the cut of an earlier document, while it runs
  ForwardSink<InPlaceFile, &InPlaceFile::append> document_sink_{*this};
  ForwardSink<InPlaceFile, &InPlaceFile::add_output_text> outputs_sink_{*this};
};

// ---- Through a spool -----------------------------------------------------

class Spooled : public DocumentTarget {
 public:
  ~Spooled() override {
    if (spool_) std::fclose(spool_);
  }

  TextSink& outputs() override { return outputs_sink_; }

  void place_outputs() override {
    if (spooled_ == 0) return;
    if (!failed_ && !copy_spool(::fileno(spool_), spooled_)) failed_ = true;
    // The spool starts over for the next step.
    if (::ftruncate(::fileno(spool_), 0) != 0) failed_ = true;
    spooled_ = 0;
  }

 protected:
  // Copies the spool's first `length` bytes into the document.
  virtual bool copy_spool(int spool, off_t length) = 0;

  // Copies through the buffer, with `write` taking each piece.
  template <class Write>
  bool copy_through_buffer(int spool, off_t from, off_t length, Write write) {
    if (!buffer_) buffer_.reset(new char[kMoveBuffer]);
    for (off_t at = from; at < length;) {
      const size_t piece = static_cast<size_t>(std::min<off_t>(length - at, kMoveBuffer));
      if (!read_all_at(spool, buffer_.get(), piece, at) || !write(buffer_.get(), piece)) return false;
      at += static_cast<off_t>(piece);
    }
    return true;
  }

  bool failed_ = false;

 private:
  void add_output_text(const char* data, size_t size) {
    if (failed_) return;  // the document is lost already
    if (!spool_) spool_ = std::tmpfile();
    if (!spool_ || !write_all_at(::fileno(spool_), data, size, spooled_)) {
      failed_ = true;
      return;
    }
    spooled_ += static_cast<off_t>(size);
  }

  std::FILE* spool_ = nullptr;
  off_t spooled_ = 0;
  std::unique_ptr<char[]> buffer_;
  ForwardSink<Spooled, &Spooled::add_output_text> outputs_sink_{*this};
};

class SpooledToFile final : public Spooled {
 public:
  explicit SpooledToFile(int fd) : fd_(fd) {}

  TextSink& document() override { return document_sink_; }
  bool finish() override { return !failed_; }

 private:
  void append(const char* data, size_t size) {
    if (!failed_ && !write_all(fd_, data, size)) failed_ = true;
  }

  bool copy_spool(int spool, off_t length) override {
    // The kernel copies the spool into the file, a pipe or a device where
    // it can; what it will not take goes through the buffer.
    off_t at = 0;
    while (at < length) {
      const ssize_t done = ::sendfile(fd_, spool, &at, static_cast<size_t>(std::min<off_t>(length - at, 1 << 30)));
      if (done < 0 && errno == EINTR) continue;
      if (done < 0 && (errno == EINVAL || errno == ENOSYS) && at == 0) break;
      if (done <= 0) return false;
    }
    return copy_through_buffer(spool, at, length, [this](const char* data, size_t size) { return write_all(fd_, data, size); });
  }

  int fd_;
  ForwardSink<SpooledToFile, &SpooledToFile::append> document_sink_{*this};
};

class SpooledToStream final : public Spooled {
 public:
  explicit SpooledToStream(std::ostream& out) : out_(out), document_sink_(out) {}

  TextSink& document() override { return document_sink_; }
  bool finish() override {
    out_.flush();
    return !failed_ && static_cast<bool>(out_);
  }

 private:
  bool copy_spool(int spool, off_t length) override {
    return copy_through_buffer(spool, 0, length, [this](const char* data, size_t size) {
      out_.write(data, static_cast<std::streamsize>(size));
      return true;  // the stream's state tells at the end
    });
  }

  std::ostream& out_;
  StreamSink document_sink_;
};

}  // namespace

bool move_file_range(int fd, off_t from, off_t length, off_t to, char* buffer, size_t buffer_size) {
  if (from == to || length == 0) return true;
  const auto step = static_cast<off_t>(buffer_size);
  // Toward the start, the pieces go first to last; toward the end, last to
  // first: either way a piece is read before any write can reach it.
  if (to < from) {
    for (off_t done = 0; done < length;) {
      const off_t piece = std::min(step, length - done);
      if (!read_all_at(fd, buffer, static_cast<size_t>(piece), from + done) ||
          !write_all_at(fd, buffer, static_cast<size_t>(piece), to + done))
        return false;
      done += piece;
    }
  } else {
    for (off_t left = length; left > 0;) {
      const off_t piece = std::min(step, left);
      left -= piece;
      if (!read_all_at(fd, buffer, static_cast<size_t>(piece), from + left) ||
          !write_all_at(fd, buffer, static_cast<size_t>(piece), to + left))
        return false;
    }
  }
  return true;
}

std::unique_ptr<DocumentTarget> document_target(int fd, off_t outputs_gap) {
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flags >= 0 && (flags & O_ACCMODE) == O_RDWR &&
      (flags & O_APPEND) == 0)
    return std::make_unique<InPlaceFile>(fd, outputs_gap);
  return std::make_unique<SpooledToFile>(fd);
}

std::unique_ptr<DocumentTarget> document_target(std::ostream& out) { return std::make_unique<SpooledToStream>(out); }

}  // namespace platform::output
