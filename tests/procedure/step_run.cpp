// Step runs through the stand-in host for the step tests.
#include "procedure/step_run.h"

#include <gtest/gtest.h>

#include "host/module_entry.h"

namespace step_test {

namespace {

// The host binds module functions for the parser's call-backs; where it
// serves no binding of its own, the tests hand the function back as its
// handle.
int32_t bind_function_entry(void* function, void** handle_slot, void*, void*) {
  *handle_slot = function;
  return 0;
}

void ensure_binding_service() {
  // The slot is looked at once per process, on the first call; later calls return at once.
  static bool done = false;
  if (done) return;
  done = true;
  // The fallback goes in only while slot 76 still holds the unfilled entry, so a binding the host
  // already serves stays in use.
  const zav::HostEntry current = platform::host_root()->vectors[0][76];
  if (current == platform::unfilled_service_entry())
    platform::install<platform::service::host_bind_function>(&bind_function_entry);
}

}  // namespace

std::vector<const zav::output::TableInstance*> StepRun::tables(const std::string& name) const {
  return zav::output::step_tables(result.step_number, name);
}

const zav::output::TableInstance& StepRun::table(const std::string& name, size_t index) const {
  // Static, so the reference handed back after a failure stays valid once the call ends.
  static const zav::output::TableInstance empty;
  const auto found = tables(name);
  // The index counts from 0: with two tables of that name, index 2 fails. ADD_FAILURE does not
  // stop the test, so the caller goes on with the empty table.
  if (index >= found.size()) {
    ADD_FAILURE() << "no table " << name << " #" << index << "; log:\n" << log_text();
    return empty;
  }
  return *found[index];
}

// Both parts must match: the same message number under another catalogue does not count.
bool StepRun::logged(int32_t number, int32_t catalog) const {
  for (const platform::LogEntry& e : result.log)
    if (e.catalog == catalog && e.number == number) return true;
  return false;
}

std::string StepRun::log_text() const {
  std::string out;
  for (const platform::LogEntry& e : result.log)
    out += std::string(platform::severity_name(e.severity)) + " " + std::to_string(e.catalog) + "/" +
           std::to_string(e.number) + ": " + e.text + "\n";
  return out;
}

StepRun run_step(const std::string& program, const std::map<std::string, std::string>& datasets,
                 std::int64_t fail_allocation) {
  ensure_binding_service();
  platform::RunOptions options;
  options.datasets = datasets;
  options.strict = true;
  options.fail_allocation = fail_allocation;
  StepRun run;
  std::vector<platform::StepResult> results = platform::run_program(program, options);
  // Without a step there is no step number to look up, so recording stays null in the returned
  // run.
  if (results.empty()) {
    ADD_FAILURE() << "the program ran no step";
    return run;
  }
  // Only the first step is kept; its number is the key to the recording, which the run points to
  // and does not own.
  run.result = results.front();
  run.recording = &zav::output::step_recording(run.result.step_number);
  return run;
}

namespace {
// The first match wins; -1 means no such column.
int column_index(const zav::output::TableInstance& table, const std::string& column) {
  for (size_t k = 0; k < table.columns.size(); ++k)
    if (table.columns[k].name == column) return static_cast<int>(k);
  return -1;
}
}  // namespace

bool has_column(const zav::output::TableInstance& table, const std::string& column) {
  return column_index(table, column) >= 0;
}

double number(const zav::output::TableInstance& table, size_t row, const std::string& column) {
  const int k = column_index(table, column);
  // The test of k must come before the cast below, where -1 would turn into a huge index.
  if (k < 0 || row >= table.rows.size()) {
    ADD_FAILURE() << "no cell " << column << " in row " << row << " of " << table.name;
    return 0.0;
  }
  return table.rows[row][static_cast<size_t>(k)].number;
}

std::string text(const zav::output::TableInstance& table, size_t row, const std::string& column) {
  const int k = column_index(table, column);
  if (k < 0 || row >= table.rows.size()) {
    ADD_FAILURE() << "no cell " << column << " in row " << row << " of " << table.name;
    return "";
  }
  // Trimming works on a copy, so the recorded cell stays as it was; a cell of blanks gives an
  // empty string, and leading blanks are kept.
  std::string t = table.rows[row][static_cast<size_t>(k)].text;
  while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
  return t;
}

}  // namespace step_test
