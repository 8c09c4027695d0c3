// The templates of the fit plots, the diagnostics panel and the residual
// panel: every name the fit builders emit has a row, the rows read the
// dynamics, columns and statistics those graphs send, the graphs of each
// kind (recorded from fit steps) agree with their rows and draw, and the
// layers compute what they show (colour ranges, spreads, categories,
// cutoffs, the smooth).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "host_api.h"
#include "render/cairo_renderer.h"
#include "render/fit_fixtures.h"
#include "render/graph_inputs.h"
#include "render/plot_model.h"
#include "render/template_sets.h"
#include "render/template_statistics.h"
#include "render/template_table.h"

namespace platform::render {
namespace {

using zav_test::FitFixture;

// The fixture's objects that its graph attaches, found by reference.
std::vector<const output::DataObjectRecord*> objects_of(const FitFixture& f) {
  std::vector<output::OutputEntry> outputs;
  for (const auto& o : f.objects) outputs.emplace_back(o);
  std::vector<const output::DataObjectRecord*> found = attached_objects(f.graph, outputs);
  for (auto& p : found)  // point into the fixture itself (outputs is local)
    for (const auto& o : f.objects)
      if (p && p->reference == o.reference) p = &o;
  return found;
}

// Every fit graph kind: its fixture and what it is.
struct Kind {
  const char* what;
  FitFixture fixture;
};

std::vector<Kind> every_kind() {
  std::vector<Kind> kinds = {
      {"fit", zav_test::fit_plot_fixture()},
      {"conditional", zav_test::conditional_fixture()},
      {"contour", zav_test::contour_fixture(1)},
      {"contour with residuals", zav_test::contour_fixture(4)},
      {"ancova", zav_test::ancova_fixture()},
      {"one-way", zav_test::class_fixture(false)},
      {"two-way", zav_test::class_fixture(true)},
      {"box", zav_test::box_fixture(false)},
      {"box form", zav_test::box_fixture(true)},
      {"packed panel", zav_test::diagnostics_fixture("Graphics.FitSummary", false, 0)},
      {"packed panel, residual box", zav_test::diagnostics_fixture("Graphics.FitSummary", false, 1)},
      {"packed panel, no influence", zav_test::diagnostics_fixture("Graphics.FitSummary", false, 0, false)},
      {"residual panel", zav_test::residual_fixture(3, true)},
      {"residual panel of two", zav_test::residual_fixture(2, false)},
      {"single residual plot", zav_test::residual_fixture(1, true)},
  };
  // The last plot chooses the ninth single graph: 1 the residual box plot,
  // 2 the absolute residuals.
  for (const char* single : {"ResidualByPredicted", "RStudentByPredicted", "RStudentByLeverage", "QQ",
                             "ObservedByPredicted", "CooksD", "ResidualHistogram", "RF", "ResidualBoxplot",
                             "AbsoluteResidual"})
    kinds.push_back({single, zav_test::diagnostics_fixture(std::string("Graphics.") + single, true,
                                                           std::string(single) == "ResidualBoxplot" ? 1 : 2)});
  return kinds;
}

TEST(FitTemplates, EveryNameTheFitBuildersEmitHasARow) {
  // The fit plot's templates, the packed and unpacked diagnostics and the
  // residual panel's two, under the fit graphs' product path.
  const char* emitted[] = {"Fit", "ConditionalFit", "ContourFit", "ANCOVAPlot", "FitBoxPlot", "IntPlot",
                           "FitSummary", "ResidualByPredicted", "RStudentByPredicted", "RStudentByLeverage", "QQ",
                           "ObservedByPredicted", "CooksD", "ResidualHistogram", "RF", "ResidualBoxplot",
                           "AbsoluteResidual", "Residual", "ResidualPanel"};
  for (const char* name : emitted) {
    const std::string full = std::string("Quor.Fit.Graphics.") + name;
    const Template* t = find_template(full);
    ASSERT_NE(t, nullptr) << full;
    EXPECT_FALSE(t->plots.empty()) << full;
    EXPECT_FALSE(template_reads(full).empty()) << full;
  }
  EXPECT_EQ(fit_templates().size(), std::size(emitted));
}

bool reads(const std::vector<TemplateRead>& all, const char* name, Read read, int data, bool required) {
  return std::find(all.begin(), all.end(), TemplateRead{name, read, data, required}) != all.end();
}

TEST(FitTemplates, FitPlotReadsTheFitGridAndTheObservations) {
  const std::vector<TemplateRead> r = template_reads("Quor.Fit.Graphics.Fit");
  EXPECT_TRUE(reads(r, "_XVAR", Read::column, 1, true));
  EXPECT_TRUE(reads(r, "_Y", Read::column, 1, true));
  EXPECT_TRUE(reads(r, "_XVAR_OBS", Read::column, 0, true));
  EXPECT_TRUE(reads(r, "_Y_OBS", Read::column, 0, true));
  // Limits columns exist only where the request's limits asked for them.
  EXPECT_TRUE(reads(r, "_LCL", Read::column_if_present, 1, false));
  EXPECT_TRUE(reads(r, "_UCLM", Read::column_if_present, 1, false));
  EXPECT_TRUE(reads(r, "_PREDLABEL", Read::text, -1, false));
  EXPECT_TRUE(reads(r, "_RSQUARE", Read::statistic, -1, false));
  EXPECT_TRUE(reads(r, "_INDLABEL", Read::text, -1, false));
}

TEST(FitTemplates, PanelsReadTheirChoicesOfPlotsAndLayout) {
  const std::vector<TemplateRead> packed = template_reads("Quor.Fit.Graphics.FitSummary");
  EXPECT_TRUE(reads(packed, "_LASTPLOT", Read::number, -1, false));
  EXPECT_TRUE(reads(packed, "Leverage", Read::text, -1, false));  // sent only with influence statistics
  EXPECT_TRUE(reads(packed, "Leverage", Read::column, 0, true));
  EXPECT_TRUE(reads(packed, "_OutLevLabel", Read::column_if_present, 0, false));
  EXPECT_TRUE(reads(packed, "_NOBS", Read::statistic, -1, false));
  const std::vector<TemplateRead> panel = template_reads("Quor.Fit.Graphics.ResidualPanel");
  for (const char* name : {"_NROWS", "_NCOLS", "_HEIGHT", "_MAKEPLOT1", "_MAKEPLOT6"})
    EXPECT_TRUE(reads(panel, name, Read::number, -1, false)) << name;
  EXPECT_TRUE(reads(panel, "_XVAR6", Read::column, 0, true));
  EXPECT_TRUE(reads(panel, "Residual", Read::fixed_column, 0, true));
  EXPECT_TRUE(reads(panel, "_SMOOTH", Read::column, 0, false));
  const std::vector<TemplateRead> contour = template_reads("Quor.Fit.Graphics.ContourFit");
  EXPECT_TRUE(reads(contour, "_Y2", Read::column, 1, true));
  EXPECT_TRUE(reads(contour, "_SHOWRESID", Read::number, -1, false));
  EXPECT_TRUE(reads(contour, "_RESIDUAL", Read::column, 0, false));
}

TEST(FitTemplates, FixtureGraphsOfEveryKindAgreeWithTheirRows) {
  for (const Kind& k : every_kind())
    EXPECT_EQ(check_graph(k.fixture.graph, objects_of(k.fixture)), std::vector<std::string>{}) << k.what;
}

TEST(FitTemplates, DisagreementsOfFitGraphsAreNamed) {
  {  // a fit column named that the grid does not have
    FitFixture f = zav_test::fit_plot_fixture();
    for (auto& d : f.graph.dynamics)
      if (d.name == "_XVAR") d.value.text = "_XCONT2";
    const std::vector<std::string> problems = check_graph(f.graph, objects_of(f));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("column _XVAR = \"_XCONT2\" not in PhantomFit"), std::string::npos) << problems[0];
  }
  {  // the fit grid not attached
    FitFixture f = zav_test::fit_plot_fixture();
    f.graph.data.resize(1);
    const std::vector<std::string> problems = check_graph(f.graph, objects_of(f));
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems[0].find("reads data object 1, which the graph did not attach"), std::string::npos) << problems[0];
  }
  {  // a cell the panel shows still needs its column; a cell it does not show does not
    FitFixture f = zav_test::residual_fixture(2, false);
    std::erase_if(f.graph.dynamics, [](const output::Attribute& a) { return a.name == "_XVAR2"; });
    EXPECT_EQ(check_graph(f.graph, objects_of(f)),
              std::vector<std::string>{"Quor.Fit.Graphics.ResidualPanel: required column _XVAR2 not sent"});
    for (auto& a : f.graph.dynamics)
      if (a.name == "_MAKEPLOT2") a.value.number = zav_test::kMissing;
    EXPECT_EQ(check_graph(f.graph, objects_of(f)), std::vector<std::string>{});
  }
  {  // a limits column the grid lacks (no limits asked for) is no disagreement
    FitFixture f = zav_test::fit_plot_fixture();
    f.objects[1] = zav_test::data_object("PhantomFit", {{"_XCONT1", {1, 2}}, {"_Predicted_FIT", {3, 4}}});
    EXPECT_EQ(check_graph(f.graph, objects_of(f)), std::vector<std::string>{});
  }
}

