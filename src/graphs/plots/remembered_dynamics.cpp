// The dynamics lists and graphs remembered for a step
// (remembered_dynamics.h): a fixed table of entries, each found by the
// analysis number and the builder and holding the items as they were
// built, with what they were built from, and the graph's message once it
// was sent with them. An entry another graph takes is built again when its
// graph comes back.
#include "graphs/plots/remembered_dynamics.h"

#include <cstdint>
#include <vector>

#include "graphrequest/attribute_list.h"
#include "graphrequest/kept_graph.h"
#include "host/text_session.h"

namespace zav {

namespace {

// Rows by the analysis number, each with a way for every graph of one
// analysis (five at most), so that the graphs of the analyses of a step of
// up to kDynamicsRows variables never take each other's entries.
constexpr std::size_t kDynamicsRows = 128;  // a power of two
constexpr std::size_t kDynamicsWays = 8;

struct DynamicsEntry {
  std::uint64_t session = 0;
  const BorvaState* state = nullptr;
  DynamicsBuilder add = nullptr;
  int32_t number = 0;
  TextHandle name = 0;
  TextHandle label = 0;
  std::vector<ObjectItem> items;
  // The message of the graph sent with these items (held once sent).
  KeptGraph graph;
};

DynamicsEntry dynamics_entries[kDynamicsRows][kDynamicsWays];

// The entry of the builder in the row of the analysis number: the one it
// holds, else one that holds nothing of this step, else the way the
// builder's address picks.
DynamicsEntry& dynamics_entry_of(const AnalysisGraphs& g, DynamicsBuilder add) {
  DynamicsEntry* row = dynamics_entries[static_cast<std::size_t>(g.number) & (kDynamicsRows - 1)];
  DynamicsEntry* free_way = nullptr;
  for (std::size_t k = 0; k < kDynamicsWays; ++k) {
    DynamicsEntry& e = row[k];
    if (e.add == add && e.number == g.number) return e;
    if (!free_way && (e.session != text_session() || e.state != g.state)) free_way = &e;
  }
  if (free_way) return *free_way;
  return row[(reinterpret_cast<std::uintptr_t>(add) >> 4) & (kDynamicsWays - 1)];
}

bool dynamics_entry_holds(const DynamicsEntry& e, const AnalysisGraphs& g, DynamicsBuilder add) {
  return e.session == text_session() && e.state == g.state && e.add == add && e.number == g.number &&
         e.name == g.first.name.handle && e.label == g.first.label.handle;
}

// Only texts: a number may change from BY group to BY group.
bool only_text_values(const ObjectItem* items, int32_t count) {
  for (int32_t k = 1; k < count; k += 2)
    if (items[k].type != ITEM_TEXT) return false;
  return true;
}

// add_remembered_dynamics on the entry of `add`; true when the entry holds
// the items now in the list (remembered before or now).
bool add_dynamics_of_entry(AnalysisGraphs& g, DynamicsBuilder add, DynamicsEntry& e) {
  GraphRequest* r = g.request;
  const AttributeList list = dynamics_list(r);
  if (dynamics_entry_holds(e, g, add) &&
      append_attribute_items(r, list, e.items.data(), static_cast<int32_t>(e.items.size())))
    return true;
  const int32_t before = *list.count;
  const int32_t dropped = r->dropped_pairs;
  add(g);
  const int32_t count = *list.count - before;
  const ObjectItem* built = *list.items + before;
  if (r->dropped_pairs != dropped || count <= 0 || !only_text_values(built, count)) return false;
  e.session = text_session();
  e.state = g.state;
  e.add = add;
  e.number = g.number;
  e.name = g.first.name.handle;
  e.label = g.first.label.handle;
  e.items.assign(built, built + count);
  e.graph.held = false;
  return true;
}

}  // namespace

void add_remembered_dynamics(AnalysisGraphs& g, DynamicsBuilder add) {
  add_dynamics_of_entry(g, add, dynamics_entry_of(g, add));
}

void build_remembered_graph(AnalysisGraphs& g, const RememberedGraph& graph) {
  g.graph_name = graph.name;
  if (!graph_data_ready(g, graph.template_name, graph.data, graph.data_count)) return;
  HostObject* objects[2];
  for (int32_t k = 0; k < graph.data_count; ++k)
    objects[k] = static_cast<HostObject*>(g.state->graph_data_refs[graph.data[k]]);
  const auto count = static_cast<int16_t>(graph.data_count);
  DynamicsEntry& e = dynamics_entry_of(g, graph.dynamics);
  if (e.graph.held && dynamics_entry_holds(e, g, graph.dynamics)) {
    emit_kept_graph(g.request, e.graph, objects, count);
    return;
  }
  graph.begin(g, graph.name);
  const bool remembered = add_dynamics_of_entry(g, graph.dynamics, e);
  GraphRequest* r = g.request;
  for (int32_t k = 0; k < graph.data_count; ++k) r->methods->attach_graph_data(r, objects[k], k);
  const TextHandle template_text = graph_literal(graph.template_name);
  if (remembered) {
    emit_graph_keeping(r, template_text, e.graph);
  } else {
    r->renderers->emit_graph(r, template_text);
  }
}

void forget_remembered_dynamics() {
  for (auto& row : dynamics_entries)
    for (DynamicsEntry& e : row) {
      e.session = 0;
      e.state = nullptr;
      e.add = nullptr;
      e.graph.held = false;
    }
}

}  // namespace zav
