// quor end to end: the built host program loads the module, runs a program
// file and reports through its exit status, log and --json document.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/build_dir.h"

namespace {

namespace fs = std::filesystem;

using zav_test::build_dir;

struct QuorRun {
  int status;
  std::string err;
};

// The system's font configuration with a cache folder of this test
// process's own first. fontconfig writes the caches it makes into the first
// folder it may write: a quor run cut short by a memory limit or a failed
// allocation could otherwise rewrite the system's cache (as root it may)
// without fonts, and every later graph on the machine would lose them.
class PrivateFontCache {
 public:
  PrivateFontCache() : dir_(fs::temp_directory_path() / ("quor_test_fonts_" + std::to_string(getpid()))) {
    fs::create_directories(dir_ / "cache");
    std::ofstream(dir_ / "fonts.conf") << "<?xml version=\"1.0\"?>\n"
                                          "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                                          "<fontconfig>\n  <cachedir>"
                                       << (dir_ / "cache").string()
                                       << "</cachedir>\n"
                                          "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                                          "</fontconfig>\n";
  }
  ~PrivateFontCache() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string file() const { return (dir_ / "fonts.conf").string(); }

 private:
  fs::path dir_;
};

// Runs quor with arguments; captures standard error. `before` is shell
// text run first in the same shell (a limit); quor's standard output goes
// through `pipe` when one is given (the pipeline fails when quor does).
QuorRun run_quor(const std::string& arguments, const std::string& before = "", const std::string& pipe = "") {
  static const PrivateFontCache fonts;
  const fs::path err = fs::temp_directory_path() / ("quor_test_err_" + std::to_string(getpid()));
  // Standard output goes where the arguments send it, else nowhere.
  const bool sends_out = arguments.find('>') != std::string::npos;
  const std::string quor = (build_dir() / "app" / "quor").string() + " " + arguments + " 2>" + err.string();
  std::string command = "export FONTCONFIG_FILE=" + fonts.file() + "; " + before + quor +
                        (pipe.empty() ? (sends_out ? "" : " >/dev/null") : " | " + pipe);
  if (!pipe.empty()) command = "bash -o pipefail -c '" + command + "'";
  const int raw = std::system(command.c_str());
  std::ifstream in(err);
  std::stringstream s;
  s << in.rdbuf();
  fs::remove(err);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, s.str()};
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The document quor streams is nlohmann's own layout of the values it holds
// (indent 1, its number text), ending in a newline.
bool is_nlohmann_layout(const std::string& text) {
  const nlohmann::json doc = nlohmann::json::parse(text);
  // Every object's members in name order (nlohmann's maps), but for each
  // step's outputs, which come first.
  nlohmann::ordered_json steps = nlohmann::ordered_json::array();
  for (const nlohmann::json& step : doc["steps"]) {
    nlohmann::ordered_json s;
    s["outputs"] = step["outputs"];
    for (const auto& [name, value] : step.items())
      if (name != "outputs") s[name] = value;
    steps.push_back(s);
  }
  nlohmann::ordered_json want;
  want["steps"] = steps;
  return text == want.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

class Quor : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quor_test_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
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
  // Where the module was loaded from is logged only when asked for.
  EXPECT_EQ(r.err.find("Module \"zavborva\""), std::string::npos) << r.err;
  for (const auto& [before, option] : {std::pair{"", " --verbose"}, std::pair{"QUOR_VERBOSE=1 ", ""}}) {
    const QuorRun v = run_quor((source / "examples" / "onesample.qor").string() + option, before);
    EXPECT_EQ(v.status, 0) << v.err;
    EXPECT_EQ(v.err.rfind("NOTE: Module \"zavborva\" loaded from ", 0), 0u) << before << option << ": " << v.err;
  }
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

// The --json documents of every bundled example, and of runs whose logs
// hold the other kinds of entries (a statement echo with its marker under a
// syntax error, a failing step), are valid under the document's schema; a
// document that breaks it is found.
TEST_F(Quor, JsonDocumentsFollowTheSchema) {
  const char* env = std::getenv("ZAV_SOURCE_DIR");  // set by CTest
  const fs::path source = env ? fs::path(env) : build_dir().parent_path();
  const fs::path schema = source / "app" / "run-document.schema.json";
  const fs::path validator = source / "tests" / "app" / "validate_run_json.py";
  auto validate = [&](const std::vector<fs::path>& documents) {
    std::string command = "/usr/bin/python3 " + validator.string() + " " + schema.string();
    for (const fs::path& d : documents) command += " " + d.string();
    const fs::path report = dir_ / "report.txt";
    const int raw = std::system((command + " > " + report.string() + " 2>&1").c_str());
    std::ifstream in(report);
    std::stringstream s;
    s << in.rdbuf();
    return std::make_pair(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, s.str());
  };
  std::vector<fs::path> documents;
  for (const auto& entry : fs::directory_iterator(source / "examples")) {
    if (entry.path().extension() != ".qor") continue;
    const fs::path json = dir_ / (entry.path().stem().string() + ".json");
    const QuorRun r = run_quor(entry.path().string() + " --out " + (dir_ / "out").string() + " --json " + json.string());
    EXPECT_EQ(r.status, 0) << entry.path() << r.err.substr(0, 2000);
    EXPECT_TRUE(is_nlohmann_layout(file_text(json))) << entry.path();
    documents.push_back(json);
  }
  ASSERT_GE(documents.size(), 4u);
  write("dose.csv", "dose,y\n0.5,4.1\n0.5,5.2\n2,7.4\n2,8.1\n");
  write("sites.csv", "site,g,y\nNorth,a,1\nNorth,b,2\nSouth,a,1\nSouth,b,2\nSouth,c,3\n");
  const fs::path faults = write("faults.qor", "borva data=dose h0=1e999; var y; run; borva data=dose; by dose; var y; run;"
                                                " borva data=nosuch; var y; run;"
                                                " borva data=sites; by site; class g; var y; run;");
  const fs::path json = dir_ / "faults.json";
  EXPECT_EQ(run_quor(faults.string() + " --json " + json.string()).status, 1);
  {
    std::ifstream in(json);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("\"severity\": \"TEXT\""), std::string::npos);  // the echo and marker lines are there
    EXPECT_NE(text.find("\"formatted\": \"South\""), std::string::npos);   // the failed group's ERROR
    EXPECT_TRUE(is_nlohmann_layout(text));
  }
  documents.push_back(json);
  const auto [status, report] = validate(documents);
  EXPECT_EQ(status, 0) << report;

  const fs::path bad = write("bad.json", R"({"steps": [{"procedure": "BORVA", "return_code": 0, "outputs": [],
      "log": [{"catalog": 129, "number": 913, "severity": "TEXT", "text": "an echo cannot have a catalogue"}]}]})");
  const auto [bad_status, bad_report] = validate({bad});
  EXPECT_EQ(bad_status, 1) << bad_report;
  // A log entry names a BY group only inside one: never an empty group.
  const fs::path no_group = write("no_group.json", R"({"steps": [{"procedure": "BORVA", "return_code": 0, "outputs": [],
      "log": [{"by": [], "catalog": 129, "number": 913, "severity": "NOTE", "text": "ended"}]}]})");
  const auto [no_group_status, no_group_report] = validate({no_group});
  EXPECT_EQ(no_group_status, 1) << no_group_report;
  // A table's columns_id names columns given earlier in the document, once,
  // and its rows have a cell for each of them.
  const std::string table_head =
      R"({"kind": "table", "name": "T", "template": "t", "label": "T", "path": [], "titles": [], "dynamics": {}, "by": [], )";
  const std::string described = table_head + R"("columns": [{"name": "a", "label": "a", "type": "number", "format": "8.2"}], )";
  auto document = [](const std::string& outputs) {
    return R"({"steps": [{"procedure": "BORVA", "return_code": 0, "log": [], "outputs": [)" + outputs + "]}]}";
  };
  const struct {
    const char* name;
    std::string text;
    int status;
  } references[] = {
      {"referred.json", document(described + R"("columns_id": 0, "rows": [[1]]}, )" + table_head + R"("columns_id": 0, "rows": [[2], [3]]})"), 0},
      {"dangling.json", document(table_head + R"("columns_id": 0, "rows": [[1]]})"), 1},
      {"twice.json", document(described + R"("columns_id": 0, "rows": [[1]]}, )" + described + R"("columns_id": 0, "rows": [[1]]})"), 1},
      {"skipped.json", document(described + R"("columns_id": 1, "rows": [[1]]})"), 1},
      {"short_row.json", document(described + R"("columns_id": 0, "rows": [[1]]}, )" + table_head + R"("columns_id": 0, "rows": [[]]})"), 1},
  };
  for (const auto& c : references) {
    const auto [reference_status, reference_report] = validate({write(c.name, c.text)});
    EXPECT_EQ(reference_status, c.status) << c.name << ": " << reference_report;
  }
}

