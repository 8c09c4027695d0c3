// The step runner: host_end_step never comes back and gives the step's
// code; a floating-point trap ends the step with an ERROR and the host goes
// on; an unfilled service answers with an ERROR naming it; a handler that
// returns is noted.
#include <gtest/gtest.h>

#include <cfenv>
#include <functional>
#include <new>
#include <vector>

#include "common/step_run.h"

namespace {

using step_test::log_has;
using step_test::run_as_step;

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

// However the step ends for want of memory (the module ending it with the
// memory code when an allocation came back empty, host code throwing
// std::bad_alloc), its log holds the memory ERROR, once.
TEST(StepRunner, AStepOutOfMemoryHasTheMemoryErrorOnce) {
  const std::function<void()> bodies[] = {
      [] { host_end_step(zav::RC_OUT_OF_MEMORY, 0); },
      [] { throw std::bad_alloc(); },
  };
  for (const auto& body : bodies) {
    const platform::StepResult r = run_as_step(body);
    EXPECT_EQ(r.return_code, zav::RC_OUT_OF_MEMORY);
    int errors = 0;
    for (const platform::LogEntry& e : r.log)
      if (e.catalog == zav::CATALOG_HOST && e.number == platform::HOST_MSG_OUT_OF_MEMORY) ++errors;
    EXPECT_EQ(errors, 1) << (&body - bodies);
  }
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
  const int traps_before = platform::enabled_traps();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    volatile double zero = 0.0;
    volatile double sink = 0.0;
    bool after = false;
    const platform::StepResult r = run_as_step([&] {
      EXPECT_EQ(platform::enabled_traps() & platform::step_traps(), platform::step_traps());
      sink = c.compute(zero);
      after = true;
      host_end_step(0, 0);
    });
    EXPECT_FALSE(after);
    EXPECT_TRUE(r.trapped);
    EXPECT_EQ(r.return_code, zav::RC_SYSTEM_ERROR);
    EXPECT_TRUE(log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_FP_TRAP, c.what));
    EXPECT_EQ(platform::enabled_traps(), traps_before);
    (void)sink;
  }
  // The host goes on: the next step runs normally.
  const platform::StepResult next = run_as_step([] { host_end_step(4, 0); });
  EXPECT_FALSE(next.trapped);
  EXPECT_EQ(next.return_code, 4);
}

// Host services run with the traps masked and give the module back its
// traps and flags on return.
TEST(StepRunner, HostServicesRunMaskedAndRestoreTheModulesSettings) {
  using Service = platform::service::host_step_value_a;
  static int traps_inside = -1;
  const Service::Entry served = platform::installed_entry<Service>();
  platform::install<Service>([](std::int32_t) -> std::int64_t {
    traps_inside = platform::enabled_traps();
    volatile double tiny = 1e-300;
    volatile double sink = tiny * tiny;  // underflow and inexact: not trapped
    (void)sink;
    return 7;
  });
  int traps_after = 0;
  bool inexact_kept = false, underflow_kept = true;
  const platform::StepResult r = run_as_step([&] {
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_INEXACT);
    EXPECT_EQ(host_step_value_a(0), 7);
    traps_after = platform::enabled_traps();
    inexact_kept = std::fetestexcept(FE_INEXACT) != 0;
    underflow_kept = std::fetestexcept(FE_UNDERFLOW) != 0;
    host_end_step(0, 0);
  });
  platform::install<Service>(served);
  EXPECT_EQ(r.return_code, 0);
  EXPECT_EQ(traps_inside, 0);
  EXPECT_EQ(traps_after & platform::step_traps(), platform::step_traps());
  EXPECT_TRUE(inexact_kept);
  EXPECT_FALSE(underflow_kept);  // the service's own flags stay with it
}

