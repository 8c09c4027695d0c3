// Accuracy bookkeeping for the probability tests: the worst error of a
// function over a grid against a long double reference, and where it
// occurred, printed so that each run reports what it measured.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace zav_test {

// Tracks the worst error seen; `relative` errors divide by |reference|,
// log-scale errors by max(1, |reference|) (a log probability near 0 is
// judged absolutely, one far below 0 relatively).
class WorstError {
 public:
  explicit WorstError(std::string name) : name_(std::move(name)) {}
  ~WorstError() {
    if (name_.empty()) return;  // an unnamed tracker only serves an assertion
    std::printf("[accuracy] %-44s worst %.3e  (%s; %ld points)\n", name_.c_str(), worst_,
                where_.c_str(), count_);
  }

  void add_relative(double got, long double reference, const char* fmt, double a, double b = 0) {
    if (std::isnan(got) || std::isnan(reference)) return record(NAN, fmt, a, b);
    const long double denom = std::fabs(reference) > 0 ? std::fabs(reference) : 1.0L;
    record(static_cast<double>(std::fabs(got - reference) / denom), fmt, a, b);
  }
  void add_log(double got, long double reference, const char* fmt, double a, double b = 0) {
    if (std::isnan(got) || std::isnan(reference)) return record(NAN, fmt, a, b);
    const long double denom = std::fabs(reference) > 1 ? std::fabs(reference) : 1.0L;
    record(static_cast<double>(std::fabs(got - reference) / denom), fmt, a, b);
  }
  void add_absolute(double got, long double reference, const char* fmt, double a, double b = 0) {
    if (std::isnan(got) || std::isnan(reference)) return record(NAN, fmt, a, b);
    record(static_cast<double>(std::fabs(got - reference)), fmt, a, b);
  }
  double worst() const { return worst_; }

 private:
  void record(double e, const char* fmt, double a, double b) {
    ++count_;
    if (std::isnan(e)) e = HUGE_VAL;  // a NaN result or reference counts as the worst
    if (!(e <= worst_)) {
      worst_ = e;
      char buf[128];
      std::snprintf(buf, sizeof buf, fmt, a, b);
      where_ = buf;
    }
  }
  std::string name_;
  std::string where_ = "-";
  double worst_ = 0;
  long count_ = 0;
};

}  // namespace zav_test
