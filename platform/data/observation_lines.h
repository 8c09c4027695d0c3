// The line of its source each observation of a data set starts on, held as
// runs of observations on consecutive lines: a file without empty lines or
// values over several lines is one run, whatever its size.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::data {

class ObservationLines {
 public:
  ObservationLines() = default;
  // `count` observations on no line (line 0: a data set not read from text).
  explicit ObservationLines(int64_t count);
  // The lines of a part of a data set, from observation `first` on (none
  // added yet).
  static ObservationLines starting_at(int64_t first);

  // The next observation starts on `line` (0: on none).
  void add(int64_t line);
  // The observations of `later` after these: later must start where these
  // end.
  void append(const ObservationLines& later);

  // The observations covered: first() to end() - 1.
  int64_t first() const { return first_; }
  int64_t end() const { return end_; }
  // The line of observation obs (one covered). A file read without breaks
  // is one run, answered without a search: every read of an observation
  // asks.
  int64_t line(int64_t obs) const {
    if (runs_.size() == 1) {
      const Run& r = runs_.front();
      return r.line == 0 || obs < r.obs ? 0 : r.line + (obs - r.obs);
    }
    return searched_line(obs);
  }
  // Whether every covered observation lies in the one run the lines start
  // with: then line(obs) is 0 for all (first_line 0) or first_line + (obs -
  // first()).
  bool one_run(int64_t& first_line) const {
    if (runs_.size() != 1 || runs_.front().obs != first_) return false;
    first_line = runs_.front().line;
    return true;
  }

 private:
  // From observation obs on, the lines line, line + 1, ... (all 0 when
  // line is 0) until the next run.
  struct Run {
    int64_t obs, line;
  };
  void add_run(Run r);
  int64_t searched_line(int64_t obs) const;
  std::vector<Run> runs_;
  int64_t first_ = 0, end_ = 0;
};

}  // namespace platform::data
