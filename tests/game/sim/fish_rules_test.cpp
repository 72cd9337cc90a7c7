// The rules a player feels in the fish and the fight: how long a hooked fish holds a run, its
// rolling bursts, the strike run that adds the lure's speed, the fish placed when the population is
// one short, the species that need structure, the light each species likes, and the sound of line
// paying out. None of them reads the fish body's mass or drags: they hold whatever the fight's
// thrust and body are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/sim/angler_fixture.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/population_fixture.h"
#include "game/sim/species.h"
#include "game/world/player.h"
#include "tools/gamedata/audioset.h"

namespace {

// ---- The fight's runs and bursts ---------------------------------------------------------------

class FightRunTest : public AnglerTest {
 protected:
  void SetUp() override {
    AnglerTest::SetUp();
    InstallFishBehaviour();
    lure.lureOut = 1;
    FishPopulationState.tickFlag = false;  // no jumps: they hold the run strength
  }
  // A fish that took the lure 30 m from the boat: hooked, the hook set, fresh.
  std::unique_ptr<Fish> Hooked() {
    auto fish = MakeFish(0.0f, -4.0f, 0.0f, FISH_HOOKED, FISH_HOOKED);
    fish->hookSet = 1;
    fish->stamina = 1000.0f;
    fish->runStart = 1;
    fish->runStartTime = fish->lastRunChange = fish->clock.Elapsed(0);
    pole.hookedFish = fish.get();
    FishFrame.waterLevel = 0.0f;
    FishFrame.waterDepth = 10.0f;
    FishFrame.boatHorizontalDistance = 30.0f;
    FishFrame.boatHeading = 0.0f;
    return fish;
  }
  // The fish's course chosen once a frame for `seconds` on a line of the tension; the times (ms)
  // at which it changed its run, and the frames in which a burst began.
  struct Course {
    std::vector<uint32_t> runChanges;
    std::vector<uint32_t> burstStarts;
    std::vector<uint32_t> burstLengths;  // ms, of the bursts that ended
  };
  Course Fight(Fish& fish, float tension, int seconds) {
    Course course;
    pole.tension = tension;
    float heading = fish.runHeading;
    bool bursting = false;
    for (int frame = 0; frame < seconds * 50; ++frame) {
      Advance(20);
      fish.ChooseFightRun();
      if (fish.runHeading != heading) course.runChanges.push_back(now);
      heading = fish.runHeading;
      const bool burst = fish.burstTimer.Remaining(0) > 0;
      if (burst && !bursting) course.burstStarts.push_back(now);
      if (!burst && bursting) course.burstLengths.push_back(now - course.burstStarts.back());
      bursting = burst;
    }
    return course;
  }
};

TEST_F(FightRunTest, AHookedFishHoldsEachRunForOneAndAHalfToFiveSeconds) {
  for (const float tension : {0.0f, 2.0f}) {
    SCOPED_TRACE(tension);
    auto fish = Hooked();
    const Course course = Fight(*fish, tension, 120);
    ASSERT_GE(course.runChanges.size(), 24u) << "a run at least every 5 s for two minutes";
    uint32_t shortest = UINT32_MAX, longest = 0;
    for (size_t k = 1; k < course.runChanges.size(); ++k) {
      const uint32_t held = course.runChanges[k] - course.runChanges[k - 1];
      shortest = std::min(shortest, held);
      longest = std::max(longest, held);
    }
    EXPECT_GE(shortest, 1500u) << "no run changes sooner than 1.5 s";
    EXPECT_LE(longest, 5020u) << "none is held longer than 5 s (and a frame)";
    // The holds spread over the range: not all short, not all long.
    EXPECT_LT(shortest, 2500u);
    EXPECT_GT(longest, 4000u);
  }
}

TEST_F(FightRunTest, AFreshHookedFishMakesRollingBurstsOfTwoSecondsOrMoreAndATiredOneNone) {
  const struct {
    float stamina;
    bool bursts;
  } cases[] = {{1000.0f, true}, {150.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamina);
    FishRandom.Seed(4242);
    auto fish = Hooked();
    fish->stamina = c.stamina;
    const Course course = Fight(*fish, 2.0f, 120);
    if (!c.bursts) {
      EXPECT_TRUE(course.burstStarts.empty());
      continue;
    }
    // A burst in about one run in five: a handful in two minutes.
    EXPECT_GE(course.burstStarts.size(), 2u);
    EXPECT_LE(course.burstStarts.size(), course.runChanges.size() / 2);
    // Each lasts its run, and two seconds at least.
    ASSERT_FALSE(course.burstLengths.empty());
    for (const uint32_t length : course.burstLengths) EXPECT_GE(length, 2000u);
    EXPECT_GE(std::fabs(fish->rollSign), 1.0f);
    EXPECT_LE(std::fabs(fish->rollSign), 2.0f);
  }
}

TEST_F(FightRunTest, ABurstingHookedFishRollsWithItsTailBeat) {
  auto fish = Hooked();
  fish->position = {0.0f, -4.0f, 0.0f};
  fish->rollSign = 1.5f;
  fish->burstTimer.limit = 3000;
  fish->burstTimer.Elapsed(1);
  float most = 0.0f;
  for (int frame = 0; frame < 100; ++frame) {
    pole.pull = {};
    Step(*fish, 1);
    if (fish->burstTimer.Remaining(0) > 0) most = std::max(most, std::fabs(fish->current.z));
  }
  EXPECT_GT(most, 20.0f) << "degrees of roll in a burst";
}

// ---- The strike run ----------------------------------------------------------------------------

using StrikeRunTest = BuiltPopulationTest;

TEST_F(StrikeRunTest, ABassStrikingAtALureOfTwoTenthsOfAMetreASecondOrMoreAddsItsSpeedToItsRun) {
  enum StrikeStage { FOLLOW, ATTACK };
  const struct {
    StrikeStage step;
    int32_t species;
    float lureSpeed;
    float run;  // the strike speed is 0.6
  } cases[] = {
      {FOLLOW, 0, 0.0f, 0.6f},   {FOLLOW, 0, 0.19f, 0.6f},  {FOLLOW, 0, 0.2f, 0.8f},  {FOLLOW, 0, 0.5f, 1.1f},
      {ATTACK, 0, 0.19f, 0.6f},  {ATTACK, 0, 0.2f, 0.8f},   {ATTACK, 0, 0.5f, 1.1f},  {ATTACK, 1, 0.3f, 0.9f},
      {FOLLOW, 4, 0.5f, 0.6f},   {ATTACK, 4, 0.5f, 0.6f},  // a pike strikes at its own speed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step == FOLLOW ? "following" : "striking") + " species " + std::to_string(c.species) +
                 " at " + std::to_string(c.lureSpeed));
    Fish& fish = OwnFish(c.species, {0.0f, -1.0f, 0.0f});
    fish.baseAttractionRadius = fish.attractionRadius = 6.0f;
    fish.followSpeed = 0.05f;
    fish.strikeSpeed = 0.6f;
    fish.strikeOnce = 1;
    fish.current = fish.wanted = {};
    ShowLure({0.0f, -1.0f, c.step == FOLLOW ? 0.5f : 3.0f}, LURE_JIG, c.lureSpeed);
    const int32_t state = c.step == FOLLOW ? FISH_FOLLOWING : FISH_STRIKING;
    fish.state = fish.nextState = state;
    Advance(20);
    fish.Update(0.02f);  // the shared values of the step
    fish.state = fish.nextState = state;
    fish.mode = FISH_MODE_NONE;
    fish.velocity = {};
    if (c.step == FOLLOW) {
      fish.Follow();
    } else {
      fish.Attack();
    }
    EXPECT_EQ(fish.nextState, FISH_STRIKING);
    EXPECT_NEAR(fish.cruiseSpeed, c.run, 1e-5f);
    fish.active = 0;
  }
}

