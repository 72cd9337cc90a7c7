#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

class ClockTest : public ::testing::Test {
 protected:
  void TearDown() override { PlatformUseRealClock(); }
};

TEST_F(ClockTest, TestClockStandsStillUntilMoved) {
  PlatformSetTestClock(5000);
  EXPECT_EQ(timeGetTime(), 5000u);
  EXPECT_EQ(timeGetTime(), 5000u);
  PlatformAdvanceTestClock(16);
  EXPECT_EQ(timeGetTime(), 5016u);
}

TEST_F(ClockTest, SleepAdvancesTheTestClockWithoutWaiting) {
  PlatformSetTestClock(100);
  Sleep(250);
  Sleep(0);
  EXPECT_EQ(timeGetTime(), 350u);
}

// The count is 32 bits and wraps; differences taken by unsigned subtraction stay right.
TEST_F(ClockTest, TestClockWrapsLikeTheRealOne) {
  PlatformSetTestClock(0xFFFFFFF0u);
  const DWORD before = timeGetTime();
  PlatformAdvanceTestClock(0x20);
  EXPECT_EQ(timeGetTime(), 0x10u);
  EXPECT_EQ(timeGetTime() - before, 0x20u);
}

TEST_F(ClockTest, RealClockNeverRunsBackwards) {
  PlatformSetTestClock(0);
  PlatformUseRealClock();
  const DWORD first = timeGetTime();
  Sleep(2);
  const DWORD second = timeGetTime();
  EXPECT_GE(second - first, 2u);
  EXPECT_LT(second - first, 10000u);
}

}  // namespace
