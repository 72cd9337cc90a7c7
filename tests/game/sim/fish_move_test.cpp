// The fish's movement: angles, the thrust against drag, the speed limits, wandering at a spot,
// keeping clear of shallows and of other fish, the damped approach and the tail beat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/sim/fish_fixture.h"
#include "game/sim/fishpopulation.h"

namespace {

using FishMoveTest = FishTest;

// Vector length, used both for a fish's velocity and for the length of its wander drift.
float Speed(const Point3F& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Deeper toward -x: 0.5 m at x = 0, 0.1 m less a metre toward +x.
float SlopeDepth(const Point3F& p) { return 0.5f - 0.1f * p.x; }

}  // namespace

// 190 loses one turn to give -170 and -725 loses two to give -5; 540 gives 180, and 180 and -180
// each stay as they are, so both ends of the range are kept.
TEST(FishAngleTest, AnglesAreBroughtIntoMinus180To180) {
  const struct {
    float in, out;
  } cases[] = {{190, -170}, {-190, 170}, {540, 180}, {720, 0}, {180, 180}, {-180, -180}, {45, 45}, {-725, -5}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(NormalizeAngleDegrees(c.in), c.out) << c.in;
}

// Each weight is run for 400 steps before sampling, so the start-up acceleration stays out of the
// 50-step average that is then compared with the asked 0.375.
TEST_F(FishMoveTest, AFishToldASpeedSettlesNearIt) {
  for (float weight : {1.0f, 5.0f, 20.0f}) {
    auto fish = MakeFish(0, -3, 0, FISH_FOLLOWING, FISH_FOLLOWING);
    fish->SetFightBody(0.5f, 0.1f, 0.15f, weight);
    lure.lureOut = 1;
    fish->SwimToward(0.375f, {0, 0, 1});
    Step(*fish, 400);
    float sum = 0.0f;
    for (int i = 0; i < 50; ++i) {
      Step(*fish, 1);
      sum += Speed(fish->velocity);
    }
    // The tolerance 0.0375 is ten percent of the asked speed.
    EXPECT_NEAR(sum / 50.0f, 0.375f, 0.0375f) << weight << " lb";
  }
}

// The fight's strongest run (a thrust of 60) carries a fish four to six body lengths a second (six
// by the drag's law, a little less in 20 ms steps), up to the top speed: the body's drag is what
// turns the runs' thrust into a speed of the fish's size.
TEST_F(FishMoveTest, TheStrongestRunCarriesAFishFourToSixBodyLengthsASecondUpToTheTopSpeed) {
  lure.lureOut = 1;
  const struct {
    float length, weight;  // m, lb
  } cases[] = {{0.3f, 1.0f}, {0.45f, 3.0f}, {0.6f, 8.0f}, {0.9f, 20.0f}};
  for (const auto& c : cases) {
    auto fish = MakeFish(0, -3, 0, FISH_FOLLOWING, FISH_FOLLOWING);
    // The two middle arguments are 0.2 and 0.3 of the length, so every case keeps the same
    // proportions.
    fish->SetFightBody(c.length, c.length * 0.2f, c.length * 0.3f, c.weight);
    fish->SetFightCourse(60.0f, 0.0f, 0.0f);
    FishFrame.waterLevel = 0.0f;
    FishFrame.waterDepth = 20.0f;
    // 150 frames of 0.02 s make 3 s. With the water from 0 to 20 deep and the fish put back at 3
    // each frame, neither the surface nor the bottom acts, and only thrust against drag sets the
    // speed.
    for (int frame = 0; frame < 150; ++frame) {
      fish->frameTime = 0.02f;
      fish->position = {0.0f, -3.0f, 0.0f};  // deep, away from the surface and the bottom
      fish->UpdateFight();
    }
    const float speed = Speed(fish->velocity);
    // For 0.3 m the band is 1.2 to 1.8. For 0.9 m it is 3.6 to 4.0625, because 5.4 is capped at
    // the top speed.
    EXPECT_GE(speed, std::min(c.length * 4.0f, 4.0625f) - 1e-3f) << c.length << " m";
    EXPECT_LE(speed, std::min(c.length * 6.0f, 4.0625f) + 1e-3f) << c.length << " m";
    // cruiseSpeed carries the uncapped six lengths a second, for example 5.4 for 0.9 m, even when
    // the velocity is held at 4.0625.
    EXPECT_NEAR(fish->cruiseSpeed, c.length * 6.0f, 1e-3f) << "the speed the run asks";
  }
}

TEST_F(FishMoveTest, ABigFishGathersSpeedMoreSlowlyThanASmallOne) {
  lure.lureOut = 1;
  float after[2] = {};
  // A bass of 1 lb (30 cm) and one of 20 lb (90 cm).
  const float weights[2] = {1.0f, 20.0f};
  const float lengths[2] = {0.3f, 0.9f};
  for (int i = 0; i < 2; ++i) {
    auto fish = MakeFish(0, -3, 0, FISH_FOLLOWING, FISH_FOLLOWING);
    fish->SetFightBody(lengths[i], lengths[i] * 0.2f, lengths[i] * 0.3f, weights[i]);
    fish->SwimToward(0.375f, {0, 0, 1});
    Step(*fish, 10);
    after[i] = Speed(fish->velocity);
  }
  // After 10 steps the 1 lb fish must be more than 1.3 times as fast as the 20 lb one.
  EXPECT_GT(after[0], after[1] * 1.3f);
  const FishBody small = DeriveFishBody(0.5f, 0.1f, 0.15f, 1.0f);
  const FishBody big = DeriveFishBody(1.0f, 0.2f, 0.3f, 20.0f);
  EXPECT_GT(big.inertia[1], small.inertia[1]) << "and turns more heavily";
}

TEST_F(FishMoveTest, AFreeFishNeverExceedsItsTopSpeed) {
  lure.lureOut = 1;
  auto fish = MakeFish(0, -3, 0, FISH_FOLLOWING, FISH_FOLLOWING);
  // Asking for 12, far above the cap, and over 300 steps the peak must pass 4 while staying within
  // 1e-4 of 4.0625.
  fish->SwimToward(12.0f, {0.3f, 0, 1});
  float top = 0.0f;
  for (int i = 0; i < 300; ++i) {
    Step(*fish, 1);
    top = std::max(top, Speed(fish->velocity));
  }
  EXPECT_GT(top, 4.0f) << "it reaches the limit";
  EXPECT_LE(top, 4.0625f + 1e-4f);
}

// Components of a few 1e-5 with no thrust must come out exactly zero, along with speed, rather
// than decaying toward zero.
TEST_F(FishMoveTest, ANearlyStoppedFishStopsExactly) {
  auto fish = MakeFish(0, -3, 0, FISH_FOLLOWING, FISH_FOLLOWING);
  fish->frameTime = 0.02f;
  fish->velocity = {0.00005f, 0.00002f, -0.00003f};
  fish->thrust = 0.0f;
  fish->FightDynamics();
  EXPECT_EQ(fish->velocity.x, 0.0f);
  EXPECT_EQ(fish->velocity.y, 0.0f);
  EXPECT_EQ(fish->velocity.z, 0.0f);
  EXPECT_EQ(fish->speed, 0.0f);
}

TEST_F(FishMoveTest, AnIdleFishDriftsOutAndBackAlongOneLine) {
  auto fish = MakeFish(1, -3, 2, FISH_IDLE, -1);
  const Point3F anchor = fish->position;
  int returns = 0;
  for (int i = 0; i < 600; ++i) {
    Step(*fish, 1, 17);
    const Point3F d{fish->position.x - anchor.x, fish->position.y - anchor.y, fish->position.z - anchor.z};
    const float drift = Speed(fish->wanderDrift);
    // The bound on the duration keeps the distance limit in the next check finite.
    ASSERT_LE(fish->wanderDuration, 1500);
    // On the line of this phase's drift, at most its duration out.
    EXPECT_LE(Speed(d), drift * static_cast<float>(fish->wanderDuration) + 1e-5f);
    // This is the y component of the cross product of the offset and the drift; near zero means
    // the offset lies on the drift's horizontal line.
    const float cross = std::fabs(d.x * fish->wanderDrift.z - d.z * fish->wanderDrift.x);
    EXPECT_LT(cross, 1e-6f);
    // At the first count of a phase (counter 1, elapsed 0) the fish must sit on its anchor. More
    // than two such returns in 600 frames shows the out-and-back repeats.
    if (fish->wanderCounter == 1 && fish->wanderElapsed == 0) {
      EXPECT_NEAR(Speed(d), 0.0f, 1e-6f) << "back at its anchor";
      ++returns;
    }
  }
  EXPECT_GT(returns, 2);
  EXPECT_EQ(fish->state, FISH_IDLE);
}

// SlopeDepth leaves about 0.5 m of water at x = 0, and a fish 0.2 m down heading +x runs toward
// shallower water. It must turn to yaw -90, toward -x.
TEST_F(FishMoveTest, AFishHeadingIntoShallowsTurnsDownTheSlope) {
  FishLake.WaterDepth = SlopeDepth;
  auto fish = MakeFish(0, -0.2f, 0, FISH_CRUISING, FISH_CRUISING);
  fish->velocity = {1.0f, 0, 0};
  ASSERT_TRUE(fish->AvoidShallows());
  EXPECT_FLOAT_EQ(fish->cruiseSpeed, 0.625f);
  EXPECT_NEAR(fish->wanted.y, -90.0f, 1e-3) << "toward -x, the deeper side";

  // A cruising fish gets 0.625, a hooked fish with stamina 100 gets 0.4 of that (0.25), and one
  // with stamina 600 gets 1.25.
  fish->state = FISH_HOOKED;
  fish->stamina = 100.0f;
  ASSERT_TRUE(fish->AvoidShallows());
  EXPECT_FLOAT_EQ(fish->cruiseSpeed, 0.4f * 0.625f) << "a tired hooked fish";
  fish->stamina = 600.0f;
  ASSERT_TRUE(fish->AvoidShallows());
  EXPECT_FLOAT_EQ(fish->cruiseSpeed, 1.25f);

  fish->velocity = {-2.0f, 0, 0};
  EXPECT_FALSE(fish->AvoidShallows()) << "deep water ahead";
}

// b is only created so that a has a neighbour at the given distance. The touch limit lies between
// 0.39 and 0.41. A touch pauses a for at least 3000, while no touch leaves the mode at none.
TEST_F(FishMoveTest, TwoFishCloserThanHalfTheirLengthsTouch) {
  const struct {
    float apart;
    bool touch;
  } cases[] = {{0.3f, true}, {0.39f, true}, {0.41f, false}, {1.0f, false}};
  for (const auto& c : cases) {
    auto a = MakeFish(0, -3, 0, FISH_CRUISING, FISH_CRUISING);
    auto b = MakeFish(c.apart, -3, 0, FISH_CRUISING, FISH_CRUISING);
    a->cruiseSpeed = 0.3f;
    FishFrame.touched = false;
    a->AvoidOtherFish();
    EXPECT_EQ(FishFrame.touched, c.touch) << c.apart << " apart";
    EXPECT_EQ(a->mode, c.touch ? FISH_MODE_PAUSING : FISH_MODE_NONE);
    if (c.touch) {
      EXPECT_GE(a->timeLimit, 3000);
    }
  }
}

// 0.1 apart would touch under the previous test's limit, so only the shared school number 2 keeps
// them from touching.
TEST_F(FishMoveTest, FishOfOneSchoolDoNotTouch) {
  auto a = MakeFish(0, -3, 0, FISH_CRUISING, FISH_CRUISING);
  auto b = MakeFish(0.1f, -3, 0, FISH_CRUISING, FISH_CRUISING);
  a->school = b->school = 2;
  FishFrame.touched = false;
  a->AvoidOtherFish();
  EXPECT_FALSE(FishFrame.touched);
}

// The idle fish 0.8 from the hooked one gets interest -500, fright, a next state of cruising and
// speed 0.375. The one 9 away keeps mode none.
TEST_F(FishMoveTest, AHookedFishFrightensIdleFishNearIt) {
  auto hooked = MakeFish(0, -3, 0, FISH_HOOKED, FISH_HOOKED);
  auto near = MakeFish(0.8f, -3, 0, FISH_IDLE, -1);
  auto far = MakeFish(9.0f, -3, 0, FISH_IDLE, -1);
  hooked->AvoidOtherFish();
  EXPECT_EQ(near->interest, -500.0f);
  EXPECT_EQ(near->mode, FISH_MODE_FRIGHTENED);
  EXPECT_EQ(near->nextState, FISH_CRUISING);
  EXPECT_FLOAT_EQ(near->cruiseSpeed, 0.375f) << "within a metre";
  EXPECT_EQ(far->mode, FISH_MODE_NONE);
}

// A start of 5e-5 is snapped along with v, with no sub-step taken. Steps of 100 s or 5 s are still
// split into at most 10 sub-steps, even when the start moves away from zero.
TEST(FishApproachTest, ApproachSnapsSmallValuesAndTakesAtMostTenSubSteps) {
  float x = 0.00005f, v = 3.0f;
  EXPECT_EQ(ApproachWithLimit(x, 1.0f, v, 0.02f), 0);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(v, 0.0f);

  // Each comma expression assigns both x and v.
  x = 1000.0f, v = 0.0f;
  EXPECT_LE(ApproachWithLimit(x, 0.001f, v, 100.0f), 10);
  x = -90.0f, v = 200.0f;  // moving away at first
  EXPECT_LE(ApproachWithLimit(x, 2.0f, v, 5.0f), 10);

  // Driven frame by frame it reaches 0 without passing it and never above the limit.
  x = 90.0f, v = 0.0f;
  float t = 0.0f;
  // At 0.02 s a frame the fish must reach zero from 90 within 75 frames, never go negative and
  // never exceed 360 in rate.
  while (x != 0.0f && t < 5.0f) {
    ApproachWithLimit(x, 2.0f, v, 0.02f);
    ASSERT_GE(x, 0.0f);
    ASSERT_LE(std::fabs(v), 360.0f + 1e-3f);
    t += 0.02f;
  }
  EXPECT_EQ(x, 0.0f);
  EXPECT_LT(t, 1.5f);
}

TEST_F(FishMoveTest, TheTailBeatFollowsTheTable) {
  struct Row {
    int32_t state;
    float stamina, runStrength;
    uint8_t runStart;
    bool burst;
    int32_t school;
    float cruise, speed, thrust;
    float a, f;
  };
  // Hooked rows show lower stamina (40 against 600, both at 4.5) dropping the beat from 0.5/10 to
  // 0.2/4. A runStart of 0 gives 0.7/12 and an active burst 0.72/16. A cruising fish with only
  // speed 0.3 gets amplitude 0 at 6, and school 3 gives 0.25/6.
  const Row rows[] = {
      {FISH_HOOKED, 40, 4.5f, 1, false, 0, 0, 0, 0, 0.2f, 4},
      {FISH_HOOKED, 600, 3.0f, 1, false, 0, 0, 0, 0, 0.25f, 6},
      {FISH_HOOKED, 600, 3.5f, 1, false, 0, 0, 0, 0, 0.35f, 6},
      {FISH_HOOKED, 600, 3.75f, 1, false, 0, 0, 0, 0, 0.35f, 8},
      {FISH_HOOKED, 600, 4.5f, 1, false, 0, 0, 0, 0, 0.5f, 10},
      {FISH_HOOKED, 600, 5.0f, 1, false, 0, 0, 0, 0, 0.75f, 12},
      {FISH_HOOKED, 600, 3.0f, 0, false, 0, 0, 0, 0, 0.7f, 12},
      {FISH_HOOKED, 600, 3.0f, 1, true, 0, 0, 0, 0, 0.72f, 16},
      {FISH_CRUISING, 0, 0, 0, false, 0, 0, 0.3f, 0, 0, 6},
      {FISH_CRUISING, 0, 0, 0, false, 0, 0.4f, 0.8f, 0, 0.3125f, 7.5f},
      {FISH_FOLLOWING, 0, 0, 0, false, 0, 0.4f, 0, 0.2f, 0.3375f, 8.1f},
      {FISH_CRUISING, 0, 0, 0, false, 3, 0.4f, 0.1f, 0, 0.25f, 6},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    const Row& r = rows[i];
    auto fish = MakeFish(0, -3, 0, r.state, r.state);
    fish->frameTime = 0.02f;
    fish->stamina = r.stamina;
    fish->runStrength = r.runStrength;
    fish->runStart = r.runStart;
    // A burst row sets the timer's limit and advances it once before the beat is computed.
    if (r.burst) {
      fish->burstTimer.limit = 1000;
      fish->burstTimer.Elapsed(1);
    }
    fish->school = r.school;
    fish->cruiseSpeed = r.cruise;
    fish->speed = r.speed;
    fish->thrust = r.thrust;
    fish->UpdateTailBeat();
    EXPECT_FLOAT_EQ(fish->tailAmplitude, r.a) << "row " << i;
    EXPECT_FLOAT_EQ(fish->tailFrequency, r.f) << "row " << i;
  }
}

TEST_F(FishMoveTest, SetFightCourseTakesTheThrustAndItsSpeed) {
  auto fish = MakeFish();
  const float drag = fish->body.drag[2];
  // A thrust of a quarter of drag[2] gives cruiseSpeed 1, and the yaw of 370 comes back as 10.
  fish->SetFightCourse(drag * 0.25f, 10.0f, 370.0f);
  EXPECT_FLOAT_EQ(fish->cruiseSpeed, 1.0f);
  EXPECT_FLOAT_EQ(fish->wanted.x, 10.0f);
  EXPECT_FLOAT_EQ(fish->wanted.y, 10.0f);
  // The pitch argument 20 comes out as -20, and the yaw -200 comes out as 160 after adding 360.
  fish->SetHeading(0.5f, 20.0f, -200.0f);
  EXPECT_FLOAT_EQ(fish->wanted.x, -20.0f);
  EXPECT_FLOAT_EQ(fish->wanted.y, 160.0f);
  EXPECT_FLOAT_EQ(fish->thrust, 0.5f * drag * 0.5f * 0.25f);
  fish->SwimToward(0.2f, {0, 1, 0});
  EXPECT_FLOAT_EQ(fish->wanted.x, -90.0f) << "straight up is pitch -90";
  EXPECT_FLOAT_EQ(fish->wanted.y, 160.0f) << "the heading stays";
}