TEST(FitTemplates, BoxFormIsReadFromThePairsOfItsMessage) {
  const FitFixture f = zav_test::box_fixture(true);
  const GraphInputs in(f.graph, objects_of(f));
  const Input y{"values", Read::column, "_Y_OBS", 0, true};
  ASSERT_NE(in.column(y), nullptr);
  EXPECT_EQ(in.column(y)->name, "_YVAR");
  EXPECT_EQ(in.number({"show", Read::number, "_SHOWINSET", -1, false}), 1.0);
  PlotModel m;
  add_fit_layer(m, find_template(f.graph.template_name)->plots[0].layers[1], in);
  ASSERT_EQ(m.marks.size(), 1u);
  EXPECT_EQ(m.marks[0].lines, (std::vector<std::string>{"F Value", "Pr > F"}));
  // The overall test of the one-way fit, as R gives it:
  // d <- read.csv(text = <kDoseCsv>); a <- anova(lm(time ~ dose, d)); a$`F value`[1]; a$`Pr(>F)`[1]
  // 39.07465779  3.850050157e-10
  EXPECT_EQ(m.marks[0].values, (std::vector<std::string>{"39.0747", "3.85e-10"}));
  // Without the inset (the graph sends 0) no table.
  const FitFixture plain = zav_test::box_fixture(false);
  PlotModel none;
  add_fit_layer(none, find_template(plain.graph.template_name)->plots[0].layers[1], GraphInputs(plain.graph, objects_of(plain)));
  EXPECT_TRUE(none.marks.empty());
}

