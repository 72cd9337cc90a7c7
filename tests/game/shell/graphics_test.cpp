/*
 * Checks how the graphic level follows the benchmark's time: the benchmark passed in only moves
 * the test clock by the chosen milliseconds, so PickGraphicSetting times exactly that; then the
 * level table with and without hardware transform, and that the benchmark's own work is fixed.
 */
#include "game/shell/graphics.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace {

uint32_t gPickBenchmarkMs = 0;

// Takes the chosen time on the test clock.
double TimedPickBenchmark() {
  PlatformAdvanceTestClock(gPickBenchmarkMs);
  return 1.0;
}

TEST(PickGraphicSetting, TheBenchmarksTimeOnTheToolboxClockPicksTheLevel) {
  PlatformSetTestClock(50000);
  const struct {
    uint32_t ms;
    int level;
  } cases[] = {{0, 9}, {1190, 9}, {1200, 8}, {1299, 8}, {1300, 7}, {1749, 5}, {2000, 3}, {3990, 1}, {4000, 0},
               {4990, 0}, {5000, 0}, {60000, 0}};
  for (const auto& c : cases) {
    gPickBenchmarkMs = c.ms;
    EXPECT_EQ(PickGraphicSetting(TimedPickBenchmark), c.level) << c.ms << " ms";
  }
  PlatformUseRealClock();
}

TEST(PickGraphicSetting, HardwareTransformAddsTwoUpToNine) {
  const struct {
    float seconds;
    int level;
  } cases[] = {{1.2f, 9}, {1.19f, 9}, {1.3f, 9}, {1.4f, 8}, {3.99f, 3}, {5.0f, 2}};
  for (const auto& c : cases) EXPECT_EQ(GraphicLevelFor(c.seconds, true), c.level) << c.seconds << " s";
  // At 1.2 s the level is 8 alone; with hardware transform 8 plus 2 is capped at 9.
  EXPECT_EQ(GraphicLevelFor(1.2f, false), 8);
}

TEST(RunGraphicBenchmark, CountsTheStepsOfItsWholeGrid) {
  // Every one of the 640 x 480 points takes at least one step and at most 500.
  const double steps = RunGraphicBenchmark();
  EXPECT_GT(steps, 640.0 * 480.0);
  EXPECT_LT(steps, 640.0 * 480.0 * 500.0);
  EXPECT_EQ(RunGraphicBenchmark(), steps) << "a fixed amount of work";
}

}  // namespace
