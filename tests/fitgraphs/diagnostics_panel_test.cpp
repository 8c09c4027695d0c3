// The diagnostics panel: packed as one graph or unpacked into its single
// graphs in order, each drawing from "PhantomObs" with dynamics that name
// its columns, with and without influence statistics and outlier labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "fitgraphs/diagnostics_panel.h"
#include "fitgraphs/panel_fixture.h"
#include "render/template_table.h"

using namespace zav;

using fit_panel_test::dynamic;
using fit_panel_test::dynamics_of;
using fit_panel_test::PanelCase;
using fit_panel_test::PanelRun;
using fit_panel_test::run_panel;
using platform::output::GraphRecord;

namespace {

// Six rows with one response, one regressor and a text column. The names serve as ID values when a
// case sets ids; otherwise that column is not asked for.
constexpr const char* kData =
    "y,x,name\n"
    "1,1,ann\n"
    "3,2,bob\n"
    "2,3,cyd\n"
    "5,4,dan\n"
    "4,5,eve\n"
    "7,6,fay\n";
constexpr const char* kMeta = "label y \"Yield\"\n";

// The cases fill this by position, so the order of the fields matters: {true, false, 1, false,
// true} means unpacked, with influence statistics, last plot 1, no outlier labels, with ID
// variables. A new field belongs at the end.
struct Options {
  bool unpack = false;
  bool no_influence = false;
  int32_t last_plot = 0;
  bool label_outliers = false;
  bool ids = false;
};

// Dynamics the panel sends whatever its data hold (a caller's own data may
// have these columns).
const std::vector<std::string> kNamedAlways = {"_OutCooksDLabel", "_OutLevLabel", "_RsByLevGroup"};

// Fits y = x to the data above, turns the options into calls on the request, emits the panel and
// returns what was recorded. The `more` hook adds request settings the options don't cover, and
// extra_columns stands for columns of the caller's own.
PanelRun run_diagnostics(const Options& o, std::function<void(GraphRequest*)> more = nullptr,
                         std::vector<std::string> extra_columns = {}) {
  PanelCase c;
  c.extra_columns = std::move(extra_columns);
  c.csv = kData;
  c.meta = kMeta;
  c.model = "y = x";
  if (o.ids) c.id_variables = {"name"};
  // Captures by value, since the function is stored in the case and called later from run_panel.
  c.options = [o, more](GraphRequest* r) {
    if (o.unpack) r->methods->set_unpack_diagnostics(r);
    if (o.no_influence) r->methods->suppress_influence_statistics(r);
    if (o.label_outliers) r->methods->set_label_outliers(r);
    // Passed on unconditionally, so 0 and values outside the known range reach the request too; a
    // test below relies on that with 4.
    r->methods->set_last_plot(r, o.last_plot);
    // Runs last so that a test's own settings win over those made from the options.
    if (more) more(r);
  };
  c.emit = [](GraphRequest* r) { emit_diagnostics_panel(r); };
  c.after = [](GraphRequest* r) {
    // The request is left clean for the next graph; the data stay attached.
    EXPECT_EQ(r->graph_name, 0u);
    EXPECT_EQ(r->graph_title, 0u);
    EXPECT_EQ(r->graph_label, 0u);
    EXPECT_EQ(r->graph_second_label, 0u);
    EXPECT_EQ(r->dynamic_count, 0);
    EXPECT_EQ(r->data_object_count, 1);
  };
  return run_panel(c);
}

// Maps each graph name to its full template path. The two don't always match:
// AbsResidualByPredicted draws from AbsoluteResidual and DiagnosticsPanel from FitSummary. Lookups
// use at(), so a graph with an unlisted name throws and fails the test.
const std::map<std::string, std::string>& templates() {
  static const std::map<std::string, std::string> t = {
      {"DiagnosticsPanel", "Quor.Fit.Graphics.FitSummary"},
      {"ResidualByPredicted", "Quor.Fit.Graphics.ResidualByPredicted"},
      {"RStudentByPredicted", "Quor.Fit.Graphics.RStudentByPredicted"},
      {"RStudentByLeverage", "Quor.Fit.Graphics.RStudentByLeverage"},
      {"QQPlot", "Quor.Fit.Graphics.QQ"},
      {"ObservedByPredicted", "Quor.Fit.Graphics.ObservedByPredicted"},
      {"CooksDPlot", "Quor.Fit.Graphics.CooksD"},
      {"ResidualHistogram", "Quor.Fit.Graphics.ResidualHistogram"},
      {"RFPlot", "Quor.Fit.Graphics.RF"},
      {"ResidualBoxplot", "Quor.Fit.Graphics.ResidualBoxplot"},
      {"AbsResidualByPredicted", "Quor.Fit.Graphics.AbsoluteResidual"},
  };
  return t;
}

// The order is part of the expectation, as the tests compare the recorded names as a sequence. A
// ninth graph may follow, depending on the last plot.
const std::vector<std::string> kEightWithInfluence = {
    "ResidualByPredicted", "RStudentByPredicted", "RStudentByLeverage", "QQPlot",
    "ObservedByPredicted", "CooksDPlot",          "ResidualHistogram",  "RFPlot"};
// Without influence statistics the two RStudent graphs and Cook's D are gone, and the absolute
// residuals close the list. The same six are expected for last plot 1 and 2, so here the option
// adds no graph and replaces none.
const std::vector<std::string> kSixWithout = {"ResidualByPredicted", "ResidualHistogram",   "QQPlot",
                                              "RFPlot",              "ObservedByPredicted", "AbsResidualByPredicted"};

// Takes the list by value, so the shared constant stays unchanged when the last name is appended.
std::vector<std::string> plus(std::vector<std::string> v, const std::string& last) {
  v.push_back(last);
  return v;
}

// Runs packed and unpacked cases and checks the sequence of graph names, the template of each, its
// single data object and the group around the unpacked graphs.
TEST(DiagnosticsPanel, GraphsAreNamedAndOrderedAndDrawFromTheDiagnosticsData) {
  struct Case {
    const char* what;
    Options options;
    std::vector<std::string> names;
  };
  // With influence statistics, last plot 1 appends the box plot and 2 the absolute residuals,
  // giving nine graphs, while 0 and 3 leave the eight. A packed panel is one graph whatever the
  // options.
  const Case cases[] = {
      {"packed", {}, {"DiagnosticsPanel"}},
      {"packed, labelled outliers with ID", {false, false, 1, true, true}, {"DiagnosticsPanel"}},
      {"packed without influence", {false, true, 2, true, false}, {"DiagnosticsPanel"}},
      {"unpacked, last plot 0", {true, false, 0, false, false}, kEightWithInfluence},
      {"unpacked, last plot 1", {true, false, 1, false, true}, plus(kEightWithInfluence, "ResidualBoxplot")},
      {"unpacked, last plot 2, labels", {true, false, 2, true, false}, plus(kEightWithInfluence, "AbsResidualByPredicted")},
      {"unpacked, last plot 3", {true, false, 3, true, true}, kEightWithInfluence},
      {"unpacked without influence, last plot 1", {true, true, 1, false, false}, kSixWithout},
      {"unpacked without influence, last plot 2, labels", {true, true, 2, true, true}, kSixWithout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PanelRun run = run_diagnostics(c.options);
    std::vector<std::string> names;
    for (const GraphRecord* g : run.graphs()) {
      names.push_back(g->name);
      EXPECT_EQ(g->template_name, templates().at(g->name)) << g->name;
      EXPECT_EQ(g->data.size(), 1u) << g->name;
      EXPECT_NE(g->data[0].find("PhantomObs"), std::string::npos) << g->name;
    }
    EXPECT_EQ(names, c.names);
    // Only the dynamics named always may name a column the data lack.
    std::vector<std::string> violations;
    // Sorts out the violations that are expected: a dynamic may name a missing column if it is one
    // of kNamedAlways and names the column of its own name. Anything else is kept and fails the
    // case.
    for (const std::string& v : run.contract_violations()) {
      bool named_always = false;
      for (const std::string& d : kNamedAlways)
        named_always = named_always || v.find(": dynamic " + d + " names column " + d + ",") != std::string::npos;
      if (!named_always) violations.push_back(v);
    }
    EXPECT_TRUE(violations.empty()) << violations.front();
    EXPECT_TRUE(run.groups_closed());
    // Unpacked graphs sit together in one group, and each graph's path is that group's label, not
    // its name. A packed panel opens no group at all.
    if (c.options.unpack) {
      ASSERT_EQ(run.recording->groups.size(), 1u);
      EXPECT_EQ(run.recording->groups[0].name, "DiagnosticPlots");
      EXPECT_EQ(run.recording->groups[0].label, "Diagnostic Plots");
      for (const GraphRecord* g : run.graphs()) EXPECT_EQ(g->path, std::vector<std::string>{"Diagnostic Plots"});
    } else {
      EXPECT_TRUE(run.recording->groups.empty());
    }
  }
}

// Compares whole dynamic lists, so an extra, missing or reordered dynamic fails, and then looks at
// single dynamics in unpacked runs and for different last plots.
TEST(DiagnosticsPanel, DynamicsNameTheColumnsInOrder) {
  {
    SCOPED_TRACE("influence, labelled outliers, ID, last plot 1");
    const PanelRun run = run_diagnostics({false, false, 1, true, true});
    ASSERT_EQ(run.graphs().size(), 1u);
    // With outlier labels and an ID variable the data label is the ID column, _ID1, and not the
    // variable's own name. RStudent and Leverage come after the labels, and the title closes the
    // list.
    EXPECT_EQ(dynamics_of(*run.graphs()[0]),
              (std::vector<std::string>{"Residual=Residual", "Predicted=Predicted", "Dependent=_YVAR",
                                        "_DEPLABEL=Yield", "_DEPNAME=y", "CooksD=CooksD", "Observation=Observation",
                                        "_OutCooksDLabel=_OutCooksDLabel", "_OutLevLabel=_OutLevLabel",
                                        "_RsByLevGroup=_RsByLevGroup", "_LASTPLOT=1", "_DATALABEL=_ID1",
                                        "RStudent=RStudent",
                                        "Leverage=Leverage", "_TITLE=Fit Diagnostics"}));
  }
  {
    SCOPED_TRACE("no influence: the label and group columns are named all the same");
    const PanelRun run = run_diagnostics({false, true, 2, true, false});
    ASSERT_EQ(run.graphs().size(), 1u);
    // Against the list above, CooksD, RStudent and Leverage drop out together with _DATALABEL,
    // although outlier labels are on. The three columns of kNamedAlways stay.
    EXPECT_EQ(dynamics_of(*run.graphs()[0]),
              (std::vector<std::string>{"Residual=Residual", "Predicted=Predicted", "Dependent=_YVAR",
                                        "_DEPLABEL=Yield", "_DEPNAME=y", "Observation=Observation",
                                        "_OutCooksDLabel=_OutCooksDLabel", "_OutLevLabel=_OutLevLabel",
                                        "_RsByLevGroup=_RsByLevGroup", "_LASTPLOT=2", "_TITLE=Fit Diagnostics"}));
  }
  {
    SCOPED_TRACE("unpacked: the RStudent-by-leverage groups travel with every graph");
    const PanelRun run = run_diagnostics({true, false, 1, false, false});
    // Stops here if nothing was recorded, because the loop below would otherwise pass without
    // checking a graph.
    ASSERT_FALSE(run.graphs().empty());
    for (const GraphRecord* g : run.graphs()) {
      EXPECT_EQ(dynamic(*g, "_RsByLevGroup"), "_RsByLevGroup") << g->name;
      EXPECT_EQ(dynamic(*g, "_OutLevLabel"), "_OutLevLabel") << g->name;
      EXPECT_EQ(dynamic(*g, "_DATALABEL"), "Observation") << g->name;  // no ID variables
      EXPECT_EQ(dynamic(*g, "Leverage"), "Leverage") << g->name;
    }
  }
  // Covers both sides of the accepted range: 2 and 3 are sent as text, while 0 and 4 fall outside
  // 1 to 3 and send no _LASTPLOT. The ID variable alone gives no _DATALABEL in the packed panel,
  // since outlier labels are off.
  for (int32_t last_plot : {0, 2, 3, 4}) {
    SCOPED_TRACE(last_plot);
    const PanelRun run = run_diagnostics({false, false, last_plot, false, true});
    ASSERT_EQ(run.graphs().size(), 1u);
    EXPECT_EQ(dynamic(*run.graphs()[0], "_DATALABEL"), "(none)");
    EXPECT_EQ(dynamic(*run.graphs()[0], "_LASTPLOT"), last_plot >= 1 && last_plot <= 3 ? std::to_string(last_plot) : "(none)");
  }
}

// Each graph carries three texts that can differ: the title sent as a dynamic, the second label
// and the label. RStudentByLeverage differs in all three, so a mix-up between them shows there.
TEST(DiagnosticsPanel, NamesLabelsAndTitlesOfEachGraph) {
  struct Texts {
    std::string title, second_label, label;
  };
  const PanelRun run = run_diagnostics({true, false, 2, false, false});
  std::map<std::string, Texts> seen;
  // Keyed by graph name, so the order plays no part here; the first test checks that.
  for (const GraphRecord* g : run.graphs()) seen[g->name] = {dynamic(*g, "_TITLE"), g->second_label, g->label};
  const std::map<std::string, Texts> expected = {
      {"ResidualByPredicted",
       {"Residuals by Predicted Values", "Residuals by Predicted Values", "Residuals by Predicted Values for y"}},
      {"RStudentByPredicted",
       {"Studentized Residuals by Predicted Values", "Studentized Residuals by Predicted Values",
        "Studentized Residuals by Predicted Values for y"}},
      {"RStudentByLeverage",
       {"Studentized Residuals by Leverage", "Outliers and Leverage", "Plots of Outliers and Leverage for y"}},
      {"QQPlot", {"Quantiles of Residuals", "Quantiles of Residuals", "Quantiles of Residuals for y"}},
      {"ObservedByPredicted", {"y by Predicted Values", "y by Predicted Values", "Plots of y by Predicted Values"}},
      {"CooksDPlot", {"Cook's D by Observation", "Cook's D by Observation", "Cook's D for y"}},
      {"ResidualHistogram",
       {"Distribution of Residuals", "Histogram of Residuals", "Distribution of Residuals for y"}},
      {"RFPlot", {"Residual-Fit Spread", "Residual-Fit Spread", "Residual-Fit Spread for y"}},
      {"AbsResidualByPredicted",
       {"Absolute Residuals by Predicted Values", "Absolute Residuals by Predicted Values",
        "Absolute Residuals by Predicted Values for y"}},
  };
  // Eight graphs and the one last plot 2 adds make nine. Comparing the sizes first catches a graph
  // that the table doesn't list, which the loop over `expected` would not notice.
  ASSERT_EQ(seen.size(), expected.size());
  for (const auto& [name, texts] : expected) {
    SCOPED_TRACE(name);
    // A name missing from `seen` gets empty texts from operator[] and fails the comparison instead
    // of throwing.
    EXPECT_EQ(seen[name].title, texts.title);
    EXPECT_EQ(seen[name].second_label, texts.second_label);
    EXPECT_EQ(seen[name].label, texts.label);
  }

  // Last plot 1 puts the box plot where the run above had the absolute residuals, so it needs a
  // run of its own. It is the ninth graph, at index 8, and the size check guards that index.
  const PanelRun box = run_diagnostics({true, false, 1, false, false});
  ASSERT_EQ(box.graphs().size(), 9u);
  EXPECT_EQ(box.graphs()[8]->label, "Box Plot of Residuals for y");
  EXPECT_EQ(box.graphs()[8]->second_label, "Box Plot of Residuals");

  const PanelRun packed = run_diagnostics({});
  ASSERT_EQ(packed.graphs().size(), 1u);
  EXPECT_EQ(packed.graphs()[0]->label, "Fit Diagnostics for y");
  EXPECT_EQ(packed.graphs()[0]->second_label, "Fit Diagnostics");
  // Leaving out the influence statistics shows in the label of the packed graph, which names the
  // omission before "for y".
  const PanelRun without = run_diagnostics({false, true, 0, false, false});
  ASSERT_EQ(without.graphs().size(), 1u);
  EXPECT_EQ(without.graphs()[0]->label, "Fit Diagnostics without Influence Statistics for y");
}

// Shows which source wins for the texts of the dependent variable: those set on the request, or
// the label and name that come with the data, "Yield" and "y".
TEST(DiagnosticsPanel, DependentTextsComeFromTheRequestBeforeTheResponse) {
  {
    SCOPED_TRACE("overrides on the request");
    const PanelRun run = run_diagnostics({true, false, 0, false, false}, [](GraphRequest* r) {
      r->methods->set_dependent_label(r, platform::make_text("Crop yield"));
      r->methods->set_dependent_name(r, platform::make_text("Yld"));
    });
    ASSERT_FALSE(run.graphs().empty());
    for (const GraphRecord* g : run.graphs()) {
      EXPECT_EQ(dynamic(*g, "_DEPLABEL"), "Crop yield") << g->name;
      EXPECT_EQ(dynamic(*g, "_DEPNAME"), "Yld") << g->name;
    }
    // The name set on the request also goes into composed labels: "for Yld" where the default
    // would read "for y".
    EXPECT_EQ(run.graphs()[0]->label, "Residuals by Predicted Values for Yld");
  }
  {
    SCOPED_TRACE("single regressors only, packed: the name stands as the label");
    // The same data give _DEPLABEL "Yield" in an ordinary packed run, so "y" here shows the effect
    // of this one setting.
    const PanelRun run = run_diagnostics({}, [](GraphRequest* r) { r->methods->set_single_regressors_only(r, 1); });
    ASSERT_EQ(run.graphs().size(), 1u);
    EXPECT_EQ(dynamic(*run.graphs()[0], "_DEPLABEL"), "y");
  }
  {
    SCOPED_TRACE("single regressors only, all unpacked: the label stays");
    const PanelRun run = run_diagnostics({true, false, 0, false, false}, [](GraphRequest* r) {
      r->methods->set_single_regressors_only(r, 1);
      // Unpacking everything cancels that effect, and the label of the response is sent again.
      r->methods->set_unpack_all(r);
    });
    ASSERT_FALSE(run.graphs().empty());
    EXPECT_EQ(dynamic(*run.graphs()[0], "_DEPLABEL"), "Yield");
  }
}

// The outlier-label and group columns are named in every case; a template
// reads such a column only where the data have it, so a graph whose data
// lack them draws without it, and one whose caller's data have them reads
// them.
TEST(DiagnosticsPanel, LabelAndGroupColumnsAreNamedWhateverTheDataHold) {
  struct Case {
    const char* what;
    Options options;
    std::vector<std::string> extra_columns;  // the caller's own columns
  };
  // The last two cases give the data the columns under the very names the dynamics use. One adds
  // all three, the other leaves out _RsByLevGroup, so both full and partial sets of caller's
  // columns are covered.
  const Case cases[] = {
      {"packed, no labels", {}, {}},
      {"packed without influence", {false, true, 0, false, false}, {}},
      {"unpacked without influence, labels", {true, true, 2, true, false}, {}},
      {"unpacked, labels", {true, false, 2, true, true}, {}},
      {"packed without influence, caller's data with the columns",
       {false, true, 0, false, false},
       {"_OutCooksDLabel", "_OutLevLabel", "_RsByLevGroup"}},
      {"unpacked, no labels, caller's data with the label columns",
       {true, false, 0, false, false},
       {"_OutCooksDLabel", "_OutLevLabel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PanelRun run = run_diagnostics(c.options, nullptr, c.extra_columns);
    ASSERT_FALSE(run.graphs().empty());
    for (const GraphRecord* g : run.graphs())
      for (const std::string& d : kNamedAlways) EXPECT_EQ(dynamic(*g, d), d) << g->name;
    // Every template read is satisfied; what remains are the dynamics of
    // columns that neither the data nor the graph's template has.
    for (const std::string& v : run.contract_violations()) {
      // A violation is accepted if it concerns one of the three names, and then the data must
      // really lack that column. If the caller supplied _OutLevLabel, for example, a report that
      // it is missing fails the count of 0.
      bool named_always = false;
      for (const std::string& d : kNamedAlways) {
        // The comma at the end of the pattern closes the column name, so a longer name that merely
        // starts the same way doesn't match.
        if (v.find(": dynamic " + d + " names column " + d + ",") == std::string::npos) continue;
        named_always = true;
        EXPECT_EQ(std::count(run.phantom_columns.begin(), run.phantom_columns.end(), d), 0) << v;
      }
      EXPECT_TRUE(named_always) << v;
    }
  }
  // The templates of the panel read these columns only when present.
  for (const auto& [name, template_name] : templates()) {
    SCOPED_TRACE(template_name);
    const std::vector<platform::render::TemplateRead> reads = platform::render::template_reads(template_name);
    // Without this a template with no listed reads would pass the loop below unchecked.
    EXPECT_FALSE(reads.empty());
    for (const platform::render::TemplateRead& read : reads) {
      for (const std::string& d : kNamedAlways) {
        if (read.name == d) {
          // A stricter kind of read would turn the missing columns accepted above into a broken
          // template contract, so the check covers the whole table of templates and not just those
          // the cases drew.
          EXPECT_EQ(read.read, platform::render::Read::column_if_present) << d;
        }
      }
    }
  }
}

}  // namespace
