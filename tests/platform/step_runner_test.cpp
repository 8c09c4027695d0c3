// The step runner: host_end_step never comes back and gives the step's
// code; a floating-point trap ends the step with an ERROR and the host goes
// on; an unfilled service answers with an ERROR naming it; a handler that
// returns is noted.
#include <cfenv>
#include <new>

#include "platform/step_fixture.h"

namespace {

using platform_test::log_has;
using platform_test::run_as_step;

TEST(StepRunner, EndStepDoesNotComeBack) {
  bool after = false;
  const platform::StepResult r = run_as_step([&] {
    host_end_step(zav::RC_OUT_OF_MEMORY, 0);
    after = true;
  });
  EXPECT_FALSE(after);
  EXPECT_TRUE(r.ended_by_end_step);
  EXPECT_EQ(r.return_code, 1016);
  EXPECT_FALSE(r.trapped);
}

// Host code that runs out of memory inside the step (a std::bad_alloc)
// ends the step with an ERROR saying so, and the host goes on.
TEST(StepRunner, RunningOutOfMemoryEndsTheStepWithAnError) {
  const platform::StepResult r = run_as_step([] { throw std::bad_alloc(); });
  EXPECT_EQ(r.return_code, zav::RC_OUT_OF_MEMORY);
  EXPECT_TRUE(log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_OUT_OF_MEMORY, "Memory ran out"));
  EXPECT_EQ(run_as_step([] { host_end_step(0, 0); }).return_code, 0);
}

TEST(StepRunner, FloatingPointTrapsEndTheStepNotTheHost) {
  struct Case {
    const char* what;
    std::function<double(double)> compute;
  };
  const Case cases[] = {
      {"division by zero", [](double z) { return 1.0 / z; }},
      {"overflow", [](double z) { return (z + 1e308) * 1e308; }},
      {"invalid operation", [](double z) { return (z * 0.0) / z; }},
  };
  const int traps_before = fegetexcept();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    volatile double zero = 0.0;
    volatile double sink = 0.0;
    bool after = false;
    const platform::StepResult r = run_as_step([&] {
      EXPECT_EQ(fegetexcept() & platform::step_traps(), platform::step_traps());
      sink = c.compute(zero);
      after = true;
      host_end_step(0, 0);
    });
    EXPECT_FALSE(after);
    EXPECT_TRUE(r.trapped);
    EXPECT_EQ(r.return_code, zav::RC_SYSTEM_ERROR);
    EXPECT_TRUE(log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_FP_TRAP, c.what));
    EXPECT_EQ(fegetexcept(), traps_before);
    (void)sink;
  }
  // The host goes on: the next step runs normally.
  const platform::StepResult next = run_as_step([] { host_end_step(4, 0); });
  EXPECT_FALSE(next.trapped);
  EXPECT_EQ(next.return_code, 4);
}

TEST(StepRunner, UnfilledServiceNamesItselfAndEndsTheStep) {
  bool after = false;
  const platform::StepResult r = run_as_step([&] {
    host_sort_run(nullptr);
    after = true;
  });
  EXPECT_FALSE(after);
  EXPECT_EQ(r.return_code, zav::RC_SYSTEM_ERROR);
  EXPECT_TRUE(log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_UNFILLED_SERVICE,
                      "host_sort_run (vector 472, slot 2)"));
  EXPECT_EQ(r.log.front().severity, platform::Severity::Error);
}

TEST(StepRunner, HandlerThatReturnsIsNotedWithCodeZero) {
  const platform::StepResult r = run_as_step([] {});
  EXPECT_FALSE(r.ended_by_end_step);
  EXPECT_EQ(r.return_code, 0);
  EXPECT_TRUE(log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_HANDLER_RETURNED));
}

TEST(StepRunner, HooksRunAroundTheStepAndMayRefuseIt) {
  static int begun = 0;
  static int ended = 0;
  static bool refuse = false;
  platform::add_step_hook({"test hook",
                           [](const platform::StepRequest&) {
                             ++begun;
                             if (refuse) platform::end_step(zav::RC_FILE_ERROR);
                           },
                           [](const platform::StepRequest&, platform::StepResult&) { ++ended; }});
  bool ran = false;
  run_as_step([&] { ran = true; host_end_step(0, 0); });
  EXPECT_TRUE(ran);
  refuse = true;
  ran = false;
  const platform::StepResult r = run_as_step([&] { ran = true; host_end_step(0, 0); });
  refuse = false;
  EXPECT_FALSE(ran);
  EXPECT_EQ(r.return_code, zav::RC_FILE_ERROR);
  EXPECT_EQ(begun, 2);
  EXPECT_EQ(ended, 2);
}

TEST(StepRunner, AStepOnAMissingDataSetEndsThroughTheModuleWithASetupError) {
  const std::vector<platform::StepResult> results = platform::run_program("borva data=x; var y; run;");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].ended_by_end_step);
  EXPECT_EQ(results[0].return_code, zav::RC_SETUP_ERROR);
}

}  // namespace
