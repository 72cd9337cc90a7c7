/*
 * Exercises the fish population through the PopulationTest helpers: UseLake sets the lake's rows
 * and MakePopulation makes a fresh population from them, so every test calls them in that order.
 * Pass and Build then drive updates, and OwnFish adds fish at chosen positions. The checks cover
 * when the population is built and how row shares become fish counts. They also cover the tick
 * clock and tick groups, deactivation after a far boat move, school forming and dissolving, and
 * recentring. The remaining checks are resistance to bad rows, the activity level draw, idle fish
 * lookup and tournament weighting. Results are read from the population and from the shared
 * FishPopulationState.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "game/sim/fishpopulation.h"
#include "game/sim/population_fixture.h"
#include "game/sim/species.h"
#include "game/world/player.h"
#include "game/world/screens.h"
#include "toolbox/tbtimer.h"

namespace {

// Takes the share before the three weights, while FishStat takes the share last. The default
// weights of 12, 8 and 3 give every row usable sizes unless a test passes others.
FishStat PopRow(int32_t species, int32_t share, float record = 12.0f, float big = 8.0f, float average = 3.0f) {
  return FishStat{species, record, big, average, share};
}

// Counts by modelSpecies, not species, so a largemouth wearing the large model is tallied under
// SPECIES_BIG_LARGEMOUTH and apart from species 0.
std::map<int32_t, int32_t> ModelSpeciesCounts(const FishPopulation& p) {
  std::map<int32_t, int32_t> counts;
  for (int32_t k = 0; k < p.fish.count; ++k) ++counts[p.fish[k]->modelSpecies];
  return counts;
}

// Horizontal distance only: depth is ignored, because the reach around the boat is checked on the
// water's plane.
float FlatDistanceToBoat(const Fish& fish, const Point3F& boat) {
  return std::hypot(fish.position.x - boat.x, fish.position.z - boat.z);
}

}  // namespace

TEST_F(PopulationTest, NothingIsBuiltForFourPassesAndEverythingOnTheFifth) {
  UseLake({PopRow(9, 100)});  // channel catfish: open water
  MakePopulation();
  for (int pass = 1; pass <= 4; ++pass) {
    Pass();
    EXPECT_EQ(population->fishCount, 0) << "pass " << pass;
    EXPECT_EQ(population->fish.count, 0) << "pass " << pass;
  }
  Pass();
  EXPECT_EQ(population->fishCount, 100);
  EXPECT_GE(ActiveCount(), 30) << "placed around the boat";
  // toPlace is how many fish placement wanted; on this open lake every one of them is placed.
  EXPECT_EQ(ActiveCount(), population->toPlace) << "the open flat lake takes every fish wanted";
  Pass();
  EXPECT_EQ(population->fishCount, 100) << "built once";
}

TEST_F(PopulationTest, ARowMakesItsShareOfAHundredFishAndLargemouthAboveSixtyPercentWearTheLargeModel) {
  struct Case {
    std::vector<FishStat> rows;
    std::map<int32_t, int32_t> counts;
  };
  // Shares are scaled to a hundred fish: shares 1 and 2 give 100/3 and 200/3, rounded to 33 and
  // 67. In a largemouth row the fish past sixty percent take the large model: of 100, fish 61 to
  // 99 make 39; of 10, fish 7 to 9 make 3 and 7 stay plain.
  const std::vector<Case> cases = {
      {{PopRow(0, 100)}, {{0, 61}, {SPECIES_BIG_LARGEMOUTH, 39}}},
      {{PopRow(0, 10), PopRow(1, 90)}, {{0, 7}, {SPECIES_BIG_LARGEMOUTH, 3}, {1, 90}}},
      // White Bass have wariness 0: never made; the other row takes the whole hundred.
      {{PopRow(2, 50), PopRow(17, 50)}, {{17, 100}}},
      {{PopRow(4, 1), PopRow(6, 2)}, {{4, 33}, {6, 67}}},
  };
  for (const Case& c : cases) {
    UseLake(c.rows);
    MakePopulation();
    population->SpawnFish();
    EXPECT_EQ(ModelSpeciesCounts(*population), c.counts) << c.rows.size() << " rows";
    // SpawnFish only makes the fish; none of them is active until a placement step runs.
    EXPECT_EQ(ActiveCount(), 0) << "made inactive";
  }
}

// The family is what the fight (leaps, head shakes) and the catch record read of a fish.
TEST_F(PopulationTest, EachFishMadeCarriesItsSpeciesFamily) {
  UseLake({PopRow(0, 25), PopRow(4, 25), PopRow(6, 25), PopRow(17, 25)});
  MakePopulation();
  population->SpawnFish();
  ASSERT_GT(population->fish.count, 0);
  std::map<int32_t, int32_t> families, wrong;
  for (int32_t k = 0; k < population->fish.count; ++k) {
    const Fish& f = *population->fish[k];
    ++families[GetSpeciesFamily(f.species)];
    if (f.textureFamily != GetSpeciesFamily(f.species)) ++wrong[f.species];
  }
  // At least three distinct families are needed, or the family check below would prove little.
  EXPECT_GE(families.size(), 3u) << "the rows are of several families";
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " species wear another family, the first "
                             << (wrong.empty() ? -1 : wrong.begin()->first);
}

// The tick falls due once now minus lastTick reaches 50 ms. At 70 ms lastTick moves 0 to 50, and
// at 80 ms the gap is 30, so no tick. At 880 ms the gap of 830 is over 500, so lastTick jumps to
// 880. At 940 ms the gap is 60, so lastTick steps to 930.
TEST_F(PopulationTest, TheTickFallsDueAfterFiftyMsCatchesUpByFiftyAndJumpsToNowPastFiveHundred) {
  UseLake({});
  MakePopulation();
  Pass(40);
  EXPECT_FALSE(FishPopulationState.tickFlag);
  EXPECT_EQ(population->lastTick, 0);
  Pass(30);
  EXPECT_TRUE(FishPopulationState.tickFlag);
  EXPECT_EQ(population->lastTick, 50) << "moved by one tick, not to now (70)";
  Pass(10);
  EXPECT_FALSE(FishPopulationState.tickFlag) << "80 is 30 past the last tick";
  // 800 ms more, read in two halves (the Toolbox clock drops a single gap above 500 ms).
  Advance(400);
  // Reading the clock here makes the 800 ms arrive as two 400 ms gaps, each under 500.
  TBTimer().Elapsed(0);
  Pass(400);
  EXPECT_TRUE(FishPopulationState.tickFlag);
  EXPECT_EQ(population->lastTick, static_cast<int32_t>(population->Elapsed(0))) << "at now";
  EXPECT_EQ(population->lastTick, 880);
  Pass(60);
  EXPECT_EQ(population->lastTick, 930);
}

TEST_F(PopulationTest, WithTenActiveFishTheTickGroupCyclesZeroOneAndGroupOneIsEmpty) {
  UseLake({});
  MakePopulation();
  Build();  // an empty lake: built with no fish
  ASSERT_EQ(population->fishCount, 0);
  // All ten fish land in tick group 0, so group 1 has nothing to update.
  for (int i = 0; i < 10; ++i) OwnFish(0, {static_cast<float>(i), -3.0f, 0.0f});
  // Static so the lambda can use it without capturing anything.
  static int ticked;
  // The hook counts a fish only when fishTickFlag is set during its update.
  FishBehaviour.UpdateBehaviour = [](Fish&) { ticked += FishPopulationState.fishTickFlag ? 1 : 0; };
  std::vector<int32_t> groups;
  std::vector<int> tickedFish;
  for (int pass = 0; pass < 5; ++pass) {
    groups.push_back(population->tickGroup);
    ticked = 0;
    Pass();
    tickedFish.push_back(ticked);
  }
  EXPECT_EQ(groups, (std::vector<int32_t>{0, 1, 0, 1, 0}));
  EXPECT_EQ(tickedFish, (std::vector<int>{10, 0, 10, 0, 10}));
}

// The boat moves 13 m from z = -20 to z = -33. That leaves the fish at z = 110 about 143 m away
// and the one at z = -5 about 28 m away. The hooked fish at z = 100 stays active whatever its
// distance.
TEST_F(PopulationTest, AFarMoveDeactivatesFarFishButNeverTheHookedOne) {
  UseLake({});
  MakePopulation();
  Build();
  Fish& hooked = OwnFish(0, {0.0f, -3.0f, 100.0f});
  Fish& far = OwnFish(0, {0.0f, -3.0f, 110.0f});
  Fish& near = OwnFish(0, {0.0f, -3.0f, -5.0f});
  hooked.state = hooked.nextState = FISH_HOOKED;
  pole.hookedFish = &hooked;
  lure.lureOut = 1;
  boat.position = {0.0f, 0.0f, -20.0f - 13.0f};  // 13 m: past 40 ft
  Pass();
  EXPECT_TRUE(hooked.active) << "on the line, however far";
  // The hooked fish also becomes the population's followed fish.
  EXPECT_EQ(population->followedFish, &hooked);
  EXPECT_FALSE(far.active);
  EXPECT_TRUE(near.active);
  EXPECT_EQ(population->centre.z, boat.position.z) << "re-centred";
  // Clears the pole's pointer to a population fish before the test ends.
  pole.hookedFish = nullptr;
}

// The fish at z = 110 is 130 m from the boat, yet with no boat move the ticks leave it active.
TEST_F(PopulationTest, WithoutAFarMoveNoFishIsDeactivatedByDistance) {
  UseLake({});
  MakePopulation();
  Build();
  Fish& far = OwnFish(0, {0.0f, -3.0f, 110.0f});
  for (int i = 0; i < 5; ++i) Pass(60);
  EXPECT_TRUE(far.active);
}

// Twelve species-2 fish come first, then one species-8 fish.
TEST_F(PopulationTest, NoSchoolHoldsMoreThanTenAndTheEleventhEndsTheForming) {
  UseLake({});
  MakePopulation();
  Build();
  std::vector<Fish*> bass;
  // The bass start at x = 0 to 11, in the order FormSchools meets them.
  for (int i = 0; i < 12; ++i) bass.push_back(&OwnFish(2, {static_cast<float>(i), -3.0f, 0.0f}));
  Fish& striper = OwnFish(8, {0.0f, -3.0f, 5.0f});  // after the full school: left alone
  population->FormSchools();
  const FishSchool& white = FishPopulationState.schools[0];
  EXPECT_EQ(white.memberCount, 10);
  for (int i = 0; i < 10; ++i) {
    // A fish's school field is the school's slot plus one: slot 0 shows as 1, and 0 means no
    // school.
    EXPECT_EQ(bass[i]->school, 1) << i;
    EXPECT_EQ(white.members[i], bass[i]);
  }
  EXPECT_EQ(bass[10]->school, 0);
  EXPECT_EQ(bass[11]->school, 0);
  EXPECT_EQ(striper.school, 0) << "the pass ended at the eleventh White Bass";
  // Gathering moves members by offsets from the first: bass[3] goes from x = 3 to 0.3.
  EXPECT_FLOAT_EQ(bass[3]->position.x, bass[0]->position.x + 0.3f) << "members gather by the first";
  EXPECT_FLOAT_EQ(bass[3]->position.z, bass[0]->position.z + 0.3f);
  // The school's target starts at its first member's position.
  EXPECT_EQ(white.target.x, bass[0]->position.x);
  for (int pass = 0; pass < 20; ++pass) {
    Pass(60);
    // The member limit must also hold through later ticks, when members join again.
    for (const FishSchool& s : FishPopulationState.schools) EXPECT_LE(s.memberCount, FISH_SCHOOL_MEMBERS);
  }
}

// Two species-8 fish school into slot 1. Once b is inactive, the rejoin on the next tick leaves a
// alone, and a school of one is dissolved.
TEST_F(PopulationTest, ASchoolOfOneIsDissolved) {
  UseLake({});
  MakePopulation();
  Build();
  Fish& a = OwnFish(8, {0.0f, -3.0f, 0.0f});
  Fish& b = OwnFish(8, {2.0f, -3.0f, 0.0f});
  population->FormSchools();
  ASSERT_EQ(FishPopulationState.schools[1].memberCount, 2);
  b.active = 0;
  Pass(60);  // a tick: the members join again
  EXPECT_EQ(FishPopulationState.schools[1].memberCount, 0);
  EXPECT_EQ(a.school, 0);
}

// Recenter moves the placement to the boat with the fish already made: it makes or deletes none.
TEST_F(PopulationTest, RecenterKeepsTheFishAndPlacesThemAroundTheBoatsNewPosition) {
  UseLake({PopRow(9, 60), PopRow(3, 40)});
  MakePopulation();
  Build();
  const int32_t made = population->fishCount;
  ASSERT_GT(made, 0);
  boat.position = {300.0f, 0.0f, 400.0f};
  population->Recenter();
  EXPECT_EQ(population->fishCount, made);
  EXPECT_EQ(population->fish.count, made) << "no fish made or deleted";
  EXPECT_EQ(population->centre.x, 300.0f);
  ASSERT_GE(ActiveCount(), 30);
  for (int32_t k = 0; k < population->fish.count; ++k) {
    const Fish& f = *population->fish[k];
    if (f.active) {
      // Each active fish must lie within POPULATION_REACH of the boat horizontally; 1e-3 allows
      // for float rounding.
      EXPECT_LE(FlatDistanceToBoat(f, boat.position), POPULATION_REACH + 1e-3f);
    }
  }
  // The population is already built, so further passes must not build again.
  for (int i = 0; i < 5; ++i) Pass();
  EXPECT_EQ(population->fish.count, made) << "the next updates build nothing beside them";
}

// Covers three cases: rows whose shares are all zero, rows of species that are never made, and no
// rows at all. Each must give zero fish after Build and again after a Pass.
TEST_F(PopulationTest, ALakeOfEmptyOrUnmadeRowsHasNoFish) {
  const std::vector<std::vector<FishStat>> lakes = {
      {PopRow(0, 0), PopRow(1, 0)},
      {PopRow(2, 50), PopRow(19, 50), PopRow(27, 10)},  // wariness 0
      {},
  };
  for (const auto& rows : lakes) {
    UseLake(rows);
    MakePopulation();
    Build();
    EXPECT_EQ(population->fishCount, 0) << rows.size() << " rows";
    Pass();
    EXPECT_EQ(population->fishCount, 0);
  }
}

TEST_F(PopulationTest, RowsOfUnknownSpeciesOrNegativeSharesAreLeftOutWithAReport) {
  // Species 99 and -1 are unknown and share -40 is negative. The three are dropped and each
  // reported, so species 1 takes all hundred fish despite its share of 10.
  UseLake({PopRow(99, 50), PopRow(-1, 50), PopRow(17, -40), PopRow(1, 10)});
  MakePopulation();
  reports->errors.clear();
  population->SpawnFish();
  EXPECT_EQ(ModelSpeciesCounts(*population), (std::map<int32_t, int32_t>{{1, 100}}));
  int rowReports = 0;
  // Counts only reports that begin with the SpawnFish row prefix, since find returns 0 only for a
  // match at the start.
  for (const std::string& e : reports->errors) rowReports += e.find("FishPopulation::SpawnFish: row") == 0 ? 1 : 0;
  EXPECT_EQ(rowReports, 3);
}

TEST_F(PopulationTest, BadRowsGiveFiniteWeightsAndAPopulationThatRunsTenThousandFrames) {
  // Covers zero, negative, NaN, infinite and very large weights, unknown species and a negative
  // share.
  UseLake({PopRow(0, 30, 0.0f, 0.0f, 0.0f), PopRow(99, 20), PopRow(-1, 20), PopRow(9, -5),
           PopRow(17, 20, -5.0f, -3.0f, -1.0f), PopRow(33, 10, 0.0f, 0.0f, 0.0f), PopRow(8, 10, NAN, INFINITY, 1e38f)});
  // Two structures, one plain and one with flag 1, so fish that seek structure have places to go.
  AddPlace({5.0f, -5.0f, 0.0f}, 0);
  AddPlace({-5.0f, -5.0f, 0.0f}, 1);
  MakePopulation();
  Build();
  ASSERT_GT(population->fishCount, 0);
  ASSERT_GT(ActiveCount(), 10);
  // Ten thousand passes of 17 ms each run about 170 s of lake time.
  for (int frame = 0; frame < 10000; ++frame) {
    // Each 15 m move is longer than the 13 m move that deactivated fish in the far-move test.
    if (frame % 1000 == 999) boat.position.z += 15.0f;  // re-placing along the way
    Pass(17);
  }
  for (int32_t k = 0; k < population->fish.count; ++k) {
    const Fish& f = *population->fish[k];
    if (!f.active) continue;
    ASSERT_TRUE(std::isfinite(f.weight)) << k;
    const SpeciesInfo* info = GetSpecies(f.species);
    ASSERT_NE(info, nullptr);
    // Every active fish must weigh at least its species' minimum, however bad its row's weights.
    EXPECT_GE(f.weight, info->minimumWeight) << k;
    EXPECT_TRUE(std::isfinite(f.position.x) && std::isfinite(f.position.y) && std::isfinite(f.position.z)) << k;
  }
  // The bad rows must have produced at least one report.
  EXPECT_FALSE(reports->errors.empty());
}

TEST_F(PopulationTest, TheActivityLevelIsDrawnFromTheLightingSlotsSpreadAndBase) {
  Lake& lake = UseLake({});
  MakePopulation();
  // The ranges join end to end: 0+6 = 6, 6+7 = 13, 13+6 = 19 and 19+6 = 25, so the slots cover
  // levels 0 to 29.
  const int32_t spread[5] = {6, 7, 6, 6, 5}, base[5] = {0, 6, 13, 19, 25};
  for (int32_t slot = 0; slot < 5; ++slot) {
    lake.lightingSlot = slot;
    std::vector<bool> seen(static_cast<size_t>(spread[slot]), false);
    // With 200 draws per slot, every level of a range of five to seven values is expected to
    // appear.
    for (int i = 0; i < 200; ++i) {
      population->ChooseActivityLevel();
      const int32_t level = FishPopulationState.activityLevel;
      ASSERT_GE(level, base[slot]) << slot;
      ASSERT_LT(level, base[slot] + spread[slot]) << slot;
      seen[static_cast<size_t>(level - base[slot])] = true;
    }
    for (bool s : seen) EXPECT_TRUE(s) << "slot " << slot << " reaches every level";
  }
}

// FindIdleFish looks among inactive fish for one of the species that can take the given weight,
// and activates the one it returns.
TEST_F(PopulationTest, ABigLargemouthTakesTheLargeModelAndAPlainOneWhenNoneIsIdle) {
  UseLake({});
  MakePopulation();
  Fish& plain = OwnFish(0, {});
  Fish& big = OwnFish(SPECIES_BIG_LARGEMOUTH, {});
  plain.active = big.active = 0;
  // At weight 12 the idle large-model fish is chosen over the plain one.
  EXPECT_EQ(population->FindIdleFish(0, 12.0f), &big);
  EXPECT_TRUE(big.active);
  EXPECT_EQ(population->FindIdleFish(0, 11.0f), &plain) << "no large model idle: a plain one";
  // Both fish are now active, so nothing is left to return.
  EXPECT_EQ(population->FindIdleFish(0, 3.0f), nullptr);
  big.active = 0;
  EXPECT_EQ(population->FindIdleFish(0, 3.0f), nullptr) << "a small bass never wears the large model";
  EXPECT_EQ(population->FindIdleFish(1, 3.0f), nullptr);
}

// Uses one open-water catfish row of family 3. A tournament whose target family is 0 halves the
// row, and one whose target is 3 doubles it, capped at 100.
TEST_F(PopulationTest, InATournamentTheTargetFamilysRowsAreDoubledAndTheOthersHalved) {
  struct Case {
    bool tournament;
    int32_t family;
  };
  std::vector<int32_t> active;
  for (const Case c : {Case{false, 0}, Case{true, 0}, Case{true, 3}}) {
    UseLake({FishStat{9, 12.0f, 8.0f, 3.0f, 100}});  // channel catfish: family 3, open water
    MakePopulation();
    // Static so the capture-free lambda below can read it.
    static int32_t target;
    target = c.family;
    int tournamentStandIn = 0;
    Tournament* running = c.tournament ? reinterpret_cast<Tournament*>(&tournamentStandIn) : nullptr;
    // The original imports are kept so they can be put back right after Build.
    const ScreensImports before = Screens;
    ScreensImports screens = Screens;
    // Points at the local running pointer, so the imports must be restored before this iteration
    // ends.
    screens.tournament = &running;
    screens.TournamentGetSpecies = [](Tournament*) { return target; };
    InstallScreens(screens);
    Build();
    InstallScreens(before);
    active.push_back(ActiveCount());
    EXPECT_LE(ActiveCount(), 100);
  }
  ASSERT_GT(active[0], 0);
  EXPECT_EQ(active[1], active[0] / 2);
  // Doubling is capped by the hundred fish the row can make.
  EXPECT_EQ(active[2], std::min(active[0] * 2, 100));
}
