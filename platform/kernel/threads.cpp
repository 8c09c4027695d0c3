// The kernel's events and threads for the modelling library's worker pools.
//
// Events are manual-reset flags with a status. One kernel lock guards the
// waiters; the flag itself is an atomic stored with release order by set and
// reset and loaded with acquire order by test and wait, so everything a
// thread wrote before it set or reset an event is seen by the thread that
// finds the event in that state. (The library hands its blocks of data
// between threads through events alone and holds no lock of its own.)
//
// Threads run on std::thread. A thread starts with the floating-point traps
// of the thread that created it (the module runs with traps unmasked), with
// an alternate signal stack, so that a fault, even a stack overflow, reaches
// its fault handler. Faults (SIGSEGV, SIGBUS, SIGILL, and SIGFPE through the
// step runner) on a kernel thread with a registered handler call that handler
// on the faulting thread; the handler leaves through resume_at, which
// longjmps to the module's jump point. Faults anywhere else go to the
// handler that was there before.
#include <atomic>
#include <cfenv>
#include <chrono>
#include <condition_variable>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

#include "core/host_internal.h"
#include "host_api.h"
#include "kernel/modelling_host.h"
#include "zav/host_kernel.h"
#include "zav/verify.h"

namespace platform {

namespace {

// ---------------------------------------------------------------------------
// Events

struct Waiter {
  std::condition_variable wake;
};

struct EventRecord {
  zav::HostEvent head;  // first: the module sees a HostEvent
  std::atomic<std::int32_t> is_set{0};
  std::atomic<std::int32_t> status{0};
  std::vector<Waiter*> waiters;  // under the kernel lock
};
static_assert(offsetof(EventRecord, head) == 0);

struct KernelState {
  std::mutex lock;
  std::int64_t live_events = 0;
  std::int64_t live_threads = 0;
  std::int64_t event_count = 0, fail_event_at = 0;
  std::int64_t thread_count = 0, fail_thread_at = 0;
  std::int64_t wait_count = 0, fail_wait_at = 0;
};

KernelState& kernel_state() {
  static KernelState s;
  return s;
}

EventRecord* event_of(zav::HostEvent* e) { return reinterpret_cast<EventRecord*>(e); }

void event_destroy(zav::HostEvent* e) {
  if (!e) return;
  KernelState& k = kernel_state();
  {
    std::lock_guard<std::mutex> guard(k.lock);
    // Nobody waits on an event that goes: a waiter keeps its place in the
    // event's list until its wait is over.
    ZAV_ASSERT(k.live_events > 0 && event_of(e)->waiters.empty());
    --k.live_events;
  }
  delete event_of(e);
}

void event_reset(zav::HostEvent* e) {
  std::lock_guard<std::mutex> guard(kernel_state().lock);
  event_of(e)->is_set.store(0, std::memory_order_release);
}

void event_set(zav::HostEvent* e, std::int32_t status) {
  EventRecord* r = event_of(e);
  std::lock_guard<std::mutex> guard(kernel_state().lock);
  r->status.store(status, std::memory_order_relaxed);
  r->is_set.store(1, std::memory_order_release);
  for (Waiter* w : r->waiters) w->wake.notify_one();
}

std::int32_t event_test(zav::HostEvent* e, std::int32_t* status) {
  EventRecord* r = event_of(e);
  const std::int32_t set = r->is_set.load(std::memory_order_acquire);
  ZAV_ASSERT(set == 0 || set == 1);
  if (set && status) *status = r->status.load(std::memory_order_relaxed);
  if (!set) {
    // A thread that polls events in a loop leaves the processor now and then
    // to the threads it waits for (there may be fewer cores than threads).
    thread_local unsigned polls = 0;
    if ((++polls & 63u) == 0) sched_yield();
  }
  return set;
}

zav::HostEvent* create_event_entry(zav::HostKernel*, std::uint8_t*, std::int32_t, std::int32_t) {
  KernelState& k = kernel_state();
  {
    std::lock_guard<std::mutex> guard(k.lock);
    ++k.event_count;
    if (k.fail_event_at != 0 && k.event_count == k.fail_event_at) {
      k.fail_event_at = 0;
      return nullptr;
    }
    ++k.live_events;
  }
  auto* r = new EventRecord;
  r->head = {&event_destroy, &event_reset, &event_set, &event_test};
  return &r->head;
}

// ---------------------------------------------------------------------------
// Threads

constexpr int kMaxHandlers = 4;

struct Registration {
  zav::FaultHandler handler = nullptr;
  void* argument = nullptr;
};

struct ThreadRecord {
  zav::HostThread head;  // first: the module sees a HostThread
  zav::ThreadStart start{};
  std::thread thread;
  int traps = 0;                       // floating-point traps of the creator
  Registration handlers[kMaxHandlers]; // written only by the thread itself
  char* stack_low = nullptr;           // lowest address of the thread's stack
  char* stack_high = nullptr;
  bool kernel_thread = false;
};
static_assert(offsetof(ThreadRecord, head) == 0);

thread_local ThreadRecord* current_record = nullptr;
std::atomic<std::int64_t> faults_taken{0};

ThreadRecord* record_of(zav::HostThread* t) { return reinterpret_cast<ThreadRecord*>(t); }

void* register_fault_handler_entry(zav::HostThread* t, zav::FaultHandler handler, void* argument, std::int32_t) {
  ThreadRecord* r = record_of(t);
  if (!r || r != current_record || !handler) return nullptr;
  for (Registration& g : r->handlers) {
    if (g.handler) continue;
    g.argument = argument;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g.handler = handler;
    return &g;
  }
  return nullptr;
}

void unregister_fault_handler_entry(zav::HostThread* t, void* registration) {
  ThreadRecord* r = record_of(t);
  if (!r) return;
  for (Registration& g : r->handlers)
    if (&g == registration) g = Registration{};
}

void resume_at_entry(zav::HostThread*, void* jump_context) {
  // Leaving a signal handler by a jump: the fault signals are unblocked
  // again and the floating-point flags of the fault cleared.
  sigset_t faults;
  sigemptyset(&faults);
  for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaddset(&faults, s);
  pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
  std::feclearexcept(FE_ALL_EXCEPT);
  std::longjmp(*static_cast<std::jmp_buf*>(jump_context), 1);
}

std::int32_t wait_any_entry(zav::HostThread*, std::int32_t count, zav::HostEvent* const* events, std::int32_t* index,
                            std::int32_t, std::int32_t timeout) {
  KernelState& k = kernel_state();
  std::unique_lock<std::mutex> lock(k.lock);
  ++k.wait_count;
  if ((k.fail_wait_at != 0 && k.wait_count == k.fail_wait_at) || count <= 0 || !events) {
    if (k.fail_wait_at == k.wait_count) k.fail_wait_at = 0;
    if (index) *index = count;
    return -1;
  }
  Waiter me;
  for (std::int32_t i = 0; i < count; ++i) event_of(events[i])->waiters.push_back(&me);
  auto ready = [&] {
    for (std::int32_t i = 0; i < count; ++i)
      if (event_of(events[i])->is_set.load(std::memory_order_acquire)) {
        if (index) *index = i;
        return true;
      }
    return false;
  };
  bool got = true;
  if (timeout < 0) {
    me.wake.wait(lock, ready);
  } else {
    got = me.wake.wait_for(lock, std::chrono::milliseconds(timeout), ready);
  }
  for (std::int32_t i = 0; i < count; ++i) {
    auto& w = event_of(events[i])->waiters;
    [[maybe_unused]] bool found = false;
    for (auto it = w.begin(); it != w.end(); ++it)
      if (*it == &me) {
        w.erase(it);
        found = true;
        break;
      }
    ZAV_ASSERT(found);  // the waiter was put in every list it waited on
  }
  if (!got) {
    if (index) *index = count;
    return 1;
  }
  return 0;
}

void thread_destroy(zav::HostThread* t) {
  ThreadRecord* r = record_of(t);
  if (!r || !r->kernel_thread) return;
  ZAV_ASSERT(r != current_record);  // a thread is destroyed by another, which joins it
  if (r->thread.joinable()) r->thread.join();
  {
    std::lock_guard<std::mutex> guard(kernel_state().lock);
    ZAV_ASSERT(kernel_state().live_threads > 0);
    --kernel_state().live_threads;
  }
  delete r;
}

void fill_entries(ThreadRecord* r) {
  r->head.register_fault_handler = &register_fault_handler_entry;
  r->head.unregister_fault_handler = &unregister_fault_handler_entry;
  r->head.resume_at = &resume_at_entry;
  r->head.wait_any = &wait_any_entry;
  r->head.destroy = &thread_destroy;
  r->head.state = zav::THREAD_RUNNING;
}

// The fault signals' handlers that were installed before ours.
struct sigaction previous_segv, previous_bus, previous_ill, previous_fpe;

struct sigaction* previous_of(int signal) {
  return signal == SIGSEGV ? &previous_segv : signal == SIGBUS ? &previous_bus : signal == SIGFPE ? &previous_fpe : &previous_ill;
}

std::int32_t fault_code(int signal, const siginfo_t* info, const ThreadRecord* r) {
  const int code = info ? info->si_code : 0;
  switch (signal) {
    case SIGSEGV: {
      const auto* at = static_cast<const char*>(info ? info->si_addr : nullptr);
      const std::size_t page = 4096;
      if (at && r->stack_low && at + 16 * page >= r->stack_low && at < r->stack_low + page)
        return zav::FAULT_STACK_OVERFLOW;
      return zav::FAULT_ACCESS_VIOLATION;
    }
    case SIGBUS: return zav::FAULT_BUS_ERROR;
    case SIGILL: return zav::FAULT_ILLEGAL_INSTRUCTION;
    case SIGFPE:
      switch (code) {
        case FPE_FLTDIV: return zav::FAULT_FP_DIVIDE_BY_ZERO;
        case FPE_FLTOVF: return zav::FAULT_FP_OVERFLOW;
        case FPE_FLTINV: return zav::FAULT_FP_INVALID;
        case FPE_INTDIV: return zav::FAULT_INTEGER_DIVIDE;
        case FPE_INTOVF: return zav::FAULT_INTEGER_OVERFLOW;
        default: return zav::FAULT_FP_OTHER;
      }
    default: return zav::FAULT_ACCESS_VIOLATION;
  }
}

void on_fault(int signal, siginfo_t* info, void* context) {
  if (dispatch_thread_fault(signal, info)) return;
  struct sigaction* before = previous_of(signal);
  if (before->sa_flags & SA_SIGINFO) {
    if (before->sa_sigaction) {
      before->sa_sigaction(signal, info, context);
      return;
    }
  } else if (before->sa_handler != SIG_DFL && before->sa_handler != SIG_IGN) {
    before->sa_handler(signal);
    return;
  }
  // No handler before ours: the default action, taken when the faulting
  // instruction runs again.
  std::signal(signal, SIG_DFL);
}

void install_fault_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = &on_fault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previous_segv);
    sigaction(SIGBUS, &action, &previous_bus);
    sigaction(SIGILL, &action, &previous_ill);
    // While a step runs, the step runner's own SIGFPE handler stands in
    // front of this one and passes kernel threads' traps on the same way.
    sigaction(SIGFPE, &action, &previous_fpe);
  });
}

