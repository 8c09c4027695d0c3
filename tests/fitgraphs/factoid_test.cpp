// The factoid inset: facts with their formats, each announced as a dynamic,
// the index it attaches at, one create per factoid, a new factoid after an
// attach, the inset going with exactly the next graph, and the factoid
// released once attached.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "fitgraphs/factoid.h"
#include "graphrequest/graph_fixture.h"
#include "output/json_output.h"

using namespace zav;

using step_test::run_with_manager;
using graph_test::run_with_request;
using graph_test::text;
using platform::output::FactoidRecord;
using platform::output::GraphRecord;

namespace {

// Adds facts to a graph request, attaches the open factoid, emits graphs and compares the recorded
// run with what was put in. The work happens in a lambda: run_with_request hands it a request,
// while run_with_manager hands it only the manager, so that test makes and destroys its own
// request. The order is add, attach, emit, because a factoid shows on the graph emitted after its
// attachment. Pointers and counts of the request are checked inside the lambda; the emitted graphs
// are read from the returned run. Here emit calls the request's own renderer table with one fixed
// template name.
void emit(GraphRequest* request) { request->renderers->emit_graph(request, text("Graphics.Any")); }

TEST(Factoid, FactsKeepTheirFormatsAndAreAnnouncedAsDynamics) {
  auto run = run_with_request([](GraphRequest* request) {
    add_factoid_number(request, text("Pr > F"), 0.03214, text("PVALUE"), 0, 0);
    // No format name but a width of 8 and 4 decimals, so 3.14159 is shown as 3.1416.
    add_factoid_number(request, text("R-Square"), 3.14159, 0, 8, 4);
    add_factoid_number(request, text("Observations"), 25, 0, 8, 0);  // decimals 0: no format at all
    add_factoid_text(request, text("Model"), text("y = x"));
    EXPECT_EQ(attach_factoid(request), 0);
    emit(request);
  });
  EXPECT_TRUE(run.clean());
  EXPECT_TRUE(run.recording->violations.empty());
  ASSERT_EQ(run.graphs().size(), 1u);
  ASSERT_EQ(run.graphs()[0]->factoids.size(), 1u);
  const FactoidRecord& f = run.graphs()[0]->factoids[0];
  EXPECT_EQ(f.name, "Phantom.Factoid");
  EXPECT_EQ(f.template_name, "common.factoid");
  // Fatal on purpose: the loop below indexes the four expected rows by fact number, and a fifth
  // fact would read past them.
  ASSERT_EQ(f.facts.size(), 4u);
  // Rows are matched to facts by position, so they must keep the order of the add calls above.
  struct Expected {
    const char* label;
    int16_t type;
    const char* format;
    int32_t width, decimals;
    const char* shown;
  } expected[] = {
      {"Pr > F", zav::ITEM_DOUBLE, "PVALUE", 0, 0, "0.0321"},
      {"R-Square", zav::ITEM_DOUBLE, "", 8, 4, "3.1416"},
      {"Observations", zav::ITEM_DOUBLE, "", 0, 0, "25"},
      {"Model", zav::ITEM_TEXT, "", 0, 0, "y = x"},
  };
  for (size_t k = 0; k < f.facts.size(); ++k) {
    SCOPED_TRACE(expected[k].label);
    EXPECT_EQ(f.facts[k].label, expected[k].label);
    EXPECT_EQ(f.facts[k].value.item_type, expected[k].type);
    EXPECT_EQ(f.facts[k].format_name, expected[k].format);
    EXPECT_EQ(f.facts[k].format_width, expected[k].width);
    EXPECT_EQ(f.facts[k].format_decimals, expected[k].decimals);
    EXPECT_EQ(f.facts[k].text, expected[k].shown);
    // Stops before the dynamics are indexed, since a missing dynamic would otherwise be read out
    // of range.
    ASSERT_LT(k, f.dynamics.size());
    EXPECT_EQ(f.dynamics[k].name, expected[k].label);
    EXPECT_EQ(f.dynamics[k].value.text, expected[k].label);
  }
  // The stored number keeps its full value; only the text is rounded, to 0.0321.
  EXPECT_EQ(f.facts[0].value.number, 0.03214);
  EXPECT_EQ(f.dynamics.size(), 4u);
}

TEST(Factoid, AttachesAfterTheDataObjectsAlreadyAttached) {
  auto run = run_with_manager([](zav::HostObject* manager) {
    GraphRequest* request = create_graph_request(text(graph_test::kProductPath));
    request->methods->set_graph_output(request, manager);
    request->methods->attach_graph_data(request, graph_test::output_data_object(manager, "First"), 0);
    request->methods->attach_graph_data(request, graph_test::output_data_object(manager, "Second"), 1);
    add_factoid_text(request, text("Model"), text("y = x"));
    // The index is already set by the first fact, before any attach: the two data objects hold 0
    // and 1, so the factoid gets 2.
    EXPECT_EQ(request->factoid_index, 2);
    zav::HostObject* first = request->factoid_object;
    add_factoid_text(request, text("Response"), text("y"));
    EXPECT_EQ(request->factoid_object, first);  // one create per factoid
    attach_factoid(request);
    // Attaching clears the open factoid, which is what lets a later fact start a new one.
    EXPECT_EQ(request->factoid_object, nullptr);
    EXPECT_EQ(request->data_object_count, 3);
    emit(request);
    destroy_graph_request(request);
  });
  EXPECT_TRUE(run.clean());
  ASSERT_EQ(run.graphs().size(), 1u);
  const GraphRecord& g = *run.graphs()[0];
  ASSERT_EQ(g.data.size(), 3u);
  // Position 2 agrees with the factoid_index seen above.
  EXPECT_EQ(g.data[2], "Phantom.Factoid#1");
  ASSERT_EQ(g.factoids.size(), 1u);
  EXPECT_EQ(g.factoids[0].facts.size(), 2u);
}

TEST(Factoid, GoesWithExactlyTheNextGraphAndANewFactStartsANewOne) {
  auto run = run_with_request([](GraphRequest* request) {
    add_factoid_text(request, text("First"), text("a"));
    // Saved while the factoid is open, because attaching sets the field to null. Later only the
    // address is compared.
    zav::HostObject* first = request->factoid_object;
    attach_factoid(request);
    emit(request);
    emit(request);  // still attached, already shown
    reset_graph_request(request);
    add_factoid_number(request, text("Second"), 2, 0, 0, 0);
    EXPECT_NE(request->factoid_object, nullptr);
    EXPECT_NE(request->factoid_object, first);
    EXPECT_EQ(request->factoid_index, 0);  // kept: it was 0 when the first was made
    attach_factoid(request);
    emit(request);
  });
  EXPECT_TRUE(run.clean());
  EXPECT_TRUE(run.recording->violations.empty());
  const auto graphs = run.graphs();
  // One record per emit, including the second, which has no factoid to show.
  ASSERT_EQ(graphs.size(), 3u);
  ASSERT_EQ(graphs[0]->factoids.size(), 1u);
  EXPECT_EQ(graphs[0]->factoids[0].facts[0].label, "First");
  EXPECT_TRUE(graphs[1]->factoids.empty());
  ASSERT_EQ(graphs[2]->factoids.size(), 1u);
  EXPECT_EQ(graphs[2]->factoids[0].facts[0].label, "Second");
  // The number in the reference goes on counting across reset_graph_request, so the second factoid
  // of the run is #2.
  EXPECT_EQ(graphs[2]->factoids[0].reference, "Phantom.Factoid#2");
}

TEST(Factoid, AnUnattachedFactoidIsLeftBehindAndAttachingNoneDoesNothing) {
  auto left = run_with_request([](GraphRequest* request) { add_factoid_text(request, text("Open"), text("x")); });
  EXPECT_EQ(left.result.leftover_objects.size(), 1u);  // the host counts the live factoid

  auto none = run_with_request([](GraphRequest* request) {
    EXPECT_EQ(attach_factoid(request), 0);
    // With no open factoid, the attach must not use up a data object slot either.
    EXPECT_EQ(request->data_object_count, 0);
    emit(request);
  });
  EXPECT_TRUE(none.clean());
  ASSERT_EQ(none.graphs().size(), 1u);
  EXPECT_TRUE(none.graphs()[0]->factoids.empty());
}

}  // namespace

