// The run document's file, as quor writes it: a regular file (an earlier,
// longer document is cut off), a pipe that a reader thread drains, and a
// file that stops taking text. Here, with the other tests that start
// threads, so that the thread sanitizer build runs them.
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

// ---- The document's file ----------------------------------------------------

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
bool write_run_to_fd(const std::vector<StepOutput>& steps, int fd, bool own = false) {
  JsonRunWriter writer(document_target(fd, own), 4096);
  for (const StepOutput& step : steps) {
    for (const OutputEntry& entry : step.outputs) writer.output(entry);
    writer.end_step(step.procedure, step.return_code, step.log);
  }
  return writer.finish();
}

// A run of steps that go into the file in many buffers: a step whose log
// is longer than a buffer, a step without outputs between two with outputs,
// a step with outputs longer than a buffer and than a pipe holds.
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

// A run whose document is several times the file's buffer of written-out
// text, so that a file of the document's own takes many whole blocks past
// the page cache before its last piece.
const std::vector<StepOutput>& long_run() {
  static const std::vector<StepOutput> steps = [] {
    std::vector<StepOutput> run = file_run();
    for (int i = 0; i < 3000; ++i) run.back().outputs.push_back(tricky_table());
    return run;
  }();
  return steps;
}

// The same document whatever the file: a regular file already longer than
// the document, open for reading and writing or only for writing (cut at
// the document's end either way), shared or the document's own (written
// past the page cache), and a pipe.
TEST(JsonDocument, EveryKindOfFileGetsTheStreamsText) {
  for (const bool own : {false, true}) {
    const std::vector<StepOutput>& steps = own ? long_run() : file_run();
    const std::string want = run_text(steps);  // what the other tests hold against the tree of its values
    ASSERT_GT(want.size(), own ? size_t{3} << 20 : size_t{1} << 16);
    for (const int mode : {O_RDWR, O_WRONLY}) {
      SCOPED_TRACE(std::string(mode == O_RDWR ? "read and write" : "write only") + (own ? ", own" : ""));
      TempFile file;
      { std::ofstream(file.path) << std::string(want.size() + 12345, '#'); }  // left over from an earlier run
      const int fd = ::open(file.path.c_str(), mode);
      ASSERT_GE(fd, 0);
      EXPECT_TRUE(write_run_to_fd(steps, fd, own));
      EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(want.size()));
      EXPECT_EQ(::fcntl(fd, F_GETFL) & O_DIRECT, 0);  // the file's flags as they were
      ::close(fd);
      EXPECT_TRUE(same_text(file.text(), want));
    }
  }
  const std::vector<StepOutput>& steps = file_run();
  const std::string want = run_text(steps);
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
// disk) is reported by finish, whether the limit falls in the first
// buffer or a later one.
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
  struct Case {
    rlim_t limit;
    int mode;
    bool own;
  };
  for (const Case& c : {Case{100, O_RDWR, false}, Case{100, O_WRONLY, false}, Case{20000, O_RDWR, false},
                        Case{20000, O_WRONLY, false}, Case{100, O_WRONLY, true}, Case{(3 << 20) + 100, O_RDWR, true}}) {
    SCOPED_TRACE(std::to_string(c.limit) + (c.mode == O_RDWR ? " read and write" : " write only") +
                 (c.own ? ", own" : ""));
    const std::vector<StepOutput>& steps = c.own ? long_run() : file_run();
    TempFile file;
    const int fd = ::open(file.path.c_str(), c.mode | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    bool written = true;
    {
      SizeLimit size_limit(c.limit);
      written = write_run_to_fd(steps, fd, c.own);
    }
    ::close(fd);
    EXPECT_FALSE(written);
  }
}

}  // namespace
}  // namespace platform::output
