// The fish's small routines: the lure preference table, the lake's depth reference, stamina, the
// shared turn sign, school steering and the atomics' draw order.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "game/sim/fish_fixture.h"
#include "game/sim/fishpopulation.h"
#include "game/world/lake.h"

namespace {

using FishRoutinesTest = FishTest;

// Arguments follow LureTraits' field order; rig and companion default to 0.
LureTraits Traits(int32_t lureClass, int32_t id, int32_t sink, int32_t rig = 0, int32_t companion = 0) {
  return {lureClass, id, sink, rig, companion};
}

}  // namespace

// Species 0 depends on weight and sink setting: lure 3 at sink 0 rates 2 for 5 lb but 1 for 3 lb.
// Species 33, 34, 40 and -1 rate 0.
TEST(FishLurePreferenceTest, TheTableRatesEachSpecies) {
  const struct {
    int32_t species;
    float weight;
    LureTraits lure;
    int32_t rating;
  } cases[] = {
      // Largemouth bass by weight and sink setting.
      {0, 5.0f, Traits(0, 3, 0), 2},
      {0, 3.0f, Traits(0, 3, 1), 3},
      {0, 3.0f, Traits(0, 3, 2), 0},
      {0, 3.0f, Traits(0, 11, 0), 0},
      {0, 3.0f, Traits(0, 3, 0), 1},
      {0, 6.0f, Traits(0, 11, 1), 0},
      {0, 12.0f, Traits(0, 11, 1), 1},
      {0, 12.0f, Traits(0, 29, 2), 0},
      {33, 3.0f, Traits(0, 3, 0), 0},
      {34, 3.0f, Traits(0, 3, 0), 0},
      {-1, 3.0f, Traits(0, 3, 0), 0},
      {40, 3.0f, Traits(0, 3, 0), 0},
      {9, 1.0f, Traits(2, 1, 0), 1},
      {14, 1.0f, Traits(1, 12, 0), 1},
      // A true and a false case of each of species 1 to 32.
      {1, 1, Traits(0, 3, 0), 1},   {1, 1, Traits(0, 4, 0), 0},
      {2, 1, Traits(1, 35, 2), 1},  {2, 1, Traits(1, 3, 0), 0},
      {3, 1, Traits(0, 6, 1), 1},   {3, 1, Traits(0, 6, 2), 0},
      {4, 1, Traits(0, 1, 2), 1},   {4, 1, Traits(1, 1, 0), 0},
      {5, 1, Traits(5, 7, 0), 1},   {5, 1, Traits(5, 7, 1), 0},
      {6, 1, Traits(1, 30, 0), 1},  {6, 1, Traits(1, 30, 1), 0},
      {7, 1, Traits(2, 1, 0, 0, 0), 1}, {7, 1, Traits(2, 1, 0, 0, 3), 0},
      {8, 1, Traits(1, 13, 1, 0, 2), 1}, {8, 1, Traits(1, 13, 1, 0, 0), 0},
      {9, 1, Traits(3, 1, 0, 2), 1}, {9, 1, Traits(3, 1, 0, 6), 0},
      {10, 1, Traits(1, 3, 2), 1},  {10, 1, Traits(1, 4, 2), 0},
      {11, 1, Traits(1, 22, 0, 5), 1}, {11, 1, Traits(1, 22, 0, 3), 0},
      {12, 1, Traits(1, 13, 0, 0, 0), 1}, {12, 1, Traits(1, 13, 0, 0, 1), 0},
      {13, 1, Traits(3, 1, 0, 0), 1}, {13, 1, Traits(3, 1, 1, 0), 0},
      {14, 1, Traits(3, 1, 2, 3), 1}, {14, 1, Traits(3, 1, 2, 1), 0},
      {15, 1, Traits(1, 26, 0), 1}, {15, 1, Traits(1, 26, 1), 0},
      {16, 1, Traits(1, 20, 2, 5), 1}, {16, 1, Traits(1, 20, 1, 5), 0},
      {17, 1, Traits(1, 22, 2, 2), 1}, {17, 1, Traits(1, 22, 2, 5), 0},
      {18, 1, Traits(1, 30, 0), 1}, {18, 1, Traits(1, 0, 0), 0},
      {19, 1, Traits(1, 29, 2), 1}, {19, 1, Traits(1, 30, 2), 0},
      {20, 1, Traits(1, 34, 0), 1}, {20, 1, Traits(1, 34, 1), 0},
      {21, 1, Traits(1, 34, 1), 1}, {21, 1, Traits(1, 34, 2), 0},
      {22, 1, Traits(3, 1, 1, 2), 1}, {22, 1, Traits(3, 23, 1, 2), 0},
      {23, 1, Traits(2, 1, 0, 0, 0), 1}, {23, 1, Traits(2, 1, 1, 0, 0), 0},
      {24, 1, Traits(1, 13, 0), 0}, {24, 1, Traits(1, 35, 2), 1},
      {25, 1, Traits(1, 13, 0, 0, 0), 1}, {25, 1, Traits(1, 13, 0, 0, 1), 0},
      {26, 1, Traits(5, 1, 2), 1},  {26, 1, Traits(5, 1, 1), 0},
      {26, 1, Traits(1, 12, 2), 1}, {26, 1, Traits(1, 12, 1), 0},  // lure 12 only sinking fast
      {27, 1, Traits(2, 1, 1), 1},  {27, 1, Traits(2, 1, 2), 0},
      {28, 1, Traits(2, 5, 0, 0, 11), 1}, {28, 1, Traits(2, 5, 0, 0, 12), 0},
      {29, 1, Traits(1, 34, 1), 1}, {29, 1, Traits(1, 34, 0), 0},
      {30, 1, Traits(2, 1, 2, 0, 13), 1}, {30, 1, Traits(2, 1, 1, 0, 13), 0},
      {31, 1, Traits(1, 26, 1), 1}, {31, 1, Traits(1, 26, 2), 0},
      {32, 1, Traits(1, 21, 0, 5), 1}, {32, 1, Traits(1, 21, 0, 4), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetSpeciesLurePreference(c.species, c.weight, c.lure), c.rating)
        << "species " << c.species << " " << c.weight << " lb, class " << c.lure.lureClass << " id " << c.lure.lureId
        << " sink " << c.lure.sinkSetting << " rig " << c.lure.rigType << " companion " << c.lure.companion;
  }
}