TEST(FitTemplates, PanelsShowThePlotsTheirDynamicsAskFor) {
  struct Case {
    const char* what;
    FitFixture fixture;
    GraphSize size;
  };
  // Cells of 420 x 250 in grids of more than one row and column, 640 x 400
  // alone; 54 pixels of titles above.
  const Case cases[] = {
      {"influence, no last plot: 8 plots and the table", zav_test::diagnostics_fixture("Graphics.FitSummary", false, 0),
       {3 * 420, 54 + 3 * 250}},
      {"residual box as a ninth plot: a fourth column", zav_test::diagnostics_fixture("Graphics.FitSummary", false, 1),
       {4 * 420, 54 + 3 * 250}},
      {"without influence: 6 plots and the table in 2 rows of 4",
       zav_test::diagnostics_fixture("Graphics.FitSummary", false, 0, false), {4 * 420, 54 + 2 * 250}},
      {"residual panel of 3 in a 2 x 2 grid", zav_test::residual_fixture(3, false), {2 * 420, 54 + 2 * 250}},
      {"two residual plots 360 high", zav_test::residual_fixture(2, false), {2 * 420, 360}},
      {"one residual plot", zav_test::residual_fixture(1, false), {640, 54 + 400}},
  };
  for (const Case& c : cases) {
    const GraphInputs in(c.fixture.graph, objects_of(c.fixture));
    const GraphSize size = graph_size(*find_template(c.fixture.graph.template_name), in);
    EXPECT_EQ(size.width, c.size.width) << c.what;
    EXPECT_EQ(size.height, c.size.height) << c.what;
  }
}

