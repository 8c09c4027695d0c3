// Running procedure steps through the stand-in host for the step tests:
// program text and in-memory CSV data in, the step's return code, log and
// recorded tables out, with helpers to find a table and read its cells by
// column name.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host_api.h"
#include "output/output_system.h"

namespace step_test {

struct StepRun {
  platform::StepResult result;
  const zav::output::StepRecording* recording = nullptr;

  // Every table instance named `name`, in output order.
  std::vector<const zav::output::TableInstance*> tables(const std::string& name) const;
  // The only (or first) instance of table `name`; fails the test when none.
  const zav::output::TableInstance& table(const std::string& name, size_t index = 0) const;
  // True when catalogue 181 message `number` was logged.
  bool logged(int32_t number, int32_t catalog = 181) const;
  std::string log_text() const;
};

// Runs one program (one step) with data sets name -> CSV text.
StepRun run_step(const std::string& program, const std::map<std::string, std::string>& datasets,
                 std::int64_t fail_allocation = 0);

// The cell of column `column` in row `row` as a number (host missing values
// come back as they are).
double number(const zav::output::TableInstance& table, size_t row, const std::string& column);
// The cell as text with trailing blanks removed.
std::string text(const zav::output::TableInstance& table, size_t row, const std::string& column);
// True when the table has a column of that name.
bool has_column(const zav::output::TableInstance& table, const std::string& column);

}  // namespace step_test
