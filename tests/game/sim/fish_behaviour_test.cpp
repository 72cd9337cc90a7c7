// A fish's interest in the lure: the frights of the boat and the splash, the rating by species, the
// favourite lure, the crowd limit, following, the strike, the take with its hook-set window and run,
// the refusal while another fish is on, and a lure without a model.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/sim/fish.h"
#include "game/sim/fisherman.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/sim/population_fixture.h"
#include "game/world/player.h"
#include "game/world/shape.h"

namespace {

class BehaviourTest : public PopulationTest {
 protected:
  void SetUp() override {
    PopulationTest::SetUp();
    MakeBuiltPopulation();
    angler = std::make_unique<Fisherman>(false);
    ThePlayer.fisherman = angler.get();
    angler->position = boat.position;
    savedType_ = ThePlayer.chosenLureType;
    savedColour_ = ThePlayer.chosenLureColour;
    ThePlayer.chosenLureType = 25;
    ThePlayer.chosenLureColour = 6;
  }
  void TearDown() override {
    ThePlayer.fisherman = nullptr;
    angler.reset();
    ThePlayer.chosenLureType = savedType_;
    ThePlayer.chosenLureColour = savedColour_;
    pole.hookedFish = nullptr;
    PopulationTest::TearDown();
  }

  // A fish of the population with the favourite row 0, variant 0 (not the chosen lure).
  Fish& Placed(int32_t species, const Point3F& at) {
    Fish& fish = OwnFish(species, at);
    fish.baseAttractionRadius = fish.attractionRadius = 6.0f;
    fish.favouriteLure = 0;
    fish.favouriteColour = 0;
    return fish;
  }
  // The lure out in the water at `at`, depth 1, below the splash's fright.
  void LureAt(const Point3F& at) {
    lure.lureOut = 1;
    lure.position = at;
    lure.depth = -at.y;
    lure.splashCounter = 0;
    lure.hitFlag = 0;
  }
  // One update of the fish with the behaviour tick due.
  void Tick(Fish& fish) {
    FishPopulationState.tickFlag = true;
    Advance(20);
    fish.Update(0.02f);
    FishPopulationState.tickFlag = false;
  }

  std::unique_ptr<Fisherman> angler;

 private:
  int32_t savedType_ = 0;
  int32_t savedColour_ = 0;
};

// ---- The frights -----------------------------------------------------------------------------

TEST_F(BehaviourTest, TheBoatSpookDistanceFollowsWarinessLightAndWeatherAndNeverFallsBelowFiveFeet) {
  struct Case {
    int32_t species, weather, lighting;
    bool outside;
    float expected;
  };
  const Case cases[] = {
      {2, 0, 0, false, 1.5243902f},   // White Bass: wariness 0
      {2, 2, 4, true, 1.5243902f},
      {0, 0, 1, false, 3.0487805f},   // Largemouth: wariness 8
      {0, 2, 4, false, 1.5243902f},   // (6 - 6) / 6 is held at 0.1: 0.366 x 0.8, raised to 5 ft
      {17, 1, 0, false, 4.5731707f * (5.0f / 6.0f) * 0.9f},  // Walleye: 9
      {17, 0, 0, true, 1.5243902f},   // outside the fishing window: 5 ft x 0.9, raised to 5 ft
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "species " << c.species << " weather " << c.weather << " slot " << c.lighting);
    TheLake->weather = c.weather;
    TheLake->lightingSlot = c.lighting;
    FishPopulationState.outsideWindow = c.outside;
    Fish& fish = Placed(c.species, {0, -2, 0});
    EXPECT_NEAR(fish.GetBoatSpookDistance(), c.expected, 1e-5f);
  }
  FishPopulationState.outsideWindow = false;
}

