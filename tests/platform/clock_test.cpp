#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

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

// --- Multimedia timers ---

std::vector<DWORD> gFired;  // the test clock's time at each call (test-clock timers run on this thread)

void RecordTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  gFired.push_back(timeGetTime());
  if (user != 0) timeKillEvent(static_cast<UINT>(user));
}

class TimerTest : public ClockTest {
 protected:
  void SetUp() override {
    gFired.clear();
    PlatformSetTestClock(1000);
  }
  void TearDown() override {
    PlatformRefuseTimers(false);
    ClockTest::TearDown();
  }
};

// Under the test clock a periodic timer fires once per period passed, at the period's end.
TEST_F(TimerTest, PeriodicTimerFiresFromTheTestClocksAdvance) {
  const UINT id = timeSetEvent(50, 10, RecordTick, 0, TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  PlatformAdvanceTestClock(49);
  EXPECT_TRUE(gFired.empty());
  PlatformAdvanceTestClock(1);
  PlatformAdvanceTestClock(120);
  Sleep(30);
  EXPECT_EQ(gFired, (std::vector<DWORD>{1050, 1170, 1170, 1200}));
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  PlatformAdvanceTestClock(500);
  EXPECT_EQ(gFired.size(), 4u);
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST_F(TimerTest, OneShotFiresOnceAndSettingTheClockDoesNotFire) {
  const UINT id = timeSetEvent(100, 10, RecordTick, 0, TIME_ONESHOT);
  ASSERT_NE(id, 0u);
  PlatformSetTestClock(5000);  // a jump: the timer falls due one delay later
  EXPECT_TRUE(gFired.empty());
  PlatformAdvanceTestClock(99);
  EXPECT_TRUE(gFired.empty());
  PlatformAdvanceTestClock(500);
  EXPECT_EQ(gFired, (std::vector<DWORD>{5599}));
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST_F(TimerTest, CallbackMayKillItsOwnTimer) {
  UINT id = timeSetEvent(10, 1, RecordTick, 0, TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  ASSERT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  id = timeSetEvent(10, 1, RecordTick, 0, TIME_PERIODIC);
  // The user value names the timer to kill: itself.
  const UINT self = timeSetEvent(10, 1, RecordTick, id + 1, TIME_PERIODIC);
  ASSERT_EQ(self, id + 1);
  PlatformAdvanceTestClock(100);
  EXPECT_EQ(gFired.size(), 11u);  // ten ticks of the first, one of the one that killed itself
  timeKillEvent(id);
}

TEST_F(TimerTest, RefusesBadRequests) {
  EXPECT_EQ(timeSetEvent(0, 10, RecordTick, 0, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeSetEvent(50, 10, nullptr, 0, TIME_PERIODIC), 0u);
  PlatformRefuseTimers(true);
  EXPECT_EQ(timeSetEvent(50, 10, RecordTick, 0, TIME_PERIODIC), 0u);
  PlatformRefuseTimers(false);
  EXPECT_EQ(timeEndPeriod(50), TIMERR_NOCANDO);  // no matching begin
  EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
  EXPECT_EQ(timeBeginPeriod(50), TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(50), TIMERR_NOERROR);
}

std::atomic<int> gThreadTicks{0};
std::atomic<bool> gInCallback{false};

void CountOnThread(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  gInCallback = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ++gThreadTicks;
  gInCallback = false;
}

// Under the real clock the callbacks run on the timer thread; killing waits for one that runs.
TEST_F(TimerTest, RealClockTimerRunsOnItsThreadAndKillWaitsForTheCallback) {
  PlatformUseRealClock();
  gThreadTicks = 0;
  const UINT id = timeSetEvent(5, 1, CountOnThread, 0, TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  for (int i = 0; i < 1000 && gThreadTicks < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(gThreadTicks.load(), 3);
  while (!gInCallback) std::this_thread::yield();
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  EXPECT_FALSE(gInCallback.load());
  const int after = gThreadTicks;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(gThreadTicks.load(), after);
}

}  // namespace
