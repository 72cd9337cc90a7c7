// The lure's swing, roll and animation, its companion on a leader, and its effects on the water.
#include <gtest/gtest.h>

#include <cmath>

#include "game/sim/fishpopulation.h"
#include "game/sim/lure_fixture.h"
#include "game/world/player.h"
#include "game/world/shape.h"
#include "game/world/transient.h"

namespace {

// Deep water in front of the rod.
constexpr Point3F kAttitudeTip{100.0f, 14.0f, 100.0f};

}  // namespace

// Each row gets a rod with no slack and a small reel pull, so the first orientation update starts
// a swing toward the row's reach.
TEST_F(LureTest, TheWalkerSwingsToNinetyTheOtherTopwatersToFortyFiveAndTheSwingDecays) {
  const struct {
    int32_t row;
    // reach is the expected swing amplitude in degrees before any decay; 0 marks a lure that must
    // not swing.
    float reach;
  } cases[] = {{3, 90.0f}, {0, 45.0f}, {4, 0.0f}};  // the walker (id 7), the popper (id 5), the buzzbait (id 10)
  for (const auto& c : cases) {
    Lure& lure = Make(c.row);
    lure.rod = RodAt(kAttitudeTip);
    PutOut(lure, {100.0f, kLureWater, 120.0f});
    lure.bottomClearance = 5.0f;
    lure.motionFlags = 0;
    lure.rod.reelIn = 0.01f;
    lure.rod.slack = 0.0f;
    lure.UpdateOrientation(0.02f);
    // One 0.02 s step already takes 60 × 0.02 = 1.2 degrees off, so the walker shows 88.8 and the
    // popper 43.8. The check ignores which side the lure swings to.
    EXPECT_NEAR(std::fabs(lure.swingAngle), c.reach > 0.0f ? c.reach - 60.0f * 0.02f : 0.0f, 1e-3f) << "row " << c.row;
    if (c.reach == 0.0f) continue;
    // With the pull already flagged, the next steps are expected only to let the swing die down,
    // not to start it again.
    lure.motionFlags = LURE_REEL_PULLS;  // the reel already pulled
    for (int i = 0; i < 25; ++i) lure.UpdateOrientation(0.02f);
    // 26 steps of 0.02 s make 0.52 s in all, so the walker ends near 90 − 31.2 = 58.8 and the
    // popper near 45 − 31.2 = 13.8.
    EXPECT_NEAR(std::fabs(lure.swingAngle), c.reach - 60.0f * 0.52f, 1e-2f) << "decays at 60 a second";
  }
}

TEST_F(LureTest, ASpinnerNearTheBottomRollsAndRightsItselfWhenLifted) {
  Lure& lure = Make(9);  // class 5
  lure.rod = RodAt(kAttitudeTip);
  PutOut(lure, {100.0f, kLureFloor + 0.05f, 120.0f});
  lure.bottomClearance = 0.05f;
  // With 0.05 m under it, each 0.1 s step adds 18 degrees of roll, reaching 54 after three steps.
  for (int i = 1; i <= 3; ++i) {
    lure.UpdateOrientation(0.1f);
    EXPECT_NEAR(std::fabs(lure.rotation.z), 18.0f * static_cast<float>(i), 1e-3f) << "180 a second";
  }
  // At 0.2 m clearance the roll unwinds 36 degrees a step, 54 → 18 → 0. The exact zero after that
  // shows the unwinding stops at level instead of overshooting.
  lure.bottomClearance = 0.2f;
  lure.UpdateOrientation(0.1f);
  EXPECT_NEAR(std::fabs(lure.rotation.z), 54.0f - 36.0f, 1e-3f) << "360 a second back";
  lure.UpdateOrientation(0.1f);
  EXPECT_FLOAT_EQ(lure.rotation.z, 0.0f);
  // A crank in the same spot near the floor acts as the control.
  Lure& crank = Make(6);
  crank.rod = RodAt(kAttitudeTip);
  PutOut(crank, {100.0f, kLureFloor + 0.05f, 120.0f});
  crank.bottomClearance = 0.05f;
  crank.UpdateOrientation(0.1f);
  EXPECT_FLOAT_EQ(crank.rotation.z, 0.0f) << "only spinners roll";
}

