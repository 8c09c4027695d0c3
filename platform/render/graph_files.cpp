// Drawing each graph of a step as the output system records it, into the
// step's --out folder, each file written whole or not at all.
#include "render/graph_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cairo.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "core/memory_reserve.h"
#include "data/session.h"
#include "host_api.h"
#include "output/graph_capture.h"
#include "output/output_system.h"
#include "output/run_temporaries.h"
#include "output/utf8_text.h"
#include "render/cairo_renderer.h"
#include "render/graph_inputs.h"
#include "render/step_weights.h"
#include "render/template_table.h"

namespace platform::render {

namespace {

// Host catalogue messages: a graph that could not be drawn, and why; a
// graph file that could not be written, and the system's reason.
constexpr std::int32_t kGraphNotDrawn = 916;
constexpr std::int32_t kGraphFileNotWritten = 921;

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

// Whether a graph file of the running step could not be written.
bool& file_failed() {
  static bool failed = false;
  return failed;
}

// Whether cairo has reported running out of memory in this run: the font
// library and cairo's caches may have been left part made, so no graph is
// drawn after it (each ends its step as memory running out does).
bool& drawing_stopped() {
  static bool stopped = false;
  return stopped;
}

void not_drawn(const output::GraphRecord& graph, const std::string& why) {
  platform::log_catalog_message(zav::CATALOG_HOST, kGraphNotDrawn, graph.name.c_str(), why.c_str());
}

void not_written(const std::string& file, const std::string& why) {
  platform::log_catalog_message(zav::CATALOG_HOST, kGraphFileNotWritten, file.c_str(), why.c_str());
  file_failed() = true;
}

const platform::ServiceRegistrar registrar([] {
  output::set_graph_drawer(&draw_step_graph);
  // A step with a graph file that could not be written did not do all it
  // was asked: it ends with a file error at least.
  platform::add_step_hook({"graph files", [](const platform::StepRequest&) { file_failed() = false; },
                           [](const platform::StepRequest&, platform::StepResult& result) {
                             if (file_failed() && result.return_code >= 0 && result.return_code < zav::RC_FILE_ERROR)
                               result.return_code = zav::RC_FILE_ERROR;
                             file_failed() = false;
                           }});
});

bool safe_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
}

// The temporaries of a graph's files, removed (and forgotten by the run's
// registry, output/run_temporaries.h) on every way out of the drawing but
// their rename into place, after which a path is emptied. It holds the
// paths where they are, so that nothing is allocated between a file's
// making and its being held here.
struct Temporaries {
  std::string* paths[2];
  ~Temporaries() {
    for (const std::string* p : paths)
      if (!p->empty()) output::remove_temporary(*p);
  }
};

output::AttributeValue valid_value(output::AttributeValue v) {
  if (!v.text.empty()) v.text = output::utf8_replaced(v.text);
  return v;
}

void make_valid(std::vector<output::Attribute>& list) {
  for (output::Attribute& a : list) {
    a.name = output::utf8_replaced(a.name);
    a.value = valid_value(std::move(a.value));
  }
}

bool object_is_valid(const output::DataObjectRecord& o) {
  if (!output::is_valid_utf8(o.name) || !output::is_valid_utf8(o.label)) return false;
  for (const output::ColumnRecord& c : o.columns) {
    if (!output::is_valid_utf8(c.name) || !output::is_valid_utf8(c.label)) return false;
    for (const output::Attribute& a : c.attributes)
      if (!output::is_valid_utf8(a.value.text)) return false;
  }
  for (const auto& [name, value] : o.dynamics)
    if (!output::is_valid_utf8(name) || !output::is_valid_utf8(value.text)) return false;
  for (std::size_t c = 0; c < o.columns.size(); ++c) {
    if (o.columns[c].type != zav::COLUMN_CHARACTER) continue;
    for (std::size_t r = 0; r < o.rows.size(); ++r) {
      const output::Cell cell = o.rows.cell(r, c);
      if (cell.is_text && !output::is_valid_utf8(cell.text)) return false;
    }
  }
  return true;
}

// A copy of the object with its texts made valid; a character column grows
// to three bytes a byte, the most a replacement takes.
output::DataObjectRecord valid_object(const output::DataObjectRecord& o) {
  output::DataObjectRecord copy;
  copy.name = output::utf8_replaced(o.name);
  copy.label = output::utf8_replaced(o.label);
  copy.reference = o.reference;
  copy.graph_data = o.graph_data;
  copy.path = o.path;
  copy.by = o.by;
  copy.template_name = o.template_name;
  copy.columns = o.columns;
  for (output::ColumnRecord& c : copy.columns.edit()) {
    c.name = output::utf8_replaced(c.name);
    c.label = output::utf8_replaced(c.label);
    make_valid(c.attributes);
    if (c.type == zav::COLUMN_CHARACTER) c.length = 3 * c.text_width();
  }
  for (const auto& [name, value] : o.dynamics) copy.dynamics[output::utf8_replaced(name)] = valid_value(value);
  copy.rows = output::CellRows(copy.columns);
  std::vector<output::Cell> row(o.columns.size());
  for (std::size_t r = 0; r < o.rows.size(); ++r) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      row[c] = o.rows.cell(r, c);
      if (row[c].is_text) row[c].text = output::utf8_replaced(row[c].text);
    }
    copy.rows.push_back(row);
  }
  return copy;
}