// The same for the x87 unit (long double arithmetic), whether the module
// arrives with an x87 flag of its own raised or with none: a flag the
// module raised before the call is given back, one the service raised is
// not, and the module's x87 traps are unmasked again after the call.
TEST(StepRunner, HostServicesGiveBackTheX87FlagsOfTheModule) {
  using Service = platform::service::host_step_value_a;
  static bool underflow_inside = false;
  static int traps_inside = -1;
  const Service::Entry served = platform::installed_entry<Service>();
  platform::install<Service>([](std::int32_t) -> std::int64_t {
    traps_inside = platform::enabled_traps();
    volatile long double tiny = 1e-4000L;
    volatile long double sink = tiny * tiny;  // x87 underflow and inexact
    (void)sink;
    underflow_inside = std::fetestexcept(FE_UNDERFLOW) != 0;
    return 7;
  });
  for (const bool module_raised_inexact : {true, false}) {
    SCOPED_TRACE(module_raised_inexact ? "module arrives with x87 inexact" : "module arrives with no flag");
    underflow_inside = false;
    traps_inside = -1;
    bool inexact_kept = !module_raised_inexact, underflow_kept = true;
    int traps_after = 0;
    const platform::StepResult r = run_as_step([&] {
      std::feclearexcept(FE_ALL_EXCEPT);
      if (module_raised_inexact) {
        volatile long double third = 1.0L;
        third = third / 3.0L;  // x87 inexact, not trapped
      }
      EXPECT_EQ(host_step_value_a(0), 7);
      inexact_kept = std::fetestexcept(FE_INEXACT) != 0;
      underflow_kept = std::fetestexcept(FE_UNDERFLOW) != 0;
      traps_after = platform::enabled_traps();
      host_end_step(0, 0);
    });
    EXPECT_EQ(r.return_code, 0);
    EXPECT_EQ(traps_inside, 0);
    EXPECT_EQ(traps_after & platform::step_traps(), platform::step_traps());
    EXPECT_TRUE(underflow_inside);
    EXPECT_EQ(inexact_kept, module_raised_inexact);
    EXPECT_FALSE(underflow_kept);
  }
  platform::install<Service>(served);
}

// A trapped exception the service raises in x87 arithmetic ends the step
// as one raised in SSE arithmetic does.
TEST(StepRunner, X87TrapInAHostServiceEndsTheStep) {
  using Service = platform::service::host_step_value_a;
  const Service::Entry served = platform::installed_entry<Service>();
  platform::install<Service>([](std::int32_t) -> std::int64_t {
    volatile long double zero = 0.0L;
    volatile long double sink = 1.0L / zero;  // x87 division by zero, masked here
    (void)sink;
    return 7;
  });
  bool module_went_on = false;
  const platform::StepResult r = run_as_step([&] {
    host_step_value_a(0);
    module_went_on = true;
    host_end_step(0, 0);
  });
  platform::install<Service>(served);
  EXPECT_FALSE(module_went_on);
  EXPECT_TRUE(r.trapped);
  EXPECT_EQ(r.return_code, zav::RC_SYSTEM_ERROR);
  EXPECT_TRUE(log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_FP_TRAP, "division by zero"));
}

// A trapped exception raised inside a host service ends the step with the
// trap's ERROR, but by unwinding: the service's destructors run, so it
// leaves no block (strict mode reports none) and no leak (the sanitizer
// build checks).
TEST(StepRunner, TrapInAHostServiceEndsTheStepAndUnwindsTheService) {
  using Service = platform::service::host_sweep_pivot;
  const auto host_entry = platform::installed_entry<Service>();
  static bool unwound = false;
  static bool service_went_on = false;
  struct Scratch {
    void* block;
    std::vector<double> values;
    ~Scratch() {
      platform::release(platform::work_allocator(), block);
      unwound = true;
    }
  };
  platform::install<Service>([](double* matrix, std::int32_t, std::int32_t, char*, double*, double tolerance) {
    Scratch scratch{platform::allocate(platform::work_allocator(), 64, 0), std::vector<double>(100, 1.0)};
    volatile double zero = tolerance;
    matrix[0] = scratch.values[0] / zero;
    service_went_on = true;
  });
  bool module_went_on = false;
  double matrix = 1.0;
  const platform::StepResult r = run_as_step([&] {
    host_sweep_pivot(&matrix, 0, 1, nullptr, nullptr, 0.0);
    module_went_on = true;
    host_end_step(0, 0);
  });
  platform::install<Service>(host_entry);
  EXPECT_TRUE(service_went_on);  // masked: the service finishes its work
  EXPECT_FALSE(module_went_on);
  EXPECT_TRUE(unwound);
  EXPECT_TRUE(r.trapped);
  EXPECT_FALSE(r.ended_by_end_step);
  EXPECT_EQ(r.return_code, zav::RC_SYSTEM_ERROR);
  EXPECT_TRUE(log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_FP_TRAP, "division by zero"));
  EXPECT_TRUE(r.leftovers.empty());
  EXPECT_TRUE(r.leftover_objects.empty());
  EXPECT_FALSE(log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_LEFTOVER_BLOCK));
}

TEST(StepRunner, UnfilledServiceNamesItselfAndEndsTheStep) {
  using Service = platform::service::host_sweep_pivot;
  const auto host_entry = platform::installed_entry<Service>();
  platform::install<Service>(nullptr);
  bool after = false;
  const platform::StepResult r = run_as_step([&] {
    host_sweep_pivot(nullptr, 0, 0, nullptr, nullptr, 0.0);
    after = true;
  });
  platform::install<Service>(host_entry);
  EXPECT_FALSE(after);
  EXPECT_EQ(r.return_code, zav::RC_SYSTEM_ERROR);
  EXPECT_TRUE(log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_UNFILLED_SERVICE,
                      "host_sweep_pivot (vector 11, slot 2)"));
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
