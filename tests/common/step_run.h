// Running module code as one step of the stand-in host, for every test that
// needs a step: a test body run as the step's main handler, a body handed
// the step's output manager, or a program's step with in-memory CSV data;
// what the step left comes back with the output system's recording of it
// and reads of its log, tables and graphs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// What a step body calls: the module's host root and host services.
#include "host/host_services.h"
#include "host/module_entry.h"
#include "host_api.h"
#include "output/output_system.h"

namespace step_test {

// What a step is run with.
struct StepOptions {
  bool strict = true;     // blocks, pools and objects left behind are reported
  bool graphics = true;   // the output manager's graphics attribute
  std::string out_dir{};  // graphs are drawn into it when given
  // CSV text by upper-case name; a key NAME.META holds NAME's companion text.
  std::map<std::string, std::string> datasets{};
  std::int64_t fail_allocation = 0;  // above 0: that allocation of the step is refused
};

// What one step left, with its recording.
struct StepRun {
  platform::StepResult result;
  const platform::output::StepRecording* recording = nullptr;

  // Every table instance named `name`, in output order.
  std::vector<const platform::output::TableInstance*> tables(const std::string& name) const;
  // The only (or first) instance of table `name`; fails the test when none.
  const platform::output::TableInstance& table(const std::string& name, size_t index = 0) const;
  // The graphs, in output order.
  std::vector<const platform::output::GraphRecord*> graphs() const;
  // True when message `number` of `catalog` was logged.
  bool logged(int32_t number, int32_t catalog = 181) const;
  // Log entries of the host's internal-error message whose text contains part.
  int32_t internal_errors(const std::string& part) const;
  // The log, one "SEVERITY catalog/number: text" line per entry.
  std::string log_text() const;
  // True when the step left no block, pool or host object behind.
  bool clean() const { return result.leftovers.empty() && result.leftover_objects.empty(); }
};

// A step's result with the recording of its output.
StepRun recorded(const platform::StepResult& result);

// Runs body as the main handler of one step of the module linked into the
// test. A body that returns without host_end_step ends the step as a
// handler that returned does.
platform::StepResult run_as_step(std::function<void()> body, const StepOptions& options = {});

// A new output manager of the running step (class "manager" under the
// output root), as a procedure makes it; null when the host refuses.
zav::HostObject* create_output_manager();

// Runs body(manager) as one step with the step's output manager, which is
// released after the body; the step then ends with code 0.
StepRun run_with_manager(const std::function<void(zav::HostObject* manager)>& body, const StepOptions& options = {});

// Runs one program (one step) with data sets name -> CSV text.
StepRun run_step(const std::string& program, const std::map<std::string, std::string>& datasets,
                 std::int64_t fail_allocation = 0);
StepRun run_step(const std::string& program, const StepOptions& options);

// True when the log has an entry of (catalog, number) whose text contains part.
bool log_has(const platform::StepResult& result, std::int32_t catalog, std::int32_t number,
             const std::string& part = "");

// The cell of column `column` in row `row` as a number (host missing values
// come back as they are).
double number(const platform::output::TableInstance& table, size_t row, const std::string& column);
// The cell as text with trailing blanks removed.
std::string text(const platform::output::TableInstance& table, size_t row, const std::string& column);
// True when the table has a column of that name.
bool has_column(const platform::output::TableInstance& table, const std::string& column);

}  // namespace step_test
