// Recorded graphs in the listing (one line each, in output order among the
// other outputs) and in the JSON document (outputs of kind "graph").
#include <gtest/gtest.h>

#include <sstream>

#include "graphrequest/attribute_list.h"
#include "graphrequest/graph_fixture.h"
#include "host/host_services.h"
#include "host/object_messages.h"
#include "output/json_output.h"
#include "output/listing.h"

using namespace zav;

using graph_test::text;
using zav::HostObject;

namespace {

// Sends a note, a graph and a second note through one output manager, then renders the recording
// in two ways. run_graph_between_notes builds that step, and both tests run it afresh, so neither
// depends on the other's recording. The listing test checks where the graph stands among the
// notes; the JSON test checks what the record holds. The request gets its output object before its
// group is opened, because groups open on that object.
void add_note(HostObject* manager, const char* note) {
  zav::ObjectItem items[2] = {zav::item_text(zav::TAG_NAME, text("Note")), zav::item_text(zav::TAG_TEXT, text(note))};
  zav::send_message(manager, nullptr, zav::MSG_ADD_NOTE, 2, items);
}

step_test::StepRun run_graph_between_notes() {
  return step_test::run_with_manager([](HostObject* manager) {
    HostObject* stats = graph_test::output_data_object(manager, "GraphDataStats");
    add_note(manager, "before");
    GraphRequest* request = create_graph_request(text(graph_test::kProductPath));
    request->methods->set_graph_output(request, manager);
    request->methods->open_graph_group_labeled(request, text("y"), text("Variable: y"));
    request->methods->set_graph_name(request, text("Histogram"));
    request->methods->set_graph_title(request, text("Distribution of y"));
    request->methods->attach_graph_data(request, stats, 1);  // slot 0 stays empty
    add_graph_dynamic(request, text("_Y"), text("Y1"));
    add_graph_dynamic_number(request, text("_H0"), 0.5);
    // The missing value goes in as a number and must come out of the JSON document as null, unlike
    // the 0.5 above.
    add_graph_statistic(request, text("_MEAN"), platform::host_root()->constants->standard_missing_value);
    emit_graph(request, text("Graphics.HistDens1"));
    destroy_graph_request(request);
    add_note(manager, "after");
  });
}

TEST(GraphRendering, TheListingShowsOneLinePerGraphWhereItStands) {
  auto run = run_graph_between_notes();
  std::ostringstream out;
  platform::output::ListingState state;
  platform::output::render_listing(run.recording->outputs, out, state);
  // The line shows the title and the full template name; the graph name "Histogram" is left out of
  // the listing.
  EXPECT_EQ(out.str(), "\nbefore\n\nGraph: Distribution of y (Quor.Borva.Graphics.HistDens1)\n\nafter\n");
}

TEST(GraphRendering, TheJsonDocumentCarriesEachGraph) {
  auto run = run_graph_between_notes();
  const nlohmann::json outputs = platform::output::outputs_to_json(run.recording->outputs);
  const nlohmann::json* graph = nullptr;
  for (const auto& o : outputs)
    if (o["kind"] == "graph") graph = &o;
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ((*graph)["name"], "Histogram");
  EXPECT_EQ((*graph)["label"], "Distribution of y");
  EXPECT_EQ((*graph)["template"], "Quor.Borva.Graphics.HistDens1");
  // The path carries the group's label, not its name "y".
  EXPECT_EQ((*graph)["path"], nlohmann::json::array({"Variable: y"}));
  EXPECT_EQ((*graph)["dynamics"],
            nlohmann::json({{"_Y", "Y1"}, {"_H0", 0.5}, {"_TITLE", "Distribution of y"}}));
  EXPECT_EQ((*graph)["statistics"], nlohmann::json({{"_MEAN", nullptr}}));
  // One object attached at index 1 gives two entries: the empty slot 0 is kept as null, so
  // positions in the array still match the attach indexes.
  EXPECT_EQ((*graph)["data"], nlohmann::json::array({nullptr, "GraphDataStats#1"}));
  EXPECT_EQ((*graph)["files"], nlohmann::json::array());
}

}  // namespace
