// write_graph_json: one recorded graph as an output of kind "graph".
#include <algorithm>

#include "output/json_output.h"

namespace platform::output {

namespace {

// Pairs as an object by name, in name order; a repeated name keeps the last
// value sent.
void write_pairs_json(JsonWriter& json, const std::vector<Attribute>& pairs) {
  // Pointers spare copying the pairs; they hold only while `pairs` is left unchanged.
  std::vector<const Attribute*> order;
  order.reserve(pairs.size());
  for (const Attribute& pair : pairs) order.push_back(&pair);
  // The sort must be stable: equal names stay in the order sent, so the last of a run is the last
  // one sent.
  std::stable_sort(order.begin(), order.end(),
                   [](const Attribute* a, const Attribute* b) { return a->name < b->name; });
  json.begin_object();
  for (size_t i = 0; i < order.size(); ++i) {
    // Skips a pair while the next has the same name. Sent a=1, b=2, a=3, the sorted order is a=1,
    // a=3, b=2; a=1 is skipped, and a=3 and b=2 are written.
    if (i + 1 < order.size() && order[i + 1]->name == order[i]->name) continue;
    write_attribute_json(json.key(order[i]->name), order[i]->value);
  }
  json.end_object();
}

// {"dynamics", "facts": [{"label", "text", "value"}], "name", "reference",
// "template"}.
void write_factoid_json(JsonWriter& json, const FactoidRecord& factoid) {
  json.begin_object();
  write_pairs_json(json.key("dynamics"), factoid.dynamics);
  // Facts stay an array in recorded order, so facts with equal labels are all written, unlike
  // pairs.
  json.key("facts").begin_array();
  for (const FactRecord& fact : factoid.facts) {
    json.begin_object();
    json.key("label").string(fact.label);
    json.key("text").string(fact.text);
    write_attribute_json(json.key("value"), fact.value);
    json.end_object();
  }
  json.end_array();
  json.key("name").string(factoid.name);
  json.key("reference").string(factoid.reference);
  json.key("template").string(factoid.template_name);
  json.end_object();
}

}  // namespace

// Keys are written in alphabetical order by the order of the calls, so a new key belongs at its
// sorted place. A null `by` leaves that key out.
void write_graph_json(JsonWriter& json, const GraphRecord& graph, const ByGroup* by) {
  json.begin_object();
  if (by) write_by_json(json.key("by"), *by);
  json.key("data").begin_array();
  // A data set takes the whole array as its single name; references in graph.data are then not
  // written.
  if (graph.has_data_set) {
    json.string(graph.data_set);
  } else {
    // An empty entry of the data list is null.
    for (const std::string& reference : graph.data) {
      // The null keeps later references at their positions in the list.
      if (reference.empty()) json.null();
      else json.string(reference);
    }
  }
  json.end_array();
  write_pairs_json(json.key("dynamics"), graph.dynamics);
  // Factoids and inline pairs are left out when empty, whereas dynamics and statistics are written
  // even as empty objects.
  if (!graph.factoids.empty()) {
    json.key("factoids").begin_array();
    for (const FactoidRecord& factoid : graph.factoids) write_factoid_json(json, factoid);
    json.end_array();
  }
  json.key("files").strings(graph.files);
  if (!graph.inline_pairs.empty()) write_pairs_json(json.key("inline"), graph.inline_pairs);
  json.key("kind").string("graph");
  json.key("label").string(graph.label);
  json.key("name").string(graph.name);
  json.key("path").strings(graph.path);
  // record_graph puts the first attribute list here, so a graph sent with one list has empty
  // dynamics.
  write_pairs_json(json.key("statistics"), graph.statistics);
  json.key("template").string(graph.template_name);
  json.end_object();
}

}  // namespace platform::output
