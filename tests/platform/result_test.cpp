// The host's result form (core/result.h): the value moved out whole, the
// void form holding only a failure, the sides never confused by conversion,
// and the wrong side read stopping the program where asserts are live.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

#include "core/result.h"

namespace {

using platform::Failure;
using platform::Result;
using platform::Status;

Result<std::unique_ptr<int>> made(bool fail) {
  if (fail) return Failure{"no room"};
  return std::make_unique<int>(7);
}

TEST(Result, TakeMovesTheValueOutAndAFailureKeepsItsSentence) {
  Result<std::unique_ptr<int>> r = made(false);
  ASSERT_TRUE(r.ok());
  const std::unique_ptr<int> value = r.take();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(*value, 7);
  EXPECT_EQ(r.value(), nullptr);  // moved from, not copied

  const Result<std::unique_ptr<int>> failed = made(true);
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.error().why, "no room");
}

TEST(Result, StatusIsSuccessUntilGivenAFailure) {
  const Status done;
  EXPECT_TRUE(done.ok());
  const Status empty_list = {};
  EXPECT_TRUE(empty_list);
  const Status refused = Failure{"the folder is a file"};
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.error().why, "the folder is a file");
}

// A text is a value, never a failure by itself: a function returning a
// string it made must not end as failed, nor a reason as success.
static_assert(std::is_convertible_v<std::string, Result<std::string>>);
static_assert(!std::is_convertible_v<std::string, Status>);
static_assert(!std::is_convertible_v<const char*, Status>);
static_assert(std::is_convertible_v<const char*, Result<std::string>>);

TEST(ResultDeathTest, ReadingTheMissingSideBreaksAnInvariant) {
#if !defined(NDEBUG) || defined(ZAV_ASSERTS_LIVE)
  const Result<int> value = 3;
  EXPECT_DEATH((void)value.error(), "invariant broken: !ok\\(\\)");
  const Result<int> failed = Failure{"x"};
  EXPECT_DEATH((void)failed.value(), "invariant broken: ok\\(\\)");
  const Status fine;
  EXPECT_DEATH((void)fine.error(), "invariant broken: !ok\\(\\)");
#else
  GTEST_SKIP() << "asserts are compiled out in this tree";
#endif
}

}  // namespace
