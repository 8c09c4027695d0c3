// A small in-process fit harness: builds a ModelSpec and ModelState from a
// CSV data set and a model written as text ("y = a b a*b x b(a)") with CLASS
// options, runs the model's levelization inside a host step and keeps what a
// test reads back (levels, reference levels, ranges, log, return code).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host_api.h"
#include "modelling/design/model_state.h"

namespace zav_test {

struct ClassOptions {
  char order = 'F';                 // ORDER letter
  std::int32_t param = 0;           // PARAM_*
  std::int32_t reference = -2;      // index or REFERENCE_*
  std::string reference_text;       // with reference -3
  std::int32_t descending = 0;
  std::int32_t format_width = -1;
  std::int32_t missing_is_level = 0;
};

struct FitRequest {
  std::string csv;                  // the data set
  std::string meta;                 // its companion text (formats, labels)
  std::string model;                // "y = a b a*b x"
  std::vector<std::string> classes; // CLASS variables
  std::map<std::string, ClassOptions> class_options;
  std::string freq;                 // FREQ variable, or empty
  std::vector<std::string> weights;  // WEIGHT variables
  // Called inside the step before zlev, to attach what the model text does
  // not say (constructed effects and their members, spec fields).
  std::function<void(zav::ModelState*)> prepare;
  // Called inside the step after the levelization, with the model.
  std::function<void(zav::ModelState*)> after;
  // Where the step draws the graphs it emits (empty: not drawn).
  std::string out_dir;
  char default_order = 'F';
  bool complete = true;             // zlev; false: only its levelization
  // Ends the step with host_end_step once the model is released, as a
  // procedure does (the step's tests leave the step to end itself).
  bool end_step = false;
  std::uint8_t name_mode = 0;
  std::uint8_t flags = 0;
  std::uint8_t flags2 = 0;
};

struct ClassResult {
  std::vector<double> raw_numbers;  // raw value of each level (numeric variables)
  std::vector<std::vector<double>> coding;  // coding rows, one per level (empty when none)
  std::vector<std::string> levels;  // trimmed level texts in level order
  std::int32_t reference = -1;
  std::int32_t value_order_differs = 0;
  bool operator==(const ClassResult&) const = default;
};

struct EffectResult {
  std::string name;
  std::int32_t first_column = 0, column_count = 0, combination_count = 0;
  std::vector<std::vector<std::int32_t>> combinations;
  bool operator==(const EffectResult&) const = default;
};

struct ContResult {
  std::int32_t range_status = 0;
  double centre = 0, scale = 0;
  bool operator==(const ContResult&) const = default;
};

struct FitResult {
  std::int32_t status = -99;        // what the levelization returned
  std::int32_t spec_return_code = 0;
  std::map<std::string, ClassResult> classes;
  std::map<std::string, ContResult> continuous;
  std::vector<std::vector<std::int32_t>> radix_weights;  // per effect, empty when dropped
  std::int32_t column_count = 0;
  std::vector<std::string> column_names, column_labels;
  std::vector<EffectResult> effects;  // the intercept first when the model has one
  std::uint8_t flags2 = 0;
  double zlev_seconds = 0;          // wall time of the zlev call
  std::int32_t threaded = 0;        // the model's threaded field after zlev
  std::size_t live_handles = 0;     // function handles left once the model is released
  platform::StepResult step;
};

// Runs zlev (or only its levelization) on the model, in one host step.
FitResult run_levelization(const FitRequest& request);
inline FitResult run_zlev(const FitRequest& request) { return run_levelization(request); }

}  // namespace zav_test
