// The running step's WEIGHT variable, found in its statements, and its
// values in the step's data set by observation number.
#include "render/step_weights.h"

#include <cmath>

#include "data/dataset.h"
#include "data/open_dataset.h"
#include "data/session.h"
#include "host_api.h"
#include "parser/scanner.h"

namespace platform::render {

ObservationWeights step_observation_weights() {
  // Found once a step (a run of 10^5 BY groups draws half a million
  // graphs): again when the step, its statements or its data sets differ.
  static std::int32_t found_for = -1;
  static std::string found_in;
  static const void* found_with = nullptr;
  static ObservationWeights found;
  const StepRequest* step = current_step();
  if (!step) return {};
  const void* data = data::step_datasets().empty() ? nullptr : data::step_datasets().front().get();
  if (current_step_number() == found_for && data == found_with && step->statements == found_in) return found;
  found_for = current_step_number();
  found_in = step->statements;
  found_with = data;
  found = {};
  ObservationWeights& w = found;
  for (const parser::ScannedStatement& s : parser::scan_statements(step->statements)) {
    if (s.tokens.size() < 2 || s.tokens[0].kind != parser::RawKind::kWord ||
        s.tokens[1].kind != parser::RawKind::kWord)
      continue;
    const std::string keyword = data::upper(s.tokens[0].text);
    if (keyword == "WEIGHT" || keyword == "WEIGHTS") w.variable = s.tokens[1].text;
  }
  if (w.variable.empty()) return w;
  for (const auto& open : data::step_datasets()) {
    const data::Dataset& d = open->data();
    const int32_t var = d.find(w.variable);
    if (var < 0) continue;
    const std::shared_ptr<const data::Dataset> kept = open->shared_data();
    w.of = [kept, var](double obs) -> double {
      if (!(obs >= 1 && obs <= static_cast<double>(kept->observation_count()))) return NAN;
      return kept->number(static_cast<std::size_t>(var), static_cast<int64_t>(obs) - 1);
    };
    break;
  }
  return w;
}

}  // namespace platform::render