void run_thread(ThreadRecord* r) {
  // A new thread of the kernel's own, started with the routine its creator gave.
  ZAV_ASSERT(current_record == nullptr && r->kernel_thread && r->start.routine != nullptr);
  current_record = r;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    void* low = nullptr;
    std::size_t size = 0;
    pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    r->stack_low = static_cast<char*>(low);
    r->stack_high = r->stack_low + size;
  }
  // An alternate signal stack, so that a stack overflow still reaches the
  // fault handler.
  const std::size_t alt_size = 64 * 1024;
  void* alt = std::malloc(alt_size);
  stack_t alt_stack{};
  alt_stack.ss_sp = alt;
  alt_stack.ss_size = alt_size;
  if (alt) sigaltstack(&alt_stack, nullptr);
  std::feclearexcept(FE_ALL_EXCEPT);
  platform::enable_traps(r->traps);
  const std::int32_t status = r->start.routine(r->start.argument);
  platform::enable_traps(0);
  std::feclearexcept(FE_ALL_EXCEPT);
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  sigaltstack(&off, nullptr);
  std::free(alt);
  current_record = nullptr;
  if (r->start.done) r->start.done->set(r->start.done, status);
}

zav::HostThread* create_thread_entry(zav::HostKernel*, void* start_record, void*, std::int32_t) {
  if (!start_record) return nullptr;
  // The module gives every thread its routine; a thread with none is not made.
  if (ZAV_NEVER(static_cast<const zav::ThreadStart*>(start_record)->routine == nullptr)) return nullptr;
  KernelState& k = kernel_state();
  {
    std::lock_guard<std::mutex> guard(k.lock);
    ++k.thread_count;
    if (k.fail_thread_at != 0 && k.thread_count == k.fail_thread_at) {
      k.fail_thread_at = 0;
      return nullptr;
    }
  }
  install_fault_handlers();
  auto* r = new ThreadRecord;
  fill_entries(r);
  r->kernel_thread = true;
  r->start = *static_cast<const zav::ThreadStart*>(start_record);
  r->traps = platform::enabled_traps();
  {
    std::lock_guard<std::mutex> guard(k.lock);
    ++k.live_threads;
  }
  try {
    r->thread = std::thread(&run_thread, r);
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> guard(k.lock);
    --k.live_threads;
    delete r;
    return nullptr;
  }
  return &r->head;
}