// Whether an SVG file was written to its end tag.
bool svg_complete(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char tail[16] = {};
  std::size_t n = 0;
  if (std::fseek(f, -static_cast<long>(sizeof tail), SEEK_END) == 0) n = std::fread(tail, 1, sizeof tail, f);
  std::fclose(f);
  return std::string(tail, n).find("</svg>") != std::string::npos;
}

}  // namespace

std::string graph_file_stem(int step, int k, const std::string& name, const output::ByGroup& by) {
  char head[32];
  std::snprintf(head, sizeof head, "s%d-g%02d-", step, k);
  std::string stem = head;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') stem += c;
  for (const data::ByValue& b : by) {
    std::string part = "-";
    for (const std::string* text : {&b.name, &b.formatted}) {
      if (text == &b.formatted) part += '_';
      bool run = false;
      for (char c : *text) {
        if (safe_char(c)) {
          part += c;
          run = false;
        } else if (!run) {
          part += '_';
          run = true;
        }
      }
    }
    stem += part;
  }
  if (stem.size() > 120) stem.resize(120);
  return stem;
}

output::GraphRecord graph_with_valid_texts(const output::GraphRecord& graph,
                                           std::vector<const output::DataObjectRecord*>* objects,
                                           std::vector<output::DataObjectRecord>* copies) {
  output::GraphRecord g = graph;
  for (std::string* text : {&g.name, &g.label, &g.second_label, &g.category_column}) *text = output::utf8_replaced(*text);
  for (std::string& p : g.path) p = output::utf8_replaced(p);
  make_valid(g.inline_pairs);
  make_valid(g.statistics);
  make_valid(g.dynamics);
  for (data::ByValue& b : g.by) {
    b.name = output::utf8_replaced(b.name);
    b.text = output::utf8_replaced(b.text);
    b.formatted = output::utf8_replaced(b.formatted);
  }
  for (output::FactoidRecord& f : g.factoids) {
    make_valid(f.dynamics);
    for (output::FactRecord& fact : f.facts) {
      fact.label = output::utf8_replaced(fact.label);
      fact.text = output::utf8_replaced(fact.text);
      fact.value = valid_value(std::move(fact.value));
    }
  }
  if (g.data_set_rows && !object_is_valid(*g.data_set_rows))
    g.data_set_rows = std::make_shared<const output::DataObjectRecord>(valid_object(*g.data_set_rows));
  // The copies are made first, then pointed at: the vector does not move
  // them after.
  std::vector<std::size_t> replaced;
  for (std::size_t k = 0; k < objects->size(); ++k)
    if ((*objects)[k] && !object_is_valid(*(*objects)[k])) replaced.push_back(k);
  copies->reserve(replaced.size());
  for (const std::size_t k : replaced) copies->push_back(valid_object(*(*objects)[k]));
  for (std::size_t j = 0; j < replaced.size(); ++j) (*objects)[replaced[j]] = &(*copies)[j];
  return g;
}

