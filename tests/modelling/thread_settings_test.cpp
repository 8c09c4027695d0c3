// The "_testthread" switches, the THREADS and CPUCOUNT options and the
// kernel's CPU count, read inside a host step.
#include <gtest/gtest.h>

#include <thread>

#include "modelling/levels/thread_settings.h"
#include "common/step_run.h"
#include "common/case_names.h"

namespace {

struct SwitchCase {
  const char* general;  // nullptr: not set
  const char* zlev;
  // The larger of the two switches, or -1 when neither gives a number. The text "x" counts as not
  // set.
  std::int32_t expected;
};

class TestThreadSwitch : public ::testing::TestWithParam<SwitchCase> {
 protected:
  // Options are set outside the step and would otherwise stay for the next test.
  void TearDown() override { platform::clear_options(); }
};

INSTANTIATE_TEST_SUITE_P(Switches, TestThreadSwitch,
                         ::testing::Values(SwitchCase{nullptr, nullptr, -1}, SwitchCase{"1", nullptr, 1},
                                           SwitchCase{"0", nullptr, 0}, SwitchCase{"1", "0", 1},
                                           SwitchCase{nullptr, "0", 0}, SwitchCase{"0", "1", 1},
                                           SwitchCase{"0", "0", 0}, SwitchCase{"x", nullptr, -1}),
                         zav_test::named_by([](const SwitchCase& c) {
                           // gtest accepts only letters, digits and underscores in these names, so
                           // a null value needs a word of its own.
                           return std::string("threads_") + (c.general ? c.general : "unset") + "_zlev_" +
                                  (c.zlev ? c.zlev : "unset");
                         }));

TEST_P(TestThreadSwitch, RoutineSwitchCombinesByTheLarger) {
  const SwitchCase c = GetParam();
  platform::clear_options();
  if (c.general) platform::set_option("_testthread", c.general);
  if (c.zlev) platform::set_option("_testthreadzlev", c.zlev);
  // No case expects -7, so a step that never stored its result is noticed.
  std::int32_t got = -7;
  // The routine name is added to the general option name, so "zlev" reads "_testthreadzlev"
  // besides "_testthread".
  const auto r = step_test::run_as_step([&] { got = zav::read_testthread_setting("zlev", 4); });
  EXPECT_EQ(r.return_code, 0);
  EXPECT_EQ(got, c.expected);
}

TEST(ThreadOptions, DefaultsAndOverrides) {
  platform::clear_options();
  // The starting values differ from the defaults, which shows that the call writes them.
  std::uint8_t threads = 9;
  std::int32_t cpus = -1, machine = -1;
  step_test::run_as_step([&] {
    zav::read_thread_options(&threads, &cpus);
    machine = zav::read_host_cpucount();
  });
  EXPECT_EQ(threads, 1);
  // The standard library may return 0 when the count is unknown, hence the lower limit of 1.
  const auto hw = static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  EXPECT_EQ(cpus, hw);
  EXPECT_EQ(machine, hw);
  platform::set_option("THREADS", "0");
  // The fraction is dropped, not rounded: 3.9 gives 3.
  platform::set_option("CPUCOUNT", "3.9");
  step_test::run_as_step([&] { zav::read_thread_options(&threads, &cpus); });
  EXPECT_EQ(threads, 0);
  EXPECT_EQ(cpus, 3);
  platform::clear_options();
}

TEST(ThreadOptions, UnreadableOptionEndsTheStep) {
  platform::set_option("THREADS", "many");
  std::uint8_t threads = 0;
  std::int32_t cpus = 0;
  const auto r = step_test::run_as_step([&] { zav::read_thread_options(&threads, &cpus); });
  // Cleared before the checks, so the bad value cannot reach a later test.
  platform::clear_options();
  EXPECT_EQ(r.return_code, zav::RC_SYSTEM_ERROR);
  EXPECT_TRUE(step_test::log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_INTERNAL_ERROR, "threads option"));
}

}  // namespace