// The graphs of every BY group draw from that group's own data, also after
// the graph data of the groups before are let go: the pictures of the last
// BY group are those of its observations run alone (as the one BY group of
// a data set, so that the same BY line is drawn under the titles).
TEST_F(Quor, GraphsOfLaterByGroupsDrawTheirOwnData) {
  write("dose.csv", "dose,y\n0.5,4.1\n0.5,5.2\n0.5,6.3\n0.5,5.0\n2,7.4\n2,8.1\n2,9.9\n2,8.8\n");
  write("dose2.csv", "dose,y\n2,7.4\n2,8.1\n2,9.9\n2,8.8\n");
  const fs::path program =
      write("groups.qor", "borva data=dose; by dose; var y; run; borva data=dose2; by dose; var y; run;");
  const fs::path out = dir_ / "out";
  ASSERT_EQ(run_quor(program.string() + " --data " + dir_.string() + " --out " + out.string()).status, 0);
  for (const auto& [by_group, alone] :
       {std::pair{"s1-g03-SummaryPanel-dose_2.png", "s2-g01-SummaryPanel-dose_2.png"},
        std::pair{"s1-g04-QQPlot-dose_2.png", "s2-g02-QQPlot-dose_2.png"}}) {
    const std::string drawn = file_text(out / by_group);
    EXPECT_FALSE(drawn.empty()) << by_group;
    EXPECT_TRUE(drawn == file_text(out / alone)) << by_group << " against " << alone;
  }
}

// The FREQ and WEIGHT notes of an analysis stand under its titles and BY
// line, above its tables, in the listing and on index.html alike; a BY line
// is printed once under each block of titles, never above the titles too.
// Each listing line that matters is read as a token: "T" the procedure's
// title, "V:x" its variable heading, "BY:x" a BY line, "F" and "W" the
// notes, "S" a Statistics table (the page: the same from its title, BY,
// note and caption elements, in page order).
TEST_F(Quor, NotesStandUnderTheTitlesAndByLineOfTheirAnalysis) {
  write("clinic.csv",
        "site,g,y,z,f,w\n"
        "North,a,1,2,1,1\nNorth,a,2,3,2,1\nNorth,a,4,3,1,2\nNorth,b,3,5,1,1\nNorth,b,5,6,2,1\nNorth,b,6,4,1,2\n"
        "South,a,2,1,1,1\nSouth,a,3,3,2,2\nSouth,a,5,2,1,1\nSouth,b,4,6,3,1\nSouth,b,7,5,1,1\nSouth,b,6,4,1,2\n");
  auto tokens_of_listing = [](const std::string& text) {
    std::vector<std::string> tokens;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      const size_t b = line.find_first_not_of(' ');
      if (b == std::string::npos) continue;
      const std::string s = line.substr(b);
      if (s == "The BORVA Procedure") tokens.push_back("T");
      if (s.rfind("Variable:  ", 0) == 0) tokens.push_back("V:" + s.substr(11));
      if (s[0] == '-' && s.find(" site=") != std::string::npos) {
        const size_t at = s.find("site=") + 5;
        tokens.push_back("BY:" + s.substr(at, s.find(' ', at) - at));
      }
      if (s.rfind("Frequency variable: ", 0) == 0) tokens.push_back("F");
      if (s.rfind("Weight variable: ", 0) == 0) tokens.push_back("W");
      if (s == "Statistics") tokens.push_back("S");
    }
    return tokens;
  };
  auto tokens_of_page = [](const std::string& html) {
    std::vector<std::string> tokens;
    const std::pair<const char*, const char*> marks[] = {{"<p class=\"title\">", "</p>"},
                                                         {"<p class=\"by\" ", "</p>"},
                                                         {"<p class=\"note\">", "</p>"},
                                                         {"<caption>", "</caption>"}};
    for (size_t at = 0;;) {
      size_t next = std::string::npos, kind = 0;
      for (size_t k = 0; k < std::size(marks); ++k) {
        const size_t found = html.find(marks[k].first, at);
        if (found < next) next = found, kind = k;
      }
      if (next == std::string::npos) return tokens;
      size_t begin = next + std::strlen(marks[kind].first);
      if (kind == 1) begin = html.find('>', begin) + 1;
      const size_t end = html.find(marks[kind].second, begin);
      const std::string s = html.substr(begin, end - begin);
      at = end;
      if (kind == 0 && s == "The BORVA Procedure") tokens.push_back("T");
      if (kind == 0 && s.rfind("Variable:  ", 0) == 0) tokens.push_back("V:" + s.substr(11));
      if (kind == 1) tokens.push_back("BY:" + s.substr(s.find('=') + 1));
      if (kind == 2) tokens.push_back(s.rfind("Frequency", 0) == 0 ? "F" : "W");
      if (kind == 3 && s == "Statistics") tokens.push_back("S");
    }
  };
  using Tokens = std::vector<std::string>;
  struct Case {
    const char* item;
    std::string program;
    Tokens listing;
    Tokens page;  // the page shows the titles again under each BY line
  };
  const Case cases[] = {
      {"FREQ and WEIGHT in BY groups, two variables",
       "borva data=clinic plots=none; by site; class g; var y z; freq f; weight w; run;",
       {"T", "V:y", "BY:North", "F", "W", "S", "T", "V:z", "BY:North", "F", "W", "S",  //
        "T", "V:y", "BY:South", "F", "W", "S", "T", "V:z", "BY:South", "F", "W", "S"},
       {"BY:North", "T", "V:y", "F", "W", "S", "V:z", "F", "W", "S",  //
        "BY:South", "T", "V:y", "F", "W", "S", "V:z", "F", "W", "S"}},
      {"FREQ in BY groups, one variable", "borva data=clinic plots=none; by site; class g; var y; freq f; run;",
       {"T", "V:y", "BY:North", "F", "S", "BY:South", "F", "S"},
       {"BY:North", "T", "V:y", "F", "S", "BY:South", "T", "V:y", "F", "S"}},
      {"WEIGHT without BY groups", "borva data=clinic plots=none; class g; var y; weight w; run;",
       {"T", "V:y", "W", "S"}, {"T", "V:y", "W", "S"}},
      {"FREQ in BY groups, variables in one table",
       "borva data=clinic plots=none nobyvar; by site; class g; var y z; freq f; run;",
       {"T", "BY:North", "F", "S", "BY:South", "F", "S"}, {"BY:North", "T", "F", "S", "BY:South", "T", "F", "S"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const fs::path program = write("notes.qor", c.program);
    const fs::path out = dir_ / "out";
    fs::remove_all(out);
    const fs::path listing = dir_ / "notes.lst";
    const QuorRun r = run_quor(program.string() + " --data " + dir_.string() + " --out " + out.string() + " > " +
                               listing.string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tokens_of_listing(file_text(listing)), c.listing) << file_text(listing);
    EXPECT_EQ(tokens_of_page(file_text(out / "index.html")), c.page);
  }
}

// A BY group of three observations per line of groups.csv: g from 1 to n.
std::string by_groups_csv(int n) {
  std::string text = "g,y\n";
  for (int g = 1; g <= n; ++g) text += std::to_string(g) + ",1\n" + std::to_string(g) + ",2\n" + std::to_string(g) + ",4\n";
  return text;
}

// Every file of a folder whose name begins with a dot but the lock of an
// --out folder: the temporaries a run left.
std::vector<std::string> dot_files(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name[0] == '.' && name != ".quor.lock") names.push_back(name);
  }
  return names;
}

