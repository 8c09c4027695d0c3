// Thread settings from PERFORM statements: the last one is used (a warning
// when there are several), its bits override the options, and without one
// the options stand.
#include <gtest/gtest.h>

#include <thread>

#include "modelling/levels/perform_statement.h"
#include "common/step_run.h"

namespace {

using zav::PerformStatement;
using zav::PerformValue;

// The result is copied after the step has finished, so its log holds whatever that one run wrote.
// The settings start zeroed, which means a zero seen by a test does not prove that the reader
// stored it.
zav::ThreadSettings read(const PerformStatement* list, platform::StepResult* result = nullptr) {
  zav::ThreadSettings s{};
  const auto r = step_test::run_as_step([&] { zav::read_perform_statement(list, &s); });
  if (result) *result = r;
  return s;
}

TEST(PerformStatement, WithoutOneTheOptionsStand) {
  platform::clear_options();
  platform::set_option("CPUCOUNT", "3");
  // All bits are set under a keyword other than PERFORM. If the reader took its bits by mistake,
  // PERFORM_THREADS_OFF would turn threads to 0 and the count would no longer be 3.
  PerformStatement other{nullptr, "MODEL", 0xFF, 0xFF, nullptr};
  const auto s = read(&other);
  EXPECT_EQ(s.statement, nullptr);
  EXPECT_EQ(s.threads, 1);
  EXPECT_EQ(s.cpu_count, 3);
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
  const auto hw = static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  EXPECT_EQ(s.machine_cpu_count, hw);
  for (auto f : s.flag) EXPECT_EQ(f, 0);
  platform::clear_options();
}

TEST(PerformStatement, BitsOverrideTheOptions) {
  platform::clear_options();
  platform::set_option("CPUCOUNT", "3");
  PerformValue seven{1, 7.8};
  struct Case {
    std::uint8_t flags, flags2;
    PerformValue* value;
    std::uint8_t threads;
    std::int32_t cpus;  // -1: the machine's
    std::uint8_t flag[5];
  };
  // The count rows set neighbouring sources together to pin their precedence: 1 beats 1024, 1024
  // beats the machine's count, and that beats the statement's value. The value 7.8 gives 7 when no
  // count bit is set.
  const Case cases[] = {
      {0, 0, nullptr, 1, 3, {0, 0, 0, 0, 0}},                   // nothing set: the options
      {zav::PERFORM_THREADS_OFF, 0, nullptr, 0, 3, {0, 0, 0, 0, 0}},
      {zav::PERFORM_THREADS_ON | zav::PERFORM_THREADS_OFF, 0, nullptr, 0, 3, {0, 0, 0, 0, 0}},  // off wins
      {zav::PERFORM_CPUCOUNT_1 | zav::PERFORM_CPUCOUNT_1024, 0, &seven, 1, 1, {0, 0, 0, 0, 0}},
      {zav::PERFORM_CPUCOUNT_1024 | zav::PERFORM_CPUCOUNT_ACTUAL, 0, &seven, 1, 1024, {0, 0, 0, 0, 0}},
      {zav::PERFORM_CPUCOUNT_ACTUAL, 0, &seven, 1, -1, {0, 0, 0, 0, 0}},
      {0, 0, &seven, 1, 7, {0, 0, 0, 0, 0}},                    // the value, truncated
      {zav::PERFORM_FLAG_1_AND_3, zav::PERFORM2_FLAG_2, nullptr, 1, 3, {1, 1, 1, 0, 0}},
      {zav::PERFORM_FLAG_1_AND_3 | zav::PERFORM_CLEAR_FLAG_3, zav::PERFORM2_FLAG_4 | zav::PERFORM2_FLAG_5, nullptr, 1,
       3, {1, 0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.flags) << "/" << int(c.flags2));
    PerformStatement st{nullptr, "PERFORM", c.flags, c.flags2, c.value};
    const auto s = read(&st);
    EXPECT_EQ(s.statement, &st);
    EXPECT_EQ(s.threads, c.threads);
    // The machine's count differs between hosts, so -1 in a row stands for whatever the same run
    // reported.
    EXPECT_EQ(s.cpu_count, c.cpus < 0 ? s.machine_cpu_count : c.cpus);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(s.flag[k], c.flag[k]) << k;
  }
  platform::clear_options();
}

TEST(PerformStatement, TheLastOfSeveralIsUsedWithAWarning) {
  platform::clear_options();
  // Built back to front because each node points to the next; the reader meets first, model,
  // second.
  PerformStatement second{nullptr, "PERFORM", zav::PERFORM_CPUCOUNT_1024, 0, nullptr};
  PerformStatement model{&second, "MODEL", 0, 0, nullptr};
  PerformStatement first{&model, "PERFORM", zav::PERFORM_CPUCOUNT_1, 0, nullptr};
  platform::StepResult r;
  const auto s = read(&first, &r);
  EXPECT_EQ(s.statement, &second);
  // 1024 also shows that the bits are not merged across statements: with both count bits set, 1
  // would have won.
  EXPECT_EQ(s.cpu_count, 1024);
  EXPECT_TRUE(step_test::log_has(r, 210, 1300, ""));
  // One statement: no warning.
  read(&second, &r);
  EXPECT_FALSE(step_test::log_has(r, 210, 1300, ""));
}

}  // namespace
