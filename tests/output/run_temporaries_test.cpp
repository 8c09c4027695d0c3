// The run's temporary files: made and recorded, put in place or removed,
// and removed by the handler of the signals that end a run early (an
// exception nobody catches among them, through its abort), the files in
// place left as they were.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "data/temp_dir.h"
#include "output/run_temporaries.h"

namespace {

namespace fs = std::filesystem;
using platform::output::open_temporary;
using platform::output::put_in_place;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Makes a temporary for folder/name; its path.
std::string made(const fs::path& folder, const std::string& name) {
  platform::Result<platform::output::Temporary> temp = open_temporary(folder.string(), name);
  EXPECT_TRUE(temp) << temp.error().why;
  if (!temp) return {};
  const platform::output::Temporary made = temp.take();
  EXPECT_GE(made.fd, 0);
  ::close(made.fd);
  return made.path;
}

TEST(RunTemporaries, RecordedUntilPutInPlaceOrRemoved) {
  const zav_test::TempDir dir;
  const int before = platform::output::recorded_temporaries();
  const std::string page = made(dir.path(), "index.html"), doc = made(dir.path(), "doc.json");
  EXPECT_EQ(fs::path(page).filename().string().rfind(".index.html.", 0), 0u) << page;
  EXPECT_EQ(platform::output::recorded_temporaries(), before + 2);
  const platform::Status placed = put_in_place(page, (dir.path() / "index.html").string());
  ASSERT_TRUE(placed) << placed.error().why;
  platform::output::remove_temporary(doc);
  EXPECT_EQ(platform::output::recorded_temporaries(), before);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"index.html"});
  // A rename that fails keeps the temporary recorded, to be removed.
  const std::string graph = made(dir.path(), "s1-g01-Panel.svg");
  const platform::Status unplaced = put_in_place(graph, (dir.path() / "no" / "such" / "folder").string());
  ASSERT_FALSE(unplaced);
  EXPECT_EQ(unplaced.error().why, std::strerror(ENOENT));
  EXPECT_EQ(platform::output::recorded_temporaries(), before + 1);
  platform::output::remove_all_temporaries();
  EXPECT_EQ(platform::output::recorded_temporaries(), 0);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"index.html"});
}

// A child process makes the temporaries of a run (a document, two graph
// files, the page written again; one graph file put in place) beside an
// old document, then ends as the case says. The status it ends with is
// the signal's (a shell shows 128 + the signal: 130, 143, 129, 141, 134) or,
// for an ignored signal, its own exit; the temporaries are gone but where
// the signal was ignored, and the files in place are as they were.
TEST(RunTemporaries, RemovedWhenTheRunIsEndedEarly) {
  struct Case {
    const char* how;
    int signal;           // sent to itself; 0: an exception nobody catches
    bool ignored;         // the signal was ignored when the run began (nohup)
    int ends_by;          // the signal that ends the child, or 0
    bool temporaries_left;
  };
  const Case cases[] = {
      {"SIGINT", SIGINT, false, SIGINT, false},
      {"SIGTERM", SIGTERM, false, SIGTERM, false},
      {"SIGHUP", SIGHUP, false, SIGHUP, false},
      {"SIGPIPE", SIGPIPE, false, SIGPIPE, false},
      {"an exception nobody catches", 0, false, SIGABRT, false},
#ifndef __SANITIZE_ADDRESS__  // the sanitizer handles faults itself
      {"a fault", SIGSEGV, false, SIGSEGV, false},
#endif
      {"SIGHUP ignored by whoever started the run", SIGHUP, true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const zav_test::TempDir dir;
    dir.write("doc.json", "an earlier document\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // As at quor's start: the signal's default action, or ignored.
      if (c.signal) std::signal(c.signal, c.ignored ? SIG_IGN : SIG_DFL);
      platform::output::remove_temporaries_when_interrupted();
      made(dir.path(), "doc.json");
      made(dir.path(), "s1-g01-Panel.svg");
      made(dir.path(), "index.html");
      if (!put_in_place(made(dir.path(), "s1-g01-Panel.png"), (dir.path() / "s1-g01-Panel.png").string()))
        ::_exit(3);
      if (c.signal) ::kill(::getpid(), c.signal);
      else std::terminate();
      ::_exit(7);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (c.ends_by) {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.ends_by);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 7);
    }
    std::set<std::string> names = names_in(dir.path());
    EXPECT_EQ(names.erase("doc.json") + names.erase("s1-g01-Panel.png"), 2u);
    EXPECT_EQ(names.size(), c.temporaries_left ? 3u : 0u);
    std::ifstream in(dir.path() / "doc.json");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "an earlier document\n");
  }
}

}  // namespace
