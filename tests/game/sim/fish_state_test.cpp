// The fish's clock and state machine: its own step time, the states' changes, the release of a
// lost hooked fish, the landing and the lure lifted out of the water.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "game/sim/fish_fixture.h"
#include "game/sim/fishpopulation.h"

namespace {

using FishStateTest = FishTest;

// Gives the heading in degrees of the offset (dx, dz): atan2 takes x first, so 0 points along +z
// and 90 along +x. The constant converts radians to degrees, so Heading(1, 0) is 90.
float Heading(float dx, float dz) { return std::atan2(dx, dz) * 57.295776f; }

}  // namespace

// The cases run in order on one fish, and each Advance adds its gap to the clock. The step is that
// gap held to 10..100 ms: 250 gives 100, 0 and 5 give 10, and 37 stays 37. frameTime is the same
// step in seconds, so 37 ms reads 0.037.
TEST_F(FishStateTest, TheClockStepsTenToOneHundredMilliseconds) {
  auto fish = MakeFish();
  const struct {
    uint32_t gap;
    int32_t advance;
  } cases[] = {{250, 100}, {0, 10}, {37, 37}, {5, 10}, {100, 100}, {101, 100}};
  for (const auto& c : cases) {
    Advance(c.gap);
    const int32_t before = fish->timeInState;
    fish->StepClock();
    EXPECT_EQ(fish->timeInState - before, c.advance) << "a gap of " << c.gap;
    EXPECT_FLOAT_EQ(fish->frameTime, static_cast<float>(c.advance) * 0.001f);
  }
}

// Sixty fresh fish each draw a limit of whole seconds from 15 s to 29 s. More than five distinct
// values must turn up, so a limit that never varies fails here.
TEST_F(FishStateTest, ANewFishBecomesIdleWithALimitOfFifteenToTwentyNineSeconds) {
  std::set<int32_t> limits;
  for (int i = 0; i < 60; ++i) {
    auto fish = MakeFish(0, -3, 0, FISH_NEW, 3);
    Step(*fish, 1);
    EXPECT_EQ(fish->state, FISH_IDLE);
    EXPECT_EQ(fish->nextState, -1);
    EXPECT_EQ(fish->timeInState, 0);
    EXPECT_GE(fish->timeLimit, 15000);
    EXPECT_LE(fish->timeLimit, 29000);
    EXPECT_EQ(fish->timeLimit % 1000, 0);
    limits.insert(fish->timeLimit);
  }
  EXPECT_GT(limits.size(), 5u) << "the limit is drawn";
}

// The radius is halved from the base, 4 to 2. The limit is drawn from 20 s up to just under 40 s.
// The fish at x 5, z 0 heads away from the boat at (0, 0, -20): the heading of the offset to the
// boat, turned by 180.
TEST_F(FishStateTest, AnEscapedFishFleesFrightenedAtHalfItsRadius) {
  for (int i = 0; i < 40; ++i) {
    auto fish = MakeFish(5, -3, 0, FISH_ESCAPED, 5);
    fish->baseAttractionRadius = 4.0f;
    Step(*fish, 1);
    EXPECT_EQ(fish->state, FISH_CRUISING);
    EXPECT_EQ(fish->nextState, FISH_CRUISING);
    EXPECT_EQ(fish->interest, -500.0f);
    EXPECT_EQ(fish->mode, FISH_MODE_FRIGHTENED);
    EXPECT_FLOAT_EQ(fish->attractionRadius, 2.0f);
    EXPECT_GE(fish->timeLimit, 20000);
    EXPECT_LE(fish->timeLimit, 39999);
    // Away from the boat, behind it at (0, 0, -20).
    EXPECT_NEAR(fish->wanted.y, NormalizeAngleDegrees(Heading(-5, -20) + 180.0f), 1e-3);
  }
}

// A weight of 3.7 is reported as a 3 pound fish. The second Step of three frames lets the escaped
// fish turn to cruising, and the chat must still hold only the first report.
TEST_F(FishStateTest, AHookedFishThatTurnsToCruisingIsReportedLostOnceAndReleased) {
  GoOnline();
  lure.lureOut = 1;
  auto fish = MakeFish(0, -3, 0, FISH_HOOKED, FISH_CRUISING);
  fish->weight = 3.7f;
  pole.hookedFish = fish.get();
  Step(*fish, 1);
  EXPECT_EQ(fish->state, FISH_ESCAPED);
  EXPECT_EQ(fish->nextState, FISH_ESCAPED);
  EXPECT_EQ(fish->mode, FISH_MODE_NONE);
  EXPECT_EQ(pole.hookedFish, nullptr);
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0], "0 3 Ann lost a 3 pound fish!");
  Step(*fish, 3);
  EXPECT_EQ(fish->state, FISH_CRUISING);
  EXPECT_EQ(chat.size(), 1u) << "no second report";
}