PlotModel model_of(const FitFixture& f, std::size_t plot, std::initializer_list<std::size_t> layers) {
  const Template* t = find_template(f.graph.template_name);
  const GraphInputs in(f.graph, objects_of(f));
  PlotModel m;
  for (std::size_t k : layers) add_fit_layer(m, t->plots[plot].layers[k], in);
  return m;
}

TEST(FitLayers, ContourColoursSpanTheSurfaceAndTheObservedResponse) {
  const FitFixture f = zav_test::contour_fixture(1);
  const PlotModel m = model_of(f, 0, {0});
  ASSERT_EQ(m.marks.size(), 1u);
  EXPECT_EQ(m.marks[0].kind, Mark::cells);
  EXPECT_EQ(m.marks[0].xs.size(), 25u * 25u);  // the extra range rows have no cell
  EXPECT_NEAR(m.marks[0].a, 3.15 / 24, 1e-12);
  EXPECT_NEAR(m.marks[0].b, 2.1 / 24, 1e-12);
  // The range rows of the grid (-4 and 9) widen the colours beyond _YMIN and _YMAX.
  EXPECT_DOUBLE_EQ(m.ramp.lo, -4);
  EXPECT_DOUBLE_EQ(m.ramp.hi, 9);
  EXPECT_EQ(m.ramp_title, "Strength");
  // The axes end at the cells' edges.
  EXPECT_NEAR(m.x.lo, -0.075 - 3.15 / 48, 1e-12);
}

TEST(FitLayers, ContourMarkersFollowTheMarkerDynamics) {
  {  // residuals: a second ramp, symmetric about 0
    const PlotModel m = model_of(zav_test::contour_fixture(4), 0, {0, 1});
    EXPECT_TRUE(m.has_ramp2);
    EXPECT_DOUBLE_EQ(m.ramp2.lo, -m.ramp2.hi);
    EXPECT_EQ(m.ramp2_title, "Residual");
    ASSERT_EQ(m.marks.back().kind, Mark::points);
    EXPECT_TRUE(m.marks.back().second_ramp);
    EXPECT_FALSE(m.marks.back().outline);  // style 4: no outline
    EXPECT_EQ(m.marks.back().zs.size(), 30u);
  }
  {  // no markers at all
    FitFixture f = zav_test::contour_fixture(1);
    for (auto& d : f.graph.dynamics)
      if (d.name == "_SHOWMARKER") d.value.number = 0;
    EXPECT_EQ(model_of(f, 0, {1}).marks.size(), 0u);
  }
}

TEST(FitLayers, GroupedFitsDrawOneLineAndBandPerGroup) {
  const FitFixture f = zav_test::ancova_fixture();
  const PlotModel m = model_of(f, 0, {0, 1, 2, 3});
  std::size_t areas = 0, curves = 0;
  std::set<std::size_t> point_colours, curve_colours;
  for (const Mark& mk : m.marks) {
    areas += mk.kind == Mark::area;
    if (mk.kind == Mark::curve) {
      ++curves;
      curve_colours.insert(mk.colour);
    }
    if (mk.kind == Mark::points) point_colours.insert(mk.colour);
  }
  EXPECT_EQ(areas, 6u);  // prediction and confidence bands of three groups
  EXPECT_EQ(curves, 3u);
  EXPECT_EQ(curve_colours, point_colours);  // a group keeps its colour across layers
  std::vector<std::string> groups;
  for (const LegendEntry& e : m.legend)
    if (std::find(zav_test::kGroups.begin(), zav_test::kGroups.end(), e.text) != zav_test::kGroups.end())
      groups.push_back(e.text);
  EXPECT_EQ(std::set<std::string>(groups.begin(), groups.end()).size(), 3u);
}

TEST(FitLayers, CategoriesKeepTheLevelOrderOfTheLegendRows) {
  const FitFixture f = zav_test::class_fixture(true);
  const PlotModel m = model_of(f, 0, {0, 1});
  EXPECT_EQ(m.categories, zav_test::kDoses);
  ASSERT_EQ(m.x_ticks.size(), 4u);
  EXPECT_EQ(m.x_ticks.at(1), "Placebo");
  EXPECT_EQ(m.x_ticks.at(4), "High");
  // The means of each sex joined across the doses, with their confidence
  // limits (solid) and prediction limits (dotted).
  std::size_t joined = 0, bars = 0, prediction_bars = 0;
  for (const Mark& mk : m.marks) {
    if (mk.kind == Mark::curve && mk.xs.size() == 4) ++joined;
    if (mk.kind == Mark::curve && mk.xs.size() == 2 && mk.xs[0] == mk.xs[1]) ++(mk.dotted ? prediction_bars : bars);
  }
  EXPECT_EQ(joined, 2u);
  EXPECT_EQ(bars, 8u);
  EXPECT_EQ(prediction_bars, 8u);
}

