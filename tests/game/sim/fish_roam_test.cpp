/*
 * Tests one fish's roaming choices, driving Roam, FindNearestStructure, ChooseDepth, PickTarget
 * and SetTarget directly on fish from MakeFish. AddPlace adds structures with flags and half
 * extents, and Step advances a fish. The checks cover holding when no structure is near the boat,
 * cruising to the nearest structure and holding on arrival, and which structures a species
 * accepts. They also cover lone and schooled schooling fish, bottom fish dives, a model entry that
 * never roams, depth choice, and where target points may fall. The state and mode written by Roam
 * are read back as nextState, mode, timeLimit and target.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/sim/fishmath.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/population_fixture.h"
#include "game/sim/species.h"

namespace {

// A namespace constant, so the capture-free depth lambdas below can use it.
constexpr float kRoamFeet = POPULATION_FEET;

// Full 3D distance from the fish to its target point, depth included.
float RoamPointDistance(const Fish& fish) {
  const Point3F& p = fish.target.point;
  return std::sqrt((p.x - fish.position.x) * (p.x - fish.position.x) + (p.y - fish.position.y) * (p.y - fish.position.y) +
                   (p.z - fish.position.z) * (p.z - fish.position.z));
}

}  // namespace

// The only structure lies 0.5 beyond POPULATION_REACH from the boat, so Roam finds none and holds
// the fish for 60000 ms.
TEST_F(PopulationTest, AStructureFishWithNoStructureNearTheBoatHolds) {
  auto fish = MakeFish(0.0f, -3.0f, 0.0f, FISH_CRUISING, FISH_CRUISING);
  fish->species = 0;
  // One just out of reach of the boat (at z = -20): 120 ft and a little.
  AddPlace({0.0f, -5.0f, -20.0f + POPULATION_REACH + 0.5f}, 0);
  fish->Roam();
  EXPECT_FALSE(fish->target.has);
  EXPECT_EQ(fish->nextState, FISH_HOLDING);
  EXPECT_EQ(fish->timeLimit, 60000);
}

TEST_F(PopulationTest, AStructureFishCruisesToTheNearestStructureAndHoldsWithinItsArrivalDistance) {
  UseLake({});
  TestPlace& near = AddPlace({6.0f, -5.0f, -2.0f}, 0);
  // A second structure at x = -30 lies farther away, so the fish must pick the nearer one.
  AddPlace({-30.0f, -5.0f, 0.0f}, 0);
  auto fish = MakeFish(0.0f, -3.0f, 0.0f, FISH_IDLE, -1);
  fish->species = 0;
  // Puts the fish just past its idle time, so the first Step sets it cruising.
  fish->timeInState = fish->timeLimit + 1;
  Step(*fish, 1);
  EXPECT_EQ(fish->state, FISH_CRUISING) << "idle past its time: off on a heading";
  EXPECT_EQ(fish->mode, FISH_MODE_TO_POINT);
  const float arrival = ((TheLake->weather + TheLake->lightingSlot) / 3) * 0.30487806f + 0.6097561f;
  bool held = false;
  // Up to 20000 steps, stopping as soon as the fish decides to hold.
  for (int i = 0; i < 20000 && !held; ++i) {
    Step(*fish, 1);
    if (fish->nextState == FISH_HOLDING) {
      held = true;
      EXPECT_LT(RoamPointDistance(*fish), arrival);
      EXPECT_GE(fish->timeLimit, 45000);
      EXPECT_LT(fish->timeLimit, 90000);
    }
  }
  ASSERT_TRUE(held) << "never arrived";
  EXPECT_EQ(fish->target.structure, &near);
  // The fish must stop within the structure's reach plus its own length and the arrival distance,
  // with 0.5 to spare.
  EXPECT_LT(std::hypot(fish->position.x - 6.0f, fish->position.z + 2.0f), 1.0f + fish->length + arrival + 0.5f);
}

TEST_F(PopulationTest, ThePreferenceAndTheExclusionChooseTheStructures) {
  struct Case {
    int32_t species;
    // Flag bit 1 marks a structure a species may prefer, and OBJECT_NO_WALKS excludes a structure
    // for every species.
    std::vector<uint32_t> flags;  // nearest first
    int chosen;                   // -1: none
  };
  const std::vector<Case> cases = {
      {4, {0, 1}, 1},                 // pike: flagged only
      {4, {0, 0}, -1},
      {17, {1, 0}, 1},                // walleye: plain only
      {0, {1, 0}, 0},                 // any
      {0, {OBJECT_NO_WALKS, 0}, 1},   // excluded
      {0, {OBJECT_NO_WALKS | 1}, -1},
  };
  for (const Case& c : cases) {
    // Clears earlier cases' places so each case sees only its own structures.
    madePlaces.clear();
    std::vector<TestPlace*> made;
    // Places sit at x = 3, 8 and so on, so the first flag belongs to the nearest.
    for (size_t i = 0; i < c.flags.size(); ++i) made.push_back(&AddPlace({3.0f + 5.0f * static_cast<float>(i), -5.0f, 0.0f}, c.flags[i]));
    auto fish = MakeFish(0.0f, -3.0f, 0.0f, FISH_CRUISING, FISH_CRUISING);
    fish->species = c.species;
    fish->FindNearestStructure();
    if (c.chosen < 0) {
      EXPECT_FALSE(fish->target.has) << c.species;
    } else {
      ASSERT_TRUE(fish->target.has) << c.species;
      EXPECT_EQ(fish->target.structure, made[c.chosen]) << c.species;
    }
  }
}

// A species-2 fish with school 0 and its point 30 away, past its 5000 ms limit. It heads back in
// FISH_MODE_TO_SCHOOL at yaw 0, toward +z, at 0.375. Its time restarts while its limit stays.
TEST_F(PopulationTest, ALoneSchoolingFishReturnsToItsPointInModeEight) {
  auto fish = MakeFish(0.0f, -3.0f, 0.0f, FISH_CRUISING, FISH_CRUISING);
  fish->species = 2;
  fish->school = 0;
  fish->target.point = {0.0f, -3.0f, 30.0f};
  fish->timeInState = 6000;
  fish->timeLimit = 5000;
  fish->Roam();
  EXPECT_EQ(fish->mode, FISH_MODE_TO_SCHOOL);
  EXPECT_EQ(fish->timeInState, 0);
  EXPECT_EQ(fish->timeLimit, 5000);
  EXPECT_NEAR(fish->wanted.y, 0.0f, 1e-3) << "toward the point";
  EXPECT_FLOAT_EQ(fish->cruiseSpeed, 0.375f);
  // Near its point it sets off on a new heading instead.
  fish->target.point = {0.0f, -3.0f, 10.0f};
  fish->timeInState = 6000;
  fish->Roam();
  EXPECT_EQ(fish->mode, FISH_MODE_TO_POINT);
  EXPECT_GE(fish->timeLimit, 5000);
}

// Both fish share slot 1 (school 2). The idle one is set cruising at about the school's 0.3 raised
// by up to 15 percent, with a 500 ms school timer.
TEST_F(PopulationTest, ASchooledFishSteersWithItsSchool) {
  auto a = MakeFish(0.0f, -3.0f, 0.0f, FISH_IDLE, -1);
  auto b = MakeFish(1.0f, -3.0f, 0.0f, FISH_CRUISING, FISH_CRUISING);
  for (Fish* f : {a.get(), b.get()}) {
    f->species = 8;
    f->school = 2;
  }
  FishSchool& s = FishPopulationState.schools[1];
  s.memberCount = 2;
  s.members[0] = a.get();
  s.members[1] = b.get();
  s.speed = 0.3f;
  a->Roam();
  EXPECT_EQ(a->state, FISH_CRUISING);
  EXPECT_EQ(a->nextState, FISH_CRUISING);
  EXPECT_NEAR(a->cruiseSpeed, 0.3f * 1.15f, 0.3f * 0.16f) << "at the school's speed";
  EXPECT_EQ(a->schoolTimer.limit, 500u);
}

// A species-9 fish 7 m over a 10 m bottom dives with positive pitch for at least 15000 ms. Once at
// its point and past its time, it holds with no mode.
TEST_F(PopulationTest, BottomFishCruiseDownAndRestNearTheirPoint) {
  auto fish = MakeFish(0.0f, -3.0f, 0.0f, FISH_IDLE, -1);
  fish->species = 9;
  fish->timeInState = fish->timeLimit + 1;
  FishFrame.waterDepth = 10.0f;
  fish->depth = 3.0f;  // 7 m over the bottom
  fish->Roam();
  EXPECT_EQ(fish->nextState, FISH_CRUISING);
  EXPECT_EQ(fish->mode, FISH_MODE_TO_POINT);
  EXPECT_GE(fish->timeLimit, 15000) << "high over the bottom: a longer dive";
  EXPECT_GT(fish->wanted.x, 0.0f) << "nose down";
  fish->state = FISH_CRUISING;
  fish->target.point = fish->position;
  fish->timeInState = fish->timeLimit + 1;
  fish->Roam();
  EXPECT_EQ(fish->nextState, FISH_HOLDING);
  EXPECT_EQ(fish->mode, FISH_MODE_NONE);
}

// For idle, holding and cruising alike, a fish of the big largemouth entry is sent back to idle
// with its timers and animation cleared.
TEST_F(PopulationTest, TheSecondLargemouthEntryNeverRoams) {
  auto fish = MakeFish(0.0f, -3.0f, 0.0f, FISH_CRUISING, FISH_CRUISING);
  fish->species = SPECIES_BIG_LARGEMOUTH;
  for (int32_t state : {FISH_IDLE, FISH_HOLDING, FISH_CRUISING}) {
    fish->state = state;
    fish->nextState = FISH_CRUISING;
    fish->timeInState = 99999;
    fish->animationCounter = 7;
    fish->Roam();
    EXPECT_EQ(fish->nextState, FISH_IDLE) << state;
    EXPECT_EQ(fish->timeInState, 0);
    EXPECT_EQ(fish->animationCounter, 0);
  }
}

// Each case gives species, season, water temperature and the largest depth allowed, and the
// expected depth is built from the same random r that ChooseDepth draws.
TEST_F(PopulationTest, ChooseDepthBySpeciesSeasonAndWaterTemperature) {
  Lake& lake = UseLake({});
  lake.lightingSlot = 1;
  struct Case {
    int32_t species, season, temperature;
    float maximum;
    // From r (0 .. 3 ft) and the minimum m = 3 ft + r.
    float (*expected)(float r, float m, float maximum);
  };
  const float ft = kRoamFeet;
  const std::vector<Case> cases = {
      {0, 1, 70, 30.0f, [](float r, float, float mx) { return std::min(20.0f - r, mx); }},
      {0, 1, 70, 5.0f, [](float, float, float mx) { return mx; }},
      {0, 0, 77, 30.0f, [](float r, float m, float) { return std::max(4 * kRoamFeet + r, m); }},
      {0, 0, 50, 30.0f, [](float, float m, float) { return m; }},  // cold: the minimum
      {16, 2, 95, 3.0f, [](float, float, float mx) { return mx; }},   // deeper than the water
      {2, 0, 62, 30.0f, [](float r, float m, float) { return std::max(4 * kRoamFeet + r, m); }},
      {22, 1, 70, 30.0f, [](float r, float, float mx) { return std::min(20.0f - r + r, mx); }},
      {22, 0, 67, 30.0f, [](float r, float m, float) { return std::max(4 * kRoamFeet + r, m); }},
      {9, 0, 70, 8.0f, [](float r, float, float mx) { return mx - r * 0.16666667f; }},
      {20, 3, 40, 8.0f, [](float r, float, float mx) { return mx - r; }},
      {30, 0, 52, 30.0f, [](float r, float m, float) { return std::max(4 * kRoamFeet + r, m); }},
  };
  for (const Case& c : cases) {
    lake.season = c.season;
    lake.waterTemperature = static_cast<int16_t>(c.temperature);
    auto fish = MakeFish();
    fish->species = c.species;
    // Copies the generator so the next draw can be previewed without using it up: ChooseDepth then
    // draws the same value.
    TBRandom32 copy = FishRandom;
    const float r = static_cast<float>(copy.NextFloat()) * 0.91463417f;
    const float m = 3.0f * ft + r;
    const float d = fish->ChooseDepth(c.maximum);
    EXPECT_NEAR(d, c.expected(r, m, c.maximum), 1e-4) << c.species << " " << c.season << " " << c.temperature;
    // ChooseDepth must also store the depth it returns.
    EXPECT_EQ(fish->depth, d);
  }
  // Sunfish: near the surface, never above the minimum.
  lake.season = 1;
  // Fifty draws for species 11 in season 1 must stay between 3 and 6 ft.
  for (int i = 0; i < 50; ++i) {
    auto fish = MakeFish();
    fish->species = 11;
    const float d = fish->ChooseDepth(30.0f);
    EXPECT_GE(d, 3.0f * ft);
    EXPECT_LE(d, 6.0f * ft + 1e-4f) << "5 ft, or the minimum when that is deeper";
  }
}

TEST_F(PopulationTest, PickTargetHoldsThePointBesideTheStructureAndWithinTheWater) {
  UseLake({});
  struct Case {
    uint32_t flags;
    Point3F half;
  };
  // Covers a plain box, a tall flagged one, a flagged one with class bits set from bit 5, and one
  // taller than the water column.
  const std::vector<Case> cases = {
      {0, {2.0f, 1.0f, 1.0f}},        // beside a side
      {1, {0.5f, 3.0f, 0.5f}},        // tall and flagged: on a ring
      {1 | (2 << 5), {2.0f, 1.0f, 2.0f}},  // a sunken class: under the middle
      {0, {2.0f, 20.0f, 2.0f}},       // reaching far above the water and below the ground
  };
  for (const Case& c : cases) {
    madePlaces.clear();
    TestPlace& place = AddPlace({4.0f, -4.0f, 4.0f}, c.flags, c.half);
    auto fish = MakeFish();
    fish->SetTarget(&place);
    // PickTarget is random, so each case is drawn 200 times.
    for (int i = 0; i < 200; ++i) {
      fish->PickTarget();
      const Point3F p = fish->target.point;
      const float dx = std::fabs(p.x - 4.0f), dz = std::fabs(p.z - 4.0f);
      // The checks take 0 as the surface and -10 as the ground, each inset by half the fish's
      // length.
      ASSERT_LE(p.y, 0.0f - fish->length * 0.5f + 1e-5f) << "under the water level";
      ASSERT_GE(p.y, -10.0f + fish->length * 0.5f - 1e-5f) << "over the ground";
      if (c.flags == 0 && c.half.y == 1.0f) {
        // Beside a plain box the point lies one fish length out from an x or z face, within the
        // other half extent.
        const bool besideX = std::fabs(dx - (2.0f + fish->length)) < 1e-4f && dz <= 1.0f + 1e-4f;
        const bool besideZ = std::fabs(dz - (1.0f + fish->length)) < 1e-4f && dx <= 2.0f + 1e-4f;
        ASSERT_TRUE(besideX || besideZ) << p.x << " " << p.z;
      } else if (c.flags == 1) {
        // A flagged structure puts the point on a ring between a quarter and one and a quarter of
        // the horizontal half diagonal.
        const float ring = std::hypot(dx, dz), diagonal = std::hypot(1.0f, 1.0f);
        ASSERT_GE(ring, 0.25f * diagonal - 1e-4f);
        ASSERT_LE(ring, 1.25f * diagonal + 1e-4f);
      } else if (c.flags != 0) {
        ASSERT_LE(dx, 2.0f);
        ASSERT_LE(dz, 2.0f);
        ASSERT_LE(p.y, -4.0f - 1.0f + 1e-4f) << "a half height or more below the middle";
      }
    }
  }
}

// A fish that has cruised toward its point past its time limit takes a new point beside its
// structure and starts the time again; within the limit it keeps the point it has.
TEST_F(PopulationTest, AFishCruisingPastItsTimeLimitTakesANewPointBesideItsStructure) {
  // A 10001 ms time in state is past the 10000 ms limit, while exactly 10000 is not, so the test
  // covers both sides of the bound.
  UseLake({});
  TestPlace& place = AddPlace({4.0f, -4.0f, 4.0f}, 0, {2.0f, 1.0f, 1.0f});
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late ? "past its limit" : "within its limit");
    auto fish = MakeFish(0.0f, -3.0f, 0.0f, FISH_CRUISING, FISH_CRUISING);
    fish->species = 0;
    fish->mode = FISH_MODE_NONE;
    fish->SetTarget(&place);
    ASSERT_TRUE(fish->target.has);
    const Point3F stale{30.0f, -3.0f, 30.0f};
    fish->target.point = stale;
    fish->timeLimit = 10000;
    fish->timeInState = late ? 10001 : 10000;
    fish->Roam();
    const Point3F p = fish->target.point;
    if (late) {
      EXPECT_EQ(fish->timeInState, 0);
      // The new point lies within the box's larger half extent, 2, plus 0.5 and a fish length of
      // the structure's centre.
      EXPECT_LT(std::hypot(p.x - 4.0f, p.z - 4.0f), 2.5f + fish->length) << "beside the structure";
    } else {
      EXPECT_EQ(fish->timeInState, 10000);
      EXPECT_EQ(p.x, stale.x);
      EXPECT_EQ(p.z, stale.z);
    }
  }
}
