// The graph contract check (graph_contract.h).
#include "graphs/graph_contract.h"

#include <algorithm>
#include <map>

#include "render/graph_inputs.h"

using namespace zav;

namespace graph_test {

namespace {

using platform::output::DataObjectRecord;
using platform::output::GraphRecord;
using platform::render::Read;
using platform::render::TemplateRead;

std::string describe(const GraphRecord& g) { return g.name + " (" + g.template_name + ")"; }

// A text dynamic the template does not read is a flag ("y") or names a
// column; the ones the template reads are checked by check_graph.
bool unread_column_name(const platform::output::Attribute& d, const std::vector<TemplateRead>& reads) {
  if (d.value.item_type != zav::ITEM_TEXT || d.value.text == "y") return false;
  return std::none_of(reads.begin(), reads.end(), [&](const TemplateRead& r) {
    return r.read != Read::fixed_column && r.name == d.name;
  });
}

}  // namespace

std::vector<std::string> contract_violations(const std::vector<platform::output::OutputEntry>& outputs,
                                             const TemplateLookup& templates) {
  // Data objects by the reference graphs name them by; a later output of
  // the same reference (the next BY group) replaces the earlier one, as the
  // graphs that follow it draw from the new one.
  std::map<std::string, const DataObjectRecord*> objects;
  std::vector<std::string> violations;
  for (const auto& entry : outputs) {
    if (const auto* data = std::get_if<DataObjectRecord>(&entry)) {
      if (!data->reference.empty()) objects[data->reference] = data;
      continue;
    }
    const auto* g = std::get_if<GraphRecord>(&entry);
    if (!g) continue;
    std::vector<const DataObjectRecord*> attached;
    for (const std::string& reference : g->data) {
      // A factoid inset is no data object: the graph carries it itself.
      const bool factoid = std::any_of(g->factoids.begin(), g->factoids.end(),
                                       [&](const platform::output::FactoidRecord& f) { return f.reference == reference; });
      auto it = reference.empty() || factoid ? objects.end() : objects.find(reference);
      if (!reference.empty() && !factoid && it == objects.end())
        violations.push_back(describe(*g) + ": attached data object " + reference + " was never output");
      attached.push_back(it == objects.end() ? nullptr : it->second);
    }
    // A graph drawn from a data set reads the data set's variables.
    if (g->has_data_set) {
      if (g->data_set_rows) {
        attached.push_back(g->data_set_rows.get());
      } else {
        violations.push_back(describe(*g) + ": drawn from data set " + g->data_set + ", which was not open");
      }
    }
    const platform::render::Template* t = templates(g->template_name);
    if (!t) {
      violations.push_back(describe(*g) + ": the host has no template of that name");
      continue;
    }
    for (const std::string& problem : platform::render::check_graph(*g, *t, attached))
      violations.push_back(describe(*g) + ": " + problem);
    const std::vector<TemplateRead> reads = platform::render::template_reads(*t);
    for (const auto& d : g->dynamics) {
      if (!unread_column_name(d, reads)) continue;
      const bool resolves = std::any_of(attached.begin(), attached.end(),
                                        [&](const DataObjectRecord* o) { return o && o->column(d.value.text); });
      if (!resolves)
        violations.push_back(describe(*g) + ": dynamic " + d.name + " names column " + d.value.text +
                             ", which no attached data object has");
    }
  }
  return violations;
}

}  // namespace graph_test
