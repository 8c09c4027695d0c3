// The contract check itself, on hand-made recordings: what it finds and
// what it lets pass.
#include <gtest/gtest.h>

#include "graphs/graph_contract.h"

namespace {

using namespace zav::output;
using graph_test::contract_violations;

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

Attribute text(const std::string& name, const std::string& value) {
  AttributeValue v;
  v.item_type = zav::ITEM_TEXT;
  v.text = value;
  return {name, v};
}

GraphRecord graph(std::vector<std::string> data, std::vector<Attribute> dynamics) {
  GraphRecord g;
  g.name = "Histogram";
  g.template_name = "Quor.Borva.Graphics.HistDens1";
  g.data = std::move(data);
  g.dynamics = std::move(dynamics);
  return g;
}

TEST(GraphContract, FindsColumnsNoAttachedObjectHasAndLetsTextsAndFlagsPass) {
  AttributeValue number;
  number.item_type = zav::ITEM_DOUBLE;
  number.number = 2.5;
  std::vector<OutputEntry> outputs = {
      data_object("GraphData1Sample#1", {"Observation", "Y1"}),
      data_object("GraphDataStats#1", {"H0"}),
      graph({"GraphData1Sample#1", ""},
            {text("_Y", "Y1"), text("_H0", "H0"), text("_XLAB", "Weight gain"), text("_LOGNORMAL", "y"),
             {"_UCL", number}, text("_OBSVAR", "ObservationNoMiss"), text("_TITLE", "Distribution")}),
      graph({"GraphDataStats#2"}, {}),
  };
  EXPECT_EQ(contract_violations(outputs),
            (std::vector<std::string>{
                "Histogram (Quor.Borva.Graphics.HistDens1): dynamic _H0 names column H0, which no attached data "
                "object has",
                "Histogram (Quor.Borva.Graphics.HistDens1): dynamic _OBSVAR names column ObservationNoMiss, which no "
                "attached data object has",
                "Histogram (Quor.Borva.Graphics.HistDens1): attached data object GraphDataStats#2 was never output",
            }));
}

TEST(GraphContract, ChecksTheTemplateTableWhenOneIsGiven) {
  std::vector<OutputEntry> outputs = {
      data_object("GraphData2SampleStacked#1", {"Y1", "Class"}),
      graph({"GraphData2SampleStacked#1"}, {text("_Y", "Y1")}),
  };
  const auto lookup = [](const std::string& name) -> std::optional<graph_test::TemplateColumns> {
    if (name == "Quor.Borva.Graphics.HistDens1") return graph_test::TemplateColumns{{"Class", "Position"}};
    return std::nullopt;
  };
  EXPECT_EQ(contract_violations(outputs, lookup),
            (std::vector<std::string>{"Histogram (Quor.Borva.Graphics.HistDens1): the template reads column "
                                      "Position, which no attached data object has"}));
  std::get<GraphRecord>(outputs[1]).template_name = "Quor.Borva.Graphics.Nowhere";
  EXPECT_EQ(contract_violations(outputs, lookup),
            (std::vector<std::string>{"Histogram (Quor.Borva.Graphics.Nowhere): the host has no template of that name"}));
}

}  // namespace
