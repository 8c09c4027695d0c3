// The graph contract check (graph_contract.h).
#include "graphs/graph_contract.h"

#include <map>
#include <set>

namespace graph_test {

namespace {

using zav::output::DataObjectRecord;
using zav::output::GraphRecord;

// Dynamics that carry a text to show. Every other dynamic with a text value
// is either a flag ("y") or the name of a column.
const std::set<std::string>& display_dynamics() {
  static const std::set<std::string> names = {
      "_TITLE",      "_VARNAME",   "_VARNAME1",    "_VARNAME2",   "_VARNAMES",   "_XLAB",
      "_SHORTXLAB",  "_YLAB",      "_SHORTYLAB",   "_YLAB1",      "_SHORTYLAB1", "_YLAB2",
      "_SHORTYLAB2", "_LAB1",      "_SHORTLAB1",   "_LAB2",       "_SHORTLAB2",  "_CLASS1",
      "_CLASS2",     "_CLASSNAME", "_TRTA",        "_TRTB",       "_TRTPRDLABEL", "_CONFIDENCE",
      "_CONFLAB",
      // The fit graphs' texts.
      "_DEPLABEL",   "_DEPNAME",   "_SHORTDEPLABEL", "_SHORTDEPNAME", "_INDLABEL",     "_SHORTINDLABEL",
      "_XLABEL",     "_SHORTXLABEL", "_XLABEL1",   "_SHORTXLABEL1", "_XLABEL2",      "_SHORTXLABEL2",
      "_YLABEL",     "_SHORTYLABEL", "_RESPONSELABEL", "_RESPONSENAME", "_LEGENDTITLE", "_PREDLABEL",
      "_CONFLABEL",
  };
  return names;
}

// Texts of the fit panels: smoother titles and the panel series' own
// label and font flag.
const std::set<std::string>& panel_display_dynamics() {
  static const std::set<std::string> names = {"_SMOOTHTITLE", "_PANELLABEL", "_SHRINKFONTS"};
  return names;
}

// Numbered dynamics that carry a text to show, by their stem: one per cell
// of a panel ("_SHORTXAXISLABEL1" to "_SHORTXAXISLABEL6").
bool numbered_display_dynamic(const std::string& dynamic) {
  static const char* const stems[] = {"_SHORTXAXISLABEL"};
  for (const char* stem : stems) {
    const std::string s = stem;
    if (dynamic.size() > s.size() && dynamic.compare(0, s.size(), s) == 0 &&
        dynamic.find_first_not_of("0123456789", s.size()) == std::string::npos)
      return true;
  }
  return false;
}

std::string describe(const GraphRecord& g) { return g.name + " (" + g.template_name + ")"; }

}  // namespace

bool dynamic_is_display_text(const std::string& dynamic) {
  return display_dynamics().count(dynamic) != 0 || panel_display_dynamics().count(dynamic) != 0 ||
         numbered_display_dynamic(dynamic);
}

std::vector<std::string> contract_violations(const std::vector<zav::output::OutputEntry>& outputs,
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
      if (reference.empty()) continue;
      auto it = objects.find(reference);
      if (it == objects.end()) {
        violations.push_back(describe(*g) + ": attached data object " + reference + " was never output");
        continue;
      }
      attached.push_back(it->second);
    }
    auto resolves = [&](const std::string& column) {
      for (const DataObjectRecord* o : attached)
        if (o->column(column)) return true;
      return false;
    };
    for (const auto& d : g->dynamics) {
      if (d.value.item_type != zav::ITEM_TEXT || dynamic_is_display_text(d.name) || d.value.text == "y") continue;
      if (!resolves(d.value.text))
        violations.push_back(describe(*g) + ": dynamic " + d.name + " names column " + d.value.text +
                             ", which no attached data object has");
    }
    if (!templates) continue;
    const std::optional<TemplateColumns> found = templates(g->template_name);
    if (!found) {
      violations.push_back(describe(*g) + ": the host has no template of that name");
      continue;
    }
    for (const std::string& column : found->columns)
      if (!resolves(column))
        violations.push_back(describe(*g) + ": the template reads column " + column +
                             ", which no attached data object has");
  }
  return violations;
}

}  // namespace graph_test