// An escaped next state releases the fish just as cruising does, but sends nothing to the chat.
TEST_F(FishStateTest, AHookedFishWhoseNextIsEscapedIsReleasedWithoutAReport) {
  GoOnline();
  lure.lureOut = 1;
  auto fish = MakeFish(0, -3, 0, FISH_HOOKED, FISH_ESCAPED);
  pole.hookedFish = fish.get();
  Step(*fish, 1);
  EXPECT_EQ(fish->state, FISH_ESCAPED);
  EXPECT_EQ(pole.hookedFish, nullptr);
  EXPECT_TRUE(chat.empty());
}

// Without GoOnline the fish is still released, and no line reaches the chat.
TEST_F(FishStateTest, OfflineALostFishSendsNothing) {
  lure.lureOut = 1;
  auto fish = MakeFish(0, -3, 0, FISH_HOOKED, FISH_CRUISING);
  pole.hookedFish = fish.get();
  Step(*fish, 1);
  EXPECT_EQ(fish->state, FISH_ESCAPED);
  EXPECT_TRUE(chat.empty());
}

// Rod model 0 stops reel sound 3105 and model 2 stops 3104. Both stop 3110. The weights 0.4 and
// 7.9 are reported as 1 and 7 pounds.
TEST_F(FishStateTest, ALandedFishIsBookedOnceAndLeavesTheLake) {
  const struct {
    int32_t rodModel;
    int reel;
    float weight;
    const char* line;
  } cases[] = {{0, 3105, 0.4f, "0 3 Ann caught a 1 pound fish!"}, {2, 3104, 7.9f, "0 3 Ann caught a 7 pound fish!"}};
  for (const auto& c : cases) {
    chat.clear();
    caught.clear();
    GoOnline();
    ASSERT_NE(effects, nullptr);
    effects->stopped.clear();
    pole.model = c.rodModel;
    auto fish = MakeFish(0, -0.2f, 0, FISH_LANDED, -1);
    fish->weight = c.weight;
    pole.hookedFish = fish.get();
    Step(*fish, 1);
    ASSERT_EQ(caught.size(), 1u);
    EXPECT_EQ(caught[0], fish.get());
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0], c.line);
    EXPECT_NE(std::find(effects->stopped.begin(), effects->stopped.end(), c.reel), effects->stopped.end())
        << "the reel sound " << c.reel << " stops";
    // Subtracting the case's reel id from the sum of both yields the other case's id, 3104 when
    // the reel is 3105, and that sound must stay untouched.
    EXPECT_EQ(std::find(effects->stopped.begin(), effects->stopped.end(), 3105 + 3104 - c.reel), effects->stopped.end());
    EXPECT_NE(std::find(effects->stopped.begin(), effects->stopped.end(), 3110), effects->stopped.end())
        << "the fish sounds stop";
    EXPECT_EQ(fish->state, FISH_IDLE);
    EXPECT_EQ(fish->active, 0) << "the booked fish cannot be hooked and booked again";
    EXPECT_EQ(pole.hookedFish, nullptr);
    Step(*fish, 2);
    EXPECT_EQ(caught.size(), 1u) << "the catch screen shows once";
  }
}

// With the lure out of the water, one Update with zero time turns each fish to head away from the
// boat and swim. The hooked fish starts at a heading of 30, so its new heading is truly chosen
// rather than kept.
TEST_F(FishStateTest, ALureLiftedOutTurnsEveryFollowingStrikingAndHookedFishAway) {
  lure.lureOut = 0;
  auto following = MakeFish(5, -3, 0, FISH_FOLLOWING, FISH_FOLLOWING);
  auto striking = MakeFish(-5, -3, 4, FISH_STRIKING, FISH_STRIKING);
  auto hooked = MakeFish(2, -3, -6, FISH_HOOKED, FISH_HOOKED);
  hooked->current.y = hooked->wanted.y = 30.0f;
  pole.hookedFish = hooked.get();
  for (Fish* fish : {following.get(), striking.get(), hooked.get()}) {
    const Point3F p = fish->position;
    fish->Update(0.0f);
    const float away = NormalizeAngleDegrees(Heading(boat.position.x - p.x, boat.position.z - p.z) + 180.0f);
    EXPECT_NEAR(fish->wanted.y, away, 1e-3) << "a fish at " << p.x << ", " << p.z;
    EXPECT_GT(fish->cruiseSpeed, 0.0f);
  }
  EXPECT_EQ(following->state, FISH_CRUISING);
  EXPECT_EQ(striking->state, FISH_CRUISING);
  EXPECT_EQ(hooked->state, FISH_ESCAPED) << "the hooked fish is released";
  EXPECT_EQ(pole.hookedFish, nullptr);
}