std::vector<std::string> draw_step_graph(const output::GraphRecord& graph) {
  const platform::StepRequest* step = platform::current_step();
  if (!step || !step->graphics || step->out_dir.empty()) return {};
  // Drawing computes with the module's values (missing ones among them):
  // the module's traps stay off meanwhile, and nothing of it reaches the step.
  platform::FpTrapsMasked masked;
  if (drawing_stopped() || memory_reserve_spent()) throw std::bad_alloc();
  const Template* t = find_template(graph.template_name);
  if (!t) {
    not_drawn(graph, "the host has no template " + graph.template_name);
    return {};
  }
  std::string file;  // the file being written, for the error
  try {
    const int32_t number = platform::current_step_number();
    const std::filesystem::path dir(step->out_dir);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // A graph drawn as it is emitted is not yet recorded with its BY group:
    // that is the group running.
    const output::ByGroup by = graph.by.empty() ? data::current_by_group() : graph.by;
    const std::string stem = graph_file_stem(number, next_graph_of(number), graph.name, by);
    const std::string svg = (dir / (stem + ".svg")).string(), png = (dir / (stem + ".png")).string();
    // Objects already written have moved to the step's kept outputs.
    const output::StepRecording& rec = output::step_recording(number);
    std::vector<const output::DataObjectRecord*> objects = attached_objects(graph, rec.outputs);
    const std::vector<const output::DataObjectRecord*> written = attached_objects(graph, rec.kept);
    for (std::size_t k = 0; k < objects.size(); ++k)
      if (!objects[k]) objects[k] = written[k];
    std::vector<output::DataObjectRecord> copies;
    output::GraphRecord shown = graph_with_valid_texts(graph, &objects, &copies);
    if (shown.by.empty()) shown.by = output::ByGroup(by);
    for (data::ByValue& b : shown.by) b.formatted = output::utf8_replaced(b.formatted);
    GraphInputs inputs(shown, objects);
    inputs.set_weights(step_observation_weights());
    std::string svg_temp, png_temp;
    const Temporaries temps{{&svg_temp, &png_temp}};
    for (const auto& [path, temp] : {std::pair{&svg, &svg_temp}, std::pair{&png, &png_temp}}) {
      file = *path;
      Result<output::Temporary> made =
          output::open_temporary(step->out_dir, std::filesystem::path(*path).filename().string());
      if (!made) {
        not_written(file, made.error().why);
        return {};
      }
      output::Temporary made_file = made.take();
      *temp = std::move(made_file.path);
      ::close(made_file.fd);
    }
    file.clear();
    errno = 0;
    const Status drawn = write_graph_files(*t, inputs, svg_temp, png_temp);
    if (memory_reserve_spent()) {
      // Memory ran out while the graph was drawn, though the libraries had
      // the reserve to end their calls in: the graph is not kept, and none
      // is drawn after it.
      drawing_stopped() = true;
      throw std::bad_alloc();
    }
    if (!drawn) {
      const int error = errno;
      const std::string& why = drawn.error().why;
      if (why == cairo_status_to_string(CAIRO_STATUS_WRITE_ERROR)) {
        // The SVG is written first, whole before the PNG is begun.
        not_written(svg_complete(svg_temp) ? png : svg, error ? std::strerror(error) : why);
      } else if (why == cairo_status_to_string(CAIRO_STATUS_NO_MEMORY)) {
        // Not drawn for want of memory: the step ends with the memory error,
        // never as though it had its graphs.
        drawing_stopped() = true;
        throw std::bad_alloc();
      } else {
        not_drawn(graph, why + " (" + step->out_dir + ")");
      }
      return {};
    }
    for (const auto& [temp, path] : {std::pair{&svg_temp, &svg}, std::pair{&png_temp, &png}}) {
      if (const Status placed = output::put_in_place(*temp, *path); !placed) {
        not_written(*path, placed.error().why);
        return {};
      }
      temp->clear();
    }
    return {svg, png};
  } catch (const std::bad_alloc&) {
    throw;  // the step ends with the memory error
  } catch (const std::exception& e) {
    if (!file.empty()) not_written(file, e.what());
    else not_drawn(graph, e.what());
    return {};
  }
}

}  // namespace platform::render
