// Observation lines as runs (see observation_lines.h).
#include "data/observation_lines.h"

#include <algorithm>

namespace platform::data {

// Stores line numbers as runs, so that consecutive lines cost one entry. Both add and append go
// through add_run, which starts a run only when a line breaks the pattern of the last one; lookups
// then search the runs.
ObservationLines::ObservationLines(int64_t count) : end_(count) {
  if (count > 0) runs_.push_back({0, 0});
}

ObservationLines ObservationLines::starting_at(int64_t first) {
  ObservationLines lines;
  lines.first_ = lines.end_ = first;
  return lines;
}

void ObservationLines::add_run(Run r) {
  if (!runs_.empty()) {
    const Run& last = runs_.back();
    const int64_t expected = last.line == 0 ? 0 : last.line + (r.obs - last.obs);
    if (r.line == expected) return;  // the run before goes on
  }
  runs_.push_back(r);
}

void ObservationLines::add(int64_t line) { add_run({end_++, line}); }

void ObservationLines::append(const ObservationLines& later) {
  for (const Run& r : later.runs_) add_run(r);
  end_ = std::max(end_, later.end_);
}

int64_t ObservationLines::searched_line(int64_t obs) const {
  // This finds the first run that starts after obs, so the one before it covers obs.
  auto it = std::upper_bound(runs_.begin(), runs_.end(), obs, [](int64_t o, const Run& r) { return o < r.obs; });
  if (it == runs_.begin()) return 0;
  --it;
  return it->line == 0 ? 0 : it->line + (obs - it->obs);
}

}  // namespace platform::data