zav::HostThread* current_thread_entry(zav::HostKernel*) {
  return current_record ? &current_record->head : nullptr;
}

// The record of every thread the kernel did not start (the step's own).
ThreadRecord& default_record() {
  static ThreadRecord r = [] {
    ThreadRecord d;
    fill_entries(&d);
    return d;
  }();
  return r;
}

const ServiceRegistrar registrar([] {
  zav::HostKernel* kernel = host_kernel_record();
  kernel->create_event = &create_event_entry;
  kernel->create_thread = &create_thread_entry;
  kernel->current_thread = &current_thread_entry;
  kernel->default_thread = &default_record().head;
});

}  // namespace

bool dispatch_thread_fault(int signal, siginfo_t* info) {
  ThreadRecord* r = current_record;
  if (!r || !r->kernel_thread) return false;
  for (Registration& g : r->handlers) {
    if (!g.handler) continue;
    const std::int32_t code = fault_code(signal, info, r);
    r->head.state = zav::THREAD_FAULTED;
    r->head.stack_overflow = code == zav::FAULT_STACK_OVERFLOW ? 1 : 0;
    // Counted without the kernel lock: the fault may have hit while this
    // thread held it.
    faults_taken.fetch_add(1, std::memory_order_relaxed);
    g.handler(&r->head, g.argument, code);
    // The handler came back: the fault goes on to the handler before ours.
    return false;
  }
  return false;
}