// A phased animation swims between marks 1 and 2 and leaves the loop for mark 2 when the lure stops.
TEST_F(LureTest, APhasedAnimationRunsByItsMarks) {
  Lure& lure = Make(6);  // marks 5, 25, 30 of 48 frames; a crank runs three times as fast
  ASSERT_GT(lure.animationDuration, 0.0f);
  const float d = lure.animationDuration;
  // Marks are converted from frame numbers to seconds of the animation; with a duration of 0.96 s,
  // mark1 would be 0.1 s.
  const float mark1 = 5.0f * d / 48.0f, mark2 = 25.0f * d / 48.0f, mark3 = 30.0f * d / 48.0f;
  lure.animationPhase = 0;
  lure.animationTime = 0.0f;
  lure.horizontalSpeed = lure.speed = 0.5f;
  lure.velocity = {0.0f, 0.0f, 0.5f};
  int frames = 0;
  // The 100-frame cap ends the loop if phase 0 never finishes.
  while (lure.animationPhase == 0 && frames < 100) {
    lure.Animate(0.02f);
    ++frames;
  }
  EXPECT_EQ(lure.animationPhase, 1);
  // Phase 0 is expected to advance 3 × 0.02 s a frame. The 1e-4 keeps a quotient that lands a hair
  // over a whole number from counting one frame too many.
  EXPECT_EQ(frames, static_cast<int>(std::ceil(mark1 / (3.0f * 0.02f) - 1e-4f)));
  for (int i = 0; i < 200; ++i) {
    lure.Animate(0.02f);
    ASSERT_EQ(lure.animationPhase, 1);
    ASSERT_GE(lure.animationTime, mark1 - 1e-5f);
    ASSERT_LE(lure.animationTime, mark2 + 1e-5f);
  }
  // With every speed at zero, one step jumps to phase 2 and puts the time exactly on mark2.
  lure.horizontalSpeed = lure.speed = 0.0f;
  lure.velocity = {0.0f, 0.0f, 0.0f};
  lure.Animate(0.02f);
  EXPECT_EQ(lure.animationPhase, 2);
  EXPECT_FLOAT_EQ(lure.animationTime, mark2);
  EXPECT_NEAR(lure.animationFraction, mark2 / d, 1e-6f);
  while (lure.animationPhase == 2) lure.Animate(0.02f);
  // Phase 2 is left only once the time has passed mark3.
  EXPECT_EQ(lure.animationPhase, 3);
  EXPECT_GE(lure.animationTime, mark3);
}

// Swimming, a phased lure's animation runs at half a second a second more than its speed by its
// kind (three times for a crank), so that a lure barely moving still works its body.
TEST_F(LureTest, ASwimmingPhasedLuresAnimationRunsAtItsSpeedByItsKindPlusAHalf) {
  Lure& lure = Make(6);  // a crank: marks 5 and 25 of 48 frames
  const float d = lure.animationDuration;
  ASSERT_GT(d, 0.0f);
  const float mark1 = 5.0f * d / 48.0f;
  // Each speed starts again from mark1 in phase 1. At h = 0.1 the time moves (0.3 + 0.5) × 0.01 =
  // 0.008 s.
  for (float h : {0.05f, 0.1f, 0.3f}) {
    lure.animationPhase = 1;
    lure.animationTime = mark1;
    lure.horizontalSpeed = lure.speed = h;
    lure.velocity = {0.0f, 0.0f, h};
    lure.Animate(0.01f);
    EXPECT_EQ(lure.animationPhase, 1) << h;
    EXPECT_NEAR(lure.animationTime - mark1, (3.0f * h + 0.5f) * 0.01f, 1e-6f) << h;
  }
}

TEST_F(LureTest, ALeaderRigsBaitAboveTheWaterHangsNoseDownBelowTheLure) {
  Lure& lure = Make(21);  // the Carolina rig: a foot of leader
  ASSERT_NE(lure.companionLure, nullptr);
  lure.rod = RodAt(kAttitudeTip);
  PutOut(lure, {100.0f, 13.0f, 104.0f});
  lure.companionLure->position = {100.0f, 14.0f, 104.0f};
  // The bait starts a metre above the lure, so its final position shows whether the leader or the
  // line placed it.
  lure.PlaceCompanion(false);
  EXPECT_FLOAT_EQ(lure.companionLure->position.y, 14.0f) << "the line places a leader's bait";
  // Passing true hangs the bait on the leader about 0.305 m from the lure, pointing down.
  lure.PlaceCompanion(true);
  const Point3F& bait = lure.companionLure->position;
  const float apart = std::sqrt((bait.x - 100.0f) * (bait.x - 100.0f) + (bait.y - 13.0f) * (bait.y - 13.0f) +
                                (bait.z - 104.0f) * (bait.z - 104.0f));
  EXPECT_NEAR(apart, 0.30487806f, 1e-5f);
  EXPECT_LT(bait.y, 13.0f) << "below the lure";
  EXPECT_GT(bait.z, 104.0f) << "away from the rod";
  EXPECT_FLOAT_EQ(lure.companionLure->rotation.x, -90.0f);
  // A rig without a leader carries its bait at the tie.
  Lure& texas = Make(22);
  texas.rod = RodAt(kAttitudeTip);
  PutOut(texas, {100.0f, 10.0f, 110.0f});
  texas.PlaceCompanion(false);
  // Only z is compared against the tie, the axis along which the lure sits away from the rod.
  Point3F tie{};
  texas.GetTiePosition(&tie);
  EXPECT_FLOAT_EQ(texas.companionLure->position.z, tie.z);
}