// ---- Placing the population --------------------------------------------------------------------

class PlacementRulesTest : public PopulationTest {};

FishStat RulesRow(int32_t species, int32_t share) { return FishStat{species, 12.0f, 8.0f, 3.0f, share}; }

// The first species of that structure preference.
int32_t SpeciesPreferring(int32_t preference) {
  for (int32_t s = 0; s <= 32; ++s) {
    const SpeciesInfo* info = GetSpecies(s);
    if (info != nullptr && info->structurePreference == preference) return s;
  }
  return -1;
}

TEST_F(PlacementRulesTest, AsManyFishArePlacedAsThePopulationAboutTheBoatIsShort) {
  UseLake({RulesRow(9, 100)});  // channel catfish: open water, always a spot on the flat lake
  MakePopulation();
  Build();
  ASSERT_GT(population->fish.count, 0);
  const struct {
    int32_t shortBy;  // fish under the count wanted; 0: none kept
    int32_t placed;   // -1: all wanted
  } cases[] = {{1, 1}, {2, 2}, {0, -1}, {-1, 0}, {-5, 0}};
  for (const auto& c : cases) {
    for (int32_t k = 0; k < population->fish.count; ++k) population->fish[k]->active = 0;
    // The count wanted, drawn as SpawnDespawn will draw it.
    const TBRandom32 before = population->random;
    const int32_t wanted = population->CountFishToPlace();
    population->random = before;
    const int32_t kept = c.shortBy == 0 ? 0 : wanted - c.shortBy;
    population->SpawnDespawn(kept);
    EXPECT_EQ(ActiveCount(), c.placed < 0 ? wanted : c.placed) << "short by " << c.shortBy << " of " << wanted;
  }
}

