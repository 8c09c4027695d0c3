// The --json document's file or stream.
#include "output/json_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "output/descriptor_writes.h"
#include "output/json_numbers.h"

namespace platform::output {

namespace {

// The text to a file descriptor, in order, until a write fails; the bytes
// written. A file of the document's own (see document_target) is written
// past the page cache (O_DIRECT) while the text comes in whole aligned
// blocks: taking gigabytes into the page cache, fresh pages each time,
// cost the kernel more than the step that made the text, and a document
// that size is not read again soon. The last piece, not whole blocks, and
// any text on a file system without such writes, go the ordinary way.
class DescriptorSink final : public TextSink {
 public:
  static constexpr size_t kBlock = NumberExpander::kBlock;

  DescriptorSink(int fd, bool own) : fd_(fd) {
    if (!own) return;
    struct stat st {};
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    const int flags = ::fcntl(fd, F_GETFL);
    direct_ = at >= 0 && at % static_cast<off_t>(kBlock) == 0 && flags >= 0 && !(flags & O_APPEND) &&
              ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fcntl(fd, F_SETFL, flags | O_DIRECT) == 0;
  }

  void write(const char* data, size_t size) override {
    if (failed_) return;
    if (direct_ && (size % kBlock != 0 || reinterpret_cast<uintptr_t>(data) % kBlock != 0)) end_direct();
    if (direct_) {
      const ssize_t done = ::write(fd_, data, size);
      if (done == static_cast<ssize_t>(size)) {
        written_ += static_cast<off_t>(size);
        return;
      }
      // Not taken whole (a file system without such writes, a size limit):
      // the rest the ordinary way, which reports what is wrong.
      if (done > 0) {
        written_ += done;
        data += done;
        size -= static_cast<size_t>(done);
      }
      end_direct();
    }
    if (write_all(fd_, data, size)) written_ += static_cast<off_t>(size);
    else failed_ = true;
  }

  // The file's flags as they were.
  void end_direct() {
    if (!direct_) return;
    direct_ = false;
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_DIRECT);
  }
  bool failed() const { return failed_; }
  off_t written() const { return written_; }

 private:
  int fd_;
  bool direct_ = false;
  bool failed_ = false;
  off_t written_ = 0;
};

// Writes a file's text on a thread of its own, so that writing out the
// deferred numbers and the kernel's part (taking the text into the page
// cache) run beside the step that makes the text: the writer's full
// buffers are taken as they are (another given back in place of each),
// other pieces copied into one of a few buffers, and the thread writes
// them in order. Without a thread to be had, the pieces are written at
// once.
class FileTarget final : public DocumentTarget, private TextSink {
 public:
  FileTarget(int fd, bool own) : fd_(fd), file_(fd, own), numbers_(JsonWriter::kLargeBuffer) {
    // A file opened for appending (>>) takes every write at its end: the
    // document goes after what the file holds, and nothing is written over.
    const int flags = ::fcntl(fd, F_GETFL);
    appends_ = flags >= 0 && (flags & O_APPEND);
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    start_ = at > 0 ? at : 0;
    // The thread gives written pieces back into free_ without asking for
    // memory: a failure there would end the process.
    free_.reserve(kBuffers);
    try {
      writer_ = std::thread([this] { write_pieces(); });
    } catch (const std::system_error&) {  // written at once, then
    }
  }

  ~FileTarget() override { stop(); }

  TextSink& document() override { return *this; }
  bool writes_numbers() const override { return true; }

  bool finish() override {
    stop();
    failed_ = failed_ || file_.failed();
    // What a regular file holds past the document where the document was
    // written over it (an earlier, longer document the caller did not
    // empty) is cut off; never what lies before the document's start, nor
    // anything of a file appended to, whose old text the document wrote
    // over nowhere.
    const off_t end = start_ + file_.written();
    struct stat st {};
    if (!failed_ && !appends_ && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > end &&
        ::ftruncate(fd_, end) != 0)
      failed_ = true;
    return !failed_;
  }