// Standard output or standard error a pipe its parent made non-blocking, as
// event-loop runtimes do, read only after half a second: quor waits for the
// pipe to take each write rather than failing at the first 64 KiB. The
// stream is read whole: the document parses, the listing ends with its last
// BY group's p-value (t = 2.65 on 2 DF: 0.1181, as for c(1,2,4) in R's
// t.test), the log holds every group's ERROR and the step's end.
TEST_F(Quor, NonBlockingStandardStreamsWaitForTheirReader) {
  write("groups.csv", by_groups_csv(400));
  write("sites.csv", [] {
    std::string text = "site,g,y\n";
    for (int s = 1; s <= 1000; ++s) text += std::to_string(s) + ",a,1\n" + std::to_string(s) + ",b,2\n" + std::to_string(s) + ",c,3\n";
    return text;
  }());
  write("groups.qor", "borva data=groups; by g; var y; run;");
  // 1,000 BY groups whose analyses fail: some 150 kB of ERRORs.
  write("sites.qor", "borva data=sites; by site; class g; var y; run;");
  write("slow_reader.py",
        "import fcntl, json, os, subprocess, sys, time\n"
        "quor, stream, args = sys.argv[1], sys.argv[2], sys.argv[3:]\n"
        "r, w = os.pipe()\n"
        "fcntl.fcntl(w, fcntl.F_SETFL, fcntl.fcntl(w, fcntl.F_GETFL) | os.O_NONBLOCK)\n"
        "out = w if stream != 'err' else subprocess.DEVNULL\n"
        "err = w if stream == 'err' else subprocess.DEVNULL\n"
        "p = subprocess.Popen([quor] + args, stdout=out, stderr=err)\n"
        "os.close(w)\n"
        "time.sleep(0.5)\n"
        "data = b''\n"
        "while True:\n"
        "    piece = os.read(r, 1 << 16)\n"
        "    if not piece: break\n"
        "    data += piece\n"
        "status = p.wait()\n"
        "if stream == 'json': seen = len(json.loads(data)['steps'][0]['outputs'])\n"
        "elif stream == 'out': seen = b'- g=400 -' in data and data.rstrip().endswith(b'0.1181')\n"
        "else: seen = (data.count(b'ERROR: The CLASS variable g has'), data.endswith(b'return code 112.\\n'))\n"
        "print(status, len(data) > 65536, seen)\n");
  const std::string quor = (build_dir() / "app" / "quor").string();
  const std::string groups = (dir_ / "groups.qor").string(), sites = (dir_ / "sites.qor").string();
  struct Case {
    const char* stream;
    std::string arguments;
    std::string says;  // status, more than 64 KiB read, what was read
  };
  const Case cases[] = {
      // Each BY group's Statistics, Confidence Limits and T-Tests tables.
      {"json", groups + " --json - --graphics off", "0 True 1200\n"},
      {"out", groups + " --graphics off", "0 True True\n"},
      {"err", sites + " --graphics off", "1 True (1000, True)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    const fs::path shown = dir_ / "shown.txt";
    const int raw = std::system(("/usr/bin/python3 " + (dir_ / "slow_reader.py").string() + " " + quor + " " + c.stream +
                                 " " + c.arguments + " > " + shown.string() + " 2>&1")
                                    .c_str());
    EXPECT_EQ(raw, 0);
    EXPECT_EQ(file_text(shown), c.says);
  }
}

// SIGINT, SIGTERM and SIGHUP in the middle of a run (its listing held up by
// a reader that took one byte and reads no more), and that reader going
// away (SIGPIPE at the next write), remove the run's temporary document,
// leave the document before it as it was and end quor by the signal, which
// a shell shows as 130, 143, 129 and 141.
TEST_F(Quor, InterruptedRunsLeaveNoTemporaries) {
  write("groups.csv", by_groups_csv(400));
  write("p.qor", "borva data=groups; by g; var y; run; borva data=groups; by g; var y; run;");
  write("interrupt.py",
        "import os, signal, subprocess, sys\n"
        "quor, name, args = sys.argv[1], sys.argv[2], sys.argv[3:]\n"
        "p = subprocess.Popen([quor] + args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)\n"
        "p.stdout.read(1)\n"
        "if name == 'PIPE': p.stdout.close()\n"
        "else: p.send_signal(getattr(signal, 'SIG' + name))\n"
        "print(-p.wait())\n");
  const std::string quor = (build_dir() / "app" / "quor").string();
  const fs::path doc = dir_ / "doc.json", od = dir_ / "od";
  struct Case {
    const char* signal;
    int number;
  };
  for (const Case& c : {Case{"INT", SIGINT}, Case{"TERM", SIGTERM}, Case{"HUP", SIGHUP}, Case{"PIPE", SIGPIPE}}) {
    SCOPED_TRACE(c.signal);
    std::ofstream(doc) << "an earlier document\n";
    fs::remove_all(od);
    const fs::path shown = dir_ / "shown.txt";
    const std::string command = "/usr/bin/python3 " + (dir_ / "interrupt.py").string() + " " + quor + " " + c.signal +
                                " " + (dir_ / "p.qor").string() + " --json " + doc.string() + " --out " + od.string() +
                                " > " + shown.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(file_text(shown), std::to_string(c.number) + "\n");
    EXPECT_EQ(file_text(doc), "an earlier document\n");
    EXPECT_EQ(dot_files(dir_), std::vector<std::string>{});
    EXPECT_EQ(dot_files(od), std::vector<std::string>{});
    // The page is whole as it stood.
    const std::string page = file_text(od / "index.html");
    EXPECT_EQ(page.substr(page.size() - 15), "</body></html>\n");
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // the shim comes before the sanitizer's runtime
// Memory running out outside a step, where the document's writer is made
// (the run's first allocation of a megabyte, its buffer) or at its last
// flush (the second, the piece the last text is handed over in): the memory
// ERROR, exit status 1, the temporary document removed and the one before
// kept.
TEST_F(Quor, MemoryRunningOutAroundTheDocumentLeavesNoTemporary) {
  write("groups.csv", by_groups_csv(80));
  write("p.qor", "borva data=groups; by g; var y; run;");
  const fs::path doc = dir_ / "doc.json";
  const std::string shim = (build_dir() / "tests" / "libfail_allocation_shim.so").string();
  ASSERT_TRUE(fs::exists(shim));
  struct Case {
    const char* nth;
    bool step_ran;  // the failure came after the step, which ended well
  };
  for (const Case& c : {Case{"1", false}, Case{"2", true}}) {
    SCOPED_TRACE(c.nth);
    std::ofstream(doc) << "an earlier document\n";
    const QuorRun r = run_quor((dir_ / "p.qor").string() + " --json " + doc.string(),
                               std::string("QUOR_FAIL_ALLOCATION=") + c.nth +
                                   " QUOR_FAIL_ALLOCATION_MIN=1048576 LD_PRELOAD=" + shim + " ");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ERROR: Memory ran out; the run was stopped.\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("NOTE: The BORVA step ended with return code 0.") != std::string::npos, c.step_ran) << r.err;
    EXPECT_EQ(file_text(doc), "an earlier document\n");
    EXPECT_EQ(dot_files(dir_), std::vector<std::string>{});
  }
}
#endif

// The log's file named as the document's: refused before the first step,
// as standard output's is (the outside-face table).
TEST_F(Quor, JsonOntoTheFileOfStandardErrorIsRefused) {
  write("groups.csv", by_groups_csv(2));
  write("p.qor", "borva data=groups; var y; run;");
  const fs::path log = dir_ / "log.txt";
  const std::string command = (build_dir() / "app" / "quor").string() + " " + (dir_ / "p.qor").string() + " --json " +
                              log.string() + " > /dev/null 2> " + log.string();
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 2);
  EXPECT_EQ(file_text(log), "ERROR: --json " + log.string() + " is the file standard error goes to\n");
}

// What a user meets at the host's outside face, run as a user runs quor: one
// row per behaviour, with the exit status and what the user reads (standard
// error, standard output or the --json document). The table runs in
// kOutsideFaceParts tests that ctest runs side by side (a quor run is slow
// under the sanitizers): each writes the files and runs the rows whose place
// in the table falls to it.
constexpr int kOutsideFaceParts = 8;
class QuorOutsideFace : public Quor, public ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Parts, QuorOutsideFace, ::testing::Range(0, kOutsideFaceParts));