namespace {

// The graph's --json record carries its factoid, and the document stays
// valid under the run document's schema.
TEST(Factoid, TheGraphsJsonRecordCarriesItUnderTheSchema) {
  auto run = run_with_request([](GraphRequest* request) {
    add_factoid_number(request, text("Pr > F"), 0.00001, text("PVALUE"), 0, 0);
    add_factoid_text(request, text("Model"), text("y = x"));
    attach_factoid(request);
    emit(request);
  });
  ASSERT_EQ(run.graphs().size(), 1u);
  const nlohmann::json graph = platform::output::graph_to_json(*run.graphs()[0]);
  ASSERT_TRUE(graph.contains("factoids"));
  // The JSON text is the formatted form: 0.00001 under PVALUE becomes <.0001.
  EXPECT_EQ(graph["factoids"][0]["facts"][0]["text"], "<.0001");
  EXPECT_EQ(graph["factoids"][0]["facts"][1]["value"], "y = x");
  EXPECT_EQ(graph["factoids"][0]["dynamics"]["Model"], "Model");
  EXPECT_EQ(graph["data"][0], "Phantom.Factoid#1");

  platform::output::StepOutput step = platform::output::step_output("GRAPHTEST", run.result);
  // The graph records come from the recording and are put into the step here, before the document
  // is written.
  step.outputs = run.recording->outputs;
  const std::string dir = testing::TempDir();
  const std::string document = dir + "/factoid_run.json", report = dir + "/factoid_report.txt";
  {
    // The enclosing block closes the stream, so the whole document is on disk before the validator
    // opens it.
    std::ofstream out(document);
    platform::output::write_run_json({step}, out);
  }
  const char* env = std::getenv("ZAV_SOURCE_DIR");  // set by CTest
  // The checks on the JSON record have already run by now; only the schema validation is skipped.
  if (!env) GTEST_SKIP() << "ZAV_SOURCE_DIR is not set";
  const std::string source = env;
  const std::string command = "/usr/bin/python3 " + source + "/tests/app/validate_run_json.py " + source +
                              "/app/run-document.schema.json " + document + " > " + report + " 2>&1";
  // The return value is a wait status, not an exit code, so it is unpacked with WIFEXITED and
  // WEXITSTATUS. A validator ended by a signal counts as a failure too, and its captured output
  // becomes the failure message.
  const int raw = std::system(command.c_str());
  std::ifstream in(report);
  std::stringstream said;
  said << in.rdbuf();
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << said.str();
}

}  // namespace
