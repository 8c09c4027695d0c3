// The host's side of ZAV_ALWAYS and ZAV_NEVER (include/zav/verify.h): a
// broken check inside a step is logged as an ERROR (129/930) that names the
// file, the line and the check, and the step is marked to end with a system
// error, which the step runner applies when the handler is done; the code
// that found it goes on by its safe way. A check broken on a worker thread
// of the kernel waits for the step runner to log it (the log belongs to the
// step's thread). Outside a step there is no step to fail: the report goes
// to standard error and the program aborts.
//
// The module reaches the same path through its services: its reporter
// (src/host) logs message 129/930, and the log listener here marks the step.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "core/host_internal.h"
#include "host_api.h"
#include "zav/verify.h"

namespace platform {

namespace {

// A check broken on a worker thread, kept for the step's thread to log.
struct WorkerCheck {
  std::string file;
  int line = 0;
  std::string check;
};

struct BrokenChecks {
  std::atomic<bool> broken{false};
  std::mutex mutex;
  std::vector<WorkerCheck> from_workers;
};

BrokenChecks& checks() {
  static BrokenChecks c;
  return c;
}

void mark_broken(const LogEntry& entry) {
  if (entry.catalog == zav::CATALOG_HOST && entry.number == HOST_MSG_CHECK_FAILED) checks().broken = true;
}

// The module's reports arrive through the log.
const ServiceRegistrar registrar([] { add_log_listener(&mark_broken); });

}  // namespace

void report_broken_check(const char* check, const char* file, int line) {
  if (current_step() == nullptr) {
    std::fprintf(stderr, "%s:%d: internal check failed outside a step: %s\n", file, line, check);
    std::fflush(stderr);
    std::abort();
  }
  BrokenChecks& c = checks();
  if (on_kernel_thread()) {
    std::lock_guard<std::mutex> lock(c.mutex);
    c.from_workers.push_back({file, line, check});
    c.broken = true;
    return;
  }
  log_catalog_message(zav::CATALOG_HOST, HOST_MSG_CHECK_FAILED, file, line, check);
  c.broken = true;
}

bool take_broken_checks() {
  BrokenChecks& c = checks();
  std::vector<WorkerCheck> waiting;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    waiting.swap(c.from_workers);
  }
  for (const WorkerCheck& w : waiting)
    log_catalog_message(zav::CATALOG_HOST, HOST_MSG_CHECK_FAILED, w.file.c_str(), w.line, w.check.c_str());
  return c.broken.exchange(false);
}

}  // namespace platform

void zav::host_check_failed(const char* check, const char* file, int line) {
  platform::report_broken_check(check, file, line);
}
