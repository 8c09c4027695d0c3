// GLib's allocation failures as the run's memory ERROR (see glib_memory.h).
#include "render/glib_memory.h"

#include <glib.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "output/run_temporaries.h"

namespace platform::render {

namespace {

// The ERROR of the run stopped for want of memory, as quor writes it
// outside a step (app/quor.cpp).
constexpr char kMemoryError[] = "ERROR: Memory ran out in the text library of the graphs; the run was stopped.\n";

// Whether the fields are GLib's own report of memory it could not have: a
// fatal error of the domain "GLib" for an allocation (gmem.c: "failed to
// allocate N bytes") or for a thread whose stack could not be mapped
// (gthread.c: "creating thread 'NAME': ...", as Pango's font map starts
// one to read fontconfig's configuration).
bool glib_allocation_failed(GLogLevelFlags level, const GLogField* fields, gsize count) {
  if (!(level & G_LOG_LEVEL_ERROR)) return false;
  const char* domain = nullptr;
  const char* message = nullptr;
  for (gsize k = 0; k < count; ++k) {
    if (fields[k].length >= 0) continue;  // a text field ends with its nul
    const char* value = static_cast<const char*>(fields[k].value);
    if (std::strcmp(fields[k].key, "GLIB_DOMAIN") == 0) domain = value;
    if (std::strcmp(fields[k].key, "MESSAGE") == 0) message = value;
  }
  return domain && message && std::strcmp(domain, "GLib") == 0 &&
         (std::strstr(message, "failed to allocate") || std::strncmp(message, "creating thread", 15) == 0);
}

GLogWriterOutput write_glib_log(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
  if (!glib_allocation_failed(level, fields, count)) return g_log_writer_default(level, fields, count, data);
  // GLib aborts once this returns: the run ends here instead, as memory
  // running out outside a step ends it.
  const ssize_t written = ::write(STDERR_FILENO, kMemoryError, sizeof kMemoryError - 1);
  (void)written;
  output::remove_temporaries_at_exit();
  ::_exit(1);
}

}  // namespace

void end_run_when_glib_runs_out() {
  static std::once_flag once;
  std::call_once(once, [] { g_log_set_writer_func(&write_glib_log, nullptr, nullptr); });
}

}  // namespace platform::render
