// The temporary files of a run, and the one way they are made, put in
// place and removed. Every file the host writes whole or not at all (the
// --json document, each graph file of --out, index.html when it is written
// again) is made as a new file under a temporary name beside the file it
// becomes, and renamed over it once complete. Each temporary's path is
// recorded here before the file is made, and forgotten only once the file
// is renamed or removed, so that every way out of a run can remove what is
// left: the end of the run (remove_all_temporaries), and SIGINT, SIGTERM,
// SIGHUP, SIGPIPE, SIGABRT (an abort, which an exception nobody catches
// ends in) and, where nothing else handles them, SIGSEGV and SIGBUS, whose
// handler unlinks the recorded paths (async-signal-safe: the paths are in
// fixed buffers, nothing is allocated) and then ends the process by the
// same signal, so that a shell sees the conventional status (130, 143,
// 129, 141, 134, 139). Files in place, the old document among them, are
// never touched.
#pragma once

#include <string>

#include "core/result.h"

namespace platform::output {

// At most this many temporaries exist at one time (two per graph being
// drawn, the document's, the page's): a request beyond it fails.
inline constexpr int kMaxRunTemporaries = 64;

// A temporary made: its descriptor, open for writing, and its path.
struct Temporary {
  int fd;
  std::string path;
};

// A new file for DIR/NAME under the name DIR/.NAME.XXXXXX (made with
// O_EXCL, so never an existing file or a link), with the permissions a new
// file gets under the umask, recorded as a temporary of the run; else the
// system's reason.
Result<Temporary> open_temporary(const std::string& dir, const std::string& name);
// Renames the temporary over path (a link there is replaced, not
// followed) and forgets it; else the system's reason, the temporary still
// recorded.
Status put_in_place(const std::string& temp, const std::string& path);
// Removes the temporary and forgets it.
void remove_temporary(const std::string& temp);
// Removes every temporary still recorded: the end of a run, however it
// ends (the signal handler does the same without the lock this takes).
void remove_all_temporaries() noexcept;
// Removes every temporary still recorded as the signal handler does:
// without the lock and without allocating (async-signal-safe), for a way
// out that ends the process at once (a library that gave up for want of
// memory, render/glib_memory.h). Nothing of the run may go on after it.
void remove_temporaries_at_exit() noexcept;
// How many temporaries are recorded now.
int recorded_temporaries() noexcept;

// Installs, once, the handler of SIGINT, SIGTERM, SIGHUP, SIGPIPE and
// SIGABRT (and of SIGSEGV and SIGBUS while they have no handler) that
// removes the temporaries and ends the process by the signal. A signal
// ignored when it is called stays ignored.
void remove_temporaries_when_interrupted();

}  // namespace platform::output
