/*
 * Tests TBTimer and TBCountDownTimer against a settable test clock. They cover reporting up to a
 * limit, dropping gaps longer than 500 ms, nested pause and resume of the Toolbox clock, crossing
 * the wrap of the millisecond counter, and restarting a timer automatically or on request. The
 * count-down timer reports the time left, reaches 0, and then restarts or stays at 0.
 */
#include "toolbox/tbtimer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"

namespace {

// Every test starts with a fresh Toolbox clock over the test clock, read once at 10000 ms, so
// that timers made afterwards start at a clock value other than 0 ("not started").
class TBTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformSetTestClock(10000);
    TBClockRestart();
    // The first reading sets the Toolbox clock to 0. The second reading, 100 ms later, moves it on
    // to 100.
    TBTimer primer;
    primer.Elapsed();
    PlatformAdvanceTestClock(100);
    primer.Elapsed();
  }
  void TearDown() override {
    TBClockRestart();
    PlatformUseRealClock();
  }
};

// The limit is 1000 and the auto-restart flag is off, so the readings rise in 100 ms steps to 1000
// and then hold there.
TEST_F(TBTimerTest, ReportsUpToItsLimitAndThenKeepsReportingIt) {
  TBTimer timer(1000, false);
  std::vector<uint32_t> readings;
  for (int i = 0; i < 13; ++i) {
    readings.push_back(timer.Elapsed());
    PlatformAdvanceTestClock(100);
  }
  EXPECT_EQ(readings, (std::vector<uint32_t>{0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1000, 1000}));
}

TEST_F(TBTimerTest, AGapOfMoreThan500MsAddsNothing) {
  TBTimer timer;
  PlatformAdvanceTestClock(300);
  EXPECT_EQ(timer.Elapsed(), 300u);
  PlatformAdvanceTestClock(800);  // a stall: dropped
  EXPECT_EQ(timer.Elapsed(), 300u);
  PlatformAdvanceTestClock(500);  // exactly 500 still counts
  EXPECT_EQ(timer.Elapsed(), 800u);
  PlatformAdvanceTestClock(501);
  EXPECT_EQ(timer.Elapsed(), 800u);
}

// Pauses nest: after two pauses the first resume still leaves the clock stopped, and only the
// second one starts it again.
TEST_F(TBTimerTest, PausedClockStandsStill) {
  TBTimer timer;
  PlatformAdvanceTestClock(50);
  EXPECT_EQ(timer.Elapsed(), 50u);
  TBClockPause();
  TBClockPause();
  PlatformAdvanceTestClock(50);
  EXPECT_EQ(timer.Elapsed(), 50u);
  TBClockResume();
  PlatformAdvanceTestClock(50);
  EXPECT_EQ(timer.Elapsed(), 50u);
  TBClockResume();
  PlatformAdvanceTestClock(50);
  EXPECT_EQ(timer.Elapsed(), 100u);
}

// A timer made while the clock reads 0 is not started yet, so the next Elapsed starts it and
// returns 0.
TEST_F(TBTimerTest, CountsAcrossTheWrapOfTheMillisecondClock) {
  PlatformSetTestClock(0xFFFFFF00u);
  TBClockRestart();
  TBTimer timer;
  timer.Elapsed();  // the clock's first reading is 0: the timer is not started yet
  PlatformAdvanceTestClock(100);
  EXPECT_EQ(timer.Elapsed(), 0u);
  PlatformAdvanceTestClock(200);  // wraps to 0x0000002C
  EXPECT_EQ(timer.Elapsed(), 200u);
  PlatformAdvanceTestClock(200);
  EXPECT_EQ(timer.Elapsed(), 400u);
}

// An argument to Elapsed of 1 forces a restart after reading, and 0 forbids one, whatever the flag
// says. Trace: automatic reads 100 and restarts, reads 100 with 0 and keeps going, then reads 200
// and restarts, so its next reading is 0.
TEST_F(TBTimerTest, RestartAndAutoRestart) {
  TBTimer manual(5000, false);
  TBTimer automatic(5000, true);
  PlatformAdvanceTestClock(100);
  EXPECT_EQ(manual.Elapsed(1), 100u);     // reads, then restarts
  EXPECT_EQ(automatic.Elapsed(), 100u);   // the flag restarts it
  PlatformAdvanceTestClock(100);
  EXPECT_EQ(manual.Elapsed(), 100u);
  EXPECT_EQ(automatic.Elapsed(0), 100u);  // 0 overrides the flag
  PlatformAdvanceTestClock(100);
  EXPECT_EQ(automatic.Elapsed(), 200u);
  EXPECT_EQ(automatic.Elapsed(), 0u);
}

// SetElapsed moves the start back by 250 ms, so counting goes on from there.
TEST_F(TBTimerTest, SetElapsedRestartsInThePast) {
  TBTimer timer(1000);
  timer.SetElapsed(250);
  EXPECT_EQ(timer.Elapsed(), 250u);
  PlatformAdvanceTestClock(100);
  EXPECT_EQ(timer.Elapsed(), 350u);
}

// After a restart the clock has not been read yet, so the timer's start stays 0 until its first
// Elapsed.
TEST_F(TBTimerTest, TimerMadeBeforeTheFirstReadingStartsAtItsFirstElapsed) {
  TBClockRestart();
  TBTimer timer;
  EXPECT_EQ(timer.start, 0u);
  PlatformAdvanceTestClock(100);
  EXPECT_EQ(timer.Elapsed(), 0u);
}

// readings[i] is taken at i times 100 ms. At 2000 ms the count-down reports 0 once and restarts,
// so 100 ms later it reports 1900.
TEST_F(TBTimerTest, CountDownReportsZeroOnceAndStartsAgain) {
  TBCountDownTimer countDown(2000);
  std::vector<int> readings;
  for (int i = 0; i <= 22; ++i) {
    readings.push_back(countDown.Remaining());
    PlatformAdvanceTestClock(100);
  }
  EXPECT_EQ(readings[0], 2000);
  EXPECT_EQ(readings[19], 100);
  EXPECT_EQ(readings[20], 0);
  EXPECT_EQ(readings[21], 1900);
  EXPECT_EQ(readings[22], 1800);
}

// With 0 passed, an expired count-down keeps reporting 0. Passing 1 reports 0 and then restarts
// it, so 100 ms later it reports 200.
TEST_F(TBTimerTest, CountDownWithoutRestartStaysAtZero) {
  TBCountDownTimer countDown(300);
  PlatformAdvanceTestClock(400);
  EXPECT_EQ(countDown.Remaining(0), 0);
  PlatformAdvanceTestClock(100);
  EXPECT_EQ(countDown.Remaining(0), 0);
  EXPECT_EQ(countDown.Remaining(1), 0);  // reads, then restarts
  PlatformAdvanceTestClock(100);
  EXPECT_EQ(countDown.Remaining(0), 200);
}

// SetRemaining sets the time left to 400, and it counts down from there.
TEST_F(TBTimerTest, SetRemaining) {
  TBCountDownTimer countDown(1000);
  countDown.SetRemaining(400);
  EXPECT_EQ(countDown.Remaining(0), 400);
  PlatformAdvanceTestClock(150);
  EXPECT_EQ(countDown.Remaining(0), 250);
}

}  // namespace
