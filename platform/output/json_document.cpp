// The --json document's file or stream.
#include "output/json_document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::output {

namespace {

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

class FileTarget final : public DocumentTarget, private TextSink {
 public:
  explicit FileTarget(int fd) : fd_(fd) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    end_ = at > 0 ? at : 0;
  }

  TextSink& document() override { return *this; }

  bool finish() override {
    // What a regular file holds past the document (an earlier, longer
    // document the caller did not empty) is cut off.
    struct stat st {};
    if (!failed_ && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > end_ &&
        ::ftruncate(fd_, end_) != 0)
      failed_ = true;
    return !failed_;
  }

 private:
  void write(const char* data, size_t size) override {
    if (failed_) return;  // the document is lost already
    if (!write_all(fd_, data, size)) failed_ = true;
    end_ += static_cast<off_t>(size);
  }

  int fd_;
  off_t end_ = 0;  // where the document's next text goes
  bool failed_ = false;
};

class StreamTarget final : public DocumentTarget {
 public:
  explicit StreamTarget(std::ostream& out) : out_(out), sink_(out) {}

  TextSink& document() override { return sink_; }
  bool finish() override {
    out_.flush();
    return static_cast<bool>(out_);
  }

 private:
  std::ostream& out_;
  StreamSink sink_;
};

}  // namespace

std::unique_ptr<DocumentTarget> document_target(int fd) { return std::make_unique<FileTarget>(fd); }

std::unique_ptr<DocumentTarget> document_target(std::ostream& out) { return std::make_unique<StreamTarget>(out); }

}  // namespace platform::output
