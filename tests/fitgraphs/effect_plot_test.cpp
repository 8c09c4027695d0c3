// The effect plot: the dynamics of each descriptor (a table of cases, each
// with every dynamic in the order sent), the composed second label, the
// data objects attached, the request's own descriptor against the one
// given, the temporary request and its failure, the contract between the
// graph and its data objects, and what the renderer draws of observations
// with and without their smoother.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/data_object.h"
#include "fitgraphs/effect_plot.h"
#include "graphrequest/graph_fixture.h"
#include "graphs/graph_contract.h"
#include "modelling/design/model_spec.h"
#include "modelling/fit_harness.h"
#include "data/values.h"
#include "render/cairo_renderer.h"
#include "render/graph_inputs.h"
#include "render/template_table.h"

using namespace zav;

using step_test::run_with_manager;
using graph_test::text;
using platform::output::GraphRecord;

namespace {

constexpr const char* kFitPath = "Quor.Fit";

// The host's own missing value, which stands for "not set" in the view limits; zero can't do that
// because it is a valid limit.
double missing() { return platform::data::missing_value(platform::data::kMissingStandardCode); }

// Every dynamic as NAME=number or NAME="text", in the order sent.
std::vector<std::string> dynamics_of(const GraphRecord& g) {
  // Text values are quoted and numbers are not, so a number sent as text can't pass for the
  // number. The %g format keeps the expected lines short: 9.0 reads 9 and 0.3 reads 0.3.
  std::vector<std::string> out;
  for (const auto& d : g.dynamics) {
    if (d.value.item_type == zav::ITEM_TEXT) {
      out.push_back(d.name + "=\"" + d.value.text + "\"");
    } else {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%g", d.value.number);
      out.push_back(d.name + "=" + buffer);
    }
  }
  return out;
}

// A descriptor as a caller leaves it after create: views unset.
EffectPlotDescriptor blank() {
  // The braces zero all fields, which leaves text handles and options unset. The view limits need
  // the missing value instead, or each plot would seem to ask for a view from 0 to 0.
  EffectPlotDescriptor d{};
  d.view_min = d.view_max = missing();
  return d;
}

// Runs emit_effect_plot on a temporary request with the descriptor the
// setter fills (data objects: two empty outputs), returns the run.
step_test::StepRun emit_with(const std::function<void(EffectPlotDescriptor&)>& fill) {
  // The defaults are set before the setter runs, so a case can replace them. Passing a null
  // request makes emit_effect_plot work on a temporary one with this manager, descriptor and path.
  return run_with_manager([&](zav::HostObject* manager) {
    EffectPlotDescriptor d = blank();
    d.data_object = graph_test::output_data_object(manager, "Fit");
    d.obs_data_object = graph_test::output_data_object(manager, "Obs");
    d.template_name = text("Graphics.EffectPlot");
    fill(d);
    emit_effect_plot(nullptr, manager, &d, text(kFitPath));
  });
}

using Lines = std::vector<std::string>;

// One row of the table: a setter that changes the blank descriptor, and the full list of dynamics
// expected from it.
struct DynamicsCase {
  const char* what;
  std::function<void(EffectPlotDescriptor&)> fill;
  Lines expected;
};

TEST(EffectPlot, SendsExactlyTheDynamicsOfItsDescriptor) {
  // The first case is the baseline: these dynamics go out even when nothing is set, _RESPONSEREF
  // and _TITLE as empty text. The later cases differ from it by what their setter adds.
  const DynamicsCase cases[] = {
      {"nothing set", [](EffectPlotDescriptor&) {},
       {"_YMIN=0", "_YMAX=0", "_ON_TITLE2=0", "_ON_ATVALUES=0", "_RESPONSEREFTITLE=0", "_FULLTITLE=0",
        "_RESPONSEREF=\"\"", "_OFFSET=0", "_CONNECT=0", "_TITLE=\"\""}},
      {"box without views starts at the smallest y",
       [](EffectPlotDescriptor& d) {
         // With no view given, a box plot takes its view minimum from y_min, hence _VIEWMIN=1.5.
         // No tick dynamic goes with it, and no maximum is sent.
         d.style = EFFECT_STYLE_BOX;
         d.y_min = 1.5;
         d.y_max = 9;
       },
       {"_YMIN=1.5", "_YMAX=9", "_VIEWMIN=1.5", "_ON_TITLE2=0", "_ON_ATVALUES=0", "_RESPONSEREFTITLE=0",
        "_FULLTITLE=0", "_RESPONSEREF=\"\"", "_OFFSET=0", "_STYLE=\"BOX\"", "_CONNECT=0", "_TITLE=\"\""}},
      {"box with views",
       [](EffectPlotDescriptor& d) {
         // Views that are given win over y_min, and each brings its tick flag along, _VIEWMINTICK
         // and _VIEWMAXTICK.
         d.style = EFFECT_STYLE_BOX;
         d.view_min = 2;
         d.view_max = 8;
       },
       {"_YMIN=0", "_YMAX=0", "_VIEWMIN=2", "_VIEWMINTICK=0", "_VIEWMAX=8", "_VIEWMAXTICK=0", "_ON_TITLE2=0",
        "_ON_ATVALUES=0", "_RESPONSEREFTITLE=0", "_FULLTITLE=0", "_RESPONSEREF=\"\"", "_OFFSET=0",
        "_STYLE=\"BOX\"", "_CONNECT=0", "_TITLE=\"\""}},
      {"an infinite view counts as unset",
       [](EffectPlotDescriptor& d) {
         // The infinite minimum is dropped while the finite maximum is still sent, so the two
         // limits are judged separately.
         d.view_min = -std::numeric_limits<double>::infinity();
         d.view_max = 4;
       },
       {"_YMIN=0", "_YMAX=0", "_VIEWMAX=4", "_VIEWMAXTICK=0", "_ON_TITLE2=0", "_ON_ATVALUES=0",
        "_RESPONSEREFTITLE=0", "_FULLTITLE=0", "_RESPONSEREF=\"\"", "_OFFSET=0", "_CONNECT=0", "_TITLE=\"\""}},
      {"limits 2: bars only, no label",
       [](EffectPlotDescriptor& d) {
         // The value 2 turns on the bars alone and 3, in the next case, both band and bars. The
         // transparency goes out with either, and _ON_LIMITLABEL tells whether a label was set.
         d.limits = 2;
         d.transparency = 0.3;
       },
       {"_YMIN=0", "_YMAX=0", "_TRANSPARENCY=0.3", "_ON_LIMITLABEL=0", "_ON_TITLE2=0", "_ON_ATVALUES=0",
        "_RESPONSEREFTITLE=0", "_FULLTITLE=0", "_RESPONSEREF=\"\"", "_LIMITBARS=1", "_OFFSET=0", "_CONNECT=0",
        "_TITLE=\"\""}},
      {"limits 3 with a label: band and bars",
       [](EffectPlotDescriptor& d) {
         d.limits = 3;
         d.transparency = 0.5;
         d.limit_label = text("95% Limits");
       },
       {"_YMIN=0", "_YMAX=0", "_TRANSPARENCY=0.5", "_LIMITLABEL=\"95% Limits\"", "_ON_LIMITLABEL=1",
        "_ON_TITLE2=0", "_ON_ATVALUES=0", "_RESPONSEREFTITLE=0", "_FULLTITLE=0", "_RESPONSEREF=\"\"",
        "_LIMITS=1", "_LIMITBARS=1", "_OFFSET=0", "_CONNECT=0", "_TITLE=\"\""}},
      {"limits 0: no label sent although one is set",
       [](EffectPlotDescriptor& d) { d.limit_label = text("unused"); },
       {"_YMIN=0", "_YMAX=0", "_ON_TITLE2=0", "_ON_ATVALUES=0", "_RESPONSEREFTITLE=0", "_FULLTITLE=0",
        "_RESPONSEREF=\"\"", "_OFFSET=0", "_CONNECT=0", "_TITLE=\"\""}},
      {"bar error style with 12 rows",
       [](EffectPlotDescriptor& d) {
         // A row basis of 12 is above 10 and gives _ROWS=3; the test of the styles checks the
         // other steps.
         d.style = EFFECT_STYLE_BARERR;
         d.row_basis = 12;
       },
       {"_YMIN=0", "_YMAX=0", "_ON_TITLE2=0", "_ON_ATVALUES=0", "_RESPONSEREFTITLE=0", "_FULLTITLE=0",
        "_RESPONSEREF=\"\"", "_OFFSET=0", "_STYLE=\"BARERR\"", "_ON_BARERR=1", "_ROWS=3", "_CONNECT=0",
        "_TITLE=\"\""}},
      {"observations shown, smoother, grouping, every column",
       [](EffectPlotDescriptor& d) {
         // Some fields pass through and others shrink to a flag: connect 2 is sent as 2, but
         // offset 5 as _OFFSET=1 and show_obs 3 as _SHOWOBS=1. The frequency and weight columns
         // are sent as the fixed names _FREQ and _WEIGHT, not as "f" and "w".
         d.style = EFFECT_STYLE_ERRBARCONNECT;
         d.show_obs = 3;
         d.smooth = 1;
         d.connect = 2;
         d.offset = 5;
         d.full_title = 1;
         d.response_ref_title = 1;
         d.graph_name = text("EffectPlot");
         d.graph_label = text("Effect Plot");
         d.title = text("Fit for y");
         d.title2 = text("by group");
         d.x_label = text("Dose");
         d.legend_title = text("Group");
         d.at_values = text("b=1");
         d.response_name = text("y");
         d.response_label = text("Response");
         d.pred_label = text("Predicted");
         d.y_label = text("y");
         d.ticks = text("1 2 3");
         d.response_ref = text("ref");
         d.response_vs = text("vs");
         d.freq_column = text("f");
         d.weight_column = text("w");
         // Walks the column fields through pointers to members and gives each a value of its own,
         // so two swapped fields show up in the expected list. The last one, "s", comes out twice,
         // as _SMOOTH_OBS and _EVENT_OBS.
         for (auto [field, name] : std::initializer_list<std::pair<zav::TextHandle EffectPlotDescriptor::*, const char*>>{
                  {&EffectPlotDescriptor::xvar_column, "x"},
                  {&EffectPlotDescriptor::yvar_column, "y"},
                  {&EffectPlotDescriptor::short_x_label, "D"},
                  {&EffectPlotDescriptor::upper_column, "u"},
                  {&EffectPlotDescriptor::lower_column, "l"},
                  {&EffectPlotDescriptor::xvarnum_column, "xn"},
                  {&EffectPlotDescriptor::xvarnum_obs_column, "oxn"},
                  {&EffectPlotDescriptor::group_column, "g"},
                  {&EffectPlotDescriptor::index_column, "i"},
                  {&EffectPlotDescriptor::group_obs_column, "og"},
                  {&EffectPlotDescriptor::index_obs_column, "oi"},
                  {&EffectPlotDescriptor::xvar_obs_column, "ox"},
                  {&EffectPlotDescriptor::yvar_obs_column, "oy"},
                  {&EffectPlotDescriptor::yvarobs_obs_column, "oyo"},
                  {&EffectPlotDescriptor::upper_obs_column, "ou"},
                  {&EffectPlotDescriptor::lower_obs_column, "ol"},
                  {&EffectPlotDescriptor::event_obs_column, "s"}})
           d.*field = text(name);
       },
       {"_YMIN=0", "_YMAX=0", "_XLABEL=\"Dose\"", "_LEGENDTITLE=\"Group\"", "_TITLE2=\"by group\"",
        "_ON_TITLE2=1", "_ATVALUES=\"b=1\"", "_ON_ATVALUES=1", "_RESPONSENAME=\"y\"",
        "_RESPONSELABEL=\"Response\"", "_PREDLABEL=\"Predicted\"", "_YLABEL=\"y\"", "_TICKS=\"1 2 3\"",
        "_RESPONSEREFTITLE=1", "_FULLTITLE=1", "_RESPONSEREF=\"ref\"", "_RESPONSEVS=\"vs\"", "_OFFSET=1",
        "_STYLE=\"ERRBARCONNECT\"", "_CONNECT=2", "_SHOWOBS=1", "_SMOOTH=1", "_SMOOTH_OBS=\"s\"",
        "_FREQ=\"_FREQ\"", "_WEIGHT=\"_WEIGHT\"", "_XVAR=\"x\"", "_YVAR=\"y\"", "_SHORTXLABEL=\"D\"",
        "_UPPER=\"u\"", "_LOWER=\"l\"", "_XVARNUM=\"xn\"", "_XVARNUM_OBS=\"oxn\"", "_GROUP=\"g\"",
        "_INDEX=\"i\"", "_GROUP_OBS=\"og\"", "_INDEX_OBS=\"oi\"", "_XVAR_OBS=\"ox\"", "_YVAR_OBS=\"oy\"",
        "_YVAROBS_OBS=\"oyo\"", "_UPPER_OBS=\"ou\"", "_LOWER_OBS=\"ol\"", "_EVENT_OBS=\"s\"",
        "_TITLE=\"Fit for y\""}},
      {"show_obs 2 and a smoother without its column",
       [](EffectPlotDescriptor& d) {
         // Neither setting leaves a trace: 2 doesn't turn on _SHOWOBS, and the smoother is not
         // sent without observations shown and a column to read.
         d.show_obs = 2;
         d.smooth = 1;
       },
       {"_YMIN=0", "_YMAX=0", "_ON_TITLE2=0", "_ON_ATVALUES=0", "_RESPONSEREFTITLE=0", "_FULLTITLE=0",
        "_RESPONSEREF=\"\"", "_OFFSET=0", "_CONNECT=0", "_TITLE=\"\""}},
  };
  for (const DynamicsCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = emit_with(c.fill);
    EXPECT_TRUE(run.clean());
    ASSERT_EQ(run.graphs().size(), 1u);
    EXPECT_EQ(dynamics_of(*run.graphs()[0]), c.expected);
    // The template name is the path given to the call joined with the descriptor's own
    // "Graphics.EffectPlot".
    EXPECT_EQ(run.graphs()[0]->template_name, "Quor.Fit.Graphics.EffectPlot");
  }
}

// Crosses the styles with row bases at the edges of each step, and checks which dynamics belong to
// which style.
TEST(EffectPlot, EachStyleSendsItsNameAndTheBarStylesTheirRows) {
  // Listed in the order of the style numbers from 1, so style s is names[s - 1]; style 10 is
  // "BOX".
  const char* names[] = {"ERRBARCONNECT", "ERRBAR", "PLOT", "SERIES", "BAND",
                         "ERRBARBAND",    "STACKED", "SIDEBYSIDE", "BARERR", "BOX"};
  // 0 and 11 lie just outside the named styles and must send no _STYLE at all.
  for (int32_t style = 0; style <= 11; ++style) {
    // These values sit on both sides of each change: 4 gives 1 row, 5 and 10 give 2, and 11 gives
    // 3.
    for (int32_t rows : {4, 5, 10, 11}) {
      SCOPED_TRACE(std::to_string(style) + " " + std::to_string(rows));
      auto run = emit_with([&](EffectPlotDescriptor& d) {
        d.style = style;
        d.row_basis = rows;
      });
      ASSERT_EQ(run.graphs().size(), 1u);
      const Lines got = dynamics_of(*run.graphs()[0]);
      // Looks for a whole line, value included, while `named` counts the lines that start with a
      // prefix. The prefixes end in "=", so _VIEWMIN= doesn't count _VIEWMINTICK.
      auto has = [&](const std::string& line) { return std::find(got.begin(), got.end(), line) != got.end(); };
      auto named = [&](const std::string& prefix) {
        return std::count_if(got.begin(), got.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
      };
      if (style >= 1 && style <= 10) EXPECT_TRUE(has("_STYLE=\"" + std::string(names[style - 1]) + "\""));
      else EXPECT_EQ(named("_STYLE="), 0);
      const bool bars = style == EFFECT_STYLE_SIDEBYSIDE || style == EFFECT_STYLE_BARERR;
      EXPECT_EQ(named("_ROWS="), bars ? 1 : 0);
      EXPECT_EQ(named("_ON_BARERR="), bars ? 1 : 0);
      if (bars) {
        EXPECT_TRUE(has("_ROWS=" + std::to_string(rows < 5 ? 1 : rows <= 10 ? 2 : 3)));
        EXPECT_TRUE(has(style == EFFECT_STYLE_BARERR ? "_ON_BARERR=1" : "_ON_BARERR=0"));
      }
      // The views are left unset here, so the box style is the one that still sends a minimum,
      // taken from y_min.
      EXPECT_EQ(named("_VIEWMIN="), style == EFFECT_STYLE_BOX ? 1 : 0);
    }
  }
}

// The parts join as part 1, "*" part 2, "=" part 3 and "|" part 4, and an absent part takes its
// separator with it: "Dose", "2" without the others gives "Dose=2". A label given by the caller is
// used as it is.
TEST(EffectPlot, ComposesTheSecondLabelFromItsPartsOnce) {
  struct Case {
    const char *p1, *p2, *p3, *p4, *given, *expected;
  } cases[] = {
      {"Dose", "Time", "2", "A", nullptr, "Dose*Time=2|A"},
      {"Dose", nullptr, "2", nullptr, nullptr, "Dose=2"},
      {"Dose", nullptr, nullptr, "A", nullptr, "Dose|A"},
      {"Dose", "Time", "2", "A", "Given", "Given"},
      {nullptr, "Time", "2", nullptr, nullptr, "Effect Plot"},  // no part 1: the label stands in
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::string kept;
    auto run = run_with_manager([&](zav::HostObject* manager) {
      EffectPlotDescriptor d = blank();
      d.graph_label = text("Effect Plot");
      // A null part becomes handle 0, the unset text, which is not the same as a handle to some
      // text.
      auto part = [](const char* s) { return s ? text(s) : zav::TextHandle{0}; };
      d.label_part1 = part(c.p1);
      d.label_part2 = part(c.p2);
      d.label_part3 = part(c.p3);
      d.label_part4 = part(c.p4);
      d.second_label = part(c.given);
      emit_effect_plot(nullptr, manager, &d, text(kFitPath));
      d.label_part2 = text("Changed");  // a composed label stays as it was
      // The second graph comes from the same descriptor with part 2 changed. It must repeat the
      // first label, which shows that the composed text was stored in the descriptor and not built
      // again.
      emit_effect_plot(nullptr, manager, &d, text(kFitPath));
      // Copied out here because the descriptor ends with the lambda.
      kept = graph_test::text_of(d.second_label);
    });
    ASSERT_EQ(run.graphs().size(), 2u);
    EXPECT_EQ(run.graphs()[0]->second_label, c.expected);
    EXPECT_EQ(run.graphs()[1]->second_label, c.expected);
    EXPECT_EQ(kept, c.given || !c.p1 ? std::string(c.given ? c.given : "") : std::string(c.expected));
  }
}

TEST(EffectPlot, AttachesTheObservationsOnlyWhenShown) {
  // The value 2 separates two effects: it attaches the observations like 1 and 3 do, but sends no
  // _SHOWOBS. With 0 the object is left off although the descriptor has one.
  for (int32_t show : {0, 1, 2, 3}) {
    SCOPED_TRACE(show);
    auto run = emit_with([&](EffectPlotDescriptor& d) { d.show_obs = show; });
    ASSERT_EQ(run.graphs().size(), 1u);
    const Lines expected = show ? Lines{"Fit#1", "Obs#1"} : Lines{"Fit#1"};
    EXPECT_EQ(run.graphs()[0]->data, expected);
    const Lines got = dynamics_of(*run.graphs()[0]);
    EXPECT_EQ(std::count(got.begin(), got.end(), "_SHOWOBS=1"), show == 1 || show == 3 ? 1 : 0);
  }
}

// Emits once through a request and once without, using the graph names "Own" and "Ignored" to tell
// which descriptor was read.
TEST(EffectPlot, ARequestUsesItsOwnDescriptorAndTheTemporaryOneIsDestroyed) {
  auto run = run_with_manager([](zav::HostObject* manager) {
    GraphRequest* request = create_graph_request(text(kFitPath));
    // The manager is given to the request here, which is why the first call below can pass null
    // for it.
    request->methods->set_graph_output(request, manager);
    // A new request already has its view limits missing, as blank() sets them by hand for a
    // descriptor of the test's own.
    EXPECT_TRUE(zav::is_model_missing(request->effect_plot->view_min));
    EXPECT_TRUE(zav::is_model_missing(request->effect_plot->view_max));
    request->effect_plot->graph_name = text("Own");
    request->effect_plot->template_name = text("Graphics.EffectPlot");
    EffectPlotDescriptor other = blank();
    other.graph_name = text("Ignored");
    // With a request present, the other descriptor and the path "Elsewhere" must have no effect:
    // the graph is expected under the name "Own".
    emit_effect_plot(request, nullptr, &other, text("Elsewhere"));
    EXPECT_EQ(request->dynamic_count, 0);  // cleared after the graph
    destroy_graph_request(request);

    other.template_name = text("Graphics.EffectPlot");
    // The same descriptor is used once the request is null, so its name "Ignored" does appear on
    // the second graph.
    emit_effect_plot(nullptr, manager, &other, text(kFitPath));
  });
  // Covers the temporary request as well, since the test itself destroys only the one it created.
  EXPECT_TRUE(run.clean());
  ASSERT_EQ(run.graphs().size(), 2u);
  EXPECT_EQ(run.graphs()[0]->name, "Own");
  EXPECT_EQ(run.graphs()[1]->name, "Ignored");
  EXPECT_EQ(run.graphs()[1]->template_name, "Quor.Fit.Graphics.EffectPlot");
}

// Stands in for the host's pool service: it hands back no allocator and a failing code, so a
// request that needs a pool can't be made.
int32_t refusing_pool_open(zav::HostAllocator** slot, int32_t, int32_t, int32_t, void*) {
  *slot = nullptr;
  return -1;
}

TEST(EffectPlot, ATemporaryRequestThatCannotBeMadeIsLoggedAndNothingIsEmitted) {
  using Service = platform::service::host_pool_open;
  // Keeps the installed entry so that it can be put back after the run.
  auto host_entry = platform::installed_entry<Service>();
  platform::install<Service>(&refusing_pool_open);
  auto run = run_with_manager([](zav::HostObject* manager) {
    EffectPlotDescriptor d = blank();
    emit_effect_plot(nullptr, manager, &d, text(kFitPath));
  });
  // Restored before the checks, so the later tests in this process get the working service
  // whatever the outcome here.
  platform::install<Service>(host_entry);
  EXPECT_TRUE(run.clean());
  EXPECT_TRUE(run.graphs().empty());
  int32_t logged = 0;
  // The comparison adds 1 for a matching log entry and 0 otherwise. Expecting exactly 1 catches
  // both a silent failure and a message logged twice.
  for (const auto& e : run.result.log) logged += e.catalog == zav::CATALOG_GRAPH_LIBRARY && e.number == 525;
  EXPECT_EQ(logged, 1);
}

// The fit data (x, y, limits, group) and the observations (x, y, group,
// smoother) of a small grouped effect plot.
std::vector<step_test::GraphDataColumn> fit_columns() {
  // Each column has a name, its numbers and its texts, with one of the last two empty. The six
  // rows hold two groups of three x values, and Lower and Upper enclose Pred in each row.
  return {{"x", {1, 2, 3, 1, 2, 3}, {}},
          {"Pred", {2, 3, 5, 1, 2, 2.5}, {}},
          {"Lower", {1.5, 2.4, 4.2, 0.6, 1.5, 1.9}, {}},
          {"Upper", {2.5, 3.6, 5.8, 1.4, 2.5, 3.1}, {}},
          {"Group", {}, {"a", "a", "a", "b", "b", "b"}}};
}
// Five rows against the fit's six, which lets the drawing test tell the marks apart by their
// length. The x values are deliberately usable as a sorting check: 2 comes last, after 3.
std::vector<step_test::GraphDataColumn> obs_columns() {
  return {{"xo", {1, 1.5, 2.5, 3, 2}, {}},
          {"yo", {2.2, 2.9, 4.1, 5.2, 2.1}, {}},
          {"Smooth", {2.1, 2.7, 4, 5, 2}, {}},
          {"GroupObs", {}, {"a", "a", "a", "a", "b"}}};
}

// A descriptor of the given style over those data: the fit's x against
// Pred, the observations attached (not yet shown), the effect template.
EffectPlotDescriptor over_fit_and_obs(zav::HostObject* manager, int32_t style) {
  // Sets no limits, groups or observation columns; the tests add those they need. The observations
  // object is attached to the graph once show_obs is set.
  EffectPlotDescriptor d = blank();
  d.data_object = step_test::output_graph_data(manager, "EffectFit", fit_columns());
  d.obs_data_object = step_test::output_graph_data(manager, "EffectObs", obs_columns());
  d.template_name = text("Graphics.EffectPlot");
  d.style = style;
  d.xvar_column = text("x");
  d.yvar_column = text("Pred");
  return d;
}

// Emits each of the ten styles twice, bare and with the optional parts on, and holds the result
// against the host's rules, the graph's data and the template.
TEST(EffectPlot, EveryStyleHoldsTheContractWithItsDataAndTemplate) {
  for (int32_t style = 1; style <= 10; ++style) {
    for (bool full : {false, true}) {
      SCOPED_TRACE(std::to_string(style) + (full ? " with limits, observations, smoother, groups" : " plain"));
      auto run = run_with_manager([&](zav::HostObject* manager) {
        EffectPlotDescriptor d = over_fit_and_obs(manager, style);
        d.x_label = text("Dose");
        d.y_label = text("Response");
        if (full) {
          // 3 asks for band and bars at once, so both uses of Lower and Upper are checked against
          // the data.
          d.limits = 3;
          d.transparency = 0.4;
          d.limit_label = text("95% Limits");
          d.lower_column = text("Lower");
          d.upper_column = text("Upper");
          d.group_column = text("Group");
          d.show_obs = 1;
          d.xvar_obs_column = text("xo");
          d.yvar_obs_column = text("yo");
          d.group_obs_column = text("GroupObs");
          d.smooth = 1;
          // The smoother's values are read through the event column field, so this is what makes
          // smooth = 1 take effect.
          d.event_obs_column = text("Smooth");
          d.legend_title = text("Group");
          d.row_basis = 6;
        }
        emit_effect_plot(nullptr, manager, &d, text(kFitPath));
      });
      EXPECT_TRUE(run.clean());
      // The checks look at different layers: violations the host recorded, columns that the graph
      // names but its data objects lack, and what the renderer needs from the attached objects.
      EXPECT_TRUE(run.recording->violations.empty());
      // Compared with an empty list rather than tested for emptiness, so a failure prints the
      // violations themselves.
      EXPECT_EQ(graph_test::contract_violations(run.recording->outputs), std::vector<std::string>{});
      ASSERT_EQ(run.graphs().size(), 1u);
      const auto objects = platform::render::attached_objects(*run.graphs()[0], run.recording->outputs);
      EXPECT_EQ(platform::render::check_graph(*run.graphs()[0], objects), std::vector<std::string>{});
    }
  }
}

// Observations without a smoother: the smoother's layer names no y column
// and draws nothing (it read the observations' x against no values, which
// broke the renderer's invariant in the sanitizer build); the fit and the
// observations are drawn as with the smoother, whose line is the one mark
// more: one polyline through the smoothed values in the order of x, in the
// legend as "Smooth".
TEST(EffectPlot, ObservationsWithoutASmootherAreDrawnWithoutIt) {
  // Draws the same plot twice, without groups, so that the observations form a single set of
  // points and the smoother's line is the difference between the two runs.
  for (const bool smooth : {false, true}) {
    SCOPED_TRACE(smooth ? "with the smoother" : "without it");
    auto run = run_with_manager([&](zav::HostObject* manager) {
      EffectPlotDescriptor d = over_fit_and_obs(manager, EFFECT_STYLE_SERIES);
      d.show_obs = 1;
      d.xvar_obs_column = text("xo");
      d.yvar_obs_column = text("yo");
      if (smooth) {
        d.smooth = 1;
        d.event_obs_column = text("Smooth");
      }
      emit_effect_plot(nullptr, manager, &d, text(kFitPath));
    });
    ASSERT_EQ(run.graphs().size(), 1u);
    const GraphRecord& graph = *run.graphs()[0];
    const platform::render::Template* t = platform::render::find_template(graph.template_name);
    ASSERT_NE(t, nullptr);
    // Builds the renderer's model of the graph from its template, its record and the attached
    // objects, so the marks can be examined as data.
    const platform::render::DrawnGraph drawn = platform::render::drawn_graph(
        *t, platform::render::GraphInputs(graph, platform::render::attached_objects(graph, run.recording->outputs)));
    ASSERT_EQ(drawn.plots.size(), 1u);
    const platform::render::PlotModel& m = drawn.plots[0].model;
    std::vector<std::string> legend;
    for (const auto& e : m.legend) legend.push_back(e.text);
    const std::vector<std::string> shown = smooth ? std::vector<std::string>{"Fit", "Observations", "Smooth"}
                                                  : std::vector<std::string>{"Fit", "Observations"};
    EXPECT_EQ(legend, shown);
    // The five observations as points, each where the data put it.
    std::vector<double> xs, ys, smoothed_xs, smoothed;
    for (const auto& mark : m.marks) {
      // A length of 5 picks the observations, since the fit's marks come from six rows. The same
      // test on polylines below finds the smoother's line and leaves the fit's line out.
      if (mark.kind == platform::render::Mark::points && mark.xs.size() == 5) {
        xs = mark.xs;
        ys = mark.ys;
      }
      if (mark.kind == platform::render::Mark::polyline && mark.ys.size() == 5) {
        smoothed_xs = mark.xs;
        smoothed = mark.ys;
      }
    }
    EXPECT_EQ(xs, (std::vector<double>{1, 1.5, 2.5, 3, 2}));
    EXPECT_EQ(ys, (std::vector<double>{2.2, 2.9, 4.1, 5.2, 2.1}));
    if (smooth) {
      // The points keep the order of the data, but the line is sorted by x: the last observation,
      // x = 2 with smoothed value 2, moves between 1.5 and 2.5, and its y moves with it.
      EXPECT_EQ(smoothed_xs, (std::vector<double>{1, 1.5, 2, 2.5, 3}));
      EXPECT_EQ(smoothed, (std::vector<double>{2.1, 2.7, 2, 4, 5}));
    } else {
      // Stays empty when no polyline of five values was drawn, so a smoother's line would be
      // noticed here even if the legend left it out.
      EXPECT_TRUE(smoothed.empty());
    }
  }
}

}  // namespace