TEST_F(PlacementRulesTest, ASpeciesLeavesTheDrawWhereNoPlaceOfTheKindItNeedsIsNear) {
  const struct {
    int32_t preference;  // 0 open water, 1 flagged, 2 plain, 3 either
    bool flagged, plain;  // places near the boat
    bool drawn;
  } cases[] = {
      {0, false, false, true}, {3, false, false, false}, {3, true, false, true},  {3, false, true, true},
      {1, false, false, false}, {1, false, true, false}, {1, true, false, true},  {2, false, false, false},
      {2, true, false, false}, {2, false, true, true},
  };
  for (const auto& c : cases) {
    const int32_t species = SpeciesPreferring(c.preference);
    if (species < 0) continue;  // no species of that preference
    SCOPED_TRACE("preference " + std::to_string(c.preference) + " species " + std::to_string(species) + " flagged " +
                 std::to_string(c.flagged) + " plain " + std::to_string(c.plain));
    UseLake({RulesRow(species, 100)});
    MakePopulation();
    population->rows[0] = RulesRow(species, 100);
    population->flaggedPlaces = c.flagged ? 1 : 0;
    population->plainPlaces = c.plain ? 1 : 0;
    population->rowWeight[0] = 100;
    population->ScoreSpecies();
    EXPECT_EQ(population->rowWeight[0] > 0, c.drawn) << population->rowWeight[0];
  }
}

// The lighting slots each species likes (+25) and shuns (-25), slots 0 (brightest) to 4.
TEST_F(PlacementRulesTest, EachSpeciesGainsAndLosesWeightInTheLightingSlotsOfItsConditionRow) {
  const char* const liking[33] = {
      ".++..", "++.--", ".+.--", "++.--", ".++.-", ".++.-", ".++.-", "++..-", "..++-", "..+.-", "++.--",
      "..++.", ".++.+", "-..++", "--..+", "..++-", ".+..-", ".++.-", "..++-", "..++.", "++.--", "-..++",
      "++.--", "+..--", "++.--", ".++.-", ".++.-", "-.++.", ".++.-", "++..-", "++..-", "+...-", "..++-",
  };
  Lake& lake = UseLake({});
  lake.weather = 1;  // cloudy: the sunny-midday terms do not read the slot
  const auto term = [](char c) { return c == '+' ? 25 : c == '-' ? -25 : 0; };
  for (int32_t species = 0; species <= 32; ++species) {
    lake.lightingSlot = 0;
    const int32_t base = ScoreSpeciesTerms(species, 5.0f, true, true);
    for (int32_t slot = 1; slot <= 4; ++slot) {
      lake.lightingSlot = slot;
      EXPECT_EQ(ScoreSpeciesTerms(species, 5.0f, true, true) - base, term(liking[species][slot]) - term(liking[species][0]))
          << "species " << species << " in slot " << slot;
    }
  }
}

// ---- The rod's sounds --------------------------------------------------------------------------

// What the data set's sound of that id is.
std::string RulesSoundOf(int id) {
  for (const AudioSetSound& sound : AudioSetSounds()) {
    if (sound.id == id) return sound.what;
  }
  return "no sound " + std::to_string(id);
}

class PayoutTest : public AnglerTest {};

TEST_F(PayoutTest, LinePayingOutPlaysThePayoutSoundOfTheRodsReel) {
  const struct {
    int32_t model;
    const char* sound;
  } cases[] = {{POLE_MODEL_SPINNING, "line paying out, spinning reel"}, {POLE_MODEL_CASTING, "line paying out, casting reel"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    Pole& p = NewRod(c.model);
    auto fish = HookFish(4.0f);
    lure.lureOut = 1;
    lure.position = {p.tip.x, p.tip.y, p.tip.z + 2.0f};
    angler->action = FISHERMAN_LURE_OUT;
    angler->reeling = true;
    p.lineOut = 2.0f;
    Played();
    for (int i = 0; i < 10; ++i) {
      fish->position.z += 0.3f;  // a run away from the boat
      fish->UpdateBodyBounds();
      p.Update(0.02f);
    }
    std::vector<std::string> heard;
    for (const int id : Played()) {
      const std::string what = RulesSoundOf(id);
      if (std::find(heard.begin(), heard.end(), what) == heard.end()) heard.push_back(what);
    }
    EXPECT_NE(std::find(heard.begin(), heard.end(), c.sound), heard.end());
    for (const std::string& what : heard) EXPECT_EQ(what.find("jumping"), std::string::npos) << what;
    p.hookedFish = nullptr;
  }
}

}  // namespace

