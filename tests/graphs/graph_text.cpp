// The graph tests' graph texts (graph_text.h).
#include "graphs/graph_text.h"

#include "graphs/graph_cases.h"

using namespace zav;

namespace graph_test {

namespace {

std::string value_text(const platform::output::AttributeValue& v) {
  // Text is returned without a "#", which keeps a text of digits distinct from the same number.
  if (v.item_type == zav::ITEM_TEXT) return v.text;
  if (v.item_type != zav::ITEM_DOUBLE) return "#" + std::to_string(v.integer);
  return number_text(v.number);
}

}  // namespace

std::string data_names(const platform::output::GraphRecord& graph) {
  std::string out;
  for (const std::string& reference : graph.data) {
    if (!out.empty()) out += ",";
    // A reference without "#" is kept whole, since find then returns npos and substr takes
    // everything.
    out += reference.empty() ? "-" : reference.substr(0, reference.find('#'));
  }
  return out;
}

// The order of graph.dynamics is kept; output_order relies on it when it cuts the first five
// characters, such as "_Y=Y1".
std::string dynamics_text(const platform::output::GraphRecord& graph) {
  std::string out;
  for (const auto& d : graph.dynamics) {
    if (d.name == "_TITLE") continue;
    if (!out.empty()) out += "; ";
    out += d.name + "=" + value_text(d.value);
  }
  return out;
}

std::string graph_head(const platform::output::GraphRecord& graph) {
  const std::string prefix = "Quor.Borva.";
  std::string short_name = graph.template_name;
  // Only a prefix at the very start is cut, so a template from elsewhere shows its full name.
  if (short_name.rfind(prefix, 0) == 0) short_name = short_name.substr(prefix.size());
  return graph.name + " [" + short_name + "] data: " + data_names(graph);
}

}  // namespace graph_test
