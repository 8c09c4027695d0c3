// The host kernel's events and threads as the worker pools use them: an
// event's status and manual reset, waits over several events, the ordering
// that a set and a test give, the start record and end event of a thread,
// the current and default thread, and faults on a thread that reach its
// fault handler and resume at the jump point.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cfenv>
#include <csetjmp>

#include "host_api.h"
#include "kernel/modelling_host.h"
#include "modelling/watchdog.h"
#include "zav/host_kernel.h"

namespace {

zav::HostKernel* kernel() { return platform::host_kernel_record(); }

zav::HostEvent* make_event() {
  std::uint8_t attributes = 0;
  return kernel()->create_event(kernel(), &attributes, 0, 0);
}

TEST(KernelEvents, SetWithStatusTestAndReset) {
  zav::HostEvent* e = make_event();
  ASSERT_NE(e, nullptr);
  std::int32_t status = 7;
  EXPECT_EQ(e->test(e, &status), 0);
  EXPECT_EQ(status, 7);
  e->set(e, -5);
  EXPECT_NE(e->test(e, &status), 0);
  EXPECT_EQ(status, -5);
  EXPECT_NE(e->test(e, nullptr), 0);  // manual reset: it stays set
  e->reset(e);
  EXPECT_EQ(e->test(e, nullptr), 0);
  e->destroy(e);
  EXPECT_EQ(platform::live_kernel_events(), 0);
}

TEST(KernelEvents, WaitAnyGivesTheLowestSetEventOrFailsWithTheCount) {
  zav::HostEvent* events[3] = {make_event(), make_event(), make_event()};
  zav::HostThread* t = kernel()->default_thread;
  ASSERT_NE(t, nullptr);
  std::int32_t index = -1;
  EXPECT_NE(t->wait_any(t, 3, events, &index, 0, 10), 0);  // nothing set: the time-out
  EXPECT_EQ(index, 3);
  events[2]->set(events[2], 0);
  events[1]->set(events[1], 0);
  EXPECT_EQ(t->wait_any(t, 3, events, &index, 0, -1), 0);
  EXPECT_EQ(index, 1);
  platform::fail_wait_at(1);
  EXPECT_NE(t->wait_any(t, 3, events, &index, 0, -1), 0);
  EXPECT_EQ(index, 3);
  for (zav::HostEvent* e : events) e->destroy(e);
}

// What a worker writes before it sets an event, the thread that sees the
// event set reads (ThreadSanitizer checks the ordering).
struct Handover {
  zav::HostEvent* ready;
  zav::HostEvent* done;
  std::int64_t payload[64];
  zav::HostThread* seen_current;
};

std::int32_t fill_and_signal(void* argument) {
  auto* h = static_cast<Handover*>(argument);
  h->seen_current = kernel()->current_thread(kernel());
  for (int i = 0; i < 64; ++i) h->payload[i] = i * i;
  h->ready->set(h->ready, 1);
  return 0;
}

TEST(KernelThreads, StartRecordEndEventAndOrdering) {
  zav_test::Watchdog watchdog(60);
  Handover h{make_event(), make_event(), {}, nullptr};
  zav::ThreadStart start{&fill_and_signal, &h, zav::THREAD_START_FLAGS, 0, h.done};
  zav::HostThread* t = kernel()->create_thread(kernel(), &start, nullptr, 0);
  ASSERT_NE(t, nullptr);
  while (!h.ready->test(h.ready, nullptr)) {
  }
  for (int i = 0; i < 64; ++i) EXPECT_EQ(h.payload[i], i * i);
  std::int32_t index = -1;
  zav::HostEvent* done[1] = {h.done};
  EXPECT_EQ(kernel()->default_thread->wait_any(kernel()->default_thread, 1, done, &index, 0, -1), 0);
  EXPECT_EQ(h.seen_current, t);
  EXPECT_EQ(kernel()->current_thread(kernel()), nullptr);  // this thread is not the kernel's
  t->destroy(t);
  h.ready->destroy(h.ready);
  h.done->destroy(h.done);
  EXPECT_EQ(platform::live_kernel_threads(), 0);
}

// A thread that faults (an access violation, or a division by zero under
// the traps it inherits) and resumes at its jump point.
struct Faulting {
  std::jmp_buf jump;
  void* locked_page;
  bool divide;
  std::int32_t code = -1;
  std::int32_t resumed = 0;
};

std::int32_t record_fault(zav::HostThread* thread, void* argument, std::int32_t code) {
  auto* f = static_cast<Faulting*>(argument);
  f->code = code;
  thread->resume_at(thread, &f->jump);
  return 2;
}

std::int32_t fault_once(void* argument) {
  auto* f = static_cast<Faulting*>(argument);
  zav::HostThread* t = kernel()->current_thread(kernel());
  void* registration = t->register_fault_handler(t, &record_fault, f, 0);
  if (setjmp(f->jump) == 0) {
    if (f->divide) {
      volatile double zero = 0.0;
      volatile double q = 1.0 / zero;
      (void)q;
    } else {
      *static_cast<volatile int*>(f->locked_page) = 1;
    }
  } else {
    f->resumed = t->state == zav::THREAD_FAULTED ? 1 : 0;
  }
  t->unregister_fault_handler(t, registration);
  return 0;
}

TEST(KernelThreads, FaultReachesTheHandlerAndResumesAtTheJumpPoint) {
  zav_test::Watchdog watchdog(60);
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  for (bool divide : {false, true}) {
    SCOPED_TRACE(divide);
    Faulting f{{}, page, divide};
    zav::HostEvent* done = make_event();
    zav::ThreadStart start{&fault_once, &f, zav::THREAD_START_FLAGS, 0, done};
    // The module runs with the divide-by-zero trap unmasked; the thread
    // inherits it.
    const int saved = fegetexcept();
    feenableexcept(FE_DIVBYZERO);
    zav::HostThread* t = kernel()->create_thread(kernel(), &start, nullptr, 0);
    fedisableexcept(FE_ALL_EXCEPT);
    feenableexcept(saved);
    ASSERT_NE(t, nullptr);
    zav::HostEvent* events[1] = {done};
    std::int32_t index = -1;
    kernel()->default_thread->wait_any(kernel()->default_thread, 1, events, &index, 0, -1);
    t->destroy(t);
    done->destroy(done);
    EXPECT_EQ(f.resumed, 1);
    EXPECT_EQ(f.code, divide ? zav::FAULT_FP_DIVIDE_BY_ZERO : zav::FAULT_ACCESS_VIOLATION);
  }
  munmap(page, 4096);
  EXPECT_EQ(platform::live_kernel_threads(), 0);
}

}  // namespace