// Starting a flee puts the radius back to the base, 1 back to 5, and clears the set hook. It sets
// a speed of 0.375 and a limit under 20 s.
TEST_F(FishStateTest, StartFleeSwimsOffFrightened) {
  auto fish = MakeFish();
  fish->baseAttractionRadius = 5.0f;
  fish->attractionRadius = 1.0f;
  fish->hookSet = 1;
  fish->StartFlee();
  EXPECT_EQ(fish->state, FISH_CRUISING);
  EXPECT_EQ(fish->nextState, FISH_CRUISING);
  EXPECT_EQ(fish->mode, FISH_MODE_FRIGHTENED);
  EXPECT_EQ(fish->hookSet, 0);
  EXPECT_FLOAT_EQ(fish->attractionRadius, 5.0f);
  EXPECT_FLOAT_EQ(fish->cruiseSpeed, 0.375f);
  EXPECT_LT(fish->timeLimit, 20000);
}

// A reset clears the state, interest, jump and velocity but leaves the fish at its position. It
// arms a 5 s hook-set timer and draws the same 15 to 29 s limit a new fish gets, with a tail sign
// of +1 or -1.
TEST_F(FishStateTest, ResetClearsTheRecordAndStartsAnActiveFish) {
  auto fish = MakeFish();
  fish->state = FISH_HOOKED;
  fish->interest = 77.0f;
  fish->jumpPhase = 2;
  fish->velocity = {1, 2, 3};
  fish->position = {4.5f, -2.0f, 17.25f};
  fish->Reset();
  EXPECT_EQ(fish->state, FISH_IDLE);
  EXPECT_FLOAT_EQ(fish->position.x, 4.5f) << "the fish stays where it was";
  EXPECT_FLOAT_EQ(fish->position.y, -2.0f);
  EXPECT_FLOAT_EQ(fish->position.z, 17.25f);
  EXPECT_EQ(fish->interest, 0.0f);
  EXPECT_EQ(fish->jumpPhase, 0);
  EXPECT_EQ(fish->velocity.z, 0.0f);
  EXPECT_EQ(fish->active, 1);
  EXPECT_EQ(fish->hookSetTimer.Remaining(0), 5000);
  EXPECT_FLOAT_EQ(fish->swimForce, 10.0f);
  EXPECT_FLOAT_EQ(fish->tailFrequency, 8.0f);
  EXPECT_FLOAT_EQ(fish->tailAmplitude, 0.5f);
  EXPECT_GE(fish->timeLimit, 15000);
  EXPECT_LE(fish->timeLimit, 29000);
  EXPECT_TRUE(fish->tailSign == 1.0f || fish->tailSign == -1.0f);
  EXPECT_EQ(fish->animationMode, FISH_ANIM_SLOW);
}

// An idle fish whose next state is -1 or idle stays idle. One set to cruise leaves at 0.1875, half
// the flee speed.
TEST_F(FishStateTest, AnIdleFishTakesItsNextState) {
  const struct {
    int32_t next, state;
  } cases[] = {{FISH_HOLDING, FISH_HOLDING}, {FISH_FOLLOWING, FISH_FOLLOWING}, {FISH_STRIKING, FISH_STRIKING},
               {FISH_CRUISING, FISH_CRUISING}, {-1, FISH_IDLE}, {FISH_IDLE, FISH_IDLE}};
  lure.lureOut = 1;
  for (const auto& c : cases) {
    auto fish = MakeFish(0, -3, 0, FISH_IDLE, c.next);
    Step(*fish, 1);
    EXPECT_EQ(fish->state, c.state) << "next " << c.next;
    if (c.next == FISH_CRUISING) {
      EXPECT_FLOAT_EQ(fish->cruiseSpeed, 0.1875f) << "it sets off";
    }
  }
}
