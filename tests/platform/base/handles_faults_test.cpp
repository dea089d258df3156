/*
 * Tests the handle table, which maps HANDLE values to shared kernel objects and checks their type,
 * and the fault planner, which makes calls of a given name fail with a chosen error. By starting
 * this program again on a terminal, it also checks that a frozen clock and planned failures left
 * by one test are gone in the next test of the same process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/test_env.h"
#include "platform/base/clock.h"
#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/base/handles.h"

namespace handles_faults_test {

namespace {

// Counts live instances through the given int, so a test can see when the handle table lets go of
// the object.
struct Counter : platform::KernelObject {
  explicit Counter(int* alive) : alive(alive) { ++*alive; }
  ~Counter() override { --*alive; }
  int* alive;
};
struct Unrelated : platform::KernelObject {};

TEST(Handles, CloseReleasesTheObjectAndTheHandle) {
  int alive = 0;
  HANDLE handle = platform::OpenHandle(std::make_shared<Counter>(&alive));
  EXPECT_NE(handle, 0);
  EXPECT_NE(handle, INVALID_HANDLE_VALUE);
  // The test expects a nonzero handle, different from INVALID_HANDLE_VALUE, and a multiple of
  // four.
  EXPECT_EQ(handle % 4, 0);
  EXPECT_TRUE(platform::HandleObjectAs<Counter>(handle));
  EXPECT_EQ(alive, 1);
  EXPECT_TRUE(CloseHandle(handle));
  EXPECT_EQ(alive, 0);
  SetLastError(0);
  // A second close of the same value fails with ERROR_INVALID_HANDLE, since the first close took
  // it out of the table.
  EXPECT_FALSE(CloseHandle(handle));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Handles, WrongTypeIsAnInvalidHandle) {
  HANDLE handle = platform::OpenHandle(std::make_shared<Unrelated>());
  SetLastError(0);
  // Asking for the wrong object type is answered like a bad handle. The handle itself stays open
  // for the close below.
  EXPECT_FALSE(platform::HandleObjectAs<Counter>(handle));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(handle);
}

// Two steps of the test below, run in order in a process of their own: the first
// leaves a frozen clock and a planned failure behind, the second sees neither because
// the test main clears them after every test.
TEST(DISABLED_LeftoverState, Step1LeavesAFrozenClockAndAPlannedFailure) {
  platform::test_clock::Freeze(1000, 45000.0);
  platform::faults::FailNext("CreateFileA", 3, ERROR_SHARING_VIOLATION);
  EXPECT_TRUE(platform::test_clock::IsFrozen());
  EXPECT_EQ(platform::faults::Pending("CreateFileA"), 3);
}

TEST(DISABLED_LeftoverState, Step2SeesNeither) {
  EXPECT_FALSE(platform::test_clock::IsFrozen());
  EXPECT_EQ(platform::faults::Pending("CreateFileA"), 0);
}

TEST(StateBetweenTests, IsGoneInTheNextTestOfTheSameProcess) {
  // The program runs itself as a child. The filter and the disabled-tests flag pick only the two
  // disabled steps, and turning colour off keeps the output plain enough to match.
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  int terminal = -1;
  const int child = pellix_test::StartOnTerminal({self, "--gtest_filter=DISABLED_LeftoverState.*",
                                                  "--gtest_also_run_disabled_tests", "--gtest_color=no"},
                                                 terminal);
  ASSERT_GT(child, 0);
  std::string seen;
  // Both steps ran, in one process, and passed.
  EXPECT_TRUE(pellix_test::ReadUntil(terminal, "[  PASSED  ] 2 tests.", seen)) << seen;
  // A zero exit status shows the whole child run passed, not only that the summary line appeared.
  EXPECT_EQ(pellix_test::WaitChild(child), 0) << seen;
  close(terminal);
}

TEST(Faults, NextCallsFailWithThePlannedError) {
  platform::faults::FailNext("CreateFileA", 2, ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(platform::faults::ShouldFail("ReadFile"));
  // When ShouldFail answers true it also sets the planned error as the last error.
  EXPECT_TRUE(platform::faults::ShouldFail("CreateFileA"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(platform::faults::Pending("CreateFileA"), 1);
  EXPECT_TRUE(platform::faults::ShouldFail("CreateFileA"));
  // After its two planned failures the count is spent, and the call goes through again.
  EXPECT_FALSE(platform::faults::ShouldFail("CreateFileA"));
}

TEST(Faults, ReplanningAndClearing) {
  platform::faults::FailNext("RegOpenKeyExA", 5, ERROR_ACCESS_DENIED);
  // A second plan for the same name replaces the first rather than adding to it: 5 becomes 1.
  platform::faults::FailNext("RegOpenKeyExA", 1, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::faults::Pending("RegOpenKeyExA"), 1);
  platform::faults::ClearAll();
  EXPECT_FALSE(platform::faults::ShouldFail("RegOpenKeyExA"));
}

}  // namespace

}  // namespace handles_faults_test
