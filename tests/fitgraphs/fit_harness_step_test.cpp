// The fit harness program's fit step end to end: it fits a small CSV,
// writes the graphs it made as SVG and PNG files with the run's index.html,
// and refuses what it cannot read.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/build_dir.h"

namespace {

namespace fs = std::filesystem;

using zav_test::build_dir;

std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class FitHarnessStep : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("fit_harness_test_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    std::ofstream(dir_ / "plants.csv") << "y,x,a\n3.1,1,p\n4.0,2,q\n5.2,3,p\n6.1,4,q\n6.8,5,p\n8.2,6,q\n8.9,7,p\n10.1,8,q\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program's fit step; its exit status, and its standard output
  // split into lines.
  int run(const std::string& arguments, std::vector<std::string>* lines = nullptr) {
    const fs::path out = dir_ / "stdout.txt";
    const std::string command = (build_dir() / "tests" / "fit_harness").string() + " fit " + arguments + " >" +
                                out.string() + " 2>" + (dir_ / "stderr.txt").string();
    const int raw = std::system(command.c_str());
    if (lines) {
      std::istringstream in(read(out));
      for (std::string line; std::getline(in, line);) lines->push_back(line);
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  fs::path dir_;
};

TEST_F(FitHarnessStep, WritesEachGraphAsSvgAndPngWithTheIndexPage) {
  for (const char* options : {"", "--options fitstyle=1 clm cli alpha=0.1", "--class a --options nopanels"}) {
    SCOPED_TRACE(options);
    const std::string model = std::string(options).find("--class") != std::string::npos ? "y = a" : "y = x";
    fs::remove_all(dir_ / "out");
    std::vector<std::string> lines;
    ASSERT_EQ(run("--data " + (dir_ / "plants.csv").string() + " --model \"" + model + "\" " + options + " --out " +
                  (dir_ / "out").string(),
                  &lines),
              0)
        << read(dir_ / "stderr.txt");
    ASSERT_TRUE(fs::exists(dir_ / "out" / "index.html"));
    const std::string page = read(dir_ / "out" / "index.html");
    // The estimates of the fit, then one line per file written.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("Estimate"), std::string::npos);
    int svg = 0, png = 0;
    for (const std::string& line : lines) {
      if (line.size() < 4 || (line.substr(line.size() - 4) != ".svg" && line.substr(line.size() - 4) != ".png"))
        continue;
      EXPECT_TRUE(fs::exists(line)) << line;
      EXPECT_GT(fs::file_size(line), 0u) << line;
      (line.substr(line.size() - 4) == ".svg" ? svg : png) += 1;
      if (line.substr(line.size() - 4) == ".png") {
        EXPECT_NE(page.find(fs::path(line).filename().string()), std::string::npos) << "the page shows " << line;
      }
    }
    EXPECT_EQ(svg, png) << "one SVG and one PNG per graph";
  }
}

TEST_F(FitHarnessStep, RefusesWhatItCannotRead) {
  const std::string data = " --data " + (dir_ / "plants.csv").string();
  const std::string out = " --out " + (dir_ / "out").string();
  EXPECT_EQ(run("--model \"y = x\"" + out), 2) << "no data";
  EXPECT_EQ(run(data + " --model \"y = x\""), 2) << "no folder";
  EXPECT_EQ(run(" --data " + (dir_ / "none.csv").string() + " --model \"y = x\"" + out), 2) << "no such file";
  EXPECT_EQ(run(data + " --model \"y x\"" + out), 2) << "no equals sign";
  EXPECT_EQ(run(data + " --model \"y = x\" --options fitstyle=9" + out), 2);
  EXPECT_EQ(run(data + " --model \"y = x\" --options shiny" + out), 2);
  EXPECT_EQ(run(data + " --model \"y = x\" --out " + (dir_ / "plants.csv").string()), 2) << "a file as the folder";
}

}  // namespace
