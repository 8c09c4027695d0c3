// The output folder's page and the texts of graph files: invalid UTF-8
// replaced as the Unicode standard recommends (each maximal invalid subpart
// as one U+FFFD), the page escaped and whole after every output, graph file
// names carrying their BY group, graph texts made valid before drawing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "output/utf8_text.h"
#include "render/graph_files.h"
#include "render/run_page.h"

namespace platform::render {
namespace {

namespace fs = std::filesystem;

const std::string kFffd = "\xEF\xBF\xBD";

// Expected texts from the Unicode standard's practice for U+FFFD
// substitution (chapter 3, "U+FFFD Substitution of Maximal Subparts").
TEST(Utf8Text, ReplacesEachMaximalInvalidSubpart) {
  struct Case {
    const char* what;
    std::string text;
    std::string replaced;
  };
  const Case cases[] = {
      {"ASCII", "abc", "abc"},
      {"valid two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a Latin-1 byte", "caf\xE9", "caf" + kFffd},
      {"a lone continuation byte", "a\x80" "b", "a" + kFffd + "b"},
      {"a sequence cut by ASCII", "\xE2\x82x", kFffd + "x"},
      {"a sequence cut by the end", "ab\xE2\x82", "ab" + kFffd},
      {"an overlong form", "\xC0\xAF", kFffd + kFffd},
      {"a surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
      {"past U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"0xFF", "\xFF", kFffd},
      {"NUL and controls stay", std::string("a\0b\x01", 4), std::string("a\0b\x01", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(output::utf8_replaced(c.text), c.replaced);
    EXPECT_EQ(output::is_valid_utf8(c.text), c.text == c.replaced);
  }
}

TEST(RunPageText, EscapesMarkupControlsAndInvalidBytes) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"<b>x</b> & \"y\"", "&lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot;"},
      {"caf\xE9", "caf" + kFffd},
      {std::string("a\0b\x1b[31m\x7f", 9), "a\\x00b\\x1B[31m\\x7F"},
      {"<\xFF>", "&lt;" + kFffd + "&gt;"},
  };
  for (const Case& c : cases) EXPECT_EQ(html_escape(c.text), c.shown) << c.text;
}

TEST(GraphFileStem, CarriesTheByGroup) {
  auto by = [](std::string name, std::string formatted) {
    data::ByValue v;
    v.name = std::move(name);
    v.formatted = std::move(formatted);
    return v;
  };
  struct Case {
    output::ByGroup group;
    std::string stem;
  };
  const Case cases[] = {
      {{}, "s1-g03-Histogram"},
      {{by("dose", "0.5")}, "s1-g03-Histogram-dose_0.5"},
      {{by("dose", "0.5"), by("sex", "F")}, "s1-g03-Histogram-dose_0.5-sex_F"},
      {{by("site", "../../etc x")}, "s1-g03-Histogram-site_.._.._etc_x"},
      {{by("g", "caf\xE9 au lait")}, "s1-g03-Histogram-g_caf_au_lait"},
  };
  for (const Case& c : cases) EXPECT_EQ(graph_file_stem(1, 3, "Histogram", c.group), c.stem);
  // However long the values, the name stays within what a folder takes.
  EXPECT_LE(graph_file_stem(1, 3, "Histogram", {by("g", std::string(500, 'x'))}).size(), 120u);
}

class PageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("page_test_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string html_text() const {
    std::ifstream in(dir_ / "index.html", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
};

// After every output the file is a whole page holding it, its groups and
// its step closed; a link planted under the page's name is replaced.
TEST_F(PageFiles, IsAWholePageAfterEveryOutput) {
  const fs::path outside = dir_ / "outside.txt";
  std::ofstream(outside) << "keep";
  fs::create_symlink(outside, dir_ / "index.html");
  output::TableInstance table;
  table.name = "Statistics";
  table.label = "Statistics";
  table.path = {"y"};
  output::ColumnRecord column;
  column.name = "N";
  column.label = "N";
  column.type = zav::COLUMN_DOUBLE;
  table.columns = {column};
  table.rows = {{output::Cell{false, 3, ""}}};
  output::NoteRecord note;
  note.text = "a note";
  note.path = {"y", "inner"};
  RunPage page(dir_.string());
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_FALSE(fs::is_symlink(dir_ / "index.html"));
  std::ifstream kept(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");

  const std::string end = "</body></html>\n";
  auto ends_whole = [&](const std::string& html, const std::string& closers) {
    return html.size() >= closers.size() && html.compare(html.size() - closers.size(), closers.size(), closers) == 0;
  };
  EXPECT_TRUE(ends_whole(html_text(), "<h1>quor output</h1>\n" + end));
  page.begin_step("BORVA data=d h0=<2>;");
  EXPECT_NE(html_text().find("<pre class=\"statement\">BORVA data=d h0=&lt;2&gt;;</pre>"), std::string::npos);
  EXPECT_TRUE(ends_whole(html_text(), "</pre>\n</section>\n" + end));
  page.add_output(table);
  EXPECT_TRUE(ends_whole(html_text(), "</table>\n</div>\n</section>\n" + end));
  page.add_output(note);
  EXPECT_TRUE(ends_whole(html_text(), "<p class=\"note\">a note</p>\n</div>\n</div>\n</section>\n" + end));
  page.end_step(0);
  EXPECT_TRUE(ends_whole(html_text(), "</div>\n</div>\n<p class=\"rc\">Return code 0</p>\n</section>\n" + end));
  ASSERT_TRUE(page.finish());
  const std::string html = html_text();
  EXPECT_EQ(html.find(end), html.size() - end.size());  // the end tags once
}

// A message stands after the outputs opened before it was logged: at once
// when they are on the page, else after the last of them (a table still
// open when the message came), and before anything opened after it; at the
// step's end, whatever is left. Its BY group gets its BY line.
TEST_F(PageFiles, MessagesStandAfterTheOutputsOpenedBeforeThem) {
  auto table_named = [](const std::string& label) {
    output::TableInstance t;
    t.name = t.label = label;
    t.path = {"y"};
    return t;
  };
  const output::ByGroup south = {data::ByValue{"site", false, false, 0, "South", "South"}};
  RunPage page(dir_.string(), "run.qor");
  page.begin_step("BORVA data=d;");
  page.add_message({"NOTE", "before any output", {}, {}}, 0);
  page.add_message({"WARNING", "while the first table was open", {}, {"y"}}, 1);
  page.add_output(table_named("First"));
  page.add_output(table_named("Second"));
  page.add_message({"ERROR", "in the group that failed", south, {"y"}}, 3);  // after an output still to come
  page.add_output(output::DataObjectRecord{});  // counted, not shown
  page.end_step(1008);
  const platform::Status finished = page.finish();
  ASSERT_TRUE(finished) << finished.error().why;
  const std::string html = html_text();
  const char* order[] = {"<title>run.qor</title>", "<h1>run.qor</h1>", "href=\"#step-1-by-1\">site=South &#x2716; ERROR",
                         "before any output", "<caption>First</caption>", "&#x26A0; WARNING:</span> while the first",
                         "<caption>Second</caption>", "<p class=\"by\" id=\"step-1-by-1\">site=South</p>",
                         "&#x2716; ERROR:</span> in the group that failed", "Return code 1008"};
  std::size_t at = 0;
  for (const char* text : order) {
    const std::size_t found = html.find(text, at);
    ASSERT_NE(found, std::string::npos) << text << " after byte " << at << " of\n" << html;
    at = found;
  }
}

// Graph texts and the character cells of its data objects are made valid
// before drawing; valid objects are drawn from as they are.
TEST(GraphTexts, InvalidBytesBecomeReplacementCharacters) {
  output::GraphRecord graph;
  graph.label = "Plot of caf\xE9";
  graph.dynamics = {{"_BYLINE", output::AttributeValue{zav::ITEM_TEXT, 0, 0.0, "g=caf\xE9"}}};
  output::ColumnRecord level;
  level.name = "Class";
  level.type = zav::COLUMN_CHARACTER;
  level.length = 4;
  output::DataObjectRecord bad, good;
  bad.name = good.name = "Obs";
  bad.columns = good.columns = {level};
  bad.rows = output::CellRows(bad.columns);
  bad.rows.push_back({output::Cell{true, 0, "caf\xE9"}});
  good.rows = output::CellRows(good.columns);
  good.rows.push_back({output::Cell{true, 0, "tea "}});
  std::vector<const output::DataObjectRecord*> objects = {&bad, &good, nullptr};
  std::vector<output::DataObjectRecord> copies;
  const output::GraphRecord shown = graph_with_valid_texts(graph, &objects, &copies);
  EXPECT_EQ(shown.label, "Plot of caf" + kFffd);
  EXPECT_EQ(shown.dynamics[0].value.text, "g=caf" + kFffd);
  ASSERT_NE(objects[0], &bad);
  EXPECT_EQ(objects[0]->rows.cell(0, 0).text.substr(0, 6), "caf" + kFffd);
  EXPECT_EQ(objects[1], &good);
  EXPECT_EQ(objects[2], nullptr);
}

}  // namespace
}  // namespace platform::render
