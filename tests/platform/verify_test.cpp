// The verification macros (zav/verify.h): ZAV_ASSERT stops the program with
// the file, line and condition where asserts are live and is not evaluated
// where they are compiled out; a broken ZAV_ALWAYS or ZAV_NEVER lets the code
// take its safe way, logs the file, line and check as an ERROR, and ends the
// step with a system error, from host code and through the module's
// services alike; outside a step it stops the program with the same report.
#include <gtest/gtest.h>

#include <string>

#include "common/step_run.h"
#include "kernel/modelling_host.h"
#include "zav/host_kernel.h"
#include "zav/verify.h"

namespace {

using step_test::log_has;
using step_test::run_as_step;

int evaluated = 0;
bool counted(bool value) {
  ++evaluated;
  return value;
}

TEST(VerifyDeathTest, BrokenAssertStopsWithFileAndLine) {
#if !defined(NDEBUG) || defined(ZAV_ASSERTS_LIVE)
  const int line = __LINE__ + 1;
  EXPECT_DEATH(ZAV_ASSERT(counted(1 + 1 == 3)),
               "verify_test\\.cpp:" + std::to_string(line) + ": invariant broken: counted\\(1 \\+ 1 == 3\\)");
  evaluated = 0;
  ZAV_ASSERT(counted(true));  // one that holds goes on
  EXPECT_EQ(evaluated, 1);
#else
  // Compiled out: the condition is not even evaluated.
  evaluated = 0;
  ZAV_ASSERT(counted(false));
  EXPECT_EQ(evaluated, 0);
#endif
}

TEST(VerifyDeathTest, BrokenCheckOutsideAStepStopsWithFileAndLine) {
  ASSERT_EQ(platform::current_step(), nullptr);
  const int line = __LINE__ + 1;
  EXPECT_DEATH((void)ZAV_NEVER(counted(true)), "verify_test\\.cpp:" + std::to_string(line) +
                                                    ": internal check failed outside a step: ZAV_NEVER\\(counted\\(true\\)\\)");
}

// Each form is the value of its condition, whether it holds or not, so that
// the code takes its safe way.
TEST(Verify, ChecksAreTheValueOfTheirCondition) {
  bool held_always = false, held_never = true, broken_always = true, broken_never = false;
  const platform::StepResult held = run_as_step([&] {
    evaluated = 0;
    held_always = ZAV_ALWAYS(counted(true));
    held_never = ZAV_NEVER(counted(false));
    EXPECT_EQ(evaluated, 2);  // each condition once, in every tree
    host_end_step(0, 0);
  });
  EXPECT_TRUE(held_always);
  EXPECT_FALSE(held_never);
  // Held checks leave the step as it was.
  EXPECT_EQ(held.return_code, 0);
  EXPECT_FALSE(log_has(held, zav::CATALOG_HOST, platform::HOST_MSG_CHECK_FAILED));
  const platform::StepResult broken = run_as_step([&] {
    broken_always = ZAV_ALWAYS(counted(false));
    broken_never = ZAV_NEVER(counted(true));
    host_end_step(0, 0);
  });
  EXPECT_FALSE(broken_always);
  EXPECT_TRUE(broken_never);
  EXPECT_EQ(broken.return_code, zav::RC_SYSTEM_ERROR);
}

TEST(Verify, BrokenHostCheckTakesTheSafeWayAndFailsTheStep) {
  bool safe_way = false;
  bool after = false;
  int line = 0;
  const platform::StepResult r = run_as_step([&] {
    line = __LINE__ + 1;
    if (!ZAV_ALWAYS(counted(2 + 2 == 5))) safe_way = true;
    after = true;
    host_end_step(4, 0);
  });
  EXPECT_TRUE(safe_way);
  EXPECT_TRUE(after);  // the check does not end the step itself
  EXPECT_EQ(r.return_code, zav::RC_SYSTEM_ERROR);
  EXPECT_TRUE(log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_CHECK_FAILED,
                      "verify_test.cpp, line " + std::to_string(line) + ": ZAV_ALWAYS(counted(2 + 2 == 5))"));
  // The next step starts clean.
  EXPECT_EQ(run_as_step([] { host_end_step(0, 0); }).return_code, 0);
}

// A check broken on a worker thread of the kernel waits for the step's
// thread, which logs it with its file, line and check when the handler is
// done; the step ends with a system error.
int worker_check_line = 0;
std::int32_t break_a_check(void*) {
  worker_check_line = __LINE__ + 1;
  if (ZAV_NEVER(3 > 2)) return 1;
  return 0;
}

TEST(Verify, BrokenCheckOnAWorkerThreadIsLoggedByTheStepsThread) {
  const platform::StepResult r = run_as_step([] {
    zav::HostKernel* kernel = platform::host_kernel_record();
    std::uint8_t attributes = 0;
    zav::HostEvent* done = kernel->create_event(kernel, &attributes, 0, 0);
    zav::ThreadStart start{&break_a_check, nullptr, zav::THREAD_START_FLAGS, 0, done};
    zav::HostThread* t = kernel->create_thread(kernel, &start, nullptr, 0);
    if (t != nullptr) {
      std::int32_t index = -1;
      zav::HostEvent* events[1] = {done};
      kernel->default_thread->wait_any(kernel->default_thread, 1, events, &index, 0, -1);
      t->destroy(t);
    }
    done->destroy(done);
    host_end_step(0, 0);
  });
  ASSERT_NE(worker_check_line, 0);  // the thread ran
  EXPECT_EQ(r.return_code, zav::RC_SYSTEM_ERROR);
  EXPECT_TRUE(log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_CHECK_FAILED,
                      "verify_test.cpp, line " + std::to_string(worker_check_line) + ": ZAV_NEVER(3 > 2)"));
}

// The module's reporter goes through the host's message service; the step
// ends with a system error all the same, also when the handler returns a
// higher code or ends without host_end_step.
TEST(Verify, BrokenModuleCheckReachesTheHostThroughItsServices) {
  const platform::StepResult r = run_as_step([] {
    zav::module_check_failed("ZAV_NEVER(pool == nullptr)", "src/modelling/pool.cpp", 42);
    host_end_step(0, 0);
  });
  EXPECT_EQ(r.return_code, zav::RC_SYSTEM_ERROR);
  EXPECT_TRUE(log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_CHECK_FAILED,
                      "An internal check failed at src/modelling/pool.cpp, line 42: ZAV_NEVER(pool == nullptr); "
                      "the step ends with a system error."));
  const platform::StepResult higher = run_as_step([] {
    zav::module_check_failed("ZAV_NEVER(x)", "a.cpp", 1);
    host_end_step(zav::RC_OUT_OF_MEMORY, 0);
  });
  EXPECT_EQ(higher.return_code, zav::RC_OUT_OF_MEMORY);
  const platform::StepResult returned = run_as_step([] { zav::module_check_failed("ZAV_NEVER(x)", "a.cpp", 1); });
  EXPECT_EQ(returned.return_code, zav::RC_SYSTEM_ERROR);
}

}  // namespace
