// Steps of the stand-in host for the tests (see step_run.h).
#include "common/step_run.h"

#include <gtest/gtest.h>

#include "host/host_services.h"
#include "host/module_entry.h"
#include "host/object_messages.h"

namespace step_test {

namespace {

// The host binds module functions for the parser's call-backs; where it
// serves no binding of its own, the tests hand the function back as its
// handle.
int32_t bind_function_entry(void* function, void** handle_slot, void*, void*) {
  *handle_slot = function;
  return 0;
}

// Looks at the host's slot once per process, on the first call. The tests' binding goes in only
// while the slot still holds the unfilled-service entry, so a binding the host serves itself is
// not replaced.
void ensure_binding_service() {
  static bool done = false;
  if (done) return;
  done = true;
  const zav::HostEntry current = platform::host_root()->vectors[0][76];
  if (current == platform::unfilled_service_entry())
    platform::install<platform::service::host_bind_function>(&bind_function_entry);
}

// The step's main handler is a plain function pointer and body_main ignores its arguments, so the
// body reaches it through this pointer. run_as_step sets it around each run; it points at that
// call's own parameter and must not be used after the call.
const std::function<void()>* running_body = nullptr;

void body_main(void*, void*, void*, void*) { (*running_body)(); }

}  // namespace

// The result is copied, but the recording is only pointed at: it stays with the output system,
// looked up by step number.
StepRun recorded(const platform::StepResult& result) {
  StepRun run;
  run.result = result;
  run.recording = &platform::output::step_recording(result.step_number);
  return run;
}

std::vector<const platform::output::TableInstance*> StepRun::tables(const std::string& name) const {
  return platform::output::step_tables(result.step_number, name);
}

const platform::output::TableInstance& StepRun::table(const std::string& name, size_t index) const {
  // Static because the failure path returns a reference to it. ADD_FAILURE does not stop the test,
  // so the caller goes on with this empty table.
  static const platform::output::TableInstance empty;
  const auto found = tables(name);
  // The index counts from 0 among tables of the same name: with two instances, 1 gives the second
  // and 2 fails.
  if (index >= found.size()) {
    ADD_FAILURE() << "no table " << name << " #" << index << "; log:\n" << log_text();
    return empty;
  }
  return *found[index];
}

std::vector<const platform::output::GraphRecord*> StepRun::graphs() const {
  std::vector<const platform::output::GraphRecord*> list;
  // A StepRun made without a step, as run_step returns when the program ran none, has no
  // recording.
  if (!recording) return list;
  for (const auto& entry : recording->outputs)
    if (const auto* g = std::get_if<platform::output::GraphRecord>(&entry)) list.push_back(g);
  return list;
}

// Takes the number first, while log_has takes the catalog first. Both are int32_t, so swapped
// arguments would still compile.
bool StepRun::logged(int32_t number, int32_t catalog) const { return log_has(result, catalog, number); }

// An empty part counts every internal-error entry, since an empty string is found in any text.
int32_t StepRun::internal_errors(const std::string& part) const {
  int32_t n = 0;
  for (const platform::LogEntry& e : result.log)
    if (e.catalog == zav::CATALOG_HOST && e.number == platform::HOST_MSG_INTERNAL_ERROR &&
        e.text.find(part) != std::string::npos)
      ++n;
  return n;
}

std::string StepRun::log_text() const {
  std::string out;
  for (const platform::LogEntry& e : result.log)
    out += std::string(platform::severity_name(e.severity)) + " " + std::to_string(e.catalog) + "/" +
           std::to_string(e.number) + ": " + e.text + "\n";
  return out;
}

platform::StepResult run_as_step(std::function<void()> body, const StepOptions& options) {
  // Bound at every step: a test may have pointed the module at a root of its own.
  platform::bind_module(&mcn_main, nullptr);
  // Built once and shared by all runs; what differs between runs is the body that running_body
  // points to.
  static const zav::ProcedureDescriptor descriptor = [] {
    zav::ProcedureDescriptor d{};
    d.main_handler = &body_main;
    return d;
  }();
  platform::StepRequest request;
  request.procedure = "TEST";
  request.strict = options.strict;
  request.graphics = options.graphics;
  request.out_dir = options.out_dir;
  request.inline_datasets = options.datasets;
  if (options.fail_allocation > 0) platform::fail_allocation_at(options.fail_allocation);
  // Kept and put back afterwards, so that a body which itself calls run_as_step leaves the outer
  // step's body in place.
  const std::function<void()>* outer = running_body;
  running_body = &body;
  platform::StepResult result = platform::run_step(descriptor, request);
  running_body = outer;
  return result;
}

zav::HostObject* create_output_manager() {
  zav::HostObject* root = nullptr;
  host_get_output_root(&root, 0);
  // The third item receives the answer: it starts as null and is read back after the message. The
  // 3 and 7 are the lengths of the two strings, and the count passed to send_message must match
  // the array.
  zav::ObjectItem create[3] = {
      zav::item_string(zav::TAG_CLASS_FAMILY, "qrx", 3),
      zav::item_string(zav::TAG_CLASS_NAME, "manager", 7),
      zav::item_pointer(zav::TAG_RESULT, zav::ITEM_OBJECT, nullptr),
  };
  zav::send_message(root, nullptr, zav::MSG_CREATE_OBJECT, 3, create);
  return static_cast<zav::HostObject*>(create[2].value.ptr);
}

StepRun run_with_manager(const std::function<void(zav::HostObject*)>& body, const StepOptions& options) {
  return recorded(run_as_step(
      [&] {
        zav::HostObject* manager = create_output_manager();
        body(manager);
        // Released before the step ends, because a strict step reports objects left behind.
        zav::release_object(manager);
        host_end_step(0, 0);
      },
      options));
}

StepRun run_step(const std::string& program, const std::map<std::string, std::string>& datasets,
                 std::int64_t fail_allocation) {
  // The strict and graphics options keep their defaults, both true, in this overload.
  StepOptions options;
  options.datasets = datasets;
  options.fail_allocation = fail_allocation;
  return run_step(program, options);
}

StepRun run_step(const std::string& program, const StepOptions& options) {
  ensure_binding_service();
  platform::RunOptions run;
  run.datasets = options.datasets;
  run.strict = options.strict;
  run.graphics = options.graphics;
  run.fail_allocation = options.fail_allocation;
  std::vector<platform::StepResult> results = platform::run_program(program, run);
  if (results.empty()) {
    ADD_FAILURE() << "the program ran no step";
    return {};
  }
  // Only the first step's result is returned; a program with more steps has the others dropped.
  return recorded(results.front());
}

bool log_has(const platform::StepResult& result, std::int32_t catalog, std::int32_t number,
             const std::string& part) {
  for (const platform::LogEntry& e : result.log)
    if (e.catalog == catalog && e.number == number && e.text.find(part) != std::string::npos) return true;
  return false;
}

namespace {
// Names are compared exactly, case included, and the first match wins; -1 means no such column.
int column_index(const platform::output::TableInstance& table, const std::string& column) {
  for (size_t k = 0; k < table.columns.size(); ++k)
    if (table.columns[k].name == column) return static_cast<int>(k);
  return -1;
}
}  // namespace

bool has_column(const platform::output::TableInstance& table, const std::string& column) {
  return column_index(table, column) >= 0;
}

double number(const platform::output::TableInstance& table, size_t row, const std::string& column) {
  const int k = column_index(table, column);
  // The test for a negative k comes before the cast to size_t below, which would turn -1 into a
  // huge index. On failure the test is marked failed and goes on with 0.0.
  if (k < 0 || row >= table.rows.size()) {
    ADD_FAILURE() << "no cell " << column << " in row " << row << " of " << table.name;
    return 0.0;
  }
  return table.rows[row][static_cast<size_t>(k)].number;
}

std::string text(const platform::output::TableInstance& table, size_t row, const std::string& column) {
  const int k = column_index(table, column);
  if (k < 0 || row >= table.rows.size()) {
    ADD_FAILURE() << "no cell " << column << " in row " << row << " of " << table.name;
    return "";
  }
  // Trims a copy, so the recording keeps its padding. NULs are dropped like blanks at the end,
  // leading blanks stay, and a cell of blanks alone gives an empty string.
  std::string t = table.rows[row][static_cast<size_t>(k)].text;
  while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
  return t;
}

}  // namespace step_test