TEST_F(BehaviourTest, TheSplashSpookDistanceFollowsLineLureCastAndHelpAndAShortCastFrightensNobody) {
  lure.sinkSetting = 1;
  pole.lineOut = 20.0f;  // class 3
  TheLake->weather = 0;
  TheLake->lightingSlot = 1;
  Fish& bass = Placed(0, {0, -2, 0});
  Fish& white = Placed(2, {0, -2, 0});
  struct Case {
    int32_t cast;
    float help;
    float expected;  // before the wariness
  };
  const Case cases[] = {
      {CAST_SHORT, 100.0f, 0.0f},
      {CAST_LONG, 0.0f, 0.45731708f},  // help 0: the least radius
      {CAST_LONG, 100.0f, ((3 + 2 + 3) * 0.26666668f + 5.0f) * 0.1f * 3.0487804f},
      {CAST_MIDDLE, 50.0f, std::max(((3 + 2 + 2) * 0.26666668f + 5.0f) * 0.1f * 3.0487804f * 0.5f, 0.45731708f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cast " << c.cast << " help " << c.help);
    angler->castKind = c.cast;
    ThePlayer.assistance[2] = c.help;
    EXPECT_NEAR(bass.GetSplashSpookDistance(), c.expected * 0.8f, 1e-5f);
    EXPECT_EQ(white.GetSplashSpookDistance(), 0.0f) << "wariness 0: never";
  }
}

TEST_F(BehaviourTest, TheBoatFrightensAWarinessZeroFishOnlyWithinFiveFeetAndItsSplashNever) {
  struct Case {
    float distance;
    bool frightened;
  };
  for (const Case c : {Case{1.4f, true}, Case{1.6f, false}, Case{3.0f, false}}) {
    SCOPED_TRACE(c.distance);
    Fish& fish = Placed(2, {boat.position.x, boat.position.y, boat.position.z + c.distance});
    fish.interest = 10.0f;
    Tick(fish);
    EXPECT_EQ(fish.mode == FISH_MODE_FRIGHTENED, c.frightened);
    if (c.frightened) {
      EXPECT_EQ(fish.interest, -500.0f);
      EXPECT_NEAR(fish.attractionRadius, fish.baseAttractionRadius * 0.5f, 1e-6f);
    }
    fish.active = 0;
  }
  // The splash lands beside it, from a long cast with every help: nothing. A Largemouth there
  // takes fright; after a short cast it does not. (Off the behaviour tick, so that no rating
  // follows in the same step.)
  angler->castKind = CAST_LONG;
  ThePlayer.assistance[2] = 100.0f;
  LureAt({0.2f, -0.5f, 0.0f});
  lure.splashCounter = 1;
  struct Splash {
    int32_t species, cast;
    bool frightened;
  };
  for (const Splash c : {Splash{2, CAST_LONG, false}, Splash{0, CAST_LONG, true}, Splash{0, CAST_SHORT, false}}) {
    SCOPED_TRACE(testing::Message() << "species " << c.species << " cast " << c.cast);
    angler->castKind = c.cast;
    Fish& fish = Placed(c.species, {0, -1, 0});
    fish.lureInWater = 1;
    fish.splashPoint = lure.position;
    Advance(20);
    fish.Update(0.02f);
    EXPECT_EQ(fish.mode == FISH_MODE_FRIGHTENED, c.frightened);
    EXPECT_EQ(fish.interest == -500.0f, c.frightened);
    fish.active = 0;
  }
}

// ---- The rating ------------------------------------------------------------------------------

TEST_F(BehaviourTest, BaitFishAndTheSecondLargemouthRowGetMinusTenThousandAtEveryRating) {
  lure.lureClass = LURE_SPOON;  // no small adjustment
  lure.lureId = 0;
  for (int32_t species : {33, 34}) {
    SCOPED_TRACE(species);
    Fish& fish = Placed(species, {0, -1, 0});
    LureAt({1.0f, -1.0f, 0.0f});
    for (int i = 0; i < 5; ++i) {
      fish.mode = FISH_MODE_NONE;
      fish.interest = static_cast<float>(i * 60);
      lure.motionFlags = static_cast<uint32_t>(i & 1);
      fish.RateLure();
      EXPECT_EQ(fish.interest, -10000.0f) << "rating " << i;
      EXPECT_NE(fish.nextState, FISH_FOLLOWING);
    }
    fish.active = 0;
  }
}

// The other side of the bait fish: every game species rates a lure, none is left out of the
// rating's species groups.
TEST_F(BehaviourTest, EveryGameSpeciesRatesALureAboveTheNeverStrikeMark) {
  lure.lureClass = LURE_SPOON;
  lure.lureId = 0;
  for (int32_t species = 0; species < 33; ++species) {
    SCOPED_TRACE(species);
    Fish& fish = Placed(species, {0, -1, 0});
    LureAt({1.0f, -1.0f, 0.0f});
    fish.mode = FISH_MODE_NONE;
    fish.interest = 0.0f;
    lure.motionFlags = 0;
    fish.RateLure();
    EXPECT_GT(fish.interest, -1000.0f);
    fish.active = 0;
  }
}

TEST_F(BehaviourTest, TheTicksDecayMovesInterestTowardZeroButLeavesAValueBetweenZeroAndOne) {
  // -0.5 comes up to 0.5 and stays there.
  struct Case {
    float before, after;
  };
  for (const Case c : {Case{0.5f, 0.5f}, Case{-0.5f, 0.5f}, Case{3.0f, 2.0f}, Case{-3.0f, -2.0f}, Case{0.0f, 0.0f}}) {
    SCOPED_TRACE(c.before);
    Fish& fish = Placed(0, {0, -2, 0});  // no lure out: not engaged
    fish.interest = c.before;
    Tick(fish);
    EXPECT_FLOAT_EQ(fish.interest, c.after);
    fish.active = 0;
  }
  // Off the tick nothing decays.
  Fish& fish = Placed(0, {0, -2, 0});
  fish.interest = 3.0f;
  Advance(20);
  fish.Update(0.02f);
  EXPECT_EQ(fish.interest, 3.0f);
}

TEST_F(BehaviourTest, PanfishLeaveHeavyLuresAndCatfishTopwatersAlone) {
  struct Case {
    int32_t species, lureClass, lureId, sink;
    bool zeroed;
  };
  const Case cases[] = {
      {6, LURE_SPINNER, 5, 0, true},    // a bladed spinner
      {6, LURE_SPINNER, 30, 0, false},  // the bladeless one
      {6, LURE_JIG, 13, 2, true},       // sinking fast
      {6, LURE_CRANK, 11, 0, true},     // lure 11
      {6, LURE_JIG, 13, 0, false},
      {9, LURE_TOPWATER, 8, 0, true},   // catfish
      {9, LURE_JIG, 13, 0, false},
      {0, LURE_TOPWATER, 8, 0, false},  // a bass takes a topwater
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "species " << c.species << " class " << c.lureClass << " id " << c.lureId);
    lure.lureClass = c.lureClass;
    lure.lureId = c.lureId;
    lure.sinkSetting = c.sink;
    Fish& fish = Placed(c.species, {0, -1, 0});
    LureAt({1.0f, -1.0f, 0.0f});
    fish.interest = 60.0f;  // past the first rating
    fish.RateLure();
    EXPECT_EQ(std::fabs(fish.interest) < 1.0f, c.zeroed) << fish.interest;
    fish.active = 0;
  }
}

TEST_F(BehaviourTest, TheFavouriteRowAndVariantAreStruckAtOnceAndTheKindIdAndColourCodeDoNotCount) {
  lure.lureClass = LURE_CRANK;
  lure.lureId = 7;
  lure.colourA = 2;
  // The chosen row and variant are the fish's favourite.
  ThePlayer.chosenLureType = 7;
  ThePlayer.chosenLureColour = 2;
  Fish& fish = Placed(0, {0, -1, 0});
  fish.favouriteLure = 7;
  fish.favouriteColour = 2;
  fish.interest = -10.0f;
  LureAt({1.0f, -1.0f, 0.0f});
  fish.RateLure();
  EXPECT_EQ(fish.nextState, FISH_STRIKING);
  EXPECT_EQ(fish.mode, FISH_MODE_NONE);
  EXPECT_EQ(fish.strikeOnce, 1);
  EXPECT_FLOAT_EQ(fish.interest, 90.0f);
  EXPECT_GT(fish.strikeSpeed, 0.26f * 1.25f - 1e-6f);

  // The lure's kind id and colour code equal the favourite, the chosen row does not: no strike at
  // once (the codes count on other scales than the row and the variant).
  ThePlayer.chosenLureType = 8;
  Fish& other = Placed(0, {0, -1, 0});
  other.favouriteLure = 7;
  other.favouriteColour = 2;
  other.interest = -10.0f;
  other.RateLure();
  EXPECT_NE(other.nextState, FISH_STRIKING);
  EXPECT_EQ(other.strikeOnce, 0);
  // The row without the variant neither.
  ThePlayer.chosenLureType = 7;
  ThePlayer.chosenLureColour = 1;
  other.RateLure();
  EXPECT_NE(other.nextState, FISH_STRIKING);
  // Texture family 3 does not strike a topwater at once.
  ThePlayer.chosenLureColour = 2;
  lure.lureClass = LURE_TOPWATER;
  other.textureFamily = 3;
  other.RateLure();
  EXPECT_NE(other.nextState, FISH_STRIKING);
}

TEST_F(BehaviourTest, WithFiveFishFollowingASixthWhoseInterestPassesAHundredStaysWhereItIs) {
  lure.lureClass = LURE_CRANK;
  lure.lureId = 1;
  LureAt({0.0f, -1.0f, 3.0f});
  FishCrowdLimit = 5;
  std::vector<Fish*> followers;
  for (int i = 0; i < 4; ++i) {
    Fish& f = Placed(0, {static_cast<float>(i), -1, 0});
    f.state = FISH_FOLLOWING;
    followers.push_back(&f);
  }
  Fish& fish = Placed(0, {0, -1, 1});
  fish.state = FISH_CRUISING;
  fish.nextState = FISH_CRUISING;
  fish.interest = 150.0f;
  fish.RateLure();
  EXPECT_EQ(fish.nextState, FISH_FOLLOWING) << "four follow: the fifth may";
  EXPECT_GT(fish.followSpeed, 0.0f);

  fish.nextState = FISH_CRUISING;
  Fish& fifth = Placed(0, {5, -1, 0});
  fifth.state = FISH_STRIKING;  // striking counts as following
  fish.interest = 150.0f;
  fish.RateLure();
  EXPECT_EQ(fish.nextState, FISH_CRUISING) << "five follow: the sixth stays";
  // An inactive follower does not count.
  fifth.active = 0;
  fish.RateLure();
  EXPECT_EQ(fish.nextState, FISH_FOLLOWING);
}

TEST_F(BehaviourTest, TheCrowdLimitIsDrawnFromThreeToFiveWhenTheLureNewlyEntersTheWater) {
  Fish& fish = Placed(2, {0, -2, 0});
  std::vector<int32_t> seen;
  for (int cast = 0; cast < 40; ++cast) {
    lure.lureOut = 0;
    Tick(fish);
    FishCrowdLimit = 99;
    LureAt({3.0f + static_cast<float>(cast % 5), -1.0f, 2.0f});
    Tick(fish);
    ASSERT_GE(FishCrowdLimit, 3);
    ASSERT_LE(FishCrowdLimit, 5);
    EXPECT_FLOAT_EQ(fish.splashPoint.x, lure.position.x);
    seen.push_back(FishCrowdLimit);
    // While it stays in the water, nothing is drawn again.
    FishCrowdLimit = 99;
    Tick(fish);
    EXPECT_EQ(FishCrowdLimit, 99);
  }
  for (int32_t v : {3, 4, 5}) EXPECT_NE(std::count(seen.begin(), seen.end(), v), 0) << v;
  // A soft-bait rig lying on the bottom lets one fish follow.
  fish.active = 0;
  lure.lureClass = LURE_SOFT_BAIT_RIG;
  FishCrowdLimit = 4;
  LureAt({0.0f, -9.95f, 3.0f});
  Fish& f = Placed(0, {0, -9.5f, 2});
  FishFrame.lureWaterDepth = 10.0f;
  f.interest = 150.0f;
  f.RateLure();
  EXPECT_EQ(FishCrowdLimit, 1);
}

// ---- The strike and the take -----------------------------------------------------------------

TEST_F(BehaviourTest, ContactMakesTheFishTheRodsHookedFishWithTheHookSetWindowByHelp) {
  struct Case {
    float help;
    uint32_t window;
  };
  for (const Case c : {Case{0.0f, 2000u}, Case{50.0f, 1500u}, Case{100.0f, 1000u}}) {
    SCOPED_TRACE(c.help);
    ThePlayer.assistance[6] = c.help;
    pole.hookedFish = nullptr;
    Fish& fish = Placed(0, {0, -1, 0});
    fish.state = fish.nextState = FISH_STRIKING;
    fish.strikeSpeed = 0.5f;
    FishLargestPull = 3.0f;
    LureAt({0.0f, -1.0f, 0.1f});  // within half its length
    fish.hookSet = 1;
    fish.jumpPhase = 2;
    Tick(fish);
    EXPECT_EQ(pole.hookedFish, &fish);
    EXPECT_EQ(fish.state, FISH_HOOKED);
    EXPECT_EQ(fish.hookSetTimer.limit, c.window);
    EXPECT_GT(fish.hookSetTimer.Remaining(0), static_cast<int>(c.window) - 50);
    EXPECT_EQ(FishLargestPull, 0.0f);
    EXPECT_EQ(fish.hookSet, 0);
    EXPECT_EQ(fish.jumpPhase, 0);
    EXPECT_EQ(fish.runStart, 1);
    // Without a model the mouth is the fish's own point: it moved onto the lure.
    EXPECT_NEAR(fish.hookPosition.x, lure.position.x, 1e-5f);
    EXPECT_NEAR(fish.hookPosition.y, lure.position.y, 1e-5f);
    EXPECT_NEAR(fish.hookPosition.z, lure.position.z, 1e-5f);
    fish.active = 0;
  }
}

TEST_F(BehaviourTest, TheFirstRunHeadsAwayFromTheBoatWithinAQuarterTurnEitherSide) {
  float least = 1e9f, most = -1e9f;
  for (int i = 0; i < 200; ++i) {
    pole.hookedFish = nullptr;
    const float a = static_cast<float>(i) * 0.37f;
    Fish& fish = Placed(0, {std::sin(a) * 8.0f, -1, std::cos(a) * 8.0f});
    LureAt(fish.position);
    Advance(20);
    fish.Update(0.02f);  // the shared values of the step
    fish.TakeLure();
    const float relative = NormalizeAngleDegrees(fish.runHeading - FishFrame.boatHeading);
    const float away = relative < 0.0f ? relative + 360.0f : relative;  // 0..360 from the boat
    least = std::min(least, away);
    most = std::max(most, away);
    EXPECT_EQ(fish.previousRunHeading, fish.runHeading);
    EXPECT_EQ(fish.runStartTime, fish.lastRunChange);
    fish.active = 0;
  }
  EXPECT_GE(least, 112.5f - 1e-3f);
  EXPECT_LE(most, 247.5f + 1e-3f);
  EXPECT_LT(least, 120.0f) << "the draw spans the range";
  EXPECT_GT(most, 240.0f);
}

TEST_F(BehaviourTest, TheTakeStartsTheRodsFightFromRestAndItsLineAtTheFish) {
  pole.tip = {0.0f, 1.0f, -20.0f};
  pole.lineOut = 5.0f;  // shorter than the way to the fish
  pole.pull = {1, 2, 3};
  pole.slackFlag = true;  // left over from a fish lost on this cast
  pole.surfaceCooldown[1] = 4;
  Fish& fish = Placed(0, {0, -1, 0});
  LureAt({0.0f, -1.0f, 0.0f});
  Advance(20);
  fish.Update(0.02f);
  Advance(5000);
  fish.TakeLure();
  EXPECT_EQ(pole.hookedFish, &fish);
  EXPECT_EQ(pole.pull.x, 0.0f);
  EXPECT_EQ(pole.pull.y, 0.0f);
  EXPECT_FALSE(pole.slackFlag);
  EXPECT_LT(pole.slackTimer.Elapsed(0), 10u) << "the slack clock starts anew";
  EXPECT_EQ(pole.surfaceCooldown[1], 0);
  const float d = std::sqrt(fish.position.x * fish.position.x + (fish.position.y - 1.0f) * (fish.position.y - 1.0f) +
                            (fish.position.z + 20.0f) * (fish.position.z + 20.0f));
  EXPECT_NEAR(pole.lineOut, d, 1e-4f);
  EXPECT_EQ(pole.slack, 0.0f);
  EXPECT_FLOAT_EQ(pole.lastFree.z, fish.position.z);
  EXPECT_EQ(pole.obstruction, 0);
}

TEST_F(BehaviourTest, WhileAnotherFishIsHookedAFishAtTheLureRefuses) {
  Fish& hooked = Placed(0, {4, -1, 0});
  hooked.state = FISH_HOOKED;
  pole.hookedFish = &hooked;
  for (int i = 0; i < 20; ++i) {
    Fish& fish = Placed(0, {0, -1, 0});
    fish.state = fish.nextState = FISH_STRIKING;
    fish.strikeSpeed = 0.5f;
    LureAt({0.0f, -1.0f, 1.5f});  // not yet there
    Advance(20);
    fish.Update(0.02f);  // the shared values of the step
    fish.state = fish.nextState = FISH_STRIKING;
    fish.mode = FISH_MODE_NONE;
    fish.Attack();
    EXPECT_TRUE(fish.nextState == FISH_CRUISING || fish.nextState == FISH_FOLLOWING) << fish.nextState;
    EXPECT_EQ(fish.mode, FISH_MODE_PAUSING);
    EXPECT_EQ(pole.hookedFish, &hooked);
    fish.active = 0;
  }
}

TEST_F(BehaviourTest, AFollowingFishNearTheLureStrikesAndOneThatLosesItTurnsAway) {
  lure.lureClass = LURE_JIG;
  Fish& fish = Placed(0, {0, -1, 0});
  fish.state = fish.nextState = FISH_FOLLOWING;
  fish.followSpeed = 0.2f;
  fish.strikeSpeed = 0.6f;
  LureAt({0.0f, -1.0f, 0.5f});  // within half the follow range (2 m)
  Tick(fish);
  EXPECT_EQ(fish.nextState, FISH_STRIKING);
  EXPECT_EQ(fish.strikeOnce, 0);
  // The lure leaves its radius: it turns away and pauses.
  Fish& other = Placed(0, {0, -1, 0});
  other.state = other.nextState = FISH_FOLLOWING;
  LureAt({0.0f, -1.0f, 7.0f});
  Tick(other);
  EXPECT_EQ(other.nextState, FISH_CRUISING);
  EXPECT_EQ(other.mode, FISH_MODE_PAUSING);
}

// A striking fish off course turns on the spot at 0.01; one that faces the lure or moves at it goes
// at its strike speed, though its body still slides sideways from the turn.
TEST_F(BehaviourTest, AStrikingFishFacingTheLureSetsOffThoughItsBodyStillSlidesSideways) {
  struct Case {
    const char* what;
    float heading;      // degrees; the lure lies at heading 0
    Point3F velocity;   // m/s
    float cruise;
  };
  for (const Case c : {Case{"facing it, sliding sideways", 0.0f, {0.05f, 0.0f, 0.0f}, 0.6f},
                       Case{"facing it, at rest", 0.0f, {0.0f, 0.0f, 0.0f}, 0.6f},
                       Case{"swimming at it", 90.0f, {0.0f, 0.0f, 0.3f}, 0.6f},
                       Case{"facing away, sliding sideways", 180.0f, {0.05f, 0.0f, 0.0f}, 0.01f},
                       Case{"facing across, sliding across", 90.0f, {0.05f, 0.0f, 0.0f}, 0.01f}}) {
    SCOPED_TRACE(c.what);
    Fish& fish = Placed(0, {0, -1, 0});
    fish.strikeSpeed = 0.6f;
    fish.strikeOnce = 1;
    LureAt({0.0f, -1.0f, 3.0f});  // not yet there
    lure.speed = 0.0f;
    lure.velocity = {};
    fish.state = fish.nextState = FISH_STRIKING;
    fish.current = fish.wanted = {0.0f, c.heading, 0.0f};
    Advance(20);
    fish.Update(0.02f);  // the shared values of the step, taken before it moved
    fish.state = fish.nextState = FISH_STRIKING;
    fish.mode = FISH_MODE_NONE;
    fish.velocity = c.velocity;
    fish.Attack();
    EXPECT_EQ(fish.nextState, FISH_STRIKING);
    EXPECT_FLOAT_EQ(fish.cruiseSpeed, c.cruise);
    fish.active = 0;
  }
}

// ---- Bad input -------------------------------------------------------------------------------

TEST_F(BehaviourTest, AFishEngagedWithALureWithoutAModelRatesFollowsAndStrikesWithoutACrash) {
  ASSERT_TRUE(lure.shape == nullptr || lure.shape->clump == nullptr);
  lure.lureClass = LURE_SPINNER;
  lure.lureId = 30;
  Fish& fish = Placed(0, {0, -1, 0});  // not its favourite: it rates the lure first
  LureAt({0.0f, -1.0f, 2.5f});
  bool followed = false, struck = false;
  for (int i = 0; i < 1000 && pole.hookedFish == nullptr; ++i) {
    lure.position.z -= 0.004f;
    lure.speed = 0.2f;
    lure.velocity = {0.0f, 0.0f, -0.2f};
    lure.motionFlags = LURE_REEL_PULLS;
    Tick(fish);
    followed = followed || fish.state == FISH_FOLLOWING;
    struck = struck || fish.state == FISH_STRIKING;
  }
  EXPECT_TRUE(followed);
  EXPECT_TRUE(struck);
  EXPECT_EQ(pole.hookedFish, &fish);
  EXPECT_EQ(fish.state, FISH_HOOKED);
  // Without a lake scene there is no indicator, and nothing fails.
  RemoveStrikeIndicator();
  UpdateStrikeIndicator();
}

}  // namespace