TEST_F(LureTest, NoWakeShowsDuringTheTwentyTicksAfterASplash) {
  Lure& lure = Make(0);  // the popper rides the surface
  lure.rod = RodAt(kAttitudeTip);
  PutOut(lure, {100.0f, kLureWater, 120.0f});
  lure.Splash(0.25f);
  // Raised once and never cleared in this test, so every step below runs with the tick flag set.
  FishPopulationState.tickFlag = true;
  for (int i = 0; i < 19; ++i) {
    // Slack and reel pull are set before each step. The speed check shows the missing wake comes
    // from the splash counter, not from a lure at rest.
    lure.rod.slack = 0.0f;
    lure.rod.reelIn = 0.015f;
    Step(lure, 1);
    ASSERT_EQ(lure.dragEffect, nullptr) << "tick " << i + 1;
    ASSERT_GT(lure.horizontalSpeed, 0.01f);
  }
  lure.rod.reelIn = 0.015f;
  // On the twentieth step the counter reaches zero and the wake appears on that same step.
  Step(lure, 1);
  EXPECT_EQ(lure.splashCounter, 0);
  EXPECT_NE(lure.dragEffect, nullptr) << "the wake once the counter ran out";
}

TEST_F(LureTest, BubblesRiseOnlyInTheBandWhileTheLureSinksFast) {
  // Each case puts the lure `below` metres under the surface, sinking at `sink`. At 0.2 a second,
  // 0.3 and 0.7 bubble while 0.1 and 0.9 fall outside the band; at mid-band, 0.1 a second is too
  // slow.
  const struct {
    float below, sink;
    bool bubbles;
  } cases[] = {{0.1f, 0.2f, false}, {0.3f, 0.2f, true}, {0.7f, 0.2f, true},
               {0.9f, 0.2f, false}, {0.5f, 0.1f, false}};
  for (const auto& c : cases) {
    Lure& lure = Make(13);
    lure.rod = RodAt(kAttitudeTip);
    PutOut(lure, {100.0f, kLureWater - c.below, 120.0f});
    lure.sinkSpeed = c.sink;
    lure.UpdateBubbles();
    EXPECT_EQ(lure.bubblesEffect != nullptr, c.bubbles) << c.below << " below, sinking " << c.sink;
    if (lure.bubblesEffect != nullptr) {
      // The bubbles sit 0.02 above the lure's centre.
      EXPECT_NEAR(lure.bubblesEffect->shape->position.y, lure.position.y + 0.02f, 1e-5f);
      lure.sinkSpeed = 0.0f;
      lure.UpdateBubbles();
      EXPECT_EQ(lure.bubblesEffect, nullptr) << "gone when it stops sinking";
    }
  }
}

TEST_F(LureTest, MudPuffsAreAtLeastAQuarterSecondApart) {
  Lure& lure = Make(13);
  lure.rod = RodAt(kAttitudeTip);
  PutOut(lure, {100.0f, kLureFloor, 120.0f});
  int puffs = 0;
  uint32_t last = 0;
  // Fifty 20 ms steps make one second of dragging on the floor; clearance, speed and flags are
  // reset before every step.
  for (int i = 0; i < 50; ++i) {
    Advance(20);
    lure.bottomClearance = 0.0f;
    lure.horizontalSpeed = 0.5f;
    lure.motionFlags = 0;
    const int before = lake->effects->live.count;
    lure.UpdateDepth(0.02f);
    // A puff shows as a rise in the number of live effects, and its spacing is measured on the
    // test clock.
    if (lake->effects->live.count > before) {
      if (puffs > 0) {
        EXPECT_GE(now - last, 250u);
      }
      last = now;
      ++puffs;
    }
  }
  // With at least 250 ms between puffs, one second of steps holds four.
  EXPECT_EQ(puffs, 4) << "one second of touching the bottom";
}

TEST_F(LureTest, ADropIntoTheWaterFasterThanOneASecondSplashes) {
  const struct {
    float height, vy;
    bool splash;
  } cases[] = {{0.5f, -3.0f, true}, {0.01f, 0.0f, false}};
  for (const auto& c : cases) {
    Lure& lure = Make(13);
    lure.rod = RodAt(kAttitudeTip);
    PutOut(lure, {100.0f, kLureWater + c.height, 120.0f});
    lure.velocity = {0.0f, c.vy, 0.0f};
    lure.motionFlags = LURE_ABOVE_WATER;
    lake->effects->DeleteObject(nullptr);
    // Sounds played so far are thrown away, so only the drop's are counted.
    TakeSounds();
    // At most 30 steps are spent waiting for the lure to reach the water.
    for (int i = 0; i < 30 && lure.position.y > kLureWater; ++i) Step(lure, 1);
    ASSERT_LE(lure.position.y, kLureWater);
    const std::vector<int> sounds = TakeSounds();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 3050), c.splash ? 1 : 0) << "from " << c.height;
    EXPECT_EQ(CountEffects(0.35f), c.splash ? 2 : 0);
  }
}
