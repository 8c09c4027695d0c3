// Drawing each graph of a step as the output system records it, into the
// step's --out folder.
#include "render/graph_files.h"

#include <filesystem>
#include <system_error>

#include "host_api.h"
#include "output/graph_capture.h"
#include "output/output_system.h"
#include "render/cairo_renderer.h"
#include "render/graph_inputs.h"
#include "render/template_table.h"

namespace zav::render {

namespace {

// Host catalogue message: a graph that could not be drawn, and why.
constexpr std::int32_t kGraphNotDrawn = 916;

// The place of the next graph drawn in the step (1-based), counted here
// so that no step's outputs are walked once per graph.
int next_graph_of(int32_t step) {
  static int32_t counted_step = -1;
  static int count = 0;
  if (step != counted_step) {
    counted_step = step;
    count = 0;
  }
  return ++count;
}

void not_drawn(const output::GraphRecord& graph, const std::string& why) {
  platform::log_catalog_message(CATALOG_HOST, kGraphNotDrawn, graph.name.c_str(), why.c_str());
}

const platform::ServiceRegistrar registrar([] { output::set_graph_drawer(&draw_step_graph); });

}  // namespace

std::string graph_file_stem(int step, int k, const std::string& name) {
  char head[32];
  std::snprintf(head, sizeof head, "s%d-g%02d-", step, k);
  std::string stem = head;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') stem += c;
  if (stem.size() > 96) stem.resize(96);
  return stem;
}

std::vector<std::string> draw_step_graph(const output::GraphRecord& graph) {
  const platform::StepRequest* step = platform::current_step();
  if (!step || !step->graphics || step->out_dir.empty()) return {};
  // Drawing computes with the module's values (missing ones among them):
  // the module's traps stay off meanwhile, and nothing of it reaches the step.
  platform::FpTrapsMasked masked;
  const Template* t = find_template(graph.template_name);
  if (!t) {
    not_drawn(graph, "the host has no template " + graph.template_name);
    return {};
  }
  try {
    const int32_t number = platform::current_step_number();
    const std::filesystem::path dir(step->out_dir);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string stem = graph_file_stem(number, next_graph_of(number), graph.name);
    const std::string svg = (dir / (stem + ".svg")).string(), png = (dir / (stem + ".png")).string();
    // Objects already written have moved to the step's kept outputs.
    const output::StepRecording& rec = output::step_recording(number);
    std::vector<const output::DataObjectRecord*> objects = attached_objects(graph, rec.outputs);
    const std::vector<const output::DataObjectRecord*> written = attached_objects(graph, rec.kept);
    for (std::size_t k = 0; k < objects.size(); ++k)
      if (!objects[k]) objects[k] = written[k];
    const GraphInputs inputs(graph, objects);
    std::string why;
    if (!write_graph_files(*t, inputs, svg, png, &why)) {
      not_drawn(graph, why + " (" + step->out_dir + ")");
      return {};
    }
    return {svg, png};
  } catch (const std::exception& e) {
    not_drawn(graph, e.what());
    return {};
  }
}

}  // namespace zav::render
