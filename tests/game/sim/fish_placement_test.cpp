/*
 * These tests check how the fish population is built and placed. They cover the fish count bounded
 * by the player's assistance value, the temperature and depth score terms for each species, weight
 * draws and their three bands, and bait fish. They also cover how many fish a place holds, spots
 * rejected as too shallow, drawing rows by weight, gathering places near the boat, forgetting a
 * removed object, and length derived from weight. Most tests first describe the lake with UseLake
 * and AddPlace, then call MakePopulation, and only then drive the population's members.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/sim/fishpopulation.h"
#include "game/sim/population_fixture.h"
#include "game/sim/species.h"
#include "game/world/player.h"

namespace {

// Distances are written as feet times this unit; for example, 10 ft is 10 * kPlacementFoot.
constexpr float kPlacementFoot = POPULATION_FEET;

// The share comes last here but is stored after the three weights, so callers can leave the
// weights at their defaults of 12, 8 and 3.
FishStat PlaceRow(int32_t species, int32_t share, float record = 12.0f, float big = 8.0f, float average = 3.0f) {
  return FishStat{species, record, big, average, share};
}

}  // namespace

// For each assistance value, every lake is drawn 200 times and each count must stay within the
// value's bounds. Across all lakes, the least count must reach lo and the most must reach hi. For
// example, A0 50 gives 20 to 75, and the bounds narrow as A0 rises.
TEST_F(PopulationTest, TheNumberToPlaceStaysWithinTheBoundsOfTheAssistanceValue) {
  struct Bounds {
    float a0;
    int32_t lo, hi;
  };
  const std::vector<Bounds> bounds = {{0.0f, 30, 100}, {50.0f, 20, 75}, {100.0f, 10, 50}};
  // Shares against scores: tiny shares with large scores want many fish, a lake whose rows the
  // places rule out wants none.
  const std::vector<std::vector<FishStat>> lakes = {
      {PlaceRow(9, 1), PlaceRow(16, 1), PlaceRow(30, 1)}, {PlaceRow(9, 100)}, {PlaceRow(0, 100)}, {}};
  for (const Bounds& b : bounds) {
    int32_t least = 1000, most = -1;
    for (const auto& rows : lakes) {
      UseLake(rows);
      MakePopulation();
      // The assistance value is set after the population is made but before fish are spawned, and
      // all three entries get the same value.
      for (int i = 0; i < 3; ++i) ThePlayer.assistance[i] = b.a0;
      population->SpawnFish();
      for (int draw = 0; draw < 200; ++draw) {
        const int32_t n = population->CountFishToPlace();
        ASSERT_GE(n, b.lo) << b.a0;
        ASSERT_LE(n, b.hi) << b.a0;
        least = std::min(least, n);
        most = std::max(most, n);
      }
    }
    EXPECT_EQ(least, b.lo) << "an empty lake wants the least, A0 " << b.a0;
    EXPECT_EQ(most, b.hi) << "high scores on small shares want the most, A0 " << b.a0;
  }
}

TEST_F(PopulationTest, TheTemperatureTermsOfTheSpecies) {
  struct Case {
    int32_t species, temperature, term;
  };
  // Species 0 scores +25 at 68 and 78 and 0 at 67 and 79. It also scores -25 at 49 and 91 but 0 at
  // 50 and 90, so cold past its lower limit counts against it as well as heat.
  const std::vector<Case> cases = {
      {0, 68, 25},  {0, 78, 25},  {0, 67, 0},   {0, 79, 0},   {0, 49, -25}, {0, 50, 0},  {0, 91, -25}, {0, 90, 0},
      {1, 60, 25},  {1, 81, -25}, {1, 80, 0},   {3, 57, 25},  {3, 91, -25}, {5, 75, 25}, {5, 100, 0},  {8, 80, 25},
      {8, 81, -25}, {13, 60, 25}, {13, 66, 0},  {14, 85, 25}, {22, 62, 25}, {22, 61, 0}, {26, 76, -25}, {26, 75, 0},
      {28, 69, 25}, {28, 70, 0},  {31, 50, 25}, {31, 91, -25}, {32, 70, 25}, {32, 40, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ScoreTemperature(c.species, c.temperature), c.term) << c.species << " at " << c.temperature;
  EXPECT_EQ(ScoreTemperature(33, 70), 0) << "bait fish score nothing";
  EXPECT_EQ(ScoreTemperature(34, 70), 0);
  EXPECT_EQ(ScoreTemperature(99, 70), 0);
}

// Every species' liked band (+25 at both ends, nothing just outside) and the heat it shuns (-25
// only past it).
TEST_F(PopulationTest, EachSpeciesLikesItsBandOfWaterTemperatureAndShunsTheHeatAboveItsLimit) {
  // A hot limit of zero marks a species with no heat it shuns.
  constexpr int32_t kNone = 0;
  struct Row {
    int32_t lo, hi, hot;
  };
  // The rows are indexed by species 0 to 32 and give the liked band's low and high ends and the
  // hot limit.
  const Row rows[33] = {
      {68, 78, 90},    {60, 70, 80}, {65, 70, 80}, {55, 60, 90},    {65, 70, 80},    {75, 80, kNone}, {60, 75, kNone},
      {55, 65, kNone}, {75, 80, 80}, {65, 80, kNone}, {60, 70, kNone}, {65, 70, kNone}, {65, 70, kNone},
      {60, 65, kNone}, {75, 85, kNone}, {55, 70, kNone}, {65, 70, 80}, {60, 65, 80}, {75, 80, kNone},
      {75, 80, kNone}, {55, 65, 80}, {65, 70, 80}, {62, 70, 80}, {55, 60, kNone}, {55, 65, 80},
      {65, 70, 80},    {60, 65, 75}, {70, 80, kNone}, {62, 69, 90}, {50, 55, 90}, {50, 55, 90},
      {50, 55, 90},    {70, 80, kNone},
  };
  for (int32_t species = 0; species < 33; ++species) {
    SCOPED_TRACE("species " + std::to_string(species));
    const Row& r = rows[species];
    // If the band's top were past the hot limit, +25 and -25 would both apply there and cancel to
    // 0.
    const int32_t hotAtTop = r.hot != kNone && r.hi > r.hot ? -25 : 0;
    EXPECT_EQ(ScoreTemperature(species, r.lo), 25);
    EXPECT_EQ(ScoreTemperature(species, r.hi), 25 + hotAtTop);
    EXPECT_EQ(ScoreTemperature(species, r.lo - 1), 0);
    // One degree above the band scores -25 only when it is past the hot limit. Species 8 (band 75
    // to 80, limit 80) gives -25 at 81, matching the spot case above.
    EXPECT_EQ(ScoreTemperature(species, r.hi + 1), r.hot != kNone && r.hi + 1 > r.hot ? -25 : 0);
    if (r.hot != kNone) {
      // At the limit itself the score is +25 only if the limit lies inside the band. Species 8
      // scores 25 at 80, while species 0, with its limit of 90 above its band, scores 0 there.
      EXPECT_EQ(ScoreTemperature(species, r.hot), r.hot <= r.hi ? 25 : 0);
      EXPECT_EQ(ScoreTemperature(species, r.hot + 1), -25);
    } else {
      EXPECT_EQ(ScoreTemperature(species, 200), 0) << "no heat too much";
    }
  }
}

TEST_F(PopulationTest, TheLargemouthDepthTermsFireUnderTheirConditions) {
  Lake& lake = UseLake({});
  struct Case {
    float feet;
    int32_t temperature, season, weather;
    int32_t term;
  };
  const std::vector<Case> cases = {
      {6, 70, 0, 1, 25},   // deeper than 5 ft, 68..78, spring, cloudy
      {4.9f, 70, 0, 1, 0},  // not deeper than 5 ft
      {6, 70, 2, 1, 0},    // autumn
      {11, 70, 2, 0, 25},  // deeper than 10 ft, sunny, any season
      {9, 70, 2, 0, 0},
      {21, 60, 1, 0, 25},  // deeper than 20 ft, 55..68, summer, sunny
      {21, 60, 1, 1, 0},   // cloudy
      {31, 80, 3, 1, 25},  // deeper than 30 ft, 78 and up
      {29, 80, 3, 1, 0},
      {16, 50, 3, 2, 25},  // 15..60 ft below 56
      {61, 50, 3, 2, 0},
      {18, 86, 3, 2, 25},  // just below the reference depth in hot water
      {21, 86, 3, 2, 0},
  };
  // Each pair of cases changes one condition from its neighbour, so one term is shown firing and
  // then failing.
  for (const Case& c : cases) {
    lake.waterTemperature = static_cast<int16_t>(c.temperature);
    lake.season = c.season;
    lake.weather = c.weather;
    // Depth is passed in population units, so 6 ft becomes 6 * kPlacementFoot.
    EXPECT_EQ(ScoreDepthTerm(0, c.feet * kPlacementFoot), c.term) << c.feet << " ft at " << c.temperature;
  }
}

TEST_F(PopulationTest, TheDecidedDepthTermsAndTheWhiteBassWindRule) {
  // Every depth case below shares 70 degrees, season 1 and hour 12.
  Lake& lake = UseLake({});
  lake.waterTemperature = 70;
  lake.season = 1;
  lake.hour = 12;
  struct Case {
    int32_t species;
    float feet;
    int32_t term;
  };
  const std::vector<Case> cases = {
      {1, 3, -25}, {1, 12, 25}, {5, 8, 25},  {5, 30, -25}, {9, 12, 25}, {11, 40, -25}, {17, 20, 25},
      {20, 10, 25}, {24, 3, -25}, {25, 40, 0}, {30, 55, 25}, {30, 10, -25}, {2, 25, 25}, {32, 10, 25},
  };
  for (const Case& c : cases) EXPECT_EQ(ScoreDepthTerm(c.species, c.feet * kPlacementFoot), c.term) << c.species << " at " << c.feet;
  // White Bass: +25 in 5 ft or less when the wind value is above 15, or in low light.
  lake.weather = 2;
  lake.lightingSlot = 0;
  lake.season = 3;
  // The calm score is taken as the baseline. Each later score is compared with it, so that only
  // the terms the wind and the hour add are tested.
  const int32_t calm = ScoreSpeciesTerms(2, 4.0f * kPlacementFoot, false, false);
  lake.windValue = 20.0f;
  EXPECT_EQ(ScoreSpeciesTerms(2, 4.0f * kPlacementFoot, false, false), calm + 25);
  EXPECT_EQ(ScoreSpeciesTerms(2, 6.0f * kPlacementFoot, false, false), calm) << "deeper than 5 ft";
  lake.windValue = 10.0f;
  lake.hour = 7;
  // With the wind down to 10 and the hour at 7, depth no longer matters: 30 ft gains both the
  // rule's 25 and a light term's 25.
  EXPECT_EQ(ScoreSpeciesTerms(2, 30.0f * kPlacementFoot, false, false), calm + 25 + 25) << "low light: the rule and its light term";
}

TEST_F(PopulationTest, WeightsLieBetweenTheMinimumAndTheRecordInBandsOfTwentyFiftyAndThirtyPercent) {
  struct RowCase {
    FishStat row;
    float record;  // as adjusted
  };
  const std::vector<RowCase> rows = {
      {PlaceRow(0, 10, 12.0f, 8.0f, 3.0f), 12.0f},
      {PlaceRow(4, 10, 30.0f, 20.0f, 1.0f), 30.0f},    // average under the minimum: 5 lb
      {PlaceRow(9, 10, 6.0f, 2.0f, 4.0f), 9.0f},       // big catch under the average: 6, record 9
      {PlaceRow(17, 10, 0.0f, 0.0f, 0.0f), 2.25f},     // all zero: 1, 1.5, 2.25
      {PlaceRow(34, 10, 0.0f, 0.0f, 0.0f), 2.25f},     // minimum 0 and nothing: 0 / 0 before
      {PlaceRow(6, 10, -4.0f, NAN, INFINITY), 2.25f},  // nothing usable
  };
  UseLake({});
  MakePopulation();
  for (const RowCase& c : rows) {
    // Each case overwrites row 0, which is the row DrawWeight(0) reads.
    population->rows[0] = c.row;
    const float minimum = GetSpecies(c.row.SubType)->minimumWeight;
    int bands[3] = {};
    for (int i = 0; i < 10000; ++i) {
      const FishWeightDraw d = population->DrawWeight(0);
      ASSERT_TRUE(std::isfinite(d.weight)) << c.row.SubType;
      ASSERT_GE(d.weight, minimum) << c.row.SubType;
      ASSERT_GT(d.weight, 0.0f) << c.row.SubType;
      // The factor 1.0001 allows float rounding at the record itself.
      ASSERT_LE(d.weight, c.record * 1.0001f) << c.row.SubType;
      ASSERT_GE(d.band, 0);
      ASSERT_LE(d.band, 2);
      ++bands[d.band];
    }
    // Only the plain species 0 row checks the band split, about 20, 50 and 30 percent of 10000
    // draws.
    if (c.row.SubType == 0) {
      EXPECT_NEAR(bands[0], 2000, 200);
      EXPECT_NEAR(bands[1], 5000, 250);
      EXPECT_NEAR(bands[2], 3000, 250);
    }
  }
}

TEST_F(PopulationTest, BaitFishWeighAFifteenthOfAPoundAndPlaceInOpenWater) {
  UseLake({});
  MakePopulation();
  // With the population marked built, one activation pass is enough to place the inactive bait
  // fish and keep the count at 1.
  population->built = true;
  Fish& bait = OwnFish(SPECIES_BAIT_FISH, {});
  bait.active = 0;
  int32_t count = 1;
  population->UpdateFishActivity(count, -1, -1);
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(bait.active);
  EXPECT_FLOAT_EQ(bait.weight, 0.15f);
  EXPECT_EQ(bait.species, SPECIES_BAIT_FISH);
  // The cube root gives about 4.04, which over 12 is about 0.34 ft, below the half-foot floor that
  // other species are held to.
  EXPECT_NEAR(bait.length, std::cbrt(0.15f / 0.00227583f) / 12.0f * kPlacementFoot, 1e-5) << "not held to half a foot";
}

TEST_F(PopulationTest, WithTheHighestAssistanceValueAPlaceHoldsAtMostOneFish) {
  UseLake({PlaceRow(0, 50), PlaceRow(6, 50)});
  // Five places stand 9 apart along x from -18 to 18, with the second argument alternating between
  // 0 and 1.
  for (int i = 0; i < 5; ++i) AddPlace({static_cast<float>(i) * 9.0f - 18.0f, -5.0f, -10.0f}, i % 2);
  for (float& a : ThePlayer.assistance) a = 100.0f;
  MakePopulation();
  Build();
  int32_t placed = 0;
  for (int32_t k = 0; k < population->places.count; ++k) {
    EXPECT_LE(population->places[k].fishCount, 1) << k;
    placed += population->places[k].fishCount;
  }
  EXPECT_GT(placed, 0);
  // Every active fish must be counted at some place, so no fish is placed away from the places.
  EXPECT_EQ(ActiveCount(), placed) << "the structure species wait at places only";
}

TEST_F(PopulationTest, ALowAssistanceValuePutsUpToFiveFishAtAPlaceNearItsStructure) {
  UseLake({PlaceRow(0, 100)});
  // A single place with a box of 1 on each side must draw five fish, family 0.
  TestPlace& weed = AddPlace({10.0f, -5.0f, -10.0f}, 0, {1.0f, 1.0f, 1.0f});
  MakePopulation();
  Build();
  ASSERT_EQ(population->places.count, 1);
  EXPECT_EQ(population->places[0].fishCount, 5);
  EXPECT_EQ(population->places[0].family, 0);
  for (int32_t k = 0; k < population->fish.count; ++k) {
    const Fish& f = *population->fish[k];
    if (!f.active) continue;
    EXPECT_EQ(f.target.structure, &weed);
    // This is the horizontal distance from the place's centre at x 10, z -10, which must lie
    // within the box, the fish's length and 1.5.
    EXPECT_LT(std::hypot(f.position.x - 10.0f, f.position.z + 10.0f), 1.0f + f.length + 1.5f) << "beside the box";
  }
}

TEST_F(PopulationTest, AShallowSpotFailsAndAFishWithoutASpotStaysInactive) {
  UseLake({PlaceRow(9, 100)});
  MakePopulation();
  population->SpawnFish();
  population->built = true;
  // A lambda with no capture cannot see a local variable, so the probe counter is static, and it
  // is reset before use.
  static int probes;
  probes = 0;
  FishLake.WaterDepth = [](const Point3F&) {
    ++probes;
    return 0.6f;  // just under 2 ft
  };
  int32_t count = 3;
  population->UpdateFishActivity(count, 0, -1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ActiveCount(), 0);
  // Three fish with ten attempts each, all failing at 0.6, give 30 probes and a count of 0. At
  // 0.61 all three are placed.
  EXPECT_EQ(probes, 30) << "ten attempts a fish";
  FishLake.WaterDepth = [](const Point3F&) { return 0.61f; };
  count = 3;
  population->UpdateFishActivity(count, 0, -1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(ActiveCount(), 3);
}

TEST_F(PopulationTest, DrawRowsNeverDrawsARowOfWeightZero) {
  UseLake({});
  MakePopulation();
  int32_t counts[POPULATION_ROWS];
  int32_t order[POPULATION_ROWS + 1];
  // Only rows 1 and 4 get weight, 5 and 1, so about one draw in six (500 of 3000) goes to row 4.
  for (int32_t& w : population->rowWeight) w = 0;
  population->rowWeight[1] = 5;
  population->rowWeight[4] = 1;
  population->DrawRows(3000, counts, order);
  EXPECT_EQ(counts[0], 0) << "a first row of weight 0";
  EXPECT_EQ(counts[1] + counts[4], 3000);
  EXPECT_NEAR(counts[4], 500, 100);
  // The order lists the drawn rows and then 99, and it has room for the 99 after every row.
  EXPECT_EQ(order[2], 99);
  EXPECT_TRUE((order[0] == 1 && order[1] == 4) || (order[0] == 4 && order[1] == 1));
  for (int32_t& w : population->rowWeight) w = 0;
  population->DrawRows(50, counts, order);
  for (int32_t c : counts) EXPECT_EQ(c, 0) << "nothing drawn from nothing";
  EXPECT_EQ(order[0], 99);
}

TEST_F(PopulationTest, ABoatThatHasNotMovedCollectsEveryPlaceWithinAHundredTwentyFeetAsNew) {
  UseLake({});
  const Point3F b = boat.position;
  // The places lie at 10, 80, 119 and 125 ft, with the 30 ft one excluded by its flag. The first
  // pass keeps three: one flagged (second argument 1) and two plain.
  AddPlace({b.x + 10.0f * kPlacementFoot, -5.0f, b.z}, 1);
  AddPlace({b.x, -5.0f, b.z + 80.0f * kPlacementFoot}, 0);
  AddPlace({b.x - 119.0f * kPlacementFoot, -5.0f, b.z}, 0);
  AddPlace({b.x + 125.0f * kPlacementFoot, -5.0f, b.z}, 0);   // too far
  AddPlace({b.x, -5.0f, b.z - 30.0f * kPlacementFoot}, OBJECT_NO_WALKS);  // excluded
  MakePopulation();
  population->centre = b;
  population->CollectPlaces();
  EXPECT_EQ(population->places.count, 3);
  EXPECT_EQ(population->flaggedPlaces, 1);
  EXPECT_EQ(population->plainPlaces, 2);
  // Moved 60 ft: the places still in reach of the old centre are not new.
  boat.position.x += 60.0f * kPlacementFoot;
  population->CollectPlaces();
  EXPECT_EQ(population->places.count, 1) << "only the far one is new";
  EXPECT_EQ(population->plainPlaces + population->flaggedPlaces, 3);
}

TEST_F(PopulationTest, AnObjectTakenAwayIsForgottenByItsPlaceAndItsFishAndByNoOther) {
  UseLake({});
  const Point3F b = boat.position;
  TestPlace& gone = AddPlace({b.x + 10.0f * kPlacementFoot, -5.0f, b.z}, 1);
  TestPlace& kept = AddPlace({b.x, -5.0f, b.z + 20.0f * kPlacementFoot}, 0);
  MakePopulation();
  population->centre = b;
  population->CollectPlaces();
  ASSERT_EQ(population->places.count, 2);
  Fish& atGone = OwnFish(0, gone.centre);
  Fish& atKept = OwnFish(0, kept.centre);
  atGone.target.structure = &gone;
  atKept.target.structure = &kept;
  atGone.target.has = atKept.target.has = 1;

  // Clearing the removed object must empty both its place's structure and the fish aimed at it,
  // and must leave the other place and fish as they were.
  population->ClearFishTarget(&gone);
  int32_t keptPlaces = 0;
  for (int32_t k = 0; k < population->places.count; ++k) {
    EXPECT_NE(population->places[k].structure, &gone) << k;
    if (population->places[k].structure == &kept) ++keptPlaces;
  }
  EXPECT_EQ(keptPlaces, 1) << "the other place keeps its structure";
  EXPECT_EQ(atGone.target.structure, nullptr);
  EXPECT_EQ(atGone.target.has, 0);
  EXPECT_EQ(atKept.target.structure, &kept);
  EXPECT_EQ(atKept.target.has, 1);
}

TEST_F(PopulationTest, AFishsLengthFollowsItsWeightWithinHalfAFootAndFiveFeet) {
  UseLake({});
  MakePopulation();
  struct Case {
    int32_t species;
    float weight;
    float feet;
  };
  // The length is the cube root of the weight over a per-species coefficient, divided by 12, in
  // feet, held between 0.5 and 5. So 0.05 lb and 0 lb give 0.5, and 2000 lb gives 5.
  const std::vector<Case> cases = {
      {0, 4.0f, std::cbrt(4.0f / 0.00104774f) / 12.0f},
      {4, 12.0f, std::cbrt(12.0f / 0.000254629f) / 12.0f},
      {11, 0.05f, 0.5f},  // would be shorter
      {25, 2000.0f, 5.0f},  // would be longer
      {9, 0.0f, 0.5f},
  };
  for (const Case& c : cases) {
    Fish& f = OwnFish(c.species, {});
    f.weight = c.weight;
    population->SetFishSize(f, 1);
    EXPECT_NEAR(f.length, c.feet * kPlacementFoot, 1e-5) << c.species << " of " << c.weight;
    EXPECT_GT(f.body.drag[2], 0.0f);
    EXPECT_FLOAT_EQ(f.wobble[2], f.length * 0.5f);
    // The side wobble must be 0.15 of the full width, give or take 0.05 of it, in either sign.
    EXPECT_NEAR(std::fabs(f.wobble[0]), 0.15f * f.halfWidth * 2.0f, 0.05f * f.halfWidth * 2.0f + 1e-6f);
  }
}
