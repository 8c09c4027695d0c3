// The fit step of the fit harness: fits the response of a CSV data set on a
// model in one host step (the model's levels and design by zlev, its
// estimates from the model quantities), hands the fitted model to a graph
// request on the product path "Quor.Fit" with the options given, asks for
// the fit plot (render slot 2) and the diagnostics with their panels
// (slot 1), and writes what the host recorded into the --out folder as quor
// does (one SVG and one PNG per graph and the run's index.html) and, with
// --json, into the run document quor --json writes. Before the step it
// checks that every variable named is in the data with a type its role
// allows; in the step it says how many observations the fit left out.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/step_run.h"
#include "data/dataset.h"
#include "fit_data_checks.h"
#include "fit_options.h"
#include "graphrequest/graph_request.h"
#include "host/host_services.h"
#include "host/object_messages.h"
#include "host/step_memory.h"
#include "fitgraphs/model_fit.h"
#include "modelling/design/model_obs.h"
#include "modelling/fit_harness.h"
#include "modelling/numeric/model_quantities.h"
#include "output/cell.h"
#include "output/json_output.h"
#include "output/output_system.h"
#include "render/run_page.h"
#include "steps.h"

using namespace zav;

namespace fit_harness {

namespace {

inline constexpr const char* kProductPath = "Quor.Fit";
// The return code the run document gives a fit the harness could not make
// (the model could not be set up, or no observation was usable).
inline constexpr int32_t kSetupError = 1008;

struct FitSettings {
  std::string data;
  std::string model;
  std::vector<std::string> classes;
  std::vector<std::string> weights;
  std::string freq;
  std::vector<std::string> ids;
  std::vector<std::string> options;
  std::string order = "formatted";
  std::string out;
  std::string json;
};

// What the step found, for the report after it.
struct FitOutcome {
  bool complete = false;  // zlev completed the model
  int64_t read = 0, used = 0, missing = 0, bad_weight = 0, fractional = 0;
};

bool read_fit_file(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

std::string fit_upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The observed range of a numeric variable of the data; false when it
// holds no number.
bool variable_range(const platform::data::Dataset& data, const std::string& name, double* lo, double* hi) {
  const int32_t var = data.find(name);
  if (var < 0 || data.variable(static_cast<size_t>(var)).type != platform::data::VarType::Numeric) return false;
  *lo = std::numeric_limits<double>::max();
  *hi = -*lo;
  bool any = false;
  for (int64_t obs = 0; obs < data.observation_count(); ++obs) {
    const double v = data.number(static_cast<size_t>(var), obs);
    if (std::isnan(v)) continue;  // every missing value is a NaN
    *lo = std::min(*lo, v);
    *hi = std::max(*hi, v);
    any = true;
  }
  return any;
}

// The responses named before "=" of the model text.
std::vector<std::string> response_names(const std::string& model) {
  std::istringstream in(model.substr(0, model.find('=')));
  std::vector<std::string> names;
  for (std::string w; in >> w;) names.push_back(w);
  return names;
}

// The estimates of the first response by design column, as the fit graphs
// predict with them: the swept crossproducts' solution refined against the
// data. A column whose pivot the sweep left alone (it is a combination of
// the columns before it) has no estimate of its own: its 0 is aliased.
struct Estimate {
  std::string parameter;
  double estimate = 0;
  bool aliased = false;
};

std::vector<Estimate> model_estimates(zav::ModelState* model) {
  std::vector<Estimate> out;
  const zav::ModelSpec* spec = model->spec;
  const zav::ModelFit fit = zav::solve_model_fit(model, 0);
  if (fit.estimates.empty()) return out;
  for (int32_t g = 0; g < spec->column_count; ++g) {
    Estimate e;
    e.parameter = spec->column_names && spec->column_names[g] ? spec->column_names[g] : "?";
    e.aliased = !fit.estimated[static_cast<size_t>(g)];
    e.estimate = e.aliased ? 0.0 : fit.estimates[static_cast<size_t>(g)];
    out.push_back(e);
  }
  return out;
}

// Prints the estimates with their design columns.
void print_estimates(const zav::ModelState* model, const std::vector<Estimate>& estimates) {
  if (estimates.empty()) return;
  // The library fits standardised regressors unless the model asks it not to.
  const bool standardised = !(model->spec->flags & zav::SPEC_NO_STANDARDIZE);
  std::printf("%-32s %14s%s\n", "Parameter", "Estimate", standardised ? "  (regressors standardised)" : "");
  for (const Estimate& e : estimates) {
    if (e.aliased)
      std::printf("%-32s %14s  aliased: a combination of the columns before it\n", e.parameter.c_str(), "0");
    else
      std::printf("%-32s %14.6g\n", e.parameter.c_str(), e.estimate);
  }
}

// The estimates as the run document's data "ParameterEstimates": one row
// per design column, its name, its estimate at full precision and 1 when
// it is aliased (its estimate then 0), else 0.
platform::output::DataObjectRecord estimates_record(const std::vector<Estimate>& estimates) {
  using platform::output::Cell;
  using platform::output::ColumnRecord;
  platform::output::DataObjectRecord record;
  record.name = "ParameterEstimates";
  record.label = "Parameter Estimates";
  record.reference = "ParameterEstimates#1";
  record.graph_data = true;
  size_t width = 1;
  for (const Estimate& e : estimates) width = std::max(width, e.parameter.size());
  ColumnRecord parameter, estimate, aliased;
  parameter.name = parameter.label = "Parameter";
  parameter.type = zav::COLUMN_CHARACTER;
  parameter.length = static_cast<int32_t>(width);
  estimate.name = estimate.label = "Estimate";
  estimate.type = zav::COLUMN_DOUBLE;
  aliased.name = aliased.label = "Aliased";
  aliased.type = zav::COLUMN_DOUBLE;
  for (ColumnRecord* c : {&parameter, &estimate, &aliased}) c->has_label = true;
  const platform::output::Columns columns{parameter, estimate, aliased};
  record.columns = columns;
  record.rows = platform::output::CellRows(columns);
  for (const Estimate& e : estimates) {
    Cell name;
    name.is_text = true;
    name.text = e.parameter + std::string(width - e.parameter.size(), ' ');
    Cell value, flag;
    value.number = e.estimate;
    flag.number = e.aliased ? 1.0 : 0.0;
    record.rows.push_back({name, value, flag});
  }
  return record;
}

// Counts the observations of the model's data and how many of them the fit
// leaves out, by the flags the fit's own passes test, and says so in the log.
void count_observations(zav::ModelState* model, FitOutcome* outcome) {
  zav::StepVector<double> responses(static_cast<size_t>(std::max<int32_t>(model->response_count, 1)));
  double weight = 1, frequency = 1;
  double* w = model->weights && model->weight_count > 0 ? &weight : nullptr;
  double* f = model->frequency && model->frequency->variable ? &frequency : nullptr;
  model->start_pass(model);
  while (model->next_obs(model)) {
    ++outcome->read;
    const int32_t flags = zav::prepare_model_obs(model, responses.data(), w, f);
    if (flags & (zav::OBS_INCOMPLETE | zav::OBS_MISSING_RESPONSE))
      ++outcome->missing;
    else if (flags & zav::OBS_BAD_WEIGHT)
      ++outcome->bad_weight;
    else if (f && !(frequency >= 1))  // a frequency of 0 < f < 1 counts for no observation
      ++outcome->fractional;
    else
      ++outcome->used;
  }
  std::string text = std::to_string(outcome->read) + " observations read, ";
  if (outcome->used == outcome->read) {
    text += "all used.";
  } else {
    text += std::to_string(outcome->used) + " used; left out: " + std::to_string(outcome->missing) +
            " with a missing value (response, regressor or CLASS variable), " + std::to_string(outcome->bad_weight) +
            " with a weight or frequency that is missing or not positive";
    if (outcome->fractional > 0) text += ", " + std::to_string(outcome->fractional) + " with a frequency below 1";
    text += ".";
  }
  host_log_printf("%s", text.c_str());
}

// The ID variables by their numbers in the model's data set.
void set_ids(GraphRequest* request, zav::ModelState* model, const std::vector<std::string>& ids,
             zav::StepVector<int32_t>& numbers) {
  for (const std::string& id : ids) {
    int32_t number = -1;
    if (host_find_variable(model->host_context->dataset, id.c_str(), static_cast<int32_t>(id.size()), &number, 0) == 0)
      numbers.push_back(number);
    else
      std::fprintf(stderr, "WARNING: the data have no ID variable %s.\n", id.c_str());
  }
  if (!numbers.empty())
    request->methods->set_id_variables(request, static_cast<int32_t>(numbers.size()), numbers.data());
}

// The graphs of the fitted model, inside the step.
void emit_fit_graphs(zav::ModelState* model, const FitSettings& s, const FitOptions& options) {
  zav::HostObject* manager = step_test::create_output_manager();
  if (!manager) return;
  GraphRequest* request = create_graph_request(host_text_from_chars(kProductPath, -1));
  if (!request) {
    zav::release_object(manager);
    return;
  }
  request->methods->set_graph_output(request, manager);
  request->methods->set_fit_model(request, model);
  apply_fit_options(request, options);
  // In the step's memory: a trap while the graphs are made abandons this frame.
  zav::StepVector<int32_t> id_numbers;
  set_ids(request, model, s.ids, id_numbers);
  request->renderers->emit_fit_plot(request, 0, 0, nullptr);
  request->renderers->emit_fit_diagnostics(request);
  destroy_graph_request(request);
  zav::release_object(manager);
}

// Why the --json file may not be written (empty when it may): it must not be
// a folder, the data file or the page of --out, and it must be writable.
std::string check_json_path(const FitSettings& s) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(s.json, ec)) return "--json " + s.json + " is a folder";
  if (fs::equivalent(s.json, s.data, ec)) return "--json " + s.json + " is the data file";
  if (!s.out.empty() && fs::equivalent(s.json, fs::path(s.out) / "index.html", ec))
    return "--json " + s.json + " is the page the graphs go to";
  // Opened for appending, so that nothing is lost when a later check fails.
  std::ofstream probe(s.json, std::ios::app);
  if (!probe) return "--json " + s.json + " cannot be written";
  return {};
}

int fit_failure(const std::string& why) {
  std::fprintf(stderr, "ERROR: %s.\n", why.c_str());
  return 2;
}

}  // namespace

