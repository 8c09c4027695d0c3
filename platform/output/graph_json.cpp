// graph_to_json: one recorded graph as an output of kind "graph".
#include "output/json_output.h"

namespace zav::output {

namespace {

nlohmann::json pairs_json(const std::vector<Attribute>& pairs) {
  nlohmann::json object = nlohmann::json::object();
  for (const Attribute& pair : pairs) object[pair.name] = attribute_json(pair.value);
  return object;
}

nlohmann::json reference_json(const std::string& reference) {
  return reference.empty() ? nlohmann::json(nullptr) : nlohmann::json(reference);
}

// {"name", "template", "reference", "facts": [{"label", "value", "text"}],
// "dynamics"}.
nlohmann::json factoid_json(const FactoidRecord& factoid) {
  nlohmann::json facts = nlohmann::json::array();
  for (const FactRecord& fact : factoid.facts)
    facts.push_back({{"label", fact.label}, {"value", attribute_json(fact.value)}, {"text", fact.text}});
  return {{"name", factoid.name},
          {"template", factoid.template_name},
          {"reference", factoid.reference},
          {"facts", facts},
          {"dynamics", pairs_json(factoid.dynamics)}};
}

}  // namespace

nlohmann::json graph_to_json(const GraphRecord& graph) {
  nlohmann::json data = nlohmann::json::array();
  if (graph.has_data_set) {
    data.push_back(graph.data_set);
  } else {
    for (const std::string& reference : graph.data) data.push_back(reference_json(reference));
  }
  nlohmann::json out = {{"kind", "graph"},
                        {"name", graph.name},
                        {"label", graph.label},
                        {"template", graph.template_name},
                        {"path", graph.path},
                        {"dynamics", pairs_json(graph.dynamics)},
                        {"statistics", pairs_json(graph.statistics)},
                        {"data", data},
                        {"files", graph.files}};
  if (!graph.inline_pairs.empty()) out["inline"] = pairs_json(graph.inline_pairs);
  if (!graph.factoids.empty()) {
    nlohmann::json factoids = nlohmann::json::array();
    for (const FactoidRecord& factoid : graph.factoids) factoids.push_back(factoid_json(factoid));
    out["factoids"] = factoids;
  }
  return out;
}

}  // namespace zav::output
