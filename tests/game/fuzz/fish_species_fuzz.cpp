// Fuzz target over the species a lake file names: the bytes read as a ".lke", and every fish row's
// species id (whatever the file holds) looked up in the species tables, rated against a lure made
// of the row's other fields and given to a fish that is stepped. No lookup may read past a table;
// the fish stays finite. Seeds: the lake builder's description.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "game/sim/fish.h"
#include "game/sim/species.h"
#include "game/world/lake.h"
#include "platform/clock.h"
#include "tools/gamedata/lakebuilder.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A float of the file as a small whole number (0 when it is not a number or far out).
int32_t Small(float value) { return std::isfinite(value) && std::fabs(value) < 1e6f ? static_cast<int32_t>(value) : 0; }

float FlatDepth(const Point3F&) { return 5.0f; }
float FlatGround(float, float) { return -5.0f; }
float LevelZero() { return 0.0f; }

void WriteSeeds(const std::string& folder) {
  std::string error;
  if (!BuildLakeFolder("seeds", LakeBuildParams{}, error)) return;
  FuzzWriteSeed(folder, "TestLake.lke", FuzzReadFile("seeds/TestLake/TestLake.lke"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzScratchFolder();
  // Fish time their moves on the Toolbox clock: one that stands still makes every run take the
  // same paths for the same inputs.
  PlatformSetTestClock(100000);
  WriteSeeds(FuzzCorpusFolder(*argc, *argv));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("fuzz.lke", data, size);
  Lake lake;
  if (!lake.Load("fuzz.lke")) return 0;
  ResetFishModule();
  FishLake = FishLakeQueries{FlatDepth, FlatGround, LevelZero};
  for (const FishStat& row : lake.fishStats) {
    const int32_t species = row.SubType;
    const SpeciesInfo* info = GetSpecies(species);
    Check((info != nullptr) == (species >= 0 && species < SPECIES_COUNT));
    for (int32_t c = -1; c <= SPECIES_SIZE_CLASSES; ++c) {
      const SpeciesModel* model = GetSpeciesModel(species, c);
      if (model != nullptr) Check(std::strlen(model->file) > 4);
    }
    GetSpeciesName(species);
    GetSpeciesTextureVariant(species);
    const int32_t family = GetSpeciesFamily(species);
    Check(family >= -1 && family < SPECIES_FAMILIES);
    const LureTraits lure{row.Pct, Small(row.RecordSize), Small(row.BigCatch) % 4, row.Pct / 7, row.Pct / 3};
    const int32_t rating = GetSpeciesLurePreference(species, row.AvgCatch, lure);
    Check(rating >= 0 && rating <= 3);
    Fish fish;
    fish.Reset();
    fish.species = species;
    fish.textureFamily = family;
    fish.SetFightBody(0.4f, 0.08f, 0.12f, std::isfinite(row.AvgCatch) ? std::fabs(row.AvgCatch) : 1.0f);
    fish.position = {0.0f, -2.0f, 0.0f};
    fish.state = FISH_CRUISING;
    fish.nextState = FISH_CRUISING;
    fish.SwimToward(0.5f, {1.0f, 0.0f, 0.0f});
    for (int i = 0; i < 20; ++i) fish.Update(0.0f);
    Check(std::isfinite(fish.position.x) && std::isfinite(fish.position.y) && std::isfinite(fish.position.z));
  }
  ResetFishModule();
  return 0;
}
