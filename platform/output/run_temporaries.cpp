// The run's temporary files: recorded in fixed slots before they are made,
// removed on every way out of the run (see run_temporaries.h).
#include "output/run_temporaries.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace platform::output {

namespace {

// A slot is free, holds a path whose file is being made (its text is being
// written by mkostemp), or holds the path of a file made and not yet put in
// place or removed.
enum SlotState : int { kFree, kMaking, kMade };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots' states");

Slot slots[kMaxRunTemporaries];
// Held by every change and search of the slots outside the signal handler,
// which only reads them (it ends the process).
std::mutex slots_mutex;

// The signals that end a run early, whose handler removes the temporaries:
// a user's or the system's request to stop, a reader gone, an abort (an
// exception nobody caught ends in one).
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGABRT};
// A fault that ends the run (SIGSEGV, SIGBUS): handled the same way where
// nothing else handles it (a sanitizer, the kernel threads' fault handlers
// come first and are left to do so).
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS};

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kEndingSignals) sigaddset(&set, s);
  return set;
}

// The ending signals held back from this thread while a temporary is
// made, so that a handler never runs on top of the making it waits for.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = ending_signals();
    pthread_sigmask(SIG_BLOCK, &set, &before_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

Slot* take_slot() {
  for (Slot& s : slots) {
    int expected = kFree;
    if (s.state.compare_exchange_strong(expected, kMaking, std::memory_order_acquire)) return &s;
  }
  return nullptr;
}

// Frees the slot of a temporary made (renamed or removed by now).
void forget(const std::string& temp) {
  std::lock_guard lock(slots_mutex);
  for (Slot& s : slots) {
    if (s.state.load(std::memory_order_acquire) == kMade && temp == s.path) {
      s.state.store(kFree, std::memory_order_release);
      return;
    }
  }
}

// The permissions of a new file: what open(0666) gives under the umask.
mode_t new_file_mode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// Waits, a second at most, until no temporary is being made on another
// thread: a file made as the signal came is then recorded as made.
void wait_for_makings() noexcept {
  for (int tries = 0; tries < 1000; ++tries) {
    bool making = false;
    for (const Slot& s : slots) making = making || s.state.load(std::memory_order_acquire) == kMaking;
    if (!making) return;
    const timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
  }
}

// Unlinks every temporary recorded as made, and forgets it.
void unlink_made() noexcept {
  for (Slot& s : slots) {
    if (s.state.load(std::memory_order_acquire) != kMade) continue;
    ::unlink(s.path);
    s.state.store(kFree, std::memory_order_release);
  }
}

// Removes the temporaries and ends the process by the same signal, its
// default action (the handler runs with the ending signals held back).
void on_ending_signal(int signal) {
  wait_for_makings();
  unlink_made();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

Result<Temporary> open_temporary(const std::string& dir, const std::string& name) {
  std::string pattern = (std::filesystem::path(dir) / ("." + name + ".XXXXXX")).string();
  if (pattern.size() >= PATH_MAX) return Failure{std::strerror(ENAMETOOLONG)};
  int fd = -1, error = 0;
  {
    std::lock_guard lock(slots_mutex);
    SignalsHeld held;
    Slot* slot = take_slot();
    if (!slot) return Failure{"more than " + std::to_string(kMaxRunTemporaries) + " temporary files at once"};
    std::memcpy(slot->path, pattern.c_str(), pattern.size() + 1);
    fd = ::mkostemp(slot->path, O_CLOEXEC);
    error = errno;
    if (fd >= 0) std::memcpy(pattern.data(), slot->path, pattern.size());
    slot->state.store(fd >= 0 ? kMade : kFree, std::memory_order_release);
  }
  if (fd < 0) return Failure{std::strerror(error)};
  if (::fchmod(fd, new_file_mode()) != 0) {
    Failure failure{std::strerror(errno)};
    ::close(fd);
    remove_temporary(pattern);
    return failure;
  }
  return Temporary{fd, std::move(pattern)};
}

Status put_in_place(const std::string& temp, const std::string& path) {
  if (::rename(temp.c_str(), path.c_str()) != 0) return Failure{std::strerror(errno)};
  // Forgotten only once renamed: the name no longer leads to it.
  forget(temp);
  return {};
}

void remove_temporary(const std::string& temp) {
  ::unlink(temp.c_str());
  forget(temp);
}

void remove_all_temporaries() noexcept {
  // Called at the end of the run, never while a handler runs: the lock is
  // free or held by another thread for a moment.
  std::lock_guard lock(slots_mutex);
  unlink_made();
}

void remove_temporaries_at_exit() noexcept {
  wait_for_makings();
  unlink_made();
}

int recorded_temporaries() noexcept {
  int n = 0;
  for (const Slot& s : slots) n += s.state.load(std::memory_order_acquire) == kMade;
  return n;
}

void remove_temporaries_when_interrupted() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = &on_ending_signal;
    action.sa_mask = ending_signals();
    for (const int s : kEndingSignals) {
      struct sigaction before {};
      // A signal ignored by whoever started the run (nohup, a background
      // job) stays ignored.
      if (::sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
      ::sigaction(s, &action, nullptr);
    }
    for (const int s : kFaultSignals) {
      struct sigaction before {};
      if (::sigaction(s, nullptr, &before) != 0 || (before.sa_flags & SA_SIGINFO) || before.sa_handler != SIG_DFL)
        continue;
      ::sigaction(s, &action, nullptr);
    }
  });
}

}  // namespace platform::output
