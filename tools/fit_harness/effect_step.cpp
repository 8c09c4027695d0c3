// The effect step of the fit harness: an effect plot drawn from a CSV of x,
// y and limits (and optionally a group, and a second CSV of observations
// with a smoother), emitted on a temporary graph request of the product
// path "Quor.Fit" and written as `quor --out` writes a run: each graph's SVG
// and PNG and the folder's index.html. Everything the step reads is checked
// and made before it (the options, the columns, the facts): a step ended by
// a floating-point trap leaves its frames where they stand, so the step's
// own frames hold no memory of the C++ heap.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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
    "  --facts: a factoid inset of those facts (numbers shown with 4 decimals).\n"
    "  The fit's --y, --lower and --upper and the observations' x, y and smoother are numeric.\n";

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
  if (!loaded) {
    std::fprintf(stderr, "fit_harness: %s\n", loaded.error().message().c_str());
    return nullptr;
  }
  return loaded.value();
}

// One fact of --facts: a number (shown with `decimals`) or a text.
struct Fact {
  std::string label, text;
  bool is_number = false;
  double number = 0;
  int32_t decimals = 0;
};

// "LABEL=VALUE;..." as facts: numbers with 4 decimals (none when the value
// has no point), anything else as text. A pair without "=" is skipped. Empty
// when every fact can be shown, else why not: a number beyond the range of
// a double (or infinite, or not a number) cannot be.
std::string parse_facts(const std::string& facts, std::vector<Fact>* out) {
  std::istringstream in(facts);
  std::string fact;
  while (std::getline(in, fact, ';')) {
    const std::size_t eq = fact.find('=');
    if (eq == std::string::npos) continue;
    Fact f;
    f.label = fact.substr(0, eq);
    f.text = fact.substr(eq + 1);
    char* end = nullptr;
    const double number = std::strtod(f.text.c_str(), &end);
    f.is_number = !f.text.empty() && end && *end == 0;
    if (f.is_number && !std::isfinite(number))
      return "--facts: the value of " + f.label + " is no finite number (a double reaches about 1.8e308)";
    f.number = number;
    f.decimals = f.text.find('.') == std::string::npos ? 0 : 4;
    out->push_back(std::move(f));
  }
  return {};
}

// The --style number: a whole number 1 to 10, 4 when not given; 0 when the
// text is none of them.
int32_t style_of(const Options& o) {
  if (!o.has("style")) return EFFECT_STYLE_SERIES;
  const std::string text = o.get("style");
  char* end = nullptr;
  const long style = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || !end || *end != 0 || style < EFFECT_STYLE_ERRBARCONNECT || style > EFFECT_STYLE_BOX) return 0;
  return static_cast<int32_t>(style);
}

// Why the data set cannot give the columns the options name for it (empty
// when it can): each must be there, and those drawn as numbers numeric.
std::string check_columns(const platform::data::Dataset& ds, const std::string& file, const Options& o,
                          std::initializer_list<const char*> named, std::initializer_list<const char*> numeric,
                          const std::map<std::string, std::string>& fallbacks = {}) {
  auto column_of = [&](const std::string& key) {
    auto fallback = fallbacks.find(key);
    return o.get(key, fallback == fallbacks.end() ? std::string() : o.get(fallback->second));
  };
  for (const char* key : named) {
    const std::string name = column_of(key);
    if (name.empty()) continue;
    const int32_t v = ds.find(name);
    if (v < 0) return file + " has no column " + name;
    bool drawn_as_number = false;
    for (const char* n : numeric) drawn_as_number = drawn_as_number || std::string(n) == key;
    if (drawn_as_number && ds.variables()[static_cast<std::size_t>(v)].type != platform::data::VarType::Numeric)
      return "the column " + name + " of " + file + " (--" + key + ") is character; it is drawn as numbers";
  }
  return {};
}

int refuse(const std::string& why) {
  std::fprintf(stderr, "fit_harness effect: %s\n", why.c_str());
  return 2;
}

struct Plot {
  Options options;
  std::shared_ptr<const platform::data::Dataset> fit, obs;
  std::vector<Fact> facts;
  int32_t style = EFFECT_STYLE_SERIES;
};
const Plot* running = nullptr;

zav::TextHandle text(const std::string& s) { return s.empty() ? 0 : platform::make_text(s); }

// The facts made before the step, into the factoid.
void add_facts(GraphRequest* request, const std::vector<Fact>& facts) {
  for (const Fact& f : facts) {
    if (f.is_number) add_factoid_number(request, text(f.label), f.number, 0, 10, f.decimals);
    else add_factoid_text(request, text(f.label), text(f.text));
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
  d.style = running->style;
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
    add_facts(request, running->facts);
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
  Plot plot{*options, load("EFFECTFIT", options->get("data")), nullptr, {}, style_of(*options)};
  if (!plot.fit) return 2;
  if (plot.style == 0) return refuse("--style " + options->get("style") + " is no style; it takes a whole number 1 to 10");
  if (const std::string why = check_columns(*plot.fit, options->get("data"), *options,
                                            {"x", "y", "lower", "upper", "group"}, {"y", "lower", "upper"});
      !why.empty())
    return refuse(why);
  if (options->has("obs")) {
    plot.obs = load("EFFECTOBS", options->get("obs"));
    if (!plot.obs) return 2;
    if (const std::string why = check_columns(*plot.obs, options->get("obs"), *options,
                                              {"obs-x", "obs-y", "obs-group", "smooth"}, {"obs-x", "obs-y", "smooth"},
                                              {{"obs-x", "x"}, {"obs-y", "y"}});
        !why.empty())
      return refuse(why);
  }
  if (const std::string why = parse_facts(options->get("facts"), &plot.facts); !why.empty()) return refuse(why);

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
  const platform::Status written = page.finish();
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