// The fish-and-lure form reads species and weight from the fish and the sink setting from the
// lure. It matches the table's 3 lb row: sink 1 rates 3 and sink 2 rates 0.
TEST_F(FishRoutinesTest, ThePreferenceReadsTheFishAndTheLure) {
  auto fish = MakeFish();
  fish->species = 0;
  fish->weight = 3.0f;
  lure.sinkSetting = 1;
  EXPECT_EQ(GetSpeciesLurePreference(*fish, lure), 3);
  lure.sinkSetting = 2;
  EXPECT_EQ(GetSpeciesLurePreference(*fish, lure), 0);
}

// The reference is kept only above 3 and up to 20: 3.5 and 20 stand, while 3, 20.5 and -4 become
// 20.
TEST(FishDepthReferenceTest, TheLakesReferenceOutside3To20Is20) {
  const struct {
    float value, reference;
  } cases[] = {{3.0f, 20.0f}, {20.5f, 20.0f}, {10.0f, 10.0f}, {20.0f, 20.0f}, {3.5f, 3.5f}, {-4.0f, 20.0f}};
  Lake lake;
  Lake* saved = TheLake;
  // TheLake is global, so the test's own lake is put in and the saved one put back at the end.
  TheLake = &lake;
  for (const auto& c : cases) {
    // The reference is read from unusedFloat.
    lake.unusedFloat = c.value;
    EXPECT_FLOAT_EQ(GetLakeDepthReference(), c.reference) << c.value;
  }
  TheLake = nullptr;
  EXPECT_FLOAT_EQ(GetLakeDepthReference(), 20.0f) << "without a lake";
  TheLake = saved;
}

TEST_F(FishRoutinesTest, StaminaGrowsWithWeightAndTheFamilysDraw) {
  auto fish = MakeFish();
  for (int i = 0; i < 20; ++i) {
    fish->weight = 4.0f;
    fish->textureFamily = 0;
    fish->recoveryFactor = 0.3f;
    fish->InitStamina();
    // sqrt(4 x 0.04) x 2000 = 800, the draw 1000..1499, the fish code's 250.
    EXPECT_GE(fish->stamina, 2050.0f);
    EXPECT_LT(fish->stamina, 2550.0f);
    // InitStamina sets the base stamina equal to the new stamina and resets the recovery factor to
    // 1.
    EXPECT_EQ(fish->baseStamina, fish->stamina);
    EXPECT_EQ(fish->recoveryFactor, 1.0f);
    fish->textureFamily = 3;
    fish->InitStamina();
    // Family 3 lowers the range by 250, to 1800 up to 2300.
    EXPECT_GE(fish->stamina, 1800.0f);
    EXPECT_LT(fish->stamina, 2300.0f);
  }
}

// Every draw must be exactly +50 or -50, and each sign must come up more than 20 times in 100.
TEST_F(FishRoutinesTest, TheTurnSignIsPlusOrMinusFifty) {
  int plus = 0, minus = 0;
  for (int i = 0; i < 100; ++i) {
    DrawTurnSign();
    if (FishTurnValue == 50.0f) ++plus;
    if (FishTurnValue == -50.0f) ++minus;
  }
  EXPECT_EQ(plus + minus, 100);
  EXPECT_GT(plus, 20);
  EXPECT_GT(minus, 20);
}

