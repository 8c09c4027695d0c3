// The oddsratio step of the fit harness: reads a CSV of odds ratios with
// their limits, outputs it as a data object in one host step and draws its
// odds-ratio plot (paged by rows or by a group column, sorted or not, on a
// linear or log axis) on a temporary graph request of the product path
// "Quor.Fit"; the graphs and index.html go to the --out folder as the host
// program writes them.
//
//   fit_harness oddsratio --data FILE.csv --out DIR [--group COLUMN]
//       [--rows N] [--balance] [--sort | --descending] [--log BASE]
//       [--orientation N] [--grid] [--title TEXT]
//       [--ratio COLUMN] [--lower COLUMN] [--upper COLUMN] [--effect COLUMN]
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/step_run.h"
#include "data/dataset.h"
#include "fitgraphs/odds_ratio_plot.h"
#include "fitgraphs/output_data_rows.h"
#include "output/json_output.h"
#include "output/output_system.h"
#include "render/run_page.h"
#include "steps.h"

using namespace zav;

namespace fit_harness {

namespace {

struct OddsRatioOptions {
  std::string data, out, group, title = "Odds Ratios";
  std::string ratio = "OddsRatio", lower = "Lower", upper = "Upper", effect = "Effect";
  int rows = 0, log_base = 0, orientation = 1, sort_mode = 0;
  bool balance = false, grid = false;
};

int oddsratio_usage(const std::string& why) {
  if (!why.empty()) std::fprintf(stderr, "fit_harness oddsratio: %s\n", why.c_str());
  std::fprintf(stderr,
               "usage: fit_harness oddsratio --data FILE.csv --out DIR [--group COLUMN] [--rows N] [--balance]\n"
               "         [--sort | --descending] [--log BASE (0, 1 for e, 2, 10)] [--orientation N (1 vertical,\n"
               "         2 vertical block, else horizontal)] [--grid] [--title TEXT]\n"
               "         [--ratio COLUMN] [--lower COLUMN] [--upper COLUMN] [--effect COLUMN]\n"
               "  columns by default: OddsRatio, Lower, Upper, Effect; with --group one page per group\n"
               "  (the column holds the group numbers 0, 1, ...).\n");
  return 2;
}

bool whole_number(const std::string& text, int* value) {
  try {
    std::size_t used = 0;
    const long v = std::stol(text, &used);
    if (used != text.size() || v < -1000000 || v > 1000000) return false;
    *value = static_cast<int>(v);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The options, or the reason they cannot be used.
std::string parse_oddsratio_args(const Args& args, OddsRatioOptions* o) {
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    auto value = [&](std::string* into) {
      if (k + 1 >= args.size()) return false;
      *into = args[++k];
      return true;
    };
    auto number = [&](int* into) {
      std::string text;
      return value(&text) && whole_number(text, into);
    };
    bool ok = true;
    if (a == "--data") ok = value(&o->data);
    else if (a == "--out") ok = value(&o->out);
    else if (a == "--group") ok = value(&o->group);
    else if (a == "--title") ok = value(&o->title);
    else if (a == "--ratio") ok = value(&o->ratio);
    else if (a == "--lower") ok = value(&o->lower);
    else if (a == "--upper") ok = value(&o->upper);
    else if (a == "--effect") ok = value(&o->effect);
    else if (a == "--rows") ok = number(&o->rows);
    else if (a == "--log") ok = number(&o->log_base);
    else if (a == "--orientation") ok = number(&o->orientation);
    else if (a == "--sort") o->sort_mode = 1;
    else if (a == "--descending") o->sort_mode = ODDS_RATIO_SORT_DESCENDING;
    else if (a == "--balance") o->balance = true;
    else if (a == "--grid") o->grid = true;
    else if (a == "--help") return "help";
    else return "unknown option " + a;
    if (!ok) return a + " needs a " + (a == "--rows" || a == "--log" || a == "--orientation" ? "whole number" : "value");
  }
  if (o->log_base != 0 && o->log_base != 1 && o->log_base != 2 && o->log_base != 10)
    return "--log " + std::to_string(o->log_base) + " is no base it takes: 0 (a linear axis), 1 (e), 2 or 10";
  if (o->data.empty()) return "--data FILE.csv is required";
  if (o->out.empty()) return "--out DIR is required";
  return "";
}

// The data set of the CSV file (and its companion file beside it).
platform::data::LoadResult load_oddsratio_data(const std::string& file) {
  const std::filesystem::path path(file);
  platform::data::DataLibrary library(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
  return library.load(path.stem().string());
}

// The number of groups of a group column: its largest value plus one, or
// -1 (with the reason) when a value is no group number 0, 1, ...
int group_count(const platform::data::Dataset& ds, int32_t column, std::string* why) {
  int count = 0;
  for (int64_t obs = 0; obs < ds.observation_count(); ++obs) {
    const double v = ds.number(static_cast<size_t>(column), obs);
    if (!(v >= 0 && v < 100000 && v == std::floor(v))) {
      *why = "the group column holds a value that is no group number 0, 1, ... (observation " +
             std::to_string(obs + 1) + ")";
      return -1;
    }
    count = std::max(count, static_cast<int>(v) + 1);
  }
  return count;
}

}  // namespace

int oddsratio_step(const Args& args) {
  OddsRatioOptions o;
  if (const std::string why = parse_oddsratio_args(args, &o); !why.empty()) return oddsratio_usage(why == "help" ? "" : why);
  const platform::data::LoadResult loaded = load_oddsratio_data(o.data);
  if (!loaded) {
    std::fprintf(stderr, "fit_harness oddsratio: %s\n", loaded.error().message().c_str());
    return 2;
  }
  const platform::data::Dataset& ds = *loaded.value();
  for (const std::string* column : {&o.ratio, &o.lower, &o.upper, &o.effect})
    if (ds.find(*column) < 0) return oddsratio_usage(o.data + " has no column " + *column);
  // The ratios and their limits are drawn as numbers; the effect names them.
  for (const std::string* column : {&o.ratio, &o.lower, &o.upper})
    if (ds.variable(static_cast<size_t>(ds.find(*column))).type != platform::data::VarType::Numeric)
      return oddsratio_usage("the column " + *column + " of " + o.data + " is character; it is drawn as numbers");
  int groups = 0;
  if (!o.group.empty()) {
    const int32_t column = ds.find(o.group);
    if (column < 0 || ds.variable(static_cast<size_t>(column)).type != platform::data::VarType::Numeric)
      return oddsratio_usage(o.data + " has no numeric column " + o.group);
    std::string why;
    groups = group_count(ds, column, &why);
    if (groups < 0) return oddsratio_usage(why);
  }

  platform::render::RunPage page(o.out);
  if (!page.ok()) return oddsratio_usage("cannot write " + page.path());
  // Every output of the step, as it is written, for the step's section of
  // the graphs page.
  struct Collect : platform::output::OutputSink {
    std::vector<platform::output::OutputEntry> outputs;
    void output(const platform::output::OutputEntry& entry) override { outputs.push_back(entry); }
  } sink;
  platform::output::set_output_sink(&sink);
  const platform::StepResult result = step_test::run_with_manager(
      [&](zav::HostObject* manager) {
        void* reference = fit_test::output_dataset_rows(manager, ds, "OddsRatios");
        OddsRatioPlotDescriptor* plot = create_odds_ratio_plot();
        if (!plot) return;
        auto text = [](const std::string& s) { return platform::make_text(s); };
        plot->product_path = text("Quor.Fit");
        plot->output_object = manager;
        plot->data_reference = &reference;
        plot->row_count = static_cast<int32_t>(ds.observation_count());
        plot->rows_per_page = o.rows;
        plot->balance_pages = o.balance ? 1 : 0;
        plot->group_count = groups;
        plot->sort_mode = o.sort_mode;
        plot->log_base = o.log_base;
        plot->orientation = o.orientation;
        plot->grid = o.grid ? 1 : 0;
        plot->title = text(o.title);
        plot->or_column = text(o.ratio);
        plot->lower_column = text(o.lower);
        plot->upper_column = text(o.upper);
        plot->effect_column = text(o.effect);
        if (!o.group.empty()) plot->group_column = text(o.group);
        emit_odds_ratio_plot(plot);
        destroy_odds_ratio_plot(plot);
      },
      {.graphics = !o.out.empty(), .out_dir = o.out})
          .result;
  platform::output::set_output_sink(nullptr);
  platform::output::StepOutput step = platform::output::step_output("ODDSRATIO", result);
  step.outputs = std::move(sink.outputs);
  page.add_step(step);
  for (const platform::LogEntry& e : result.log) std::fprintf(stderr, "%s\n", e.text.c_str());
  if (!page.finish()) {
    std::fprintf(stderr, "ERROR: %s could not be written.\n", page.path().c_str());
    return 1;
  }
  std::fprintf(stderr, "NOTE: The graphs of the odds-ratio plot are in %s.\n", page.path().c_str());
  return result.return_code > 4 ? 1 : 0;
}

}  // namespace fit_harness
