// What a free fish does about the lure and on its own: a pike's strike speed and the radius its
// chase widens to, the soft-bait rig's follow that always ends in a strike, the cruising fish's push
// that holds it about its cruise speed, the push of a fish partly out of the water, the state's
// clock that starts again at each change of state, and the slope it reads to leave the shallows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/sim/fish_fixture.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/population_fixture.h"

namespace {

constexpr int32_t kBass = 0;
constexpr int32_t kPike = 4;

class FishChaseTest : public BuiltPopulationTest {
 protected:
  // A fish of the species following at (0, -1, 0) with an attraction radius of 6 (a follow range
  // of 2), the step's shared values read with the lure where the case put it.
  Fish& Follower(int32_t species, float strikeSpeed) {
    Fish& fish = OwnFish(species, {0.0f, -1.0f, 0.0f});
    fish.baseAttractionRadius = fish.attractionRadius = 6.0f;
    fish.followSpeed = 0.05f;
    fish.strikeSpeed = strikeSpeed;
    fish.current = fish.wanted = {};
    fish.state = fish.nextState = FISH_FOLLOWING;
    Advance(20);
    fish.Update(0.02f);
    fish.state = fish.nextState = FISH_FOLLOWING;
    fish.mode = FISH_MODE_NONE;
    fish.velocity = {};
    return fish;
  }
};

}  // namespace

TEST_F(FishChaseTest, AFishThatTakesToFollowingStrikesAtOneAndAQuarterIfAPikeAndAtItsOwnDrawnSpeedIfNot) {
  for (int32_t species : {kPike, 25, kBass, 2}) {
    SCOPED_TRACE("species " + std::to_string(species));
    Fish& fish = OwnFish(species, {0.0f, -1.0f, 0.0f});
    fish.strikeSpeed = 0.0f;
    ShowLure({0.0f, -1.0f, 1.0f}, LURE_JIG, 0.3f);
    Advance(20);
    fish.Update(0.02f);
    fish.state = fish.nextState = FISH_IDLE;
    fish.mode = FISH_MODE_NONE;
    fish.favouriteLure = -1;  // not the lure it is shown: no strike at once
    fish.interest = 150.0f;
    FishCrowdLimit = 5;
    fish.RateLure();
    ASSERT_EQ(fish.nextState, FISH_FOLLOWING);
    if (species == kPike || species == 25) {
      EXPECT_FLOAT_EQ(fish.strikeSpeed, 1.25f);
    } else {
      EXPECT_GE(fish.strikeSpeed, 0.26f * 1.25f);
      EXPECT_LE(fish.strikeSpeed, 0.78f * 1.25f);
    }
    fish.active = 0;
  }
}

// Beyond the follow range a pike keeps after the lure out to twice its distance; a bass gives up
// at one and a half times its radius.
TEST_F(FishChaseTest, APikeChasingALureBeyondItsFollowRangeWidensItsRadiusToTwiceTheLuresDistance) {
  const struct {
    int32_t species;
    float radius;
  } cases[] = {{kPike, 2.0f * 5.0f}, {kBass, 6.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE("species " + std::to_string(c.species));
    ShowLure({3.0f, -1.0f, 4.0f}, LURE_JIG, 0.1f);  // 5 m off: past the follow range, within 1.5 radii
    Fish& fish = Follower(c.species, 0.6f);
    fish.Follow();
    EXPECT_EQ(fish.nextState, FISH_FOLLOWING);
    EXPECT_FLOAT_EQ(fish.attractionRadius, c.radius);
    fish.active = 0;
  }
}

// A soft-bait rig followed by a fish whose strike speed is nearly nothing is struck anywhere in the
// follow range; other lures, or a fish with a strike speed, are struck only in its nearer half.
TEST_F(FishChaseTest, ASoftBaitRigFollowedByAFishWithNoStrikeSpeedIsStruckAnywhereInTheFollowRange) {
  const struct {
    int32_t lureClass;
    float strikeSpeed;
    float distance;  // the follow range is 2
    int32_t next;
  } cases[] = {
      {LURE_SOFT_BAIT_RIG, 0.0f, 1.5f, FISH_STRIKING},  {LURE_SOFT_BAIT_RIG, 0.04f, 1.9f, FISH_STRIKING},
      {LURE_SOFT_BAIT_RIG, 0.6f, 1.5f, FISH_FOLLOWING}, {LURE_JIG, 0.0f, 1.5f, FISH_FOLLOWING},
      {LURE_SOFT_BAIT_RIG, 0.6f, 0.8f, FISH_STRIKING},  {LURE_JIG, 0.0f, 0.8f, FISH_STRIKING},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("class " + std::to_string(c.lureClass) + " strike speed " + std::to_string(c.strikeSpeed) +
                 " at " + std::to_string(c.distance));
    FishRandom.Seed(12345);
    ShowLure({0.0f, -1.0f, c.distance}, c.lureClass, 0.1f);
    Fish& fish = Follower(kBass, c.strikeSpeed);
    fish.Follow();
    EXPECT_EQ(fish.nextState, c.next);
    fish.active = 0;
  }
}

// ---- The push a frame --------------------------------------------------------------------------

namespace {

using FishPushTest = FishTest;

}  // namespace

// A lone cruising fish pushes half as hard again and a quarter (1.5625) while it is slower than
// three quarters of its cruise speed and eases to 0.5625 once past a quarter over it; between the
// two it keeps what it did. A frightened one does so only after ten seconds, a schooling one never.
TEST_F(FishPushTest, ALoneCruisingFishPushesHarderWhenSlowAndEasesWhenFast) {
  enum Mode { CALM, FRIGHTENED };
  const struct {
    int32_t state;
    int32_t school;
    Mode mode;
    int32_t clock;   // ms in the state
    float speed;     // against a cruise speed of 0.4
    uint8_t slow;    // what the last frame found
    float factor;
  } cases[] = {
      {FISH_CRUISING, 0, CALM, 0, 0.0f, 0, 1.5625f},         {FISH_CRUISING, 0, CALM, 0, 0.29f, 0, 1.5625f},
      {FISH_CRUISING, 0, CALM, 0, 0.51f, 1, 0.5625f},        {FISH_CRUISING, 0, CALM, 0, 0.4f, 1, 1.5625f},
      {FISH_CRUISING, 0, CALM, 0, 0.4f, 0, 0.5625f},         {FISH_CRUISING, 3, CALM, 0, 0.0f, 0, 1.0f},
      {FISH_CRUISING, 0, FRIGHTENED, 9999, 0.0f, 0, 1.0f},   {FISH_CRUISING, 0, FRIGHTENED, 10000, 0.0f, 0, 1.5625f},
      {FISH_FOLLOWING, 0, CALM, 0, 0.0f, 0, 1.0f},           {FISH_FOLLOWING, 0, CALM, 0, 0.6f, 0, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.state) + " school " + std::to_string(c.school) + " mode " +
                 std::to_string(c.mode) + " after " + std::to_string(c.clock) + " ms at " + std::to_string(c.speed));
    auto fish = MakeFish(0.0f, -3.0f, 0.0f, c.state, c.state);
    fish->school = c.school;
    fish->mode = c.mode == FRIGHTENED ? FISH_MODE_FRIGHTENED : FISH_MODE_NONE;
    fish->timeInState = c.clock;
    fish->cruiseSpeed = 0.4f;
    fish->speed = c.speed;
    fish->slow = c.slow;
    fish->thrust = 2.0f;
    fish->frameTime = 0.02f;
    FishFrame.waterLevel = 0.0f;
    FishFrame.waterDepth = 10.0f;
    fish->UpdateFight();
    EXPECT_FLOAT_EQ(FishFrame.thrust, 2.0f * c.factor);
  }
}