  void give_up() override {
    {
      std::lock_guard lock(mutex_);
      failed_ = true;
    }
    changed_.notify_all();
  }

 private:
  // Pieces waiting or being written at most: what the step may run ahead of
  // the file by.
  static constexpr size_t kBuffers = 4;

  struct Piece {
    std::unique_ptr<char[]> text;
    size_t capacity = 0;
    size_t size = 0;
  };

  void write(const char* data, size_t size) override {
    if (!writer_.joinable()) {
      numbers_.expand(data, size, file_);
      return;
    }
    Piece piece;
    if (!take_free(piece, size)) return;
    std::memcpy(piece.text.get(), data, size);
    piece.size = size;
    hand_over(std::move(piece));
  }

  void write_buffer(std::unique_ptr<char[]>& buffer, size_t size, size_t capacity) override {
    if (!writer_.joinable()) {
      write(buffer.get(), size);
      return;
    }
    // The buffer given back: the piece's own, at least as large.
    Piece piece;
    if (!take_free(piece, capacity)) return;
    std::swap(piece.text, buffer);
    piece.capacity = capacity;  // what `buffer` had; it now has the piece's, no less
    piece.size = size;
    hand_over(std::move(piece));
  }

  // A piece to fill of at least `capacity` bytes (take_free, then grown);
  // false when the document is lost already. A failed allocation gives the
  // piece back before it is thrown on.
  bool take_free(Piece& piece, size_t capacity) {
    if (!take_free(piece)) return false;
    try {
      if (piece.capacity < capacity) {
        piece.text.reset();
        piece.text.reset(new char[capacity]);
        piece.capacity = capacity;
      }
    } catch (...) {
      give_back(std::move(piece));
      throw;
    }
    return true;
  }

  // A piece to fill: a written one, or a new one while fewer than kBuffers
  // are made; false when the document is lost already.
  bool take_free(Piece& piece) {
    std::unique_lock lock(mutex_);
    if (failed_) return false;
    if (free_.empty() && made_ == kBuffers) changed_.wait(lock, [this] { return !free_.empty() || failed_; });
    if (failed_) return false;
    if (!free_.empty()) {
      piece = std::move(free_.back());
      free_.pop_back();
    } else {
      ++made_;
    }
    return true;
  }

  void give_back(Piece&& piece) {
    {
      std::lock_guard lock(mutex_);
      free_.push_back(std::move(piece));
    }
    changed_.notify_all();
  }

  void hand_over(Piece&& piece) {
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
      if (full_.empty()) return;  // stopping, and all taken
      Piece piece = std::move(full_.front());
      full_.pop_front();
      const bool lost = failed_;
      lock.unlock();
      if (!lost) numbers_.expand(piece.text.get(), piece.size, file_);
      lock.lock();
      if (file_.failed()) failed_ = true;
      free_.push_back(std::move(piece));
      changed_.notify_all();
    }
  }

  // Waits for the pieces to be taken and the thread to end, then writes
  // the last of the text.
  void stop() {
    if (writer_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        stopping_ = true;
      }
      changed_.notify_all();
      writer_.join();
    }
    if (!failed_) numbers_.flush(file_);
    file_.end_direct();
  }

  int fd_ = -1;
  bool appends_ = false;      // the file is open for appending (O_APPEND)
  off_t start_ = 0;           // the file's offset at the document's start
  DescriptorSink file_;       // written by the thread only while it runs
  NumberExpander numbers_;    // used by the thread only while it runs
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> full_;    // to be written, in order
  std::vector<Piece> free_;   // written, for the next pieces
  size_t made_ = 0;           // pieces made so far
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

std::unique_ptr<DocumentTarget> document_target(int fd, bool own) { return std::make_unique<FileTarget>(fd, own); }

std::unique_ptr<DocumentTarget> document_target(std::ostream& out) { return std::make_unique<StreamTarget>(out); }

}  // namespace platform::output