// The count wanted scales forty fish (A0 0) by the weight left to draw over the lake's shares and
// rounds to the nearest fish, a half down. The kept row is bait fish, which score nothing, by flagged
// structure; the other row wants plain structure, none is near, and leaves the draw.
TEST_F(PlacementRulesTest, TheNumberToPlaceRoundsTheScaledCountToTheNearestFish) {
  const int32_t plainOnly = SpeciesPreferring(2);
  ASSERT_GE(plainOnly, 0);
  ASSERT_EQ(GetSpecies(SPECIES_BAIT_FISH)->structurePreference, 1);
  const struct {
    int32_t kept, left;  // shares of the drawn and the left-out row
    int32_t count;       // before the random addition
  } cases[] = {
      {5, 1, 33},   // 40 x 5/6 = 33.33
      {7, 1, 35},   // 35 exactly
      {15, 1, 37},  // 37.5: a half stays down
      {6, 1, 34},   // 34.29
      {11, 1, 37},  // 36.67 up
      {9, 1, 36},   // 36 exactly
      {17, 3, 34},  // 34 exactly
      {13, 2, 35},  // 34.67 up
  };
  UseLake({RulesRow(SPECIES_BAIT_FISH, 1), RulesRow(plainOnly, 1)});
  MakePopulation();
  population->flaggedPlaces = 1;
  population->plainPlaces = 0;
  for (const auto& c : cases) {
    population->rows[0] = RulesRow(SPECIES_BAIT_FISH, c.kept);
    population->rows[1] = RulesRow(plainOnly, c.left);
    TBRandom32 next = population->random;
    const int32_t added = static_cast<int32_t>(next.Random(20));
    const int32_t n = population->CountFishToPlace();
    EXPECT_EQ(n - added, c.count) << c.kept << " of " << c.kept + c.left << ", random " << added;
  }
}

// The reach for the lure: ((r + 4) x a / 21 + 1) ft with assistance value 3 at 100, r in 0..4 and
// a = 14..21 less three a lighting slot and the weather; the least and the most a placed fish gets.
TEST_F(PlacementRulesTest, APlacedFishsReachShrinksByAThreeInTwentyOneShareForEachLightingSlot) {
  Lake& lake = UseLake({});
  MakePopulation();
  population->built = true;
  for (int32_t k = 0; k < 20; ++k) OwnFish(SPECIES_BAIT_FISH, {});
  for (float& a : ThePlayer.assistance) a = 100.0f;
  const struct {
    int32_t lighting, weather;
  } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {1, 1}, {2, 2}, {4, 2}};
  for (const auto& c : cases) {
    lake.lightingSlot = c.lighting;
    lake.weather = c.weather;
    const float least = (4.0f * static_cast<float>(14 - 3 * c.lighting - c.weather) / 21.0f + 1.0f) * POPULATION_FEET;
    const float most = (8.0f * static_cast<float>(21 - 3 * c.lighting - c.weather) / 21.0f + 1.0f) * POPULATION_FEET;
    float seenLeast = 1e9f, seenMost = -1.0f;
    for (int32_t batch = 0; batch < 40; ++batch) {
      for (int32_t k = 0; k < population->fish.count; ++k) population->fish[k]->active = 0;
      int32_t count = 20;
      population->UpdateFishActivity(count, -1, -1);
      for (int32_t k = 0; k < population->fish.count; ++k) {
        const Fish& f = *population->fish[k];
        if (!f.active) continue;
        seenLeast = std::min(seenLeast, f.attractionRadius);
        seenMost = std::max(seenMost, f.attractionRadius);
      }
    }
    EXPECT_NEAR(seenLeast, least, 1e-4f) << "slot " << c.lighting << " weather " << c.weather;
    EXPECT_NEAR(seenMost, most, 1e-4f) << "slot " << c.lighting << " weather " << c.weather;
  }
}
