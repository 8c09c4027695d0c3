// The effect step of the fit harness: an effect plot drawn from a CSV of x,
// y and limits (and optionally a group, and a second CSV of observations
// with a smoother), emitted on a temporary graph request of the product
// path "Quor.Fit" and written as `quor --out` writes a run: each graph's SVG
// and PNG and the folder's index.html.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "common/data_object.h"
#include "common/step_run.h"
#include "data/dataset.h"
#include "fitgraphs/effect_plot.h"
#include "fitgraphs/factoid.h"
#include "graphrequest/graph_request.h"
#include "host/host_services.h"
#include "host/module_entry.h"
#include "host/object_messages.h"
#include "host_api.h"
#include "modelling/design/model_spec.h"
#include "modelling/fit_harness.h"
#include "output/json_output.h"
#include "output/output_system.h"
#include "render/run_page.h"
#include "steps.h"

using namespace zav;

namespace fit_harness {

namespace {

constexpr const char* kUsage =
    "usage: fit_harness effect --data FILE.csv --x X --y Y [--lower L --upper U] [--group G]\n"
    "                          [--obs FILE.csv [--obs-x X] [--obs-y Y] [--obs-group G]] [--smooth S]\n"
    "                          [--style N] [--title T] [--facts \"LABEL=VALUE;...\"] --out DIR\n"
    "  --obs: observations drawn over the fit (columns X and Y of the fit by default);\n"
    "  --smooth: a column of the observations drawn as their smoother; --style 1-10;\n"
    "  --facts: a factoid inset of those facts (numbers shown with 4 decimals).\n";

struct Options {
  std::map<std::string, std::string> values;
  std::string get(const std::string& key, const std::string& fallback = {}) const {
    auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
  }
  bool has(const std::string& key) const { return values.count(key) != 0; }
};

std::optional<Options> parse(const Args& args) {
  static const char* const known[] = {"data", "x",     "y",         "lower", "upper",  "group", "obs",
                                      "obs-x", "obs-y", "obs-group", "smooth", "style", "title", "facts", "out"};
  Options o;
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (args[k].rfind("--", 0) != 0 || k + 1 >= args.size()) return std::nullopt;
    const std::string key = args[k].substr(2);
    bool ok = false;
    for (const char* name : known) ok = ok || key == name;
    if (!ok) return std::nullopt;
    o.values[key] = args[++k];
  }
  if (!o.has("data") || !o.has("x") || !o.has("y") || !o.has("out")) return std::nullopt;
  return o;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every variable of the data set as a graph data column.
std::vector<step_test::GraphDataColumn> columns_of(const platform::data::Dataset& ds) {
  std::vector<step_test::GraphDataColumn> columns;
  for (std::size_t v = 0; v < ds.variables().size(); ++v) {
    step_test::GraphDataColumn c{ds.variables()[v].name, {}, {}};
    for (int64_t r = 0; r < ds.observation_count(); ++r) {
      if (ds.variables()[v].type == platform::data::VarType::Character) c.texts.emplace_back(ds.text(v, r));
      else c.numbers.push_back(ds.number(v, r));
    }
    columns.push_back(std::move(c));
  }
  return columns;
}

std::shared_ptr<const platform::data::Dataset> load(const std::string& name, const std::string& path) {
  const std::optional<std::string> text = read_file(path);
  if (!text) {
    std::fprintf(stderr, "fit_harness: cannot read %s\n", path.c_str());
    return nullptr;
  }
  platform::data::LoadResult loaded = platform::data::parse_dataset(name, *text, path);
  if (loaded.error) {
    std::fprintf(stderr, "fit_harness: %s\n", loaded.error->message().c_str());
    return nullptr;
  }
  return loaded.dataset;
}

bool has_column(const platform::data::Dataset& ds, const std::string& name) { return ds.find(name) >= 0; }

struct Plot {
  Options options;
  std::shared_ptr<const platform::data::Dataset> fit, obs;
};
const Plot* running = nullptr;

zav::TextHandle text(const std::string& s) { return s.empty() ? 0 : platform::make_text(s); }

// "LABEL=VALUE;..." as facts: numbers with 4 decimals, anything else as text.
void add_facts(GraphRequest* request, const std::string& facts) {
  std::istringstream in(facts);
  std::string fact;
  while (std::getline(in, fact, ';')) {
    const std::size_t eq = fact.find('=');
    if (eq == std::string::npos) continue;
    const std::string label = fact.substr(0, eq), value = fact.substr(eq + 1);
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    if (!value.empty() && end && *end == 0)
      add_factoid_number(request, text(label), number, 0, 10, value.find('.') == std::string::npos ? 0 : 4);
    else add_factoid_text(request, text(label), text(value));
  }
}

// The step: both data objects output as graph data, the descriptor filled
// from the options, one effect plot emitted.
void emit_effect_plot_step() {
  const Options& o = running->options;
  zav::HostObject* manager = step_test::create_output_manager();
  EffectPlotDescriptor d{};
  d.view_min = d.view_max = host_root->constants->standard_missing_value;
  d.data_object = step_test::output_graph_data(manager, "EffectFit", columns_of(*running->fit));
  d.template_name = text("Graphics.EffectPlot");
  d.graph_name = text("EffectPlot");
  d.title = text(o.get("title", "Effect of " + o.get("x") + " on " + o.get("y")));
  d.graph_label = d.title;
  d.xvar_column = text(o.get("x"));
  d.yvar_column = text(o.get("y"));
  d.x_label = text(o.get("x"));
  d.y_label = text(o.get("y"));
  d.pred_label = text("Fit");
  d.response_name = text(o.get("y"));
  d.style = std::atoi(o.get("style", "4").c_str());
  if (o.has("lower") && o.has("upper")) {
    d.lower_column = text(o.get("lower"));
    d.upper_column = text(o.get("upper"));
    // Bars for the error-bar styles, a band for the others.
    const bool bars = d.style == EFFECT_STYLE_ERRBARCONNECT || d.style == EFFECT_STYLE_ERRBAR ||
                      d.style == EFFECT_STYLE_BARERR;
    d.limits = bars ? 2 : 1;
    d.transparency = 0.6;
    d.limit_label = text("Limits");
  }
  if (o.has("group")) {
    d.group_column = text(o.get("group"));
    d.legend_title = text(o.get("group"));
  }
  d.row_basis = static_cast<int32_t>(running->fit->observation_count());
  // The y range of the fit and its limits.
  d.y_min = d.y_max = d.view_min;
  for (const char* key : {"y", "lower", "upper"}) {
    const int32_t v = o.has(key) ? running->fit->find(o.get(key)) : -1;
    if (v < 0 || running->fit->variables()[static_cast<std::size_t>(v)].type != platform::data::VarType::Numeric) continue;
    for (int64_t r = 0; r < running->fit->observation_count(); ++r) {
      const double y = running->fit->number(static_cast<std::size_t>(v), r);
      if (zav::is_model_missing(y)) continue;
      if (zav::is_model_missing(d.y_min) || y < d.y_min) d.y_min = y;
      if (zav::is_model_missing(d.y_max) || y > d.y_max) d.y_max = y;
    }
  }
  if (running->obs) {
    d.obs_data_object = step_test::output_graph_data(manager, "EffectObs", columns_of(*running->obs));
    d.show_obs = 1;
    d.xvar_obs_column = text(o.get("obs-x", o.get("x")));
    d.yvar_obs_column = text(o.get("obs-y", o.get("y")));
    if (o.has("obs-group")) d.group_obs_column = text(o.get("obs-group"));
    if (o.has("smooth")) {
      d.smooth = 1;
      d.event_obs_column = text(o.get("smooth"));
    }
  }
  if (o.has("facts")) {
    // The factoid needs a request of its own, which then draws from its
    // embedded descriptor.
    GraphRequest* request = create_graph_request(text("Quor.Fit"));
    request->methods->set_graph_output(request, manager);
    *request->effect_plot = d;
    // The effect plot attaches its data at 0 and 1: the factoid goes after.
    request->factoid_index = 2;
    add_facts(request, o.get("facts"));
    attach_factoid(request);
    emit_effect_plot(request, nullptr, nullptr, 0);
    destroy_graph_request(request);
  } else {
    emit_effect_plot(nullptr, manager, &d, text("Quor.Fit"));
  }
  zav::release_object(manager);
  host_end_step(0, 0);
}

}  // namespace

int effect_step(const Args& args) {
  const std::optional<Options> options = parse(args);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  Plot plot{*options, load("EFFECTFIT", options->get("data")), nullptr};
  if (!plot.fit) return 1;
  for (const char* key : {"x", "y", "lower", "upper", "group"})
    if (options->has(key) && !has_column(*plot.fit, options->get(key))) {
      std::fprintf(stderr, "fit_harness: %s has no column %s\n", options->get("data").c_str(), options->get(key).c_str());
      return 1;
    }
  if (options->has("obs")) {
    plot.obs = load("EFFECTOBS", options->get("obs"));
    if (!plot.obs) return 1;
  }

  platform::render::RunPage page(options->get("out"));
  if (!page.ok()) {
    std::fprintf(stderr, "fit_harness: cannot write %s\n", page.path().c_str());
    return 1;
  }
  running = &plot;
  const platform::StepResult result = step_test::run_as_step(&emit_effect_plot_step, {.out_dir = options->get("out")});
  running = nullptr;
  platform::output::StepOutput step = platform::output::step_output("EFFECT", result);
  step.outputs = platform::output::step_recording(result.step_number).outputs;
  page.add_step(step);
  const bool written = page.finish();
  for (const platform::LogEntry& e : result.log) std::fprintf(stderr, "%s\n", e.text.c_str());
  for (const std::string& v : platform::output::step_recording(result.step_number).violations)
    std::fprintf(stderr, "fit_harness: %s\n", v.c_str());
  if (!written) {
    std::fprintf(stderr, "fit_harness: %s could not be written\n", page.path().c_str());
    return 1;
  }
  std::fprintf(stderr, "NOTE: The effect plot is in %s.\n", page.path().c_str());
  return platform::step_failed(result) ? 1 : 0;
}

}  // namespace fit_harness
