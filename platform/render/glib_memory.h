// Memory running out inside GLib, under Pango's layouts. GLib does not
// hand a failed allocation back: g_malloc logs a fatal error ("failed to
// allocate N bytes"), as it does for a thread it could not start, and
// aborts the process, wherever the drawing was. For
// quor that would be an abort (SIGABRT, exit status 134) where memory
// running out must end the run with the memory ERROR and exit status 1.
// The writer of GLib's log installed here takes those messages and ends
// the run so: it writes the memory ERROR to standard error with write(2),
// removes the run's temporaries through their registry
// (output/run_temporaries.h) and calls _exit(1), allocating nothing and
// taking no lock. Every other message of GLib's log goes to GLib's own
// writer as before.
#pragma once

namespace platform::render {

// Installs the writer, once (GLib takes one writer per process). Called by
// quor before the fonts are loaded; the in-process tests keep GLib's.
void end_run_when_glib_runs_out();

}  // namespace platform::render
