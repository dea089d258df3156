/*
 * Tests the platform clock: a frozen test clock that tick counts, Sleep, the performance counter,
 * Now and local time all read, and the conversion between calendar dates and day counts. The
 * fixture's TearDown releases the clock after each frozen test. The last test runs on the real
 * clock.
 */
#include "platform/base/clock.h"

#include <gtest/gtest.h>

namespace clock_test {

namespace {

class FrozenClockTest : public ::testing::Test {
 protected:
  // Runs even when an assertion ends the test early, so a frozen clock never outlives the test
  // that froze it.
  void TearDown() override { platform::test_clock::Release(); }
};

TEST_F(FrozenClockTest, TickCountWrapsAt32Bits) {
  platform::test_clock::Freeze(0xFFFFFFF0ull, 45000.0);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
  // 0xFFFFFFF0 + 0x20 = 0x100000010, so the 32-bit count keeps only the low 0x10 while the 64-bit
  // count keeps the carry.
  platform::test_clock::Advance(0x20);
  EXPECT_EQ(GetTickCount(), 0x10u);
  EXPECT_EQ(GetTickCount64(), 0x100000010ull);
}

TEST_F(FrozenClockTest, SleepAdvancesAFrozenClockWithoutWaiting) {
  platform::test_clock::Freeze(1000, 45000.5);
  Sleep(250);
  EXPECT_EQ(GetTickCount(), 1250u);
  // Now counts days, so 250 ms adds 250 / 86,400,000 of a day.
  EXPECT_DOUBLE_EQ(platform::Now(), 45000.5 + 250.0 / 86400000.0);
  LARGE_INTEGER counter{}, frequency{};
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  // Dividing the counter by ticks per millisecond gives the frozen 1250 ms, so the counter moves
  // with the same frozen time.
  EXPECT_EQ(counter.QuadPart / (frequency.QuadPart / 1000), 1250);
}

TEST_F(FrozenClockTest, LocalTimeFollowsTheFrozenDate) {
  // Fields run year, month, day of week, day, hour, minute, second, millisecond. The day of week
  // is left 0, and GetLocalTime is expected to work it out.
  SYSTEMTIME noon{2026, 12, 0, 10, 12, 30, 15, 250};
  platform::test_clock::Freeze(0, platform::EncodeDateTime(noon));
  SYSTEMTIME now{};
  GetLocalTime(&now);
  EXPECT_EQ(now.wYear, 2026);
  EXPECT_EQ(now.wMonth, 12);
  EXPECT_EQ(now.wDay, 10);
  EXPECT_EQ(now.wDayOfWeek, 4);  // a Thursday
  EXPECT_EQ(now.wHour, 12);
  EXPECT_EQ(now.wMinute, 30);
  EXPECT_EQ(now.wSecond, 15);
  EXPECT_EQ(now.wMilliseconds, 250);
}

TEST(DateTime, DaysSince18991230) {
  struct Case {
    SYSTEMTIME time;
    double value;
  };
  // Day 0 is midnight of 30 Dec 1899 and 1 Jan 1900 is two days later. On 29 Feb 2000, 18:00 adds
  // 0.75 of a day, and 29 Dec 1899 is day -1, so dates before the origin come out negative.
  const Case cases[] = {
      {{1899, 12, 6, 30, 0, 0, 0, 0}, 0.0},
      {{1900, 1, 1, 1, 0, 0, 0, 0}, 2.0},
      {{2000, 2, 2, 29, 18, 0, 0, 0}, 36585.75},
      {{1899, 12, 5, 29, 0, 0, 0, 0}, -1.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(platform::EncodeDateTime(c.time), c.value);
    // Decoding must give back the same fields, day of week included, so each value round-trips.
    SYSTEMTIME back = platform::DecodeDateTime(c.value);
    EXPECT_EQ(back.wYear, c.time.wYear);
    EXPECT_EQ(back.wMonth, c.time.wMonth);
    EXPECT_EQ(back.wDay, c.time.wDay);
    EXPECT_EQ(back.wDayOfWeek, c.time.wDayOfWeek);
    EXPECT_EQ(back.wHour, c.time.wHour);
  }
}

TEST(RealClock, MovesForward) {
  DWORD before = GetTickCount();
  // The pause is what is tried: real time passes while the thread sleeps.
  Sleep(20);
  // The bound is 15 rather than 20 to leave room for a coarse tick. The DWORD subtraction stays
  // right even if the count wraps between the two reads.
  EXPECT_GE(GetTickCount() - before, 15u);
  EXPECT_GT(platform::Now(), 45000.0);  // after 2023
}

}  // namespace

}  // namespace clock_test