TEST_P(QuorOutsideFace, Cases) {
  write("dose.csv", "dose,y\n0.5,4.1\n0.5,5.2\n0.5,6.3\n2,7.4\n2,8.1\n2,9.9\n");
  write("nums.csv", "a01,a02,a03\n1,2,3\n2,3,5\n4,4,4\n");
  write("big.csv", "x,y\n1,2\n1e999,3\n4,5\n");
  write("inf.csv", "x,y\n1,2\nInf,3\n4,5\n");
  write("quoted.csv", "x,y\n1,2\n2,3\n");
  write("halfmissing.csv", "g,y\na,1\na,2\nb,\nb,.\n");
  write("quoted.meta", "label \"y\" \"Why\"\n");
  write("latin.csv", "g,y\ncaf\xe9,1\ncaf\xe9,2\ncaf\xe9,4\ntea,3\ntea,5\ntea,8\n");
  fs::create_directories(dir_ / "folder.csv");
  ASSERT_EQ(mkfifo((dir_ / "pipe.csv").c_str(), 0600), 0);
  fs::create_directories(dir_ / "folder.qor");
  {
    std::ofstream groups(dir_ / "groups.csv");
    groups << "g,y\n";
    for (int g = 0; g < 400; ++g) groups << g << ",1\n" << g << ",2\n" << g << ",4\n";
  }
  // The two large files are written by the parts whose rows read them.
  const auto write_many = [&] {
    std::ofstream many(dir_ / "many.csv");
    many << "x,y\n";
    // y takes thousands of values, no whole numbers: graph data keep 8
    // bytes for each (a column of a few values would pack into a byte).
    for (int i = 0; i < 3000000; ++i) many << i % 7 << ',' << (i * 7919LL % 100003) / 4.0 << '\n';
  };
  const auto write_wide = [&] {
    // 10^4 variables of 3 rows: the step's outputs are many and small.
    std::ofstream wide(dir_ / "wide.csv");
    for (int v = 0; v < 10000; ++v) wide << (v ? "," : "") << 'v' << v;
    wide << '\n';
    for (int r = 0; r < 3; ++r) {
      for (int v = 0; v < 10000; ++v) wide << (v ? "," : "") << (v * 7 + r * 3) % 11;
      wide << '\n';
    }
  };
  write("bytes.csv", "g,y\ncaf\xe9,1\ncaf\xe9,2\ncaf\xe9,4\nt\x01" "ea,3\nt\x01" "ea,5\nt\x01" "ea,8\n");
  write("bytes.meta", "label y \"<b>Wh\xffy</b>\"\n");
  // Whether a file is valid UTF-8, and for each probe (Python escapes)
  // whether it holds it.
  write("page_check.py", "import sys\n"
                         "t = open(sys.argv[1], 'rb').read()\n"
                         "try:\n  t = t.decode('utf-8'); print('valid')\nexcept UnicodeDecodeError:\n  print('invalid'); sys.exit()\n"
                         "for p in sys.argv[2:]:\n  print('has' if p.encode().decode('unicode_escape') in t else 'lacks')\n");
  // The --json document read from standard input as a program reads it:
  // whole, and nothing but it.
  write("doc_check.py", "import json, sys\n"
                        "d = json.load(sys.stdin)\n"
                        "print('steps', len(d['steps']), [s['procedure'] for s in d['steps']],\n"
                        "      [o['by'][0]['formatted'] for o in d['steps'][1]['outputs'] if o['kind'] == 'table'][-1])\n");
  const fs::path huge = write("huge.qor", "");
  fs::resize_file(huge, (16u << 20) + 1);  // sparse: no 16 MiB written
  const std::string long_var = "borva data=dose; var " + [] {
    std::string names;
    for (int i = 0; i < 25000; ++i) names += "y ";
    return names;
  }() + "; run;";
  const std::string long_bad = "borva data=dose; var y " + std::string(100000, 'a') + "$; run;";
  // Data of the rows on data kept as given and messages that name their cause.
  write("nul.csv", std::string("g,y\na\0b,1\na\0b,2\na\0c,3\na\0c,5\n", 28));
  write("hex.csv", "x,y\n1,2\n0x10,3\n4,5\n");
  write("comma.csv", "x,y\n1,2\n2,3\n\"1,5\",3\n");
  write("d5.csv", "x,y\n1,2\n1d5,3\n");
  write("rna.csv", "\"y\"\n-5.1\nNA\n-8\n");
  write("three.csv", "g,y\na,1\nb,2\nc,3\na,4\n");
  write("freq.csv", "y,f\n1,3000000000\n2,1\n");
  write("summary.csv", "_TYPE_,y\nN,3000000000\nMEAN,1\nSTD,1\n");
  write("extreme.csv", "a,b\n1e308,-1e308\n-1e308,1e308\n1,2\n");
  write("tiny.csv", "x\n1e-160\n2e-160\n4e-160\n7e-160\n");
  write("tiny2.csv", "g,x\na,1e-160\na,2e-160\na,4e-160\na,8e-160\nb,3e-160\nb,5e-160\nb,6e-160\n");
  write("onesequence.csv", "s1,s2,p1,p2\nA,B,1,2\nA,B,2,4\nA,B,3,3\n");
  // A BY group whose analysis fails (a third CLASS level) between two that do not.
  write("sites.csv", "site,g,y\nNorth,a,1\nNorth,b,2\nNorth,a,3\nSouth,a,1\nSouth,b,2\nSouth,c,3\nWest,a,4\nWest,b,6\n");
  const std::string failing_group = "borva data=sites; by site; class g; var y; run;";
  const std::string long_number = "borva data=dose alpha=1." + std::string(100000, '0') + "; var y; run;";
  // Errors after a 3 MB comment inside the statement are each shown with
  // their repair. That the repair's work grows linearly with the statement
  // is checked, counted rather than timed, by the parser's LinearRepair
  // tests; finding each error's line from the statement's start made it
  // quadratic.
  const size_t kCommentBytes = 3000000, kBadItems = 300;
  const std::string far_errors = "borva data=dose /*" + std::string(kCommentBytes, 'x') + "*/ plots=(" + [&] {
    std::string items;
    for (size_t i = 0; i < kBadItems; ++i) items += "box() ";
    return items;
  }() + "); var y; run;";
  const std::string json = (dir_ / "run.json").string();
  const std::string two_steps = "borva data=dose; var y; run; borva data=dose; by dose; var y; run;";
  const std::string d = dir_.string(), od = (dir_ / "od").string();
  // Runs quor as the user nobody when the test runs as root, whom no
  // permission stops.
  const std::string as_nobody =
      "$( [ \"$(id -u)\" = 0 ] && echo setpriv --reuid=65534 --regid=65534 --clear-groups ) ";
  const std::string fresh_od = "rm -rf " + od + "; mkdir " + od + "; ";
  // The allocation-failure library preloaded into quor: memory that runs
  // out for every large block after the first (QUOR_FAIL_LARGE, operator
  // new) or for every large block of malloc (QUOR_FAIL_MALLOC_FROM, as
  // cairo's image surfaces are had).
  const std::string shim = "LD_PRELOAD=" + (build_dir() / "tests" / "libfail_allocation_shim.so").string() + " ";
  const std::string two_by_steps = "borva data=groups; by g; var y; run; borva data=groups; by g; var y; run;";
  enum Where { kErr, kOut, kJson, kAfter };
  struct Case {
    const char* item;
    std::string program;  // written as p.qor unless arguments name another
    std::string arguments;
    int status;
    Where where;
    std::string says;
    int times = 1;  // at least this often
    std::string before = "";  // shell text before quor
    std::string pipe = "";    // quor's standard output goes through this
    std::string after = "";   // kAfter: shell text run after quor, whose output is read
    std::string not_says = "";  // what must not be in what is read
  };
  const Case cases[] = {
      {"BY line in the listing", "borva data=dose; by dose; var y; run;", "", 0, kOut, "- dose=0.5 -"},
      {"BY group in --json", "borva data=dose; by dose; var y; run;", "--json " + json, 0, kJson,
       R"("by":[{"formatted":"2","name":"dose","value":2.0}])"},
      {"quote in a comment statement", "* it's a comment;\nborva data=dose; var y; run;", "", 0, kOut, "Variable:  y"},
      {"quote in a block comment", "/* don't */ borva data=dose; var y; run;", "", 0, kOut, "Variable:  y"},
      {"unterminated string", "borva data=dose;\n title 'open;\n var y; run;", "", 2, kErr,
       "line 2: the quoted string that starts with ' here is not closed"},
      {"unterminated comment", "borva data=dose; var y; run;\n/* open", "", 2, kErr, "line 2: the comment /* is not closed"},
      {"statement number out of range", "borva data=dose h0=1e999; var y; run;", "", 1, kErr,
       "^^^^^\nERROR: The number 1e999 is out of range"},
      {"CSV number out of range", "borva data=big; var y; run;", "", 1, kErr,
       "big.csv, line 3: field 1 (variable x): the number 1e999 is out of range"},
      {"CSV infinity", "borva data=inf; var y; run;", "", 1, kErr, "line 3: field 1 (variable x): Inf is not a finite number"},
      {"step-end note in the JSON log", "borva data=dose; var y; run;", "--json " + json, 0, kJson,
       R"("number":913,"severity":"NOTE","text":"The BORVA step ended with return code 0.")"},
      {"a failing step exits with 1", "borva data=nosuch; var y; run;", "", 1, kErr, "no data set nosuch"},
      // A repair's cost is for whoever tunes the grammar: --verbose shows it.
      {"repair NOTE without its cost", "borva data=dose alpha 0.1; var y; run;", "", 1, kErr,
       "NOTE: The statement was repaired: it was read as if \"=\" stood before \"0.1\".\n"},
      {"repair NOTE with its cost under --verbose", "borva data=dose alpha 0.1; var y; run;", "--verbose", 1, kErr,
       "NOTE: The statement was repaired: it was read as if \"=\" stood before \"0.1\" (cost 10).\n"},
      // A WARNING of one BY group names the group, as an ERROR does.
      {"WARNING of a BY group names the group", "borva data=halfmissing; by g; var y; run;", "", 0, kErr,
       "WARNING: There are no observations in y; it is not analysed. (BY group g=b)\n"},
      {"bytes that are not UTF-8 in --json", "borva data=latin; class g; var y; run;",
       "--json " + json, 0, kJson, "caf\xef\xbf\xbd"},
      {"program is a folder", "", (dir_ / "folder.qor").string(), 2, kErr, "is a folder, not a file"},
      {"program is a device", "", "/dev/zero", 2, kErr, "/dev/zero is not a regular file"},
      {"program too large", "", huge.string(), 2, kErr, "larger than 16 MiB"},
      {"byte-order mark", "\xEF\xBB\xBF" "borva data=dose; var y; run;", "", 0, kOut, "Variable:  y"},
      {"--json is the program", "borva data=dose; var y; run;", "--json " + (dir_ / "p.qor").string(), 2, kErr,
       "is the program file"},
      {"--json is a data set", "borva data=dose; var y; run;", "--json " + (dir_ / "dose.csv").string(), 2, kErr,
       "would overwrite a data set file"},
      {"--json - writes the document alone to a pipe", two_steps, "--json -", 0, kOut,
       "steps 2 ['BORVA', 'BORVA'] 2\n", 1, "", "/usr/bin/python3 " + d + "/doc_check.py"},
      {"--json - writes the document alone to a file", two_steps, "> " + d + "/std.json --json -", 0, kAfter,
       "steps 2 ['BORVA', 'BORVA'] 2\n", 1, "", "", "/usr/bin/python3 " + d + "/doc_check.py < " + d + "/std.json"},
      // 65 kB of old lines, then the document: the shell's >> opens the file
      // for appending, whose offset reads 0 while every write goes to its end.
      {"--json - appended to a file keeps the old text and adds the whole document", two_steps,
       ">> " + d + "/log.json --json -", 0, kAfter, "old text kept\nsteps 2 ['BORVA', 'BORVA'] 2\n", 1,
       "seq 1 12700 > " + d + "/old.txt; cp " + d + "/old.txt " + d + "/log.json; ", "",
       "head -c 65094 " + d + "/log.json | cmp -s - " + d + "/old.txt && echo old text kept; tail -c +65095 " + d +
           "/log.json | /usr/bin/python3 " + d + "/doc_check.py"},
      // 1<> opens the file for writing without emptying it: the document is
      // written over its start, and what is left past it is cut off.
      {"--json - over a longer file opened for reading and writing is cut at its end", two_steps,
       "1<> " + d + "/over.json --json -", 0, kAfter, "steps 2 ['BORVA', 'BORVA'] 2\n", 1,
       "seq 1 200000 > " + d + "/over.json; ", "", "/usr/bin/python3 " + d + "/doc_check.py < " + d + "/over.json"},
      // The listing would be renamed over by the document, or the log.
      {"--json is the file standard output goes to", two_steps, "> " + d + "/same.txt --json " + d + "/same.txt", 2,
       kErr, "ERROR: --json " + d + "/same.txt is the file standard output goes to\n", 1, "", "", "", "The BORVA step"},
      {"--json is the file standard output goes to, named by a link of the system", two_steps,
       "> " + d + "/same.txt --json /dev/stdout", 2, kErr, "ERROR: --json /dev/stdout is the file standard output goes to\n"},
      {"--json - leaves the log on standard error", two_steps, "--json -", 0, kErr,
       "NOTE: The BORVA step ended with return code 0.\n", 2, "", "cat >/dev/null"},
      {"--json cannot be written", "borva data=dose; var y; run;", "--json /proc/version", 2, kErr, "cannot be written"},
      {"--json write fails", "borva data=dose; var y; run;", "--json /dev/full", 1, kErr,
       "ERROR: the JSON document could not be written"},
      // The document (about 9 KB) is cut short by the file size limit, as on
      // a full disk.
      {"--json file over the size limit", "borva data=dose; var y; run;", "--json " + json, 1, kErr,
       "ERROR: the JSON document could not be written", 1, "trap '' XFSZ; ulimit -f 4; "},
      {"listing write fails", "borva data=dose; var y; run;", "> /dev/full", 1, kErr,
       "ERROR: the listing could not be written"},
      {"numbered range keeps its digits", "borva data=nums; var a01-a03; run;", "", 0, kOut, "Variable:  a03"},
      {"25,000 names in VAR", long_var, "", 0, kOut, "Variable:  y"},
      {"long bad line shown as a window", long_bad, "", 1, kErr, "..."},
      {"NUL byte in a program line", std::string("borva data=dose; var y \0 ; run;", 31), "", 1, kErr, "\\x00"},
      {"same variable in two steps keeps its heading", "borva data=dose; var y; run; borva data=dose; var y; run;",
       "", 0, kOut, "The BORVA Procedure", 2},
      {"misspelt OPTIONS", "options debgu=syn; borva data=dose; var y; run;", "", 0, kErr,
       "WARNING: The system option DEBGU is not one this host knows"},
      {"misspelt --option", "borva data=dose; var y; run;", "--option VALIDVARNAM=ANY", 0, kErr,
       "WARNING: The system option VALIDVARNAM is not one"},
      {"quoting in a companion file", "borva data=quoted; var y; run;", "", 1, kErr,
       "the variable name \"y\" is in quotes; write it without them"},
      {"command-line error", "borva data=dose; var y; run;", "--graphics maybe", 2, kErr, "ERROR: --graphics"},
      {"folder named x.csv", "borva data=folder; var y; run;", "", 1, kErr, "folder.csv: no data set folder: it is a folder"},
      {"FIFO named x.csv", "borva data=pipe; var y; run;", "", 1, kErr, "no data set pipe: it is not a regular file"},
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's shadow memory cannot live under an address-space limit
      // The graph data of 3,000,000 observations: kept, as --json reads them.
      {"running out of memory", "borva data=many; var y; run;", "--json " + json, 1, kErr,
       "ERROR: Memory ran out while the step ran", 1, "ulimit -v 120000; "},
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // their runtimes own operator new
      // The document (about 5 MB) breaks off in a step for want of its next
      // buffer: the document given up is let go without a flush, so the run
      // ends with the memory ERROR, never an abort, and the earlier document
      // stays.
      {"a document given up for want of memory ends the run with the memory ERROR", two_by_steps, "--json " + json,
       1, kErr, "ERROR: Memory ran out while the step ran", 1, shim + "QUOR_FAIL_LARGE=1048576 ", "", "",
       "terminate called"},
      {"a document given up for want of memory leaves the one before", two_by_steps, "--json " + json, 1, kAfter,
       "an earlier document", 1, "echo 'an earlier document' > " + json + "; " + shim + "QUOR_FAIL_LARGE=1048576 ",
       "", "cat " + json},
      // The summary panel's image (640 by 554 pixels, 1.4 MB) cannot be had:
      // the step ends with the memory code, not with a WARNING and exit 0.
      {"a graph not drawn for want of memory ends its step with the memory code", "borva data=dose; var y; run;",
       "--out " + od, 1, kErr, "ERROR: Memory ran out while the step ran; the step was stopped.\nNOTE: The BORVA step ended with return code 1016.", 1,
       fresh_od + shim + "QUOR_FAIL_MALLOC_FROM=1200000 ", "", "", "was not drawn"},
#endif
      // Files, folders, bytes, sizes and concurrency at the output folder.
#ifndef __SANITIZE_ADDRESS__
      // Outputs are written as they close, so memory now runs out while the step
      // runs rather than at its end; either way it is the memory ERROR, no abort.
      {"memory running out as the step's outputs are written", "borva data=wide; run;", "", 1, kErr,
       "ERROR: Memory ran out", 1, "ulimit -v 50000; ", "", "", "terminate called"},
#endif
      {"graph files over the size limit: an error, no torn file", "borva data=dose; var y; run;", "--out " + od, 1,
       kErr, "could not be written: File too large", 1, fresh_od + "ulimit -f 20; "},
      {"graph files over the size limit leave no file", "borva data=dose; var y; run;", "--out " + od, 1, kAfter,
       "index.html", 1, fresh_od + "ulimit -f 20; ", "", "ls -a " + od, ".svg"},
      {"links planted in --out are replaced, not written through", "borva data=dose; var y; run;", "--out " + od, 0,
       kAfter, "keep\nkeep2\nlinks 0", 1,
       fresh_od + "echo keep > " + d + "/t1.txt; echo keep2 > " + d + "/t2.txt; ln -s " + d + "/t1.txt " + od +
           "/index.html; ln -s " + d + "/t2.txt " + od + "/s1-g01-SummaryPanel.svg; ",
       "", "cat " + d + "/t1.txt " + d + "/t2.txt; echo links $(find " + od + " -type l | wc -l)"},
      {"--out over the program file", "borva data=dose; var y; run;", od + "/index.html --data " + d + " --out " + od,
       2, kErr, "would overwrite the program file", 1, fresh_od + "cp " + d + "/p.qor " + od + "/index.html; "},
      {"--json is the page of --out", "borva data=dose; var y; run;", "--json " + od + "/index.html --out " + od, 2,
       kErr, "is a file the run writes into --out", 1, fresh_od},
      {"--json is a graph file of --out", "borva data=dose; var y; run;",
       "--json " + od + "/s1-g01-SummaryPanel.svg --out " + od, 2, kErr, "is a file the run writes into --out", 1,
       fresh_od},
      {"--json that cannot be written whole keeps the one before", "borva data=dose; var y; run;", "--json " + json, 1,
       kAfter, "an earlier document", 1, "echo 'an earlier document' > " + json + "; ulimit -f 4; ", "",
       "cat " + json + "; ls -a " + d, ".run.json."},
      {"--json keeps the mode of the file it replaces", "borva data=dose; var y; run;", "--json " + json, 0, kAfter,
       "600 a document\n", 1, "echo old > " + json + "; chmod 0600 " + json + "; ", "",
       "stat -c %a " + json + " | tr '\\n' ' '; head -c 12 " + json + " | grep -q steps && echo a document"},
      // Root may write any file: the run is made as the user nobody, who may
      // write the folder but not the document in it.
      {"--json that its user may not write is refused before the first step", "borva data=dose; var y; run;",
       "--json " + d + "/ro/doc.json", 2, kErr, "--json " + d + "/ro/doc.json cannot be written: Permission denied", 1,
       "mkdir -p " + d + "/ro; chmod 0777 " + d + "/ro; echo old > " + d + "/ro/doc.json; chmod 0444 " + d +
           "/ro/doc.json; " + as_nobody,
       "", "", "The BORVA step"},
      {"--out under a file gives the folder's reason", "borva data=dose; var y; run;", "--out " + d + "/dose.csv/od",
       2, kErr, "ERROR: --out " + d + "/dose.csv/od: the folder cannot be made: Not a directory\n"},
      {"--out in a folder its user may not write gives the folder's reason", "borva data=dose; var y; run;",
       "--out " + d + "/locked/od", 2, kErr,
       "ERROR: --out " + d + "/locked/od: the folder cannot be made: Permission denied\n", 1,
       "mkdir -p " + d + "/locked; chmod 0755 " + d + "/locked; " + as_nobody},
      {"--json inside the --out folder it makes", "borva data=dose; var y; run;",
       "--out " + d + "/od2 --json " + d + "/od2/o.json", 0, kAfter, "index.html\no.json\n", 1,
       "rm -rf " + d + "/od2; ", "", "ls " + d + "/od2 | grep -v '^s1-'"},
      {"--json is a link to a file", "borva data=dose; var y; run;", "--json " + d + "/link.json", 2, kErr,
       "is a symbolic link", 1, "ln -sf " + d + "/t1.txt " + d + "/link.json; "},
      {"two runs into one --out folder", "borva data=dose; var y; run;", "--out " + od, 2, kErr,
       "is in use by another run", 1, fresh_od + "exec 9>" + od + "/.quor.lock; flock 9; "},
      {"--data that does not exist", "borva data=dose; var y; run;", "--data " + d + "/nosuch", 2, kErr,
       "--data " + d + "/nosuch does not exist"},
      {"--data that is a file", "borva data=dose; var y; run;", "--data " + d + "/dose.csv", 2, kErr,
       "is a file, not a folder"},
      {"bytes that are not UTF-8 are drawn", "borva data=bytes; class g; var y; run;", "--out " + od, 0, kErr,
       "graphs and tables of the run are in", 1, fresh_od, "", "", "was not drawn"},
      {"page stays UTF-8, controls shown, markup escaped", "borva data=bytes; class g; var y; run;", "--out " + od,
       0, kAfter, "valid\nhas\nhas\nhas\nlacks\nlacks", 1, fresh_od, "",
       "/usr/bin/python3 " + d + "/page_check.py " + od + R"(/index.html 'caf\ufffd' 't\\x01ea' '&lt;b&gt;' '\x01' '<b>')"},
      {"page tables show the listing's columns", "borva data=dose; var y; run;", "--out " + od, 0, kAfter,
       "<caption>Statistics</caption>\n<tr><th>N</th><th>Mean</th><th>Std Dev</th>", 1, fresh_od, "",
       "cat " + od + "/index.html"},
      {"page steps open with their statement", "borva data=dose h0=2 sides=u tost(1, 3); var y; run;",
       "--out " + od, 0, kAfter, "<pre class=\"statement\">BORVA data=dose h0=2 sides=u tost(1, 3);</pre>", 1,
       fresh_od, "", "cat " + od + "/index.html"},
      {"graph files carry their BY group", "borva data=dose; by dose; var y; run;", "--out " + od, 0, kAfter,
       "s1-g03-SummaryPanel-dose_2.svg", 1, fresh_od, "", "ls " + od},
      // The listing's reader goes away after its first byte: quor is ended
      // by SIGPIPE in the middle of the step, and the page shows what was
      // drawn before, as a whole page.
      {"page of an interrupted run", "borva data=groups plots=qq; by g; var y; run;", "--out " + od, 141, kAfter,
       "figures\n</body></html>", 1, fresh_od, "head -c 1 >/dev/null",
       "grep -c '<figure><img' " + od + "/index.html | sed 's/^[1-9][0-9]*$/figures/'; tail -c 15 " + od +
           "/index.html"},
      // The first step's listing (over 64 KiB) fills the pipe, so quor waits
      // in it until the data file has been rewritten; the second step must
      // read the new file (its variable z did not exist before).
      {"data file changed between two steps", "borva data=groups; by g; var y; run; borva data=groups; var z; run;",
       "", 0, kOut, "Variable:  z", 1, "",
       "{ dd bs=1 count=1 status=none >/dev/null; printf \"g,z\\n1,5\\n1,6\\n1,8\\n\" > " +
           (dir_ / "groups.csv").string() + "; cat; }"},
      // Data kept as given, and messages that name their cause.
      {"NUL byte in a CSV field", "borva data=nul; class g; var y; run;", "", 1, kErr,
       "nul.csv, line 2: field 1 (variable g): the value a\\x00b holds a NUL byte"},
      {"hexadecimal field makes a variable character", "borva data=hex; var x; run;", "", 1, kErr,
       "hex.csv, line 3, field 1 holds 0x10, which is not a number"},
      {"decimal comma makes a variable character", "borva data=comma; var x; run;", "", 1, kErr,
       "comma.csv, line 4, field 1 holds 1,5, which is not a number"},
      {"exponent letter d makes a variable character", "borva data=d5; var y x; run;", "", 1, kErr,
       "NOTE: Variable x is character because " + (dir_ / "d5.csv").string() + ", line 3, field 1 holds 1d5"},
      // R's write.csv writes NA for a missing value.
      {"NA makes a variable character and says how to write a missing value", "borva data=rna; var y; run;", "", 1,
       kErr, "NOTE: Variable y is character because " + (dir_ / "rna.csv").string() +
                 ", line 3, field 1 holds NA, which is not a number; a missing value is an empty field or ., not NA.\n"},
      {"third CLASS level names the variable", "borva data=three; class g; var y; run;", "", 1, kErr,
       "ERROR: The CLASS variable g has more than two levels, the first three found being a, b and c; these "
       "observations are not analysed."},
      {"frequency sum beyond the degrees of freedom names the variable", "borva data=freq; freq f; var y; run;", "", 0,
       kErr, "NOTE: The frequency sum of y gives more than 2147483647 degrees of freedom"},
      {"summary N beyond the degrees of freedom", "borva data=summary; var y; run;", "", 0, kErr,
       "NOTE: The total of N of y gives more than 2147483647 degrees of freedom"},
      {"paired differences past the largest double are shown missing", "borva data=extreme; paired a*b; run;", "", 0,
       kErr, "NOTE: These results of a - b are too large to compute and are shown missing: the standard deviation,"},
      {"crossover of one sequence says why its tests are missing",
       "borva data=onesequence; var p1 p2 / crossover=(s1 s2); run;", "", 0, kErr,
       "NOTE: Every crossover subject shows the same treatment sequence"},
      {"failed BY group gets its BY line in the listing", failing_group, "", 1, kOut,
       "- site=South -"},
      {"failed BY group's log entry carries the group in --json", failing_group, "--json " + json, 1, kJson,
       R"({"by":[{"formatted":"South","name":"site","value":"South"}],"catalog":181,"number":8,"severity":"ERROR")"},
      {"failed BY group's ERROR names the group", failing_group, "", 1, kErr,
       "ERROR: The CLASS variable g has more than two levels, the first three found being a, b and c; these "
       "observations are not analysed. (BY group site=South)\n"},
      // R: t.test(c(1,2,4,7)*1e-160*1e300) gives t = 2.6457513110645903, df = 3
      {"squared deviations below the normal range", "borva data=tiny; var x; run;", "--json " + json, 0, kJson,
       R"(["x",2.64575131106459)"},
      // R: t.test(c(1,2,4,8)*1e-160*1e150, c(3,5,6)*1e-160*1e150, var.equal=TRUE) gives t = -0.46425488374246771
      {"two-sample squared deviations below the normal range", "borva data=tiny2; class g; var x; run;",
       "--json " + json, 0, kJson, R"(["x","Pooled","Equal",-0.464254883742)"},
      {"100,000-digit number cut in its error", long_number, "", 1, kErr,
       "ERROR: The value 1." + std::string(62, '0') + "... is out of range"},
      {"syntax repair far into a long statement", far_errors, "", 1, kErr,
       "NOTE: The statement was repaired: it was read", 20},
  };
  for (const Case& c : cases) {
    if ((&c - cases) % kOutsideFaceParts != GetParam()) continue;
    SCOPED_TRACE(c.item);
    if (c.program.find("data=many") != std::string::npos && !fs::exists(dir_ / "many.csv")) write_many();
    if (c.program.find("data=wide") != std::string::npos && !fs::exists(dir_ / "wide.csv")) write_wide();
    fs::remove(json);
    const fs::path program = write("p.qor", c.program);
    const bool own_program = !c.arguments.empty() && c.arguments[0] == '/';
    const std::string out = (dir_ / "out.lst").string();
    const bool redirects = c.arguments.rfind(">", 0) == 0 || c.arguments.rfind("1<>", 0) == 0;
    const QuorRun r = c.pipe.empty() ? run_quor((own_program ? "" : program.string() + " ") + c.arguments +
                                                    (redirects ? "" : " > " + out),
                                                c.before)
                                     : run_quor(program.string() + " " + c.arguments, c.before, c.pipe + " > " + out);
    EXPECT_EQ(r.status, c.status) << r.err.substr(0, 2000);
    std::string seen = r.err;
    if (c.where == kOut) {
      std::ifstream in(out);
      seen.assign(std::istreambuf_iterator<char>(in), {});
    } else if (c.where == kJson) {
      std::ifstream in(json);
      const nlohmann::json doc = nlohmann::json::parse(in);  // must be valid JSON
      seen = doc.dump();
    } else if (c.where == kAfter) {
      const fs::path shown = dir_ / "after.txt";
      std::system(("{ " + c.after + "; } > " + shown.string() + " 2>&1").c_str());
      seen = file_text(shown);
    }
    int found = 0;
    for (std::size_t at = seen.find(c.says); at != std::string::npos; at = seen.find(c.says, at + 1)) ++found;
    EXPECT_GE(found, c.times) << seen.substr(0, 3000);
    if (!c.not_says.empty()) {
      EXPECT_EQ(seen.find(c.not_says), std::string::npos) << seen.substr(0, 3000);
    }
    EXPECT_LT(r.err.size(), 200000u);  // no flood of messages
  }
}

}  // namespace