TEST(FitLayers, DiagnosticsReferenceLinesAndCutoffs) {
  const FitFixture f = zav_test::diagnostics_fixture("Graphics.RStudentByLeverage", true, 0);
  const PlotModel m = model_of(f, 0, {0, 1, 2});
  std::vector<double> horizontal, vertical;
  for (const Mark& mk : m.marks) {
    if (mk.kind == Mark::hline) horizontal.push_back(mk.a);
    if (mk.kind == Mark::vline) vertical.push_back(mk.a);
  }
  EXPECT_EQ(horizontal, (std::vector<double>{-2, 2}));
  ASSERT_EQ(vertical.size(), 1u);
  EXPECT_DOUBLE_EQ(vertical[0], 2.0 * 2 / 12);  // 2p/n
  std::vector<std::string> legend;
  for (const LegendEntry& e : m.legend) legend.push_back(e.text);
  // The points grouped by outlier class: every class in the legend, also
  // one that no observation has, from the legend rows.
  EXPECT_EQ(legend, (std::vector<std::string>{"Outlier", "Leverage", "Outlier and Leverage"}));
  bool labelled = false;
  for (const Mark& mk : m.marks) labelled = labelled || (mk.kind == Mark::labels && !mk.lines.empty());
  EXPECT_TRUE(labelled);

  const FitFixture c = zav_test::diagnostics_fixture("Graphics.CooksD", true, 0);
  const PlotModel cooks = model_of(c, 0, {0, 1});
  ASSERT_EQ(cooks.marks[0].kind, Mark::hline);
  EXPECT_DOUBLE_EQ(cooks.marks[0].a, 4.0 / 12);
  ASSERT_EQ(cooks.marks[1].kind, Mark::needles);
  EXPECT_EQ(cooks.marks[1].xs.size(), 12u);  // the legend rows have no value
}

TEST(FitLayers, SpreadCentresTheFitAndSortsBothSides) {
  const FitFixture f = zav_test::diagnostics_fixture("Graphics.RF", true, 0);
  const PlotModel m = model_of(f, 0, {0, 1});
  ASSERT_EQ(m.facets, (std::vector<std::string>{"Fit-Mean", "Residual"}));
  ASSERT_EQ(m.marks.size(), 2u);
  const Mark& fit = m.marks[0];
  EXPECT_EQ(fit.facet, 0);
  EXPECT_EQ(m.marks[1].facet, 1);
  double sum = 0;
  for (double v : fit.ys) sum += v;
  EXPECT_NEAR(sum, 0, 1e-9);
  EXPECT_TRUE(std::is_sorted(fit.ys.begin(), fit.ys.end()));
  EXPECT_TRUE(std::is_sorted(m.marks[1].ys.begin(), m.marks[1].ys.end()));
  EXPECT_DOUBLE_EQ(fit.xs.front(), 0.5 / 12);
  EXPECT_DOUBLE_EQ(fit.xs.back(), 11.5 / 12);
}

TEST(FitLayers, AbsoluteResidualsAndStatisticsTable) {
  const FitFixture f = zav_test::diagnostics_fixture("Graphics.AbsoluteResidual", true, 2);
  const PlotModel m = model_of(f, 0, {0});
  ASSERT_EQ(m.marks.size(), 1u);
  EXPECT_TRUE(std::all_of(m.marks[0].ys.begin(), m.marks[0].ys.end(), [](double v) { return v >= 0; }));

  FitFixture p = zav_test::fit_plot_fixture();
  p.graph.statistics.erase(p.graph.statistics.begin() + 3);  // no _NPARM
  const PlotModel table = model_of(p, 0, {4});
  ASSERT_EQ(table.marks.size(), 1u);
  EXPECT_EQ(table.marks[0].lines,
            (std::vector<std::string>{"Observations", "Error DF", "MSE", "R-Square", "Adj R-Square"}));
  EXPECT_EQ(table.marks[0].values[0], "12");
  EXPECT_TRUE(table.table_beside);
}

