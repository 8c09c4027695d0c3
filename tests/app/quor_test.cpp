// quor end to end: the built host program loads the module, runs a program
// file and reports through its exit status, log and --json document.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path build_dir() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  path[n > 0 ? n : 0] = '\0';
  return fs::path(path).parent_path().parent_path();  // build/tests/.. = build
}

struct QuorRun {
  int status;
  std::string err;
};

// Runs quor with arguments; captures standard error.
QuorRun run_quor(const std::string& arguments) {
  const fs::path err = fs::temp_directory_path() / ("quor_test_err_" + std::to_string(getpid()));
  const std::string command = (build_dir() / "app" / "quor").string() + " " + arguments + " >/dev/null 2>" +
                              err.string();
  const int raw = std::system(command.c_str());
  std::ifstream in(err);
  std::stringstream s;
  s << in.rdbuf();
  fs::remove(err);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, s.str()};
}

class Quor : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quor_test_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
    return dir_ / name;
  }
  fs::path dir_;
};

TEST_F(Quor, RunsTheBundledExampleAndWritesJson) {
  const char* env = std::getenv("ZAV_SOURCE_DIR");  // set by CTest
  const fs::path source = env ? fs::path(env) : build_dir().parent_path();
  const fs::path json = dir_ / "run.json";
  const QuorRun r = run_quor((source / "examples" / "onesample.qor").string() + " --json " + json.string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Module \"zavborva\""), std::string::npos) << r.err;
  std::ifstream in(json);
  const nlohmann::json doc = nlohmann::json::parse(in);
  ASSERT_EQ(doc["steps"].size(), 1u);
  EXPECT_EQ(doc["steps"][0]["procedure"], "BORVA");
  EXPECT_TRUE(doc["steps"][0]["return_code"].is_number_integer());
  EXPECT_TRUE(doc["steps"][0]["log"].is_array());
  EXPECT_TRUE(doc["steps"][0]["outputs"].is_array());
}

TEST_F(Quor, UnreadableProgramsAndBadOptionsExitWithTwo) {
  const fs::path unclosed = write("unclosed.qor", "borva data=a; /* no end");
  const fs::path good = write("good.qor", "borva data=a; run;");
  struct Case {
    std::string arguments;
    std::string says;
  };
  const Case cases[] = {
      {unclosed.string(), "not closed"},
      {(dir_ / "missing.qor").string(), "cannot read"},
      {good.string() + " --graphics maybe", "graphics"},
      {good.string() + " --option NOEQUALS", "NAME=VALUE"},
      {"", "program"},
  };
  for (const Case& c : cases) {
    const QuorRun r = run_quor(c.arguments);
    EXPECT_EQ(r.status, 2) << c.arguments;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.arguments << ": " << r.err;
  }
}

TEST_F(Quor, HelpExitsWithZero) { EXPECT_EQ(run_quor("--help").status, 0); }

}  // namespace
