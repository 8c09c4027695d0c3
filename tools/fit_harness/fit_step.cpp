// The fit step of the fit harness: fits the response of a CSV data set on a
// model in one host step (the model's levels and design by zlev, its
// estimates from the model quantities), hands the fitted model to a graph
// request on the product path "Quor.Fit" with the options given, asks for
// the fit plot (render slot 2) and the diagnostics with their panels
// (slot 1), and writes what the host recorded into the --out folder as quor
// does: one SVG and one PNG per graph and the run's index.html.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/step_run.h"
#include "fit_options.h"
#include "graphrequest/graph_request.h"
#include "host/host_services.h"
#include "host/object_messages.h"
#include "modelling/fit_harness.h"
#include "modelling/numeric/model_quantities.h"
#include "output/json_output.h"
#include "output/output_system.h"
#include "render/run_page.h"
#include "steps.h"

namespace fit_harness {

namespace {

inline constexpr const char* kProductPath = "Quor.Fit";

struct FitSettings {
  std::string data;
  std::string model;
  std::vector<std::string> classes;
  std::vector<std::string> weights;
  std::string freq;
  std::vector<std::string> ids;
  std::vector<std::string> options;
  std::string out;
};

bool read_file(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The observed range of a numeric column of the CSV text (its header names
// the columns); false when the column is missing or holds no number.
bool column_range(const std::string& csv, const std::string& column, double* lo, double* hi) {
  std::istringstream in(csv);
  std::string line;
  if (!std::getline(in, line)) return false;
  std::vector<std::string> header;
  std::stringstream h(line);
  for (std::string cell; std::getline(h, cell, ',');) header.push_back(upper(cell.substr(0, cell.find('\r'))));
  const auto at = std::find(header.begin(), header.end(), upper(column));
  if (at == header.end()) return false;
  const size_t index = static_cast<size_t>(at - header.begin());
  *lo = std::numeric_limits<double>::max();
  *hi = -*lo;
  bool any = false;
  while (std::getline(in, line)) {
    std::stringstream row(line);
    std::string cell;
    size_t read = 0;
    while (read <= index && std::getline(row, cell, ',')) ++read;
    if (read <= index) continue;  // a short row has no value of the column
    char* end = nullptr;
    const double v = std::strtod(cell.c_str(), &end);
    if (end == cell.c_str()) continue;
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

// Prints the estimates of the first response with their design columns.
void print_estimates(zav::ModelState* model) {
  const auto* b = static_cast<const double*>(zav::get_model_quantity(model, zav::QUANTITY_ESTIMATES, 0));
  const zav::ModelSpec* spec = model->spec;
  if (!b) return;
  // The library fits standardised regressors unless the model asks it not to.
  const bool standardised = !(spec->flags & zav::SPEC_NO_STANDARDIZE);
  std::printf("%-32s %14s%s\n", "Parameter", "Estimate", standardised ? "  (regressors standardised)" : "");
  for (int32_t g = 0; g < spec->column_count; ++g)
    std::printf("%-32s %14.6g\n", spec->column_names ? spec->column_names[g] : "?", b[g]);
}

// The ID variables by their numbers in the model's data set.
void set_ids(GraphRequest* request, zav::ModelState* model, const std::vector<std::string>& ids,
             std::vector<int32_t>& numbers) {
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
  print_estimates(model);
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
  std::vector<int32_t> id_numbers;
  set_ids(request, model, s.ids, id_numbers);
  request->renderers->emit_fit_plot(request, 0, 0, nullptr);
  request->renderers->emit_fit_diagnostics(request);
  destroy_graph_request(request);
  zav::release_object(manager);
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
  app.add_option("--options", s.options, fit_options_help());
  app.add_option("--out", s.out, "folder where the graphs and index.html go")->required();
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "ERROR: %s\nRun fit_harness fit --help for the options.\n", e.what());
    return 2;
  }
  FitOptions options;
  if (const std::string why = parse_fit_options(s.options, &options); !why.empty()) {
    std::fprintf(stderr, "ERROR: %s\n", why.c_str());
    return 2;
  }
  zav_test::FitRequest fit;
  if (!read_file(s.data, &fit.csv)) {
    std::fprintf(stderr, "ERROR: cannot read the data set %s.\n", s.data.c_str());
    return 2;
  }
  if (s.model.find('=') == std::string::npos) {
    std::fprintf(stderr, "ERROR: the model \"%s\" has no \"=\" between responses and effects.\n", s.model.c_str());
    return 2;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(s.out, ec) && !fs::is_directory(s.out, ec)) {
    std::fprintf(stderr, "ERROR: --out %s is a file, not a folder.\n", s.out.c_str());
    return 2;
  }
  zav::render::RunPage page(s.out);
  if (!page.ok()) {
    std::fprintf(stderr, "ERROR: --out %s: cannot write %s.\n", s.out.c_str(), page.path().c_str());
    return 2;
  }

  fit.model = s.model;
  fit.classes = s.classes;
  fit.weights = s.weights;
  fit.freq = s.freq;
  fit.out_dir = s.out;
  fit.end_step = true;
  // The regressors keep their own scale on the axes unless asked otherwise.
  if (!options.standardize) fit.flags |= zav::SPEC_NO_STANDARDIZE;
  // The fit grid reads each response's observed range from its centre and
  // scale, which the fitting procedure sets.
  const std::vector<std::string> responses = response_names(s.model);
  fit.after = [&](zav::ModelState* model) {
    for (int32_t r = 0; r < model->response_count && r < static_cast<int32_t>(responses.size()); ++r) {
      double lo = 0, hi = 0;
      if (!column_range(fit.csv, responses[static_cast<size_t>(r)], &lo, &hi)) continue;
      model->responses[r].centre = (lo + hi) / 2;
      model->responses[r].scale = (hi - lo) / 2;
    }
    emit_fit_graphs(model, s, options);
  };
  const zav_test::FitResult result = zav_test::run_zlev(fit);
  for (const platform::LogEntry& e : result.step.log)
    std::fprintf(stderr, "%s: %s\n", platform::severity_name(e.severity), e.text.c_str());

  zav::output::StepOutput step = zav::output::step_output("FIT", result.step);
  int graphs = 0;
  for (const auto& entry : step.outputs)
    if (const auto* g = std::get_if<zav::output::GraphRecord>(&entry)) {
      ++graphs;
      for (const std::string& file : g->files) std::printf("%s\n", file.c_str());
    }
  page.add_step(step);
  if (!page.finish()) {
    std::fprintf(stderr, "ERROR: %s could not be written.\n", page.path().c_str());
    return 1;
  }
  std::fprintf(stderr, "NOTE: %d graphs; the graphs and tables of the fit are in %s.\n", graphs, page.path().c_str());
  if (result.status != 0) {
    std::fprintf(stderr, "ERROR: the model could not be set up (status %d).\n", result.status);
    return 1;
  }
  return platform::step_failed(result.step) ? 1 : 0;
}

}  // namespace fit_harness
