// The graph tests' step runs and graph texts (graph_step.h).
#include "graphs/graph_step.h"

#include <gtest/gtest.h>

#include "graphs/graph_cases.h"
#include "procedure/step_run.h"
#include "host/module_entry.h"

namespace graph_test {

namespace {

// Text comes back bare and an integer gets a "#", so the text 3 reads "3" while the integer 3
// reads "#3"; doubles go to number_text.
std::string value_text(const zav::output::AttributeValue& v) {
  if (v.item_type == zav::ITEM_TEXT) return v.text;
  if (v.item_type != zav::ITEM_DOUBLE) return "#" + std::to_string(v.integer);
  return number_text(v.number);
}

}  // namespace

// The pointers lead into recording->outputs and hold only as long as that recording does; without
// a recording the list is empty.
std::vector<const zav::output::GraphRecord*> GraphStep::graphs() const {
  std::vector<const zav::output::GraphRecord*> list;
  if (!recording) return list;
  for (const auto& entry : recording->outputs)
    if (const auto* g = std::get_if<zav::output::GraphRecord>(&entry)) list.push_back(g);
  return list;
}

bool GraphStep::logged(int32_t catalog, int32_t number) const {
  for (const platform::LogEntry& e : result.log)
    if (e.catalog == catalog && e.number == number) return true;
  return false;
}

std::string GraphStep::log_text() const {
  std::string out;
  for (const platform::LogEntry& e : result.log)
    out += std::string(platform::severity_name(e.severity)) + " " + std::to_string(e.catalog) + "/" +
           std::to_string(e.number) + ": " + e.text + "\n";
  return out;
}

GraphStep run_graph_step(const std::string& program, const std::map<std::string, std::string>& datasets,
                         int64_t fail_allocation) {
  // A function-local static is initialized on the first call only, so the module is bound once,
  // before the first step runs; the comma operator supplies the true that bound stores.
  static const bool bound = (platform::bind_module(&mcn_main, nullptr), true);  // links the module's entry in
  (void)bound;
  const step_test::StepRun step = step_test::run_step(program, datasets, fail_allocation);
  GraphStep run;
  run.result = step.result;
  // Only the pointer is copied; GraphStep does not own the recording.
  run.recording = step.recording;
  return run;
}

std::string data_names(const zav::output::GraphRecord& graph) {
  std::string out;
  for (const std::string& reference : graph.data) {
    if (!out.empty()) out += ",";
    // The "-" also keeps out non-empty, so the next name still gets its comma: "" then "A#2" gives
    // "-,A".
    out += reference.empty() ? "-" : reference.substr(0, reference.find('#'));
  }
  return out;
}

std::string dynamics_text(const zav::output::GraphRecord& graph) {
  std::string out;
  for (const auto& d : graph.dynamics) {
    // Skipping ahead of the separator keeps a leading _TITLE from leaving a stray "; ".
    if (d.name == "_TITLE") continue;
    if (!out.empty()) out += "; ";
    out += d.name + "=" + value_text(d.value);
  }
  return out;
}

std::string graph_head(const zav::output::GraphRecord& graph) {
  const std::string prefix = "Quor.Borva.";
  std::string short_name = graph.template_name;
  // rfind at position 0 matches only a leading prefix; other template names stay whole.
  if (short_name.rfind(prefix, 0) == 0) short_name = short_name.substr(prefix.size());
  return graph.name + " [" + short_name + "] data: " + data_names(graph);
}

}  // namespace graph_test
