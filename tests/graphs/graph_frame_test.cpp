// The frame of the graphs of an analysis: when build_graphs makes no
// request, a request the host cannot make (the step ends for want of
// memory), the NOBYVAR layout and the
// analysis number of every column name.
#include <gtest/gtest.h>

#include "common/step_run.h"
#include "graphs/graph_cases.h"
#include "graphs/graph_text.h"

using namespace zav;

namespace {

using step_test::run_step;

// x is missing throughout BY group 2: that group warns of it, so a step
// that runs to its end ends with 4.
const std::map<std::string, std::string> kFrameData = {
    {"ONE", "b,x,y\n1,4.1,3\n1,5.3,4\n1,6.0,5\n2,,7\n2,,8\n3,5,1\n3,6,2\n"},
};

// A host_pool_open that refuses: no graph request can be made.
int32_t refusing_pool_open(zav::HostAllocator** slot, int32_t, int32_t, int32_t, void*) {
  *slot = nullptr;
  return -1;
}

struct PoolRefused {
  using Service = platform::service::host_pool_open;
  Service::Entry host_entry = platform::installed_entry<Service>();
  PoolRefused() { platform::install<Service>(&refusing_pool_open); }
  ~PoolRefused() { platform::install<Service>(host_entry); }
};

int32_t frame_count_logged(const step_test::StepRun& step, int32_t catalog, int32_t number) {
  int32_t n = 0;
  for (const platform::LogEntry& e : step.result.log) n += e.catalog == catalog && e.number == number;
  return n;
}

// A request is not made only for want of memory (its pool refused): the
// first analysis that asks for one logs the message, and the step ends
// there as when memory runs out, never as a success without its graphs.
TEST(GraphFrame, ARequestTheHostCannotMakeEndsTheStepForWantOfMemory) {
  PoolRefused refused;
  // The unpacked summary group is never opened on the missing request.
  const auto step =
      run_step("BORVA DATA=one PLOTS(UNPACK)=ALL; BY b; VAR x y; RUN;", kFrameData);
  EXPECT_EQ(step.result.return_code, zav::RC_OUT_OF_MEMORY) << step.log_text();
  EXPECT_TRUE(step.graphs().empty());
  EXPECT_EQ(frame_count_logged(step, 181, 832), 1) << step.log_text();
  EXPECT_EQ(frame_count_logged(step, zav::CATALOG_HOST, platform::HOST_MSG_OUT_OF_MEMORY), 1) << step.log_text();
  EXPECT_TRUE(step.result.leftovers.empty());
  ASSERT_NE(step.recording, nullptr);
  EXPECT_TRUE(step.recording->groups.size() > 0);
  for (const auto& group : step.recording->groups) EXPECT_NE(group.name, "SummaryPanel");
}

TEST(GraphFrame, NoRequestIsMadeWhenNoGraphOfTheKindIsAsked) {
  PoolRefused refused;  // a request would log 181/832
  const auto step = run_step("BORVA DATA=one PLOTS=NONE; VAR x; RUN;", kFrameData);
  EXPECT_EQ(step.result.return_code, 0);
  EXPECT_EQ(frame_count_logged(step, 181, 832), 0) << step.log_text();
  EXPECT_TRUE(step.graphs().empty());
}

TEST(GraphFrame, AnAnalysisWithoutObservationsInItsGroupMakesNoGraph) {
  // Group 2 has no value of x: its x analysis gets no graph, y does.
  const auto step = run_step("BORVA DATA=one PLOTS(ONLY)=HISTOGRAM; BY b; VAR x; RUN;", kFrameData);
  std::vector<std::string> by;
  for (const auto* g : step.graphs()) by.push_back(g->by.empty() ? "" : g->by.front().formatted);
  EXPECT_EQ(by, (std::vector<std::string>{"1", "3"})) << step.log_text();
}

// The tables and graphs of a step in output order: a table by its name, a
// graph by its name and first dynamic.
std::vector<std::string> output_order(const step_test::StepRun& step) {
  std::vector<std::string> order;
  if (!step.recording) return order;
  for (const auto& entry : step.recording->outputs) {
    if (const auto* t = std::get_if<platform::output::TableInstance>(&entry)) order.push_back(t->name);
    if (const auto* g = std::get_if<platform::output::GraphRecord>(&entry))
      order.push_back(g->name + " " + graph_test::dynamics_text(*g).substr(0, 5));
  }
  return order;
}

TEST(GraphFrame, EachLayoutPutsTheGraphsWhereItsAnalysisEnds) {
  // Default: each analysis's graphs follow its own tables.
  EXPECT_EQ(output_order(run_step("BORVA DATA=one PLOTS(ONLY)=(HISTOGRAM QQ); VAR x y; RUN;", kFrameData)),
            (std::vector<std::string>{"Statistics", "ConfLimits", "TTests", "Histogram _Y=Y1", "QQPlot _Y=Y1",
                                      "Statistics", "ConfLimits", "TTests", "Histogram _Y=Y2", "QQPlot _Y=Y2"}));
  // NOBYVAR: every analysis's graphs after all tables of the group.
  EXPECT_EQ(output_order(run_step("BORVA DATA=one NOBYVAR PLOTS(ONLY)=(HISTOGRAM QQ); VAR x y; RUN;", kFrameData)),
            (std::vector<std::string>{"Statistics", "ConfLimits", "TTests", "Histogram _Y=Y1", "QQPlot _Y=Y1",
                                      "Histogram _Y=Y2", "QQPlot _Y=Y2"}));
}

}  // namespace

namespace {

// Every allocation of a short step of three BY groups refused in turn: the
// step either ends as out of memory (when the refused block was the graph
// request's pool, after 181/832) or ends normally; nothing is left behind
// either way.
TEST(GraphFrame, EveryRefusedAllocationEndsTheStepOrLeavesOutTheGraphs) {
  int32_t request_failures = 0;
  for (int64_t nth = 1; nth <= 900; ++nth) {
    SCOPED_TRACE(nth);
    const auto step = run_step("BORVA DATA=one PLOTS(ONLY)=(HISTOGRAM BOX); BY b; VAR x y; RUN;", kFrameData, nth);
    const platform::StepResult& r = step.result;
    EXPECT_TRUE(r.leftovers.empty());
    bool request_failed = false;
    for (const platform::LogEntry& e : r.log) request_failed |= e.catalog == 181 && e.number == 832;
    if (request_failed) {
      ++request_failures;
      EXPECT_EQ(r.return_code, zav::RC_OUT_OF_MEMORY);
    } else {
      EXPECT_TRUE(r.return_code == zav::RC_WARNING || r.return_code == zav::RC_OUT_OF_MEMORY) << r.return_code;
    }
  }
  EXPECT_GT(request_failures, 0);  // the sweep reached the request's blocks
}

}  // namespace