// SteerWithSchool returns the school's member count.
TEST_F(FishRoutinesTest, ASchoolOfOneSteersWithoutSeparationOrPullToItsCentre) {
  auto fish = MakeFish(3, -3, 4, FISH_CRUISING, FISH_CRUISING);
  fish->velocity = {0.0f, 0.0f, 0.2f};
  FishSchool& school = FishPopulationState.schools[1];
  school.memberCount = 1;
  school.members[0] = fish.get();
  school.speed = 0.2f;
  school.target = {3.0f + 1000.0f, -3.0f, 4.0f};  // far off along +x
  fish->school = 2;
  EXPECT_EQ(fish->SteerWithSchool(), 1);
  // Its own velocity (normalised) and the target's pull 0.1 along x, lengthened alike.
  EXPECT_NEAR(fish->wanted.y, std::atan2(0.1f, 1.0f) * 57.295776f, 1e-3);
  EXPECT_NEAR(fish->wanted.x, 0.0f, 1e-4);
  EXPECT_FLOAT_EQ(fish->cruiseSpeed, 0.2f) << "no centre to speed up or slow down for";

  // The mate 2 m ahead on z sets a centre to swim toward, so speed rises to the school's 0.2 times
  // 1.15.
  FishSchool& two = FishPopulationState.schools[2];
  auto mate = MakeFish(3, -3, 6, FISH_CRUISING, FISH_CRUISING);
  two.memberCount = 2;
  two.members[0] = fish.get();
  two.members[1] = mate.get();
  two.speed = 0.2f;
  two.target = fish->position;
  fish->school = 3;
  EXPECT_EQ(fish->SteerWithSchool(), 2);
  EXPECT_FLOAT_EQ(fish->cruiseSpeed, 0.2f * 1.15f) << "moving toward the centre";
}

TEST_F(FishRoutinesTest, AFishWithoutASchoolDoesNotSteerWithOne) {
  auto fish = MakeFish();
  fish->school = 0;
  EXPECT_EQ(fish->SteerWithSchool(), 0);
  // School 7 is a slot with no members, so the fish does not steer with it.
  fish->school = 7;
  EXPECT_EQ(fish->SteerWithSchool(), 0) << "no such school";
}

namespace {

// The order in which atomics are drawn, recorded by each geometry's vertex count used as a key.
std::vector<int> drawnKeys;

Atomic* RecordDraw(Atomic* atomic) {
  drawnKeys.push_back(atomic->geometry->numVertices);
  return atomic;
}

// Atomics whose geometries carry the keys, drawn through the recording callback.
struct AtomicSet {
  // The vectors are sized before any address is taken and never grow, so the stored geometry and
  // atomic pointers stay valid.
  explicit AtomicSet(const std::vector<int>& keys) : geometries(keys.size()), atomics(keys.size()) {
    for (size_t i = 0; i < keys.size(); ++i) {
      geometries[i] = Geometry{};
      geometries[i].numVertices = keys[i];
      atomics[i] = Atomic{};
      atomics[i].geometry = &geometries[i];
      atomics[i].renderCallBack = RecordDraw;
      // Sets ATOMIC_RENDER so every atomic is eligible to draw.
      atomics[i].object.flags = ATOMIC_RENDER;
      pointers.push_back(&atomics[i]);
    }
  }
  std::vector<Geometry> geometries;
  std::vector<Atomic> atomics;
  std::vector<Atomic*> pointers;
};

}  // namespace

TEST(FishAtomicsTest, KeysAbove500GoFirstAndOnlyAboveTheWaterAreSortedWithTheSecondSkipped) {
  const struct {
    std::vector<int> keys;
    bool above;
    std::vector<int> drawn;
  } cases[] = {
      {{700}, true, {700}},
      {{700}, false, {700}},
      {{10, 600, 20, 900}, false, {600, 900, 20, 10}},
      {{10, 600, 20, 900}, true, {900, 20, 10}},
  };
  for (const auto& c : cases) {
    AtomicSet set(c.keys);
    drawnKeys.clear();
    RenderAtomicsSorted(set.pointers.data(), static_cast<int32_t>(set.pointers.size()), c.above);
    EXPECT_EQ(drawnKeys, c.drawn);
  }
  // 64 atomics: every key above 500 before every other below the water; sorted above it.
  std::vector<int> keys;
  // 37 shares no factor with 64, so each of 0 to 63 appears once and the keys run 0 to 1260 in
  // steps of 20.
  for (int i = 0; i < 64; ++i) keys.push_back((i * 37) % 64 * 20);
  AtomicSet set(keys);
  drawnKeys.clear();
  RenderAtomicsSorted(set.pointers.data(), 64, false);
  ASSERT_EQ(drawnKeys.size(), 64u);
  // Only the split is checked below the water: once a key of 500 or less is drawn, no higher key
  // follows.
  const auto firstLow = std::find_if(drawnKeys.begin(), drawnKeys.end(), [](int k) { return k <= 500; });
  EXPECT_TRUE(std::all_of(firstLow, drawnKeys.end(), [](int k) { return k <= 500; }));
  drawnKeys.clear();
  RenderAtomicsSorted(set.pointers.data(), 64, true);
  ASSERT_EQ(drawnKeys.size(), 63u) << "the second is skipped";
  EXPECT_TRUE(std::is_sorted(drawnKeys.rbegin(), drawnKeys.rend()));
  // Sorted high to low the keys begin 1260, 1240, 1220; with 1240 skipped, 1220 comes second.
  EXPECT_EQ(drawnKeys[0], 63 * 20);
  EXPECT_EQ(drawnKeys[1], 61 * 20);
}