// A fish partly out of the water keeps the square of its share still under it of its push and
// feels gravity by the share out; wholly out it has no push at all.
TEST_F(FishPushTest, AFishPartlyOutOfTheWaterKeepsTheSquareOfItsShareUnderWaterOfItsPush) {
  const struct {
    float out;  // of its 0.2 m height above the surface
    float thrust;
    float fall;  // the share of gravity
  } cases[] = {{0.0f, 1.0f, 0.0f}, {0.25f, 0.5625f, 0.25f}, {0.5f, 0.25f, 0.5f}, {0.75f, 0.0625f, 0.75f},
               {1.0f, 0.0f, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    auto fish = MakeFish(0.0f, -3.0f, 0.0f, FISH_FOLLOWING, FISH_FOLLOWING);
    fish->thrust = 4.0f;
    fish->frameTime = 0.02f;
    fish->jumpPhase = 0;
    const float level = 0.0f;
    fish->bottom = level - 0.2f * (1.0f - c.out);
    fish->top = fish->bottom + 0.2f;
    FishFrame.waterLevel = level;
    FishFrame.waterDepth = 10.0f;
    fish->UpdateFight();
    EXPECT_NEAR(FishFrame.thrust, 4.0f * c.thrust, 1e-4f);
    EXPECT_NEAR(FishFrame.verticalAcceleration, c.fall * -9.8f, 1e-4f);
  }
}

// ---- The state's clock -------------------------------------------------------------------------

// Each change of state starts the state's clock again: what a state waits for (a pause, a give-up,
// a frightened fish's calm) is measured from the change, not from the state before.
TEST_F(FishPushTest, AChangeOfStateStartsTheStatesClockAgain) {
  const struct {
    int32_t state, next;
    int32_t lureOut;
  } cases[] = {
      {FISH_FOLLOWING, FISH_CRUISING, 0}, {FISH_STRIKING, FISH_CRUISING, 0}, {FISH_CRUISING, FISH_HOLDING, 1},
      {FISH_HOLDING, FISH_CRUISING, 1},   {FISH_IDLE, FISH_HOLDING, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.state) + " to " + std::to_string(c.next));
    lure.lureOut = c.lureOut;
    auto fish = MakeFish(0.0f, -3.0f, 0.0f, c.state, c.next);
    fish->timeInState = 25000;
    fish->timeLimit = 60000;
    Step(*fish, 1);
    ASSERT_EQ(fish->state, c.next);
    EXPECT_LT(fish->timeInState, 100);
  }
}

// ---- The shallows ------------------------------------------------------------------------------

namespace {

// A shelf 0.3 m deep about x = 0 with a bar 0.1 m deep just beside it toward +x, deep water from
// 1.5 m toward +x and a flat of 0.2 m from 1.5 m toward -x.
float ShelfDepth(const Point3F& p) {
  if (p.x >= 1.5f) return 3.0f;
  if (p.x <= -1.5f) return 0.2f;
  return p.x > 0.25f && p.x < 1.0f ? 0.1f : 0.3f;
}

}  // namespace

// The fish reads the slope two metres off and further (every two out to twenty), past what lies
// right beside it: from the shelf it turns toward the deep water beyond the bar.
TEST_F(FishPushTest, AFishOnAShelfHeadingIntoShallowsTurnsTowardTheDeepWaterAFewMetresOff) {
  FishLake.WaterDepth = ShelfDepth;
  auto fish = MakeFish(0, -0.1f, 0, FISH_CRUISING, FISH_CRUISING);
  fish->velocity = {-1.0f, 0, 0};
  ASSERT_TRUE(fish->AvoidShallows());
  EXPECT_NEAR(fish->wanted.y, 90.0f, 1e-3) << "toward +x, the deeper side";
}
