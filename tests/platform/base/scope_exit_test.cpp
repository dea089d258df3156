/*
 * Tests ScopeExit, which runs a given function once when its scope ends, either normally or
 * through an exception. On a normal exit, an exception thrown by that function reaches the caller.
 */
#include "platform/base/scope_exit.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace scope_exit_test {

namespace {

TEST(ScopeExit, RunsOnceWhenTheScopeEndsByItsEndOrByAnError) {
  int runs = 0;
  {
    const platform::ScopeExit count([&] { ++runs; });
  }
  EXPECT_EQ(runs, 1);
  EXPECT_THROW(
      {
        const platform::ScopeExit count([&] { ++runs; });
        throw std::runtime_error("leaving");
      },
      std::runtime_error);
  // One more run from the throwing block, so each scope ran the function exactly once.
  EXPECT_EQ(runs, 2);
}

TEST(ScopeExit, ACleanupThatFailsOnTheNormalPathPassesItsErrorOn) {
  EXPECT_THROW({ const platform::ScopeExit fail([] { throw std::logic_error("cleanup"); }); },
               std::logic_error);
}

}  // namespace

}  // namespace scope_exit_test
