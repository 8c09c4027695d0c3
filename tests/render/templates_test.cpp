// The template table and the renderer over hand-made graphs of every
// design: every template name the module emits has a template, every
// fixture graph agrees with its template (check_graph), a dynamic naming a
// column that is not there is caught, and each template draws one SVG and
// one PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <set>

#include "host_api.h"
#include "output/json_output.h"
#include "render/cairo_renderer.h"
#include "render/graph_files.h"
#include "render/graph_inputs.h"
#include "render/run_page.h"
#include "render/template_sets.h"
#include "render/template_table.h"
#include "render/graph_fixtures.h"

namespace platform::render {
namespace {

using zav_test::DesignFixture;

// Builds the fixtures anew on each call and returns them by value. A range-for over the result
// keeps the vector alive for the whole loop, so references to its graphs hold only inside it.
std::vector<DesignFixture> all_fixtures() {
  return {zav_test::one_sample_fixture(), zav_test::paired_fixture(), zav_test::two_sample_fixture(),
          zav_test::crossover_fixture()};
}

using zav_test::objects_of;

TEST(TemplateTable, EveryEmittedTemplateNameHasATemplate) {
  // The template short names of the one-sample, paired, two-sample and
  // crossover graph lists, prefixed with the product path.
  const char* emitted[] = {"Summary1", "HistDens1", "Box1", "Interval", "QQ1", "ProfilesP", "AgreementP",
                           "Summary2", "HistDens2", "Box2", "QQ2", "HistDensC", "BoxC",
                           "ProfilesOverTreatmentC", "ProfilesOverPeriodC", "AgreementOfTreatments",
                           "AgreementOfPeriods", "QQC"};
  for (const char* name : emitted) {
    const std::string full = std::string("Quor.Borva.Graphics.") + name;
    const Template* t = find_template(full);
    // Fatal rather than EXPECT, since the next line dereferences t.
    ASSERT_NE(t, nullptr) << full;
    // A template has one plot for each cell of its grid, so 2 rows by 1 column needs exactly 2
    // plots. The cast keeps the comparison between signed integers.
    EXPECT_EQ(static_cast<int>(t->plots.size()), t->rows * t->columns) << full;
    EXPECT_FALSE(template_reads(full).empty()) << full;
  }
  // Every row of the procedure's own set is one of them.
  EXPECT_EQ(procedure_templates().size(), std::size(emitted));
  // An unknown name is an ordinary answer, not an error: a null template here and an empty list of
  // reads below.
  EXPECT_EQ(find_template("Quor.Borva.Graphics.NoSuch"), nullptr);
  EXPECT_TRUE(template_reads("Quor.Borva.Graphics.NoSuch").empty());
}

TEST(TemplateTable, ColumnsNamedByTemplatesThemselves) {
  // The columns no dynamic names, each read by the templates that need it.
  const std::pair<const char*, std::vector<const char*>> expected[] = {
      {"Class", {"Summary2", "Box2"}},
      {"Position", {"ProfilesP"}},
      {"Sequence", {"ProfilesOverTreatmentC", "ProfilesOverPeriodC", "AgreementOfTreatments", "AgreementOfPeriods"}},
      {"SeqName", {"ProfilesOverTreatmentC", "ProfilesOverPeriodC", "AgreementOfTreatments", "AgreementOfPeriods"}},
      {"MeanSeqName", {"ProfilesOverTreatmentC", "ProfilesOverPeriodC", "AgreementOfTreatments", "AgreementOfPeriods"}},
      {"TrtNum", {"ProfilesOverTreatmentC"}},
      {"Treatment", {"ProfilesOverTreatmentC"}},
      {"Period", {"ProfilesOverPeriodC"}},
      {"TrtAndPrd", {"BoxC"}},
      {"Cell", {"BoxC"}},
  };
  for (const auto& [column, readers] : expected) {
    // Collects the readers from the whole table, so the set comparison fails both for a listed
    // template that stopped reading the column and for an unlisted one that started to.
    std::set<std::string> found;
    for (const Template& t : templates())
      for (const TemplateRead& r : template_reads(t.name))
        if (r.read == Read::fixed_column && r.name == column) found.insert(t.name.substr(20));
    EXPECT_EQ(found, std::set<std::string>(readers.begin(), readers.end())) << column;
  }
}

TEST(TemplateTable, ReadsOfTheOneSampleSummaryPanel) {
  // Object 0 is the observations, object 1 the statistics row.
  const std::vector<TemplateRead> reads = template_reads("Quor.Borva.Graphics.Summary1");
  auto has = [&](const char* name, Read read, int data, bool required) {
    // Compares all four fields at once: a read with the right name but another kind, object or
    // required mark does not count as found.
    return std::find(reads.begin(), reads.end(), TemplateRead{name, read, data, required}) != reads.end();
  };
  EXPECT_TRUE(has("_Y", Read::column, 0, true));
  EXPECT_TRUE(has("_LCL", Read::column_or_number, 0, false));
  EXPECT_TRUE(has("_UCL", Read::column_or_number, 0, false));
  // Data object -1 goes with the reads that never look into a column: numbers, flags and texts. A
  // column_or_number read keeps its object's index, as _LCL does above, because it may still turn
  // out to be a column.
  EXPECT_TRUE(has("_VIEWMAX", Read::number, -1, false));
  EXPECT_TRUE(has("_H0", Read::column, 1, false));
  EXPECT_TRUE(has("_LEQB", Read::column, 1, false));
  EXPECT_TRUE(has("_OBSVAR", Read::column, 0, false));
  EXPECT_TRUE(has("_LOGNORMAL", Read::flag, -1, false));
  EXPECT_TRUE(has("_CONFLAB", Read::text, -1, false));
}

TEST(GraphCheck, FixtureGraphsOfEveryDesignAgreeWithTheirTemplates) {
  for (const DesignFixture& f : all_fixtures())
    for (const output::GraphRecord& g : f.graphs)
      EXPECT_EQ(check_graph(g, objects_of(f, g)), std::vector<std::string>{}) << g.template_name << " " << g.name;
}

// The dynamic of that name the graph sends (it sends _Y).
std::vector<output::Attribute>::iterator dynamic_named(output::GraphRecord& g, const std::string& name) {
  // The iterator points into g.dynamics, so it is good only until that vector changes; the erase
  // below uses it at once.
  auto it = std::find_if(g.dynamics.begin(), g.dynamics.end(), [&](const output::Attribute& d) { return d.name == name; });
  // ASSERT_NE would not compile here, since its bare return needs a void function. The check
  // therefore records a failure and goes on, and callers must name a dynamic the graph sends.
  EXPECT_NE(it, g.dynamics.end()) << name;
  return it;
}

TEST(GraphCheck, DisagreementsAreNamed) {
  const DesignFixture f = zav_test::one_sample_fixture();
  struct Case {
    const char* what;
    std::function<void(output::GraphRecord&)> change;
    const char* problem;
  };
  // Each case breaks one thing in the one-sample summary panel. Cutting data to one entry, for
  // example, leaves object 0 (the observations) and drops object 1 (the statistics row), which _H0
  // reads.
  const Case cases[] = {
      // A column name cut short (a long variable name in a small work area).
      {"cut column name", [](output::GraphRecord& g) { dynamic_named(g, "_Y")->value.text = "Y"; },
       "column _Y = \"Y\" not in GraphData1Sample"},
      {"required dynamic missing", [](output::GraphRecord& g) { g.dynamics.erase(dynamic_named(g, "_Y")); },
       "required column _Y not sent"},
      {"object not attached", [](output::GraphRecord& g) { g.data.resize(1); },
       "_H0 reads data object 1, which the graph did not attach"},
      {"unknown template", [](output::GraphRecord& g) { g.template_name = "Quor.Borva.Graphics.Summary9"; },
       "no template \"Quor.Borva.Graphics.Summary9\""},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that one case's damage does not carry over into the next.
    output::GraphRecord g = f.graphs[0];  // the summary panel
    c.change(g);
    // The objects are looked up after the change, so a shortened data list reaches check_graph as
    // well.
    const std::vector<std::string> problems = check_graph(g, objects_of(f, g));
    ASSERT_FALSE(problems.empty()) << c.what;
    // Only the first problem is examined, and only for containing the text, so the order in which
    // check_graph reports matters to these cases.
    EXPECT_NE(problems.front().find(c.problem), std::string::npos) << c.what << ": " << problems.front();
  }
}

TEST(GraphInputsTest, BandLimitsAreColumnsOrNumbers) {
  const DesignFixture f = zav_test::one_sample_fixture();
  output::GraphRecord g = f.graphs[2];  // box plot
  const Input lcl{"lower", Read::column_or_number, "_LCL", 0, false};
  {
    // This reader lives only in the block; the changed dynamic is read through a new one below.
    const GraphInputs in(g, objects_of(f, g));
    // The first usable value of CIBandLCL1, the lower 95% limit of the mean of
    // diff (R: t.test(read.csv("examples/sleep.csv")$diff)$conf.int[1]).
    EXPECT_NEAR(*in.value(lcl), 0.70011423672301754, 1e-12);
  }
  // With SIDES=L the lower limit is the far point, sent as a number.
  for (auto& d : g.dynamics)
    if (d.name == "_LCL") d.value = {zav::ITEM_DOUBLE, 0, -3.5, ""};
  const GraphInputs in(g, objects_of(f, g));
  EXPECT_DOUBLE_EQ(*in.value(lcl), -3.5);
  // A null column is how a caller tells that the limit came as one number rather than row by row.
  EXPECT_EQ(in.column(lcl), nullptr);
  EXPECT_EQ(check_graph(g, objects_of(f, g)), std::vector<std::string>{});
}

TEST(GraphInputsTest, ColumnsReadAsNumbersAndTexts) {
  // More rows than a chunk of the row store holds; missing and infinite
  // values among them.
  const std::size_t rows = 9000;
  std::vector<double> y(rows);
  std::vector<std::string> group(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    // Rows 0, 11, 22 and so on are missing. The groups below repeat every 3 rows, so within 33
    // rows each group meets both missing and present values.
    y[r] = r % 11 == 0 ? zav_test::kMissing : 0.5 * static_cast<double>(r);
    group[r] = r % 3 == 0 ? "control" : "dose " + std::to_string(r % 3);
  }
  // Row 8999 would otherwise be usable (8999 % 11 is 1), so this adds a case the missing pattern
  // does not cover.
  y[rows - 1] = INFINITY;
  const output::DataObjectRecord d = zav_test::data_object("D", {{"Y", y}, {"G", {}, group}});
  const output::GraphRecord g = zav_test::graph("G", "Graphics.Box1", {{"_Y", "Y"}, {"_G", "G"}}, {&d});
  const GraphInputs in(g, {&d});
  const Input ys{"values", Read::column, "_Y", 0, true};
  const Input gs{"group", Read::column, "_G", 0, true};

  const std::vector<double> numbers = in.numbers(ys);
  const std::vector<std::string> y_texts = in.texts(ys);
  const std::vector<std::string> g_texts = in.texts(gs);
  ASSERT_EQ(numbers.size(), rows);
  ASSERT_EQ(y_texts.size(), rows);
  ASSERT_EQ(g_texts.size(), rows);
  for (std::size_t r = 0; r < rows; ++r) {
    const bool usable = r % 11 != 0 && r != rows - 1;
    if (usable) {
      // Exact equality is right here: halves of such small whole numbers are held exactly in a
      // double.
      ASSERT_EQ(numbers[r], 0.5 * static_cast<double>(r)) << r;
    } else {
      ASSERT_TRUE(std::isnan(numbers[r])) << r;  // missing and infinite alike
    }
    // Numbers as %g texts, nothing where not usable; texts without blanks.
    char buffer[32];
    // %g keeps six significant digits, and the largest usable value, 4498.5 at row 8997, needs
    // five, so no text is rounded.
    std::snprintf(buffer, sizeof buffer, "%g", 0.5 * static_cast<double>(r));
    ASSERT_EQ(y_texts[r], usable ? std::string(buffer) : std::string()) << r;
    ASSERT_EQ(g_texts[r], group[r]) << r;
    // Checks the single-row access at ten rows from 0 to 8973. Row 0 is a missing one, so the
    // empty text is covered too.
    if (r % 997 == 0) {
      EXPECT_EQ(in.text_at(gs, r), group[r]) << r;
      EXPECT_EQ(in.text_at(ys, r), y_texts[r]) << r;
    }
  }
  // The index one past the last row gives an empty text.
  EXPECT_EQ(in.text_at(gs, rows), "");
  // A text column has no numbers: every row is NaN.
  const std::vector<double> of_texts = in.numbers(gs);
  ASSERT_EQ(of_texts.size(), rows);
  EXPECT_TRUE(std::all_of(of_texts.begin(), of_texts.end(), [](double v) { return std::isnan(v); }));
}

bool template_starts_with_bytes(const std::string& path, const std::string& head) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(head.size(), '\0');
  // A file that cannot be opened, or is shorter than head, leaves the stream failed, so the
  // function returns false before the bytes count. Binary mode matters because the PNG signature
  // itself holds line-end characters.
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return in && bytes == head;
}

class RenderFiles : public ::testing::Test {
 protected:
  // ZAV_RENDER_KEEP=DIR keeps the drawn files in DIR, for a look at them.
  void SetUp() override {
    const char* keep = std::getenv("ZAV_RENDER_KEEP");
    // An empty ZAV_RENDER_KEEP counts as unset.
    keep_ = keep && *keep;
    // Process id and test name make the temporary folder's name, so tests running side by side do
    // not delete each other's files. A kept folder is shared by all tests of the fixture.
    dir_ = keep_ ? std::filesystem::path(keep)
                 : std::filesystem::temp_directory_path() /
                       ("zav-render-" + std::to_string(::getpid()) + "-" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // A folder named by the user is never removed, as it may hold other files.
    if (!keep_) std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  bool keep_ = false;
};

TEST_F(RenderFiles, EveryTemplateDrawsAnSvgAndAPng) {
  std::set<std::string> drawn;
  int k = 0;
  for (const DesignFixture& f : all_fixtures()) {
    for (const output::GraphRecord& g : f.graphs) {
      const Template* t = find_template(g.template_name);
      ASSERT_NE(t, nullptr);
      // k runs on across the designs, so graphs of the same name in two fixtures still get
      // different files.
      const std::string stem = (dir_ / graph_file_stem(1, ++k, g.name)).string();
      platform::FpTrapsMasked masked;  // missing values are NaNs
      const platform::Status written = write_graph_files(*t, GraphInputs(g, objects_of(f, g)), stem + ".svg", stem + ".png");
      ASSERT_TRUE(written) << g.template_name << ": " << written.error().why;
      EXPECT_TRUE(template_starts_with_bytes(stem + ".png", "\x89PNG\r\n\x1a\n")) << stem;
      EXPECT_TRUE(template_starts_with_bytes(stem + ".svg", "<?xml")) << stem;
      EXPECT_GT(std::filesystem::file_size(stem + ".png"), 2000u) << stem;  // more than a blank page
      drawn.insert(g.template_name);
    }
  }
  // drawn is a set, so a template used by several graphs counts once.
  EXPECT_EQ(drawn.size(), procedure_templates().size());  // the procedure's graphs draw every one of its rows
}

TEST_F(RenderFiles, UnwritableFolderIsReportedNotThrown) {
  const DesignFixture f = zav_test::one_sample_fixture();
  const output::GraphRecord& g = f.graphs[1];
  // SetUp creates dir_ but not "no/such" below it, so neither file can be opened.
  const std::string missing = (dir_ / "no" / "such" / "x").string();
  platform::FpTrapsMasked masked;
  const platform::Status written = write_graph_files(*find_template(g.template_name), GraphInputs(g, objects_of(f, g)),
                                                     missing + ".svg", missing + ".png");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().why, cairo_status_to_string(CAIRO_STATUS_WRITE_ERROR));
}

TEST(GraphJson, NamesTheDrawnFiles) {
  output::GraphRecord g = zav_test::one_sample_fixture().graphs[1];
  // Without drawn files the key is still there, holding an empty array.
  EXPECT_EQ(output::graph_to_json(g)["files"], nlohmann::json::array());  // not drawn
  g.files = {"out/s1-g02-Histogram.svg", "out/s1-g02-Histogram.png"};
  EXPECT_EQ(output::graph_to_json(g)["files"], nlohmann::json(g.files));
}

TEST(GraphFileStem, KeepsOnlySafeCharacters) {
  EXPECT_EQ(graph_file_stem(1, 3, "Histogram"), "s1-g03-Histogram");
  // Dots, slashes and the blank are dropped, so the name cannot lead out of the output folder. The
  // graph number is padded to two digits (3 gives g03) but not cut: 140 stays whole.
  EXPECT_EQ(graph_file_stem(12, 140, "../../etc/passwd x"), "s12-g140-etcpasswdx");
}

TEST_F(RenderFiles, PageShowsTablesAndGraphsInOrderInsideTheirGroups) {
  output::StepOutput step;
  step.procedure = "BORVA";
  output::TableInstance table;
  table.name = "Statistics";
  // The angle brackets test the escaping: the page must show them as &lt; and &gt;.
  table.label = "Statistics <of> diff";
  table.path = {"diff"};
  output::ColumnRecord column;
  column.name = "N";
  column.label = "N";
  column.type = zav::COLUMN_DOUBLE;
  table.columns = {column};
  table.rows = {{output::Cell{false, 10, ""}}};
  step.outputs.emplace_back(table);
  output::GraphRecord in_group = zav_test::one_sample_fixture().graphs[1];
  in_group.path = {"diff", "Summary Panel"};
  // Full paths go in, while the page is expected to refer to the bare file names, so the folder
  // can be moved as a whole.
  in_group.files = {(dir_ / "s1-g01-Histogram.svg").string(), (dir_ / "s1-g01-Histogram.png").string()};
  step.outputs.emplace_back(in_group);
  step.outputs.emplace_back(zav_test::one_sample_fixture().objects[0]);  // graph data: not shown
  {
    // The block destroys the page before index.html is read back.
    RunPage page(dir_.string());
    ASSERT_TRUE(page.ok());
    page.add_step(step);
    ASSERT_TRUE(page.finish());
  }
  std::ifstream in(dir_ / "index.html");
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t caption = html.find("Statistics &lt;of&gt; diff");
  const std::size_t group = html.find("<h3>Summary Panel</h3>");
  const std::size_t image = html.find("<img src=\"s1-g01-Histogram.png\"");
  // These checks must come before the order comparisons: npos is the largest size_t, so a missing
  // image would otherwise pass as standing after its group.
  ASSERT_NE(caption, std::string::npos);
  ASSERT_NE(group, std::string::npos);
  ASSERT_NE(image, std::string::npos);
  EXPECT_LT(html.find("<h3>diff</h3>"), caption);
  EXPECT_LT(caption, group);
  EXPECT_LT(group, image);
  EXPECT_NE(html.find("href=\"s1-g01-Histogram.svg\""), std::string::npos);
  EXPECT_EQ(html.find("GraphDataStats"), std::string::npos);
  EXPECT_NE(html.find("</body></html>"), std::string::npos);
}

}  // namespace
}  // namespace platform::render