int fit_step(const Args& args) {
  FitSettings s;
  CLI::App app{"fit_harness fit: fits a response on a model and writes its fit graphs and panels"};
  app.add_option("--data", s.data, "CSV data set (its first line names the variables)")->required();
  app.add_option("--model", s.model, "model text: responses = effects, e.g. \"y = x a x*a\"")->required();
  app.add_option("--class", s.classes, "CLASS variables");
  app.add_option("--weight", s.weights, "WEIGHT variable");
  app.add_option("--freq", s.freq, "FREQ variable");
  app.add_option("--id", s.ids, "ID variables that label the observations");
  app.add_option("--order", s.order, "level order of the CLASS variables: " + order_words());
  app.add_option("--options", s.options, fit_options_help());
  app.add_option("--out", s.out, "folder where the graphs and index.html go");
  app.add_option("--json", s.json, "write the run document (as quor --json) to FILE");
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "ERROR: %s\nRun fit_harness fit --help for the options.\n", e.what());
    return 2;
  }
  if (s.out.empty() && s.json.empty()) return fit_failure("give --out DIR, --json FILE or both: the fit has nowhere to go");
  FitOptions options;
  if (const std::string why = parse_fit_options(s.options, &options); !why.empty()) return fit_failure(why);
  const char order = order_letter(s.order);
  if (!order) return fit_failure("--order " + s.order + " is no level order; it takes " + order_words());
  zav_test::FitRequest fit;
  if (!read_fit_file(s.data, &fit.csv)) return fit_failure("cannot read the data set " + s.data);
  if (s.model.find('=') == std::string::npos)
    return fit_failure("the model \"" + s.model + "\" has no \"=\" between responses and effects");
  if (const std::string why = check_model_text(s.model, s.classes); !why.empty()) return fit_failure(why);
  // The data as the host reads them, to check the variables before the step.
  const platform::data::LoadResult data = platform::data::parse_dataset("FITDATA", fit.csv, s.data);
  if (!data) return fit_failure("the data set " + data.error().message());
  FitVariables variables;
  model_variables(s.model, &variables);
  variables.classes = s.classes;
  variables.weights = s.weights;
  variables.freq = s.freq;
  variables.ids = s.ids;
  if (const std::string why = check_fit_variables(*data.value(), variables); !why.empty()) return fit_failure(why);

  namespace fs = std::filesystem;
  std::error_code ec;
  std::unique_ptr<platform::render::RunPage> page;
  if (!s.out.empty()) {
    if (fs::exists(s.out, ec) && !fs::is_directory(s.out, ec)) return fit_failure("--out " + s.out + " is a file, not a folder");
    page = std::make_unique<platform::render::RunPage>(s.out);
    if (!page->ok()) return fit_failure("--out " + s.out + ": cannot write " + page->path());
  }
  if (!s.json.empty())
    if (const std::string why = check_json_path(s); !why.empty()) return fit_failure(why);

  fit.model = s.model;
  fit.classes = s.classes;
  for (const std::string& c : s.classes) fit.class_options[fit_upper(c)].order = order;
  fit.default_order = order;
  fit.weights = s.weights;
  fit.freq = s.freq;
  fit.out_dir = s.out;
  fit.end_step = true;
  // The regressors keep their own scale on the axes unless asked otherwise.
  if (!options.standardize) fit.flags |= zav::SPEC_NO_STANDARDIZE;
  // The fit grid reads each response's observed range from its centre and
  // scale, which the fitting procedure sets.
  const std::vector<std::string> responses = response_names(s.model);
  FitOutcome outcome;
  std::vector<Estimate> estimates;
  fit.after = [&](zav::ModelState* model) {
    // zlev publishes the crossproduct services last: without them it
    // stopped early and the model cannot be fitted.
    outcome.complete = model->sscp_service && model->hypothesis_service;
    if (!outcome.complete) return;
    count_observations(model, &outcome);
    if (outcome.used == 0) return;
    for (int32_t r = 0; r < model->response_count && r < static_cast<int32_t>(responses.size()); ++r) {
      double lo = 0, hi = 0;
      if (!variable_range(*data.value(), responses[static_cast<size_t>(r)], &lo, &hi)) continue;
      model->responses[r].centre = (lo + hi) / 2;
      model->responses[r].scale = (hi - lo) / 2;
    }
    estimates = model_estimates(model);
    print_estimates(model, estimates);
    emit_fit_graphs(model, s, options);
  };
  const zav_test::FitResult result = zav_test::run_zlev(fit);
  for (const platform::LogEntry& e : result.step.log)
    std::fprintf(stderr, "%s: %s\n", platform::severity_name(e.severity), e.text.c_str());

  platform::output::StepOutput step = platform::output::step_output("FIT", result.step);
  if (!estimates.empty()) step.outputs.emplace_back(estimates_record(estimates));
  std::string failure;
  if (data.value()->observation_count() == 0)
    failure = "the data set " + s.data + " has no rows";
  else if (result.status != 0 || !outcome.complete)
    failure = "the model could not be set up (zlev status " + std::to_string(result.status) +
              "): a CLASS variable has no level or a regressor has no value";
  else if (outcome.used == 0)
    failure = "no observation is usable: each has a missing value or a weight or frequency that is not positive";
  if (!failure.empty()) {
    std::fprintf(stderr, "ERROR: %s.\n", failure.c_str());
    step.log.push_back({0, 0, "ERROR", failure + "."});
    step.return_code = std::max(step.return_code, kSetupError);
  }
  int graphs = 0;
  for (const auto& entry : step.outputs)
    if (const auto* g = std::get_if<platform::output::GraphRecord>(&entry)) {
      ++graphs;
      for (const std::string& file : g->files) std::printf("%s\n", file.c_str());
    }
  int status = failure.empty() && !platform::step_failed(result.step) ? 0 : 1;
  if (page) {
    page->add_step(step);
    if (!page->finish()) {
      std::fprintf(stderr, "ERROR: %s could not be written.\n", page->path().c_str());
      status = 1;
    } else {
      std::fprintf(stderr, "NOTE: %d graphs; the graphs and tables of the fit are in %s.\n", graphs,
                   page->path().c_str());
    }
  }
  if (!s.json.empty()) {
    std::ofstream out(s.json, std::ios::binary | std::ios::trunc);
    platform::output::write_run_json({step}, out);
    out.close();
    if (!out) {
      std::fprintf(stderr, "ERROR: the JSON document could not be written to %s.\n", s.json.c_str());
      status = 1;
    }
  }
  return status;
}

}  // namespace fit_harness
