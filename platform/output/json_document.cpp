// The --json document's file or stream.
#include "output/json_document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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

// Writes a file's text on a thread of its own, so that the kernel's part
// (taking the text into the page cache) runs beside the step that makes
// it: each piece is copied into one of a few buffers, which the thread
// writes in order. Without a thread to be had, the pieces are written at
// once.
class FileTarget final : public DocumentTarget, private TextSink {
 public:
  explicit FileTarget(int fd) : fd_(fd) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    end_ = at > 0 ? at : 0;
    try {
      writer_ = std::thread([this] { write_pieces(); });
    } catch (const std::system_error&) {  // written at once, then
    }
  }

  ~FileTarget() override { stop(); }

  TextSink& document() override { return *this; }

  bool finish() override {
    stop();
    // What a regular file holds past the document (an earlier, longer
    // document the caller did not empty) is cut off.
    struct stat st {};
    if (!failed_ && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > end_ &&
        ::ftruncate(fd_, end_) != 0)
      failed_ = true;
    return !failed_;
  }

 private:
  // Pieces waiting or being written at most: what the step may run ahead of
  // the file by.
  static constexpr size_t kBuffers = 4;

  void write(const char* data, size_t size) override {
    end_ += static_cast<off_t>(size);
    if (!writer_.joinable()) {
      if (!failed_ && !write_all(fd_, data, size)) failed_ = true;
      return;
    }
    std::vector<char> piece;
    {
      std::unique_lock lock(mutex_);
      if (failed_) return;  // the document is lost already
      if (free_.empty() && made_ == kBuffers) changed_.wait(lock, [this] { return !free_.empty() || failed_; });
      if (failed_) return;
      if (!free_.empty()) {
        piece = std::move(free_.back());
        free_.pop_back();
      } else {
        ++made_;
      }
    }
    piece.assign(data, data + size);
    {
      std::lock_guard lock(mutex_);
      full_.push_back(std::move(piece));
    }
    changed_.notify_all();
  }

  void write_pieces() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !full_.empty() || stopping_; });
      if (full_.empty()) return;  // stopping, and all written
      std::vector<char> piece = std::move(full_.front());
      full_.pop_front();
      const bool lost = failed_;
      lock.unlock();
      const bool written = lost || write_all(fd_, piece.data(), piece.size());
      lock.lock();
      if (!written) failed_ = true;
      free_.push_back(std::move(piece));
      changed_.notify_all();
    }
  }

  // Waits for the pieces to be written and the thread to end.
  void stop() {
    if (!writer_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    writer_.join();
  }

  int fd_;
  off_t end_ = 0;  // where the document's next text goes
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<char>> full_;   // to be written, in order
  std::vector<std::vector<char>> free_;  // written, for the next pieces
  size_t made_ = 0;                      // buffers made so far
  bool stopping_ = false;
  bool failed_ = false;  // guarded by mutex_ while the thread runs
  std::thread writer_;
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
