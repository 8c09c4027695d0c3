// The run document's file, as quor writes it: in place in a regular file
// (an earlier, longer document is cut off on a thread of its own), or
// spooled into a pipe that a reader thread drains, and a file that stops
// taking text. Here, with the other tests that start threads, so that the
// thread sanitizer build runs them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "output/json_document.h"
#include "output/json_output.h"
#include "output/json_records.h"

namespace platform::output {
namespace {

using namespace json_records;

// ---- The document's file: in place, or through a spool ---------------------

// A file of its own in the temporary folder, removed at the end.
struct TempFile {
  TempFile() : path(std::filesystem::temp_directory_path() / ("json_writer_test_" + std::to_string(getpid()))) {}
  ~TempFile() { std::filesystem::remove(path); }
  std::string text() const {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  std::filesystem::path path;
};

// Writes a run through JsonRunWriter into a file, as quor does, with
// buffers small enough that the run below goes through each of them many
// times; false when finish says the document was not written.
bool write_run_to_fd(const std::vector<StepOutput>& steps, int fd, off_t gap = kOutputsGap) {
  JsonRunWriter writer(document_target(fd, gap), 4096);
  for (const StepOutput& step : steps) {
    for (const OutputEntry& entry : step.outputs) writer.output(entry);
    writer.end_step(step.procedure, step.return_code, step.log);
  }
  return writer.finish();
}

// A run whose steps' outputs go into a file at their place: a step whose
// log is longer than a buffer (part of it is in the file before any of the
// outputs), a step without outputs between two with outputs, a step with
// outputs longer than a buffer (in the file before its log) and than a
// pipe holds.
const std::vector<StepOutput>& file_run() {
  static const std::vector<StepOutput> steps = [] {
    std::vector<StepOutput> run = tricky_run();
    StepOutput chatty;
    chatty.procedure = "BORVA";
    for (int i = 0; i < 40; ++i)
      chatty.log.push_back({zav::CATALOG_PROCEDURE, i, "WARNING", "Group " + std::to_string(i) + ": " + std::string(200, 'w')});
    chatty.outputs = {tricky_table(), NoteRecord{"After", "a long log", {}, {}}};
    run.insert(run.begin() + 1, chatty);
    for (int i = 0; i < 50; ++i) run.back().outputs.push_back(tricky_table());
    return run;
  }();
  return steps;
}

// The same document whatever the file: a regular file open for reading and
// writing, already longer than the document (in place, with the usual gap
// and with one shorter than every log, which the outputs move out of the
// way of), one open only for writing and a pipe (spooled, copied by the
// kernel).
TEST(JsonDocument, EveryKindOfFileGetsTheStreamsText) {
  const std::vector<StepOutput>& steps = file_run();
  const std::string want = run_text(steps);  // what the other tests hold against the tree of its values
  ASSERT_GT(want.size(), size_t{1} << 16);
  struct Case {
    const char* name;
    int mode;
    off_t gap;
  };
  for (const Case& c : {Case{"in place", O_RDWR, kOutputsGap}, Case{"in place, small gap", O_RDWR, 5},
                        Case{"spooled", O_WRONLY, kOutputsGap}}) {
    SCOPED_TRACE(c.name);
    TempFile file;
    { std::ofstream(file.path) << std::string(want.size() + 12345, '#'); }  // left over from an earlier run
    const int fd = ::open(file.path.c_str(), c.mode);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(write_run_to_fd(steps, fd, c.gap));
    if (c.mode == O_RDWR) {
      EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(want.size()));
    }
    ::close(fd);
    // The file open for writing alone was not emptied.
    const std::string got = file.text();
    EXPECT_TRUE(same_text(c.mode == O_RDWR ? got : got.substr(0, want.size()), want));
  }
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string piped;
  std::thread reader([&] {
    char buffer[1 << 16];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) piped.append(buffer, static_cast<size_t>(got));
  });
  EXPECT_TRUE(write_run_to_fd(steps, ends[1]));
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_TRUE(same_text(piped, want));
}

// A file that stops taking text (past the file size limit, as on a full
// disk) is reported by finish, in place and spooled, whether the limit
// falls in the outputs or in the log.
TEST(JsonDocument, AFileThatStopsTakingTextIsReported) {
  struct SizeLimit {
    explicit SizeLimit(rlim_t bytes) : old_handler(std::signal(SIGXFSZ, SIG_IGN)) {
      getrlimit(RLIMIT_FSIZE, &old);
      rlimit limit = old;
      limit.rlim_cur = bytes;
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~SizeLimit() {
      setrlimit(RLIMIT_FSIZE, &old);
      std::signal(SIGXFSZ, old_handler);
    }
    rlimit old{};
    void (*old_handler)(int);
  };
  const std::vector<StepOutput>& steps = file_run();
  struct Case {
    rlim_t limit;
    int mode;
    off_t gap;
  };
  for (const Case& c : {Case{100, O_RDWR, kOutputsGap}, Case{100, O_WRONLY, kOutputsGap}, Case{20000, O_RDWR, 5},
                        Case{20000, O_WRONLY, kOutputsGap}}) {
    SCOPED_TRACE(std::to_string(c.limit) + (c.mode == O_RDWR ? " in place" : " spooled"));
    TempFile file;
    const int fd = ::open(file.path.c_str(), c.mode | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    bool written = true;
    {
      SizeLimit size_limit(c.limit);
      written = write_run_to_fd(steps, fd, c.gap);
    }
    ::close(fd);
    EXPECT_FALSE(written);
  }
}

// Ranges moved inside a file against std::memmove of the same bytes:
// toward either end, overlapping or not, in pieces shorter or longer than
// the distance, and a range past the end of the file.
TEST(JsonDocument, MovesInsideAFileAreMemmoves) {
  struct Case {
    off_t from, length, to;
    size_t buffer;
  };
  const Case cases[] = {
      {100, 500, 3, 7},   {100, 500, 3, 4096},  // toward the start, overlapping
      {3, 500, 100, 7},   {3, 500, 100, 4096},  // toward the end, overlapping
      {0, 100, 900, 16},  {900, 100, 0, 16},    // apart
      {10, 300, 11, 64},  {11, 300, 10, 64},    // by one byte
      {5, 0, 50, 8},      {40, 40, 40, 8},      // nothing to do
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.length) + " " + std::to_string(c.to));
    std::string bytes(1000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('A' + i % 53);
    TempFile file;
    { std::ofstream(file.path, std::ios::binary) << bytes; }
    const int fd = ::open(file.path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    std::vector<char> buffer(c.buffer);
    EXPECT_TRUE(move_file_range(fd, c.from, c.length, c.to, buffer.data(), buffer.size()));
    ::close(fd);
    std::memmove(bytes.data() + c.to, bytes.data() + c.from, static_cast<size_t>(c.length));
    EXPECT_EQ(file.text(), bytes);
  }
  TempFile file;
  { std::ofstream(file.path) << std::string(100, 'x'); }
  const int fd = ::open(file.path.c_str(), O_RDWR);
  char buffer[16];
  EXPECT_FALSE(move_file_range(fd, 50, 100, 0, buffer, sizeof buffer));  // past the end
  ::close(fd);
}

}  // namespace
}  // namespace platform::output
