// The fonts of the graphs' texts: a character the main font lacks is set
// in a font that has it (never the empty box), texts are cut only between
// whole clusters and broken between ideographs; a plot's title stays in
// its cell, wrapped to two lines.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "render/cairo_renderer.h"
#include "render/graph_fixtures.h"
#include "render/plot_text.h"
#include "render/text_layout.h"

namespace platform::render {
namespace {

const std::string kTokyo = "\xE6\x9D\xB1\xE4\xBA\xAC";  // 東京
const std::string kOsaka = "\xE5\xA4\xA7\xE9\x98\xAA";  // 大阪
const std::string kLevel = kTokyo + " (\xE3\x81\xA8\xE3\x81\x86\xE3\x81\x8D\xE3\x82\x87\xE3\x81\x86) \xF0\x9F\x98\x80";

// The family of the font of the run that holds the byte at `at`.
std::string family_at(const std::string& text, std::size_t at) {
  for (const FontRun& run : font_runs(text, {11, false}))
    if (run.bytes.begin <= at && at < run.bytes.end) return run.family;
  return "(no run)";
}

TEST(GraphFonts, ACharacterTheMainFontLacksIsSetInAFontThatHasIt) {
  // The families tools/setup.sh installs (fc-list shows what each
  // covers): DejaVu Sans has Latin, Cyrillic and the brackets but no kana
  // or ideographs, which WenQuanYi Micro Hei has; an emoji is set in the
  // emoji font, Symbola.
  struct Case {
    std::string text;
    std::size_t at;
    const char* family;
  };
  const std::vector<Case> cases = {
      {kLevel, 0, "WenQuanYi Micro Hei"},                      // 東
      {kLevel, 3, "WenQuanYi Micro Hei"},                      // 京
      {kLevel, kTokyo.size() + 2, "WenQuanYi Micro Hei"},      // と
      {kLevel, kTokyo.size() + 1, "DejaVu Sans"},              // (
      {kLevel, kLevel.size() - 4, "Symbola"},                  // U+1F600, an emoji: the emoji font
      {"Placebo", 0, "DejaVu Sans"},
      {"\xD0\x9F\xD0\xBB\xD0\xB0\xD1\x86\xD0\xB5\xD0\xB1\xD0\xBE", 0, "DejaVu Sans"},  // Плацебо
  };
  for (const Case& c : cases) EXPECT_EQ(family_at(c.text, c.at), c.family) << c.text << " at " << c.at;
  for (const FontRun& run : font_runs(kLevel, {11, false})) EXPECT_FALSE(run.missing) << run.family;
}

TEST(GraphFonts, TwoLevelsWrittenOnlyInCjkAreDrawnApart) {
  // Box rows of two CJK-only levels: each row's text is drawn whole, in
  // glyphs that are not the missing glyph, and the two texts' glyphs differ.
  const std::string csv = "city,y\n" + kTokyo + ",1\n" + kTokyo + ",2\n" + kTokyo + ",4\n" + kOsaka + ",3\n" +
                          kOsaka + ",5\n" + kOsaka + ",6\n";
  const zav_test::DesignFixture f =
      zav_test::recorded_fixture({"BORVA DATA=cities PLOTS=BOX; CLASS city; VAR y; RUN;"}, {{"CITIES", csv}});
  const DrawnGraph drawn = zav_test::draw(f, zav_test::graph_named(f, "BoxPlot"));
  ASSERT_FALSE(drawn.plots.empty());
  std::vector<std::vector<unsigned>> glyphs;
  for (const DrawnText& row : drawn.plots.front().y_ticks) {
    std::vector<unsigned> all;
    for (const FontRun& run : font_runs(row.text, {11, false})) {
      EXPECT_FALSE(run.missing) << row.text;
      EXPECT_EQ(run.family, "WenQuanYi Micro Hei") << row.text;
      all.insert(all.end(), run.glyphs.begin(), run.glyphs.end());
    }
    EXPECT_EQ(all.size(), 2u) << row.text;
    glyphs.push_back(all);
  }
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_NE(glyphs[0], glyphs[1]);
}

struct Context {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
  cairo_t* cr = cairo_create(surface);
  ~Context() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

TEST(GraphFonts, TextsAreCutAndBrokenBetweenWholeClusters) {
  Context c;
  font(c.cr, 11);
  // e with a combining acute accent (U+0301), eight times: a cut never
  // leaves an e without its accent nor an accent alone.
  std::string accented;
  for (int k = 0; k < 8; ++k) accented += "e\xCC\x81";
  const double room = text_width(c.cr, accented) * 0.6;
  const std::string cut = fitting(c.cr, accented, "", room);
  ASSERT_GE(cut.size(), 3u);
  EXPECT_EQ(cut.compare(cut.size() - 3, 3, "\xE2\x80\xA6"), 0) << cut;
  EXPECT_EQ((cut.size() - 3) % 3, 0u) << cut;  // whole clusters of 3 bytes
  EXPECT_LE(text_width(c.cr, cut), room);
  // Twenty ideographs wrap between them, each line within its width, and
  // nothing is lost where three lines hold them all.
  std::string ideographs;
  for (int k = 0; k < 10; ++k) ideographs += kTokyo;
  const std::vector<std::string> lines = wrapped(c.cr, ideographs, kCategoryWidth);
  ASSERT_GE(lines.size(), 2u);
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_LE(text_width(c.cr, line), kCategoryWidth) << line;
    joined += line;
  }
  EXPECT_EQ(joined, ideographs);
  // A byte that is no UTF-8 character is drawn as U+FFFD, not dropped with the rest.
  EXPECT_EQ(fitting(c.cr, "a\xFF" "b", "", 100), "a\xEF\xBF\xBD" "b");
}

TEST(GraphFonts, PlotTitlesStayInTheirCells) {
  // Q-Q plots of two groups side by side, titled by their levels: a level
  // of 60 characters and more wraps to a second line inside its cell; one
  // that two lines cannot hold ends with an ellipsis.
  struct Case {
    std::string level;
    bool whole;  // both lines hold all of it
  };
  const std::string sixty = "Patients enrolled at the northern regional hospital site one";
  const std::vector<Case> cases = {
      {sixty, true},
      {sixty + " - west wing", true},
      {sixty + " - west wing of the old building, second floor, beds one to twenty", false},
  };
  for (const Case& c : cases) {
    const std::string other = "B " + c.level;
    const std::string csv = "grp,y\n\"" + c.level + "\",1\n\"" + c.level + "\",2\n\"" + c.level + "\",4\n\"" + other +
                            "\",3\n\"" + other + "\",5\n\"" + other + "\",7\n";
    const zav_test::DesignFixture f =
        zav_test::recorded_fixture({"BORVA DATA=sites PLOTS=QQ; CLASS grp; VAR y; RUN;"}, {{"SITES", csv}});
    const DrawnGraph drawn = zav_test::draw(f, zav_test::graph_named(f, "QQPlot"));
    ASSERT_EQ(drawn.plots.size(), 2u);
    for (const DrawnPlot& p : drawn.plots) {
      ASSERT_FALSE(p.titles.empty());
      EXPECT_LE(p.titles.size(), 2u);
      std::string joined;
      for (const DrawnText& line : p.titles) {
        EXPECT_GE(line.box.x, p.cell.x) << line.text;
        EXPECT_LE(line.box.x + line.box.w, p.cell.x + p.cell.w) << line.text;
        EXPECT_LE(line.box.y + line.box.h, p.area.y) << line.text;  // above the plot area
        joined += (joined.empty() ? "" : " ") + line.text;
      }
      const bool ellipsis = joined.size() >= 3 && joined.compare(joined.size() - 3, 3, "\xE2\x80\xA6") == 0;
      EXPECT_EQ(ellipsis, !c.whole) << joined;
      if (c.whole) {
        EXPECT_EQ(joined, p.model.title);
      }
    }
  }
}

}  // namespace
}  // namespace platform::render
