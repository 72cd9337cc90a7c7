// The default lakes' fish: each lake's statistics, as its recipe gives them, make a population of
// its own species around the boat, with structure to hold the fish that seek it; the first lake's
// open-water school is there at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "game/sim/fishpopulation.h"
#include "game/sim/population_fixture.h"
#include "game/sim/species.h"
#include "tools/gamedata/lakerecipe.h"

namespace {

TEST_F(PopulationTest, EachDefaultLakeHoldsFishOfItsOwnSpecies) {
  for (const LakeRecipe& recipe : DefaultLakeRecipes()) {
    SCOPED_TRACE(recipe.name);
    std::vector<FishStat> rows;
    for (const RecipeFish& f : recipe.fish) rows.push_back(FishStat{f.species, f.record, f.big, f.average, f.pct});
    UseLake(rows);
    madePlaces.clear();
    // Flagged and plain structure about the boat, as docks, stumps and weeds are.
    for (int32_t i = 0; i < 12; ++i)
      AddPlace(Point3F{boat.position.x + 4.0f * static_cast<float>(i % 4) - 6.0f, -8.0f,
                       boat.position.z + 5.0f * static_cast<float>(i / 4) - 5.0f},
               i % 2 == 0 ? 1u : 0u);
    MakePopulation();
    Build();
    const std::vector<int32_t> held = RecipeSpecies(recipe);
    std::set<int32_t> seen;
    for (int32_t k = 0; k < population->fish.count; ++k) {
      const Fish& fish = *population->fish[k];
      if (!fish.active) continue;
      seen.insert(fish.species);
      EXPECT_NE(std::find(held.begin(), held.end(), fish.species), held.end()) << "species " << fish.species;
    }
    EXPECT_GE(ActiveCount(), 10);
    EXPECT_GE(seen.size(), 2u) << "more than one species about the boat";
    population.reset();
  }
}

TEST_F(PopulationTest, TheFirstDefaultLakeShowsItsOpenWaterSchoolAroundTheStart) {
  const LakeRecipe& first = DefaultLakeRecipes().front();
  std::vector<FishStat> rows;
  for (const RecipeFish& f : first.fish) rows.push_back(FishStat{f.species, f.record, f.big, f.average, f.pct});
  UseLake(rows);
  MakePopulation();
  Build();
  int32_t schooling = 0;
  for (int32_t k = 0; k < population->fish.count; ++k) {
    const Fish& fish = *population->fish[k];
    if (fish.active && GetSpeciesSchool(fish.species) >= 0) ++schooling;
  }
  EXPECT_GE(schooling, 3) << "a school within reach of the boat";
}

}  // namespace
