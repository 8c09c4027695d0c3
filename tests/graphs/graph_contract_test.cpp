// The contract check itself, on hand-made recordings checked against the
// host's template table and against a deliberately broken row: what it
// finds and what it lets pass.
#include <gtest/gtest.h>

#include "graphs/graph_contract.h"
#include "render/template_sets.h"

using namespace zav;

namespace {

using namespace platform::output;
using graph_test::contract_violations;
using platform::render::Template;

// graph() stamps this name on every record it builds, so a test that wants another template must
// overwrite template_name afterwards.
const std::string kHistDens1 = "Quor.Borva.Graphics.HistDens1";

// The name is the reference up to '#', so "GraphData1Sample#1" is named "GraphData1Sample".
// Expected messages about a missing column show that short name, while those about an object never
// output show the whole reference. Only column names are filled in; there are no rows.
DataObjectRecord data_object(const std::string& reference, std::vector<std::string> columns) {
  DataObjectRecord d;
  d.name = reference.substr(0, reference.find('#'));
  d.reference = reference;
  for (const auto& c : columns) {
    ColumnRecord column;
    column.name = c;
    d.columns.push_back(column);
  }
  return d;
}

// The item type matters: the check looks at a dynamic the template does not read only when it is
// text.
Attribute text(const std::string& name, const std::string& value) {
  AttributeValue v;
  v.item_type = zav::ITEM_TEXT;
  v.text = value;
  return {name, v};
}

// The order of data counts, since the check keeps one slot per reference, and an empty or unknown
// reference still takes a slot, as null.
GraphRecord graph(std::vector<std::string> data, std::vector<Attribute> dynamics) {
  GraphRecord g;
  g.name = "Histogram";
  g.template_name = kHistDens1;
  g.data = std::move(data);
  g.dynamics = std::move(dynamics);
  return g;
}

// "gain" and "Weight gain" name no column, so they pass only because the template reads those
// dynamics itself; "y" would pass as a flag either way.
TEST(GraphContract, HoldsForAGraphTheHostsTemplateCanDraw) {
  const std::vector<OutputEntry> outputs = {
      data_object("GraphData1Sample#1", {"Observation", "Y1"}),
      graph({"GraphData1Sample#1"}, {text("_Y", "Y1"), text("_VARNAME", "gain"), text("_XLAB", "Weight gain"),
                                     text("_LOGNORMAL", "y")}),
  };
  EXPECT_EQ(contract_violations(outputs), std::vector<std::string>{});
}

TEST(GraphContract, FindsMissingColumnsObjectsAndTemplates) {
  // A numeric dynamic can name no column, so _UCL must add no line to the result.
  AttributeValue number;
  number.item_type = zav::ITEM_DOUBLE;
  number.number = 2.5;
  std::vector<OutputEntry> outputs = {
      data_object("GraphData1Sample#1", {"Observation", "Y1"}),
      data_object("GraphDataStats#1", {"H0"}),
      // _Y names a column the attached object lacks; _OBSVAR, which this
      // template does not read, names a column no attached object has.
      graph({"GraphData1Sample#1", ""}, {text("_Y", "Y2"), text("_XLAB", "Weight gain"), {"_UCL", number},
                                         text("_OBSVAR", "ObservationNoMiss"), text("_TITLE", "Distribution")}),
      graph({"GraphDataStats#2"}, {text("_Y", "Y1")}),
      graph({"GraphData1Sample#1"}, {text("_Y", "Y1")}),
  };
  // Entries 0 and 1 are data objects, so entry 4 is the third graph.
  std::get<GraphRecord>(outputs[4]).template_name = "Quor.Borva.Graphics.Nowhere";
  // The order is part of the expectation: graph by graph, unattached objects first, then the
  // template's inputs, then the other dynamics. The second graph yields two lines for one cause,
  // as its unresolved slot is null; an unknown template ends that graph's checks after one line.
  EXPECT_EQ(contract_violations(outputs),
            (std::vector<std::string>{
                "Histogram (" + kHistDens1 + "): " + kHistDens1 + ": column _Y = \"Y2\" not in GraphData1Sample",
                "Histogram (" + kHistDens1 + "): dynamic _OBSVAR names column ObservationNoMiss, which no attached "
                                             "data object has",
                "Histogram (" + kHistDens1 + "): attached data object GraphDataStats#2 was never output",
                "Histogram (" + kHistDens1 + "): " + kHistDens1 + ": _Y reads data object 0, which the graph did "
                                                                  "not attach",
                "Histogram (Quor.Borva.Graphics.Nowhere): the host has no template of that name",
            }));
}

TEST(GraphContract, ABrokenTemplateRowIsCaught) {
  // The host's row, and a copy that also reads a fixed column and requires
  // a dynamic the graph does not have.
  const Template* host = platform::render::find_template(kHistDens1);
  ASSERT_NE(host, nullptr);
  // A copy, so the host's own table stays intact for other tests.
  Template broken = *host;
  broken.plots[0].layers[0].inputs.push_back(platform::render::fixed("group", "Position", 0));
  broken.plots[0].layers[0].inputs.push_back(platform::render::column("weight", "_WEIGHT", 0));
  const auto lookup = [&](std::string_view name) -> const Template* { return name == kHistDens1 ? &broken : nullptr; };
  const std::vector<OutputEntry> outputs = {
      data_object("GraphData1Sample#1", {"Observation", "Y1"}),
      graph({"GraphData1Sample#1"}, {text("_Y", "Y1")}),
  };
  // The same recording passes against the host's row, so both lines below come from the two added
  // inputs alone.
  EXPECT_EQ(contract_violations(outputs), std::vector<std::string>{});
  EXPECT_EQ(contract_violations(outputs, lookup),
            (std::vector<std::string>{
                "Histogram (" + kHistDens1 + "): " + kHistDens1 + ": column Position not in GraphData1Sample",
                "Histogram (" + kHistDens1 + "): " + kHistDens1 + ": required column _WEIGHT not sent",
            }));
}

}  // namespace
