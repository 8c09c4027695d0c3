// Utility files (vector 39) in a temporary folder (see utility_files.h).
#include "data/utility_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "data/session.h"
#include "host_api.h"

namespace platform::data {

namespace {

// Serves scratch files in one temporary folder through handles. A handle is the address of its
// UtilityFile, but it is looked up in the store's map before use, so an unknown or closed one is
// refused without being dereferenced. Reads and writes share one position, kept here rather than
// in the descriptor, and move it on; rewinding and seeking only set it. The service entries adapt
// the module's arguments to the host-side functions.
struct UtilityFile {
  int fd = -1;
  std::string path;
  std::int64_t position = 0;
};

struct Store {
  std::string folder;
  std::int64_t next_number = 0;
  std::map<void*, std::unique_ptr<UtilityFile>> files;

  // The store is a static object, so this also runs at a normal exit of the process.
  ~Store() { remove_all(); }

  // Creates the folder when there is none; false when that fails.
  bool ensure_folder() {
    if (!folder.empty()) return true;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quor-utility-XXXXXX";
    // mkdtemp writes the final name over the XXXXXX in pattern itself. An empty TMPDIR counts as
    // unset.
    if (!mkdtemp(pattern.data())) return false;
    folder = pattern;
    return true;
  }

  void remove_all() {
    for (auto& [key, f] : files) {
      if (f->fd >= 0) ::close(f->fd);
    }
    files.clear();
    if (!folder.empty()) {
      std::error_code ignored;
      // This overload reports file system errors in its argument instead of throwing, which
      // matters because the destructor comes through here.
      std::filesystem::remove_all(folder, ignored);
      // With no folder name, the next file created makes a new folder; the file numbers go on
      // counting.
      folder.clear();
    }
  }
};

Store& store() {
  static Store s;
  return s;
}

UtilityFile* file_of(void* file) {
  auto it = store().files.find(file);
  return it == store().files.end() ? nullptr : it->second.get();
}

int32_t create_entry(void** slot, int32_t) { return create_utility_file(slot); }
int32_t close_entry(void* file, int32_t remove) { return close_utility_file(file, remove != 0); }
void rewind_entry(void* file, int32_t) { rewind_utility_file(file); }
void seek_entry(void* file, double position) {
  UtilityFile* f = file_of(file);
  // The range is tested before the cast, which is undefined for a NaN or a value too large. 10.7
  // becomes 10; a refused position leaves the old one.
  if (f && position >= 0 && position < 9.0e15) f->position = static_cast<std::int64_t>(position);
}
void read_entry(void* file, void* buffer, int32_t count) {
  // The count read is dropped here, so the module sees a short read only as zeros in its buffer.
  if (count > 0) read_utility_file(file, buffer, count);
}
int32_t write_entry(void* file, const void* buffer, int32_t count) {
  return write_utility_file(file, buffer, count);
}

const platform::ServiceRegistrar registrar([] {
  namespace s = platform::service;
  platform::install<s::host_utility_file_create>(&create_entry);
  platform::install<s::host_utility_file_close>(&close_entry);
  platform::install<s::host_utility_file_rewind>(&rewind_entry);
  platform::install<s::host_utility_file_seek>(&seek_entry);
  platform::install<s::host_utility_file_read>(&read_entry);
  platform::install<s::host_utility_file_write>(&write_entry);
});

}  // namespace

std::string utility_folder() { return store().folder; }

std::size_t open_utility_file_count() { return store().files.size(); }

std::int32_t create_utility_file(void** slot) {
  if (!slot) return -1;
  Store& s = store();
  if (!s.ensure_folder()) return -1;
  auto f = std::make_unique<UtilityFile>();
  f->path = s.folder + "/u" + std::to_string(++s.next_number) + ".tmp";
  f->fd = ::open(f->path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (f->fd < 0) return -1;
  // Taken before the move below, which leaves f empty.
  void* key = f.get();
  s.files.emplace(key, std::move(f));
  *slot = key;
  return 0;
}

std::int32_t write_utility_file(void* file, const void* buffer, std::int64_t count) {
  UtilityFile* f = file_of(file);
  if (!f || count < 0 || (count > 0 && !buffer)) return -1;
  const auto* p = static_cast<const char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    // One call may write less than asked: if 60 of 100 bytes go out at position 50, the next call
    // writes 40 at 110.
    const ssize_t n = ::pwrite(f->fd, p + done, static_cast<std::size_t>(count - done), f->position + done);
    if (n < 0 && errno == EINTR) continue;
    // The position stays where it was, though bytes already written remain in the file.
    if (n <= 0) return -1;
    done += n;
  }
  f->position += count;
  return 0;
}

std::int64_t read_utility_file(void* file, void* buffer, std::int64_t count) {
  UtilityFile* f = file_of(file);
  if (!f || count <= 0 || !buffer) return 0;
  auto* p = static_cast<char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(f->fd, p + done, static_cast<std::size_t>(count - done), f->position + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  // With 4 bytes left, a read of 10 gives those 4 and 6 zeros and returns 4, yet the position
  // moves by 10.
  std::memset(p + done, 0, static_cast<std::size_t>(count - done));
  f->position += count;
  return done;
}

void rewind_utility_file(void* file) {
  if (UtilityFile* f = file_of(file)) f->position = 0;
}

std::int32_t close_utility_file(void* file, bool remove) {
  Store& s = store();
  auto it = s.files.find(file);
  if (it == s.files.end()) return -1;
  ::close(it->second->fd);
  // A file that is not removed here stays in the folder until remove_all.
  if (remove) ::unlink(it->second->path.c_str());
  s.files.erase(it);
  return 0;
}

std::int64_t utility_file_size(void* file) {
  UtilityFile* f = file_of(file);
  struct stat st {};
  if (!f || ::fstat(f->fd, &st) != 0) return 0;
  return st.st_size;
}

void close_utility_files() { store().remove_all(); }

}  // namespace platform::data
