// The host's step loop: the items of a program run in order, each step
// through run_step, for quor and the in-process runs of the tests alike.
#include "host_api.h"
#include "output/table_templates.h"

namespace platform {

void load_host_tables() {
  catalogs();
  output::load_table_templates();
}

std::vector<StepResult> run_steps(const zav::ProcedureDescriptor& procedure, const Program& program,
                                  const RunSettings& settings, const StepObserver& observer) {
  load_host_tables();
  std::vector<StepResult> results;
  for (const ProgramItem& item : program.items) {
    if (item.kind == ProgramItem::Kind::Options) {
      for (const auto& [name, value] : item.options) set_system_option(name, value);
      continue;
    }
    StepRequest request;
    request.procedure = item.procedure;
    request.statements = item.statements;
    request.first_line = item.line;
    request.data_dir = settings.data_dir;
    request.inline_datasets = settings.inline_datasets;
    request.strict = settings.strict;
    request.graphics = settings.graphics;
    request.out_dir = settings.out_dir;
    request.verbose = settings.verbose;
    if (settings.fail_allocation > 0) fail_allocation_at(settings.fail_allocation);
    take_session_log();  // messages between steps were echoed; they belong to no step
    StepResult result = run_step(procedure, request);
    log_catalog_message(zav::CATALOG_HOST, HOST_MSG_STEP_CODE, item.procedure.c_str(),
                        static_cast<int>(result.return_code));
    // The step-end note belongs to the step's log too.
    for (LogEntry& e : take_session_log()) result.log.push_back(std::move(e));
    if (observer) observer(item, result);
    results.push_back(std::move(result));
  }
  return results;
}

bool step_failed(const StepResult& result) {
  return result.return_code > zav::RC_WARNING || result.return_code < 0;
}

}  // namespace platform