TEST(TemplateStatisticsFit, LowessAgreesWithR) {
  // R: x <- 1:12; y <- c(2.1,3.9,6.2,7.8,10.1,30,14.2,15.9,18.1,20.2,21.8,24.1)
  //    lowess(x, y, delta = 0)$y;  lowess(x, y, f = 0.5, iter = 0, delta = 0)$y
  const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::vector<double> y = {2.1, 3.9, 6.2, 7.8, 10.1, 30, 14.2, 15.9, 18.1, 20.2, 21.8, 24.1};
  const std::vector<double> robust = {2.03995177087057,  4.02992530254232,  6.02377344942795,  8.02964803158570,
                                      10.04869075907634, 12.04453418694773, 14.06639819864465, 16.08278837241801,
                                      18.05549541354194, 20.04015559802598, 22.03106359530906, 24.01907891156626};
  const std::vector<double> plain = {2.06062974128494,  4.03332976410365,  6.00051930623022,  9.81045760214724,
                                     14.63239683164850, 17.21507592665529, 18.66673668548422, 17.86918588537336,
                                     18.05435064840342, 20.03178562572025, 22.02566141773206, 24.00373710537989};
  const std::vector<double> a = lowess(x, y), b = lowess(x, y, 0.5, 0);
  for (std::size_t i = 0; i < x.size(); ++i) {
    EXPECT_NEAR(a[i], robust[i], 1e-10) << i;
    EXPECT_NEAR(b[i], plain[i], 1e-10) << i;
  }
  // A straight line is its own smooth.
  const std::vector<double> line = lowess(x, x);
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(line[i], x[i], 1e-12);
}

TEST(TemplateStatisticsFit, CutoffsAndSpreadPositions) {
  EXPECT_DOUBLE_EQ(cooks_d_cutoff(20), 0.2);
  EXPECT_DOUBLE_EQ(leverage_cutoff(3, 30), 0.2);
  EXPECT_TRUE(std::isnan(cooks_d_cutoff(0)));
  EXPECT_EQ(spread_proportions(4), (std::vector<double>{0.125, 0.375, 0.625, 0.875}));
}

bool starts_with_bytes(const std::string& path, const std::string& head) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(head.size(), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return in && bytes == head;
}

TEST(FitTemplates, EveryKindDrawsAnSvgAndAPng) {
  // ZAV_RENDER_KEEP=DIR keeps the drawn files in DIR, for a look at them.
  const char* keep = std::getenv("ZAV_RENDER_KEEP");
  const bool kept = keep && *keep;
  const std::filesystem::path dir = kept ? std::filesystem::path(keep)
                                         : std::filesystem::temp_directory_path() /
                                               ("zav-fit-render-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::set<std::string> drawn;
  int k = 0;
  for (const Kind& kind : every_kind()) {
    const Template* t = find_template(kind.fixture.graph.template_name);
    ASSERT_NE(t, nullptr) << kind.what;
    std::string stem = "fit-" + std::to_string(++k) + "-" + kind.what;
    std::replace(stem.begin(), stem.end(), ' ', '_');
    std::replace(stem.begin(), stem.end(), ',', '_');
    const std::string path = (dir / stem).string();
    platform::FpTrapsMasked masked;  // missing values are NaNs
    const platform::Status written =
        write_graph_files(*t, GraphInputs(kind.fixture.graph, objects_of(kind.fixture)), path + ".svg", path + ".png");
    ASSERT_TRUE(written) << kind.what << ": " << written.error().why;
    EXPECT_TRUE(starts_with_bytes(path + ".png", "\x89PNG\r\n\x1a\n")) << kind.what;
    EXPECT_TRUE(starts_with_bytes(path + ".svg", "<?xml")) << kind.what;
    EXPECT_GT(std::filesystem::file_size(path + ".png"), 2000u) << kind.what;
    drawn.insert(t->name);
  }
  EXPECT_EQ(drawn.size(), fit_templates().size());
  if (!kept) std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace platform::render