std::int64_t kernel_faults_taken() { return faults_taken.load(std::memory_order_relaxed); }

std::int64_t live_kernel_events() {
  std::lock_guard<std::mutex> guard(kernel_state().lock);
  return kernel_state().live_events;
}

std::int64_t live_kernel_threads() {
  std::lock_guard<std::mutex> guard(kernel_state().lock);
  return kernel_state().live_threads;
}

std::int64_t kernel_threads_created() {
  std::lock_guard<std::mutex> guard(kernel_state().lock);
  return kernel_state().thread_count;
}

void fail_event_creation_at(std::int64_t n) {
  KernelState& k = kernel_state();
  std::lock_guard<std::mutex> guard(k.lock);
  k.fail_event_at = n > 0 ? k.event_count + n : 0;
}

void fail_thread_creation_at(std::int64_t n) {
  KernelState& k = kernel_state();
  std::lock_guard<std::mutex> guard(k.lock);
  k.fail_thread_at = n > 0 ? k.thread_count + n : 0;
}

void fail_wait_at(std::int64_t n) {
  KernelState& k = kernel_state();
  std::lock_guard<std::mutex> guard(k.lock);
  k.fail_wait_at = n > 0 ? k.wait_count + n : 0;
}

bool on_kernel_thread() { return current_record != nullptr && current_record->kernel_thread; }

}  // namespace platform
