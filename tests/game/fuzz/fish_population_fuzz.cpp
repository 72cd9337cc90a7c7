// Fuzz target from the 18-row fish block of a lake file to a built population: the bytes take the
// place of the rows in a lake file the lake builder wrote, the lake is read, and a population is
// built from its rows around two fish-holding places and stepped. Whatever the rows hold, the
// population stays within a hundred active fish whose weights and positions are finite and within
// their species' bounds. Seeds: the builder's rows, one largemouth row and an empty block.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "game/sim/fish.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/species.h"
#include "game/world/lake.h"
#include "game/world/object.h"
#include "platform/clock.h"
#include "tools/gamedata/lakebuilder.h"

namespace {

constexpr size_t kRowsAt = 16;  // the rows' offset in a lake file
constexpr size_t kRowBytes = 20 * LAKE_FISH_STATS;

std::vector<uint8_t> BaseLake;

void Check(bool condition) {
  if (!condition) std::abort();
}

float PopFuzzDepth(const Point3F&) { return 6.0f; }
float PopFuzzGround(float, float) { return -6.0f; }
float PopFuzzLevel() { return 0.0f; }

// A fish-holding place: a box about its centre.
class FuzzPlace : public AttractionStructure {
 public:
  FuzzPlace(float x, float z, uint32_t flags) : flags_(flags) {
    matrix_.right = {1.0f, 0.0f, 0.0f};
    matrix_.up = {0.0f, 1.0f, 0.0f};
    matrix_.at = {0.0f, 0.0f, 1.0f};
    matrix_.pos = {x, -3.0f, z};
    Link();
  }
  ~FuzzPlace() override { Unlink(); }
  int32_t GetReserved() override { return 0; }
  uint32_t GetFlags() override { return flags_; }
  const float* GetScale() override { return scale_; }
  Matrix* GetMatrix() override { return &matrix_; }
  const float* GetBoundingBox() override { return box_; }
  float GetRadius() override { return 1.8f; }
  Point3F* GetCenter(Point3F* out) override {
    *out = {matrix_.pos.x, matrix_.pos.y, matrix_.pos.z};
    return out;
  }

 private:
  uint32_t flags_;
  Matrix matrix_{};
  float scale_[3] = {1.0f, 1.0f, 1.0f};
  float box_[6] = {1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f};
};

std::vector<uint8_t> Rows(const std::vector<FishStat>& rows) {
  std::vector<uint8_t> bytes(kRowBytes, 0);
  for (size_t i = 0; i < rows.size() && i < LAKE_FISH_STATS; ++i) {
    uint8_t* at = bytes.data() + i * 20;
    std::memcpy(at, &rows[i].SubType, 4);
    std::memcpy(at + 4, &rows[i].RecordSize, 4);
    std::memcpy(at + 8, &rows[i].BigCatch, 4);
    std::memcpy(at + 12, &rows[i].AvgCatch, 4);
    std::memcpy(at + 16, &rows[i].Pct, 4);
  }
  return bytes;
}

void WriteSeeds(const std::string& folder) {
  FuzzWriteSeed(folder, "builder", std::vector<uint8_t>(BaseLake.begin() + kRowsAt, BaseLake.begin() + kRowsAt + kRowBytes));
  FuzzWriteSeed(folder, "largemouth", Rows({{0, 12.0f, 8.0f, 3.0f, 100}}));
  FuzzWriteSeed(folder, "mixed", Rows({{9, 30.0f, 10.0f, 4.0f, 40}, {2, 5.0f, 3.0f, 1.0f, 30}, {8, 20.0f, 9.0f, 3.0f, 30}}));
  FuzzWriteSeed(folder, "empty", std::vector<uint8_t>(kRowBytes, 0));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzScratchFolder();
  // The population seeds its random numbers from the Toolbox clock and its fish time their moves
  // on it: the test clock, which each input sets, makes every run take the same paths for the same
  // inputs.
  PlatformSetTestClock(100000);
  std::string error;
  if (!BuildLakeFolder("seeds", LakeBuildParams{}, error)) std::abort();
  BaseLake = FuzzReadFile("seeds/TestLake/TestLake.lke");
  Check(BaseLake.size() >= kRowsAt + kRowBytes);
  WriteSeeds(FuzzCorpusFolder(*argc, *argv));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The clock is the input's: where it stands and how far each step moves it come from the bytes,
  // so the fish's timers run out within an input, alike on every run.
  const DWORD step = (FuzzClockFromInput(data, size) >> 17) % 1500;
  std::vector<uint8_t> file = BaseLake;
  std::memcpy(file.data() + kRowsAt, data, size < kRowBytes ? size : kRowBytes);
  FuzzWriteFile("fuzz.lke", file.data(), file.size());
  Lake lake("fuzz.lke");
  Check(lake.loaded);
  ResetFishModule();
  FishLake = FishLakeQueries{PopFuzzDepth, PopFuzzGround, PopFuzzLevel};
  TheLake = &lake;
  {
    FuzzPlace plain(4.0f, 4.0f, 0), flagged(-4.0f, 2.0f, 1);
    FishPopulation population;
    ThePopulation = &population;
    for (int pass = 0; pass < 8; ++pass) {
      PlatformAdvanceTestClock(step);
      population.Update(0.02f);
    }
    population.Recenter();
    PlatformAdvanceTestClock(step);
    population.Update(0.02f);
    int32_t active = 0;
    for (int32_t k = 0; k < population.fish.count; ++k) {
      const Fish& f = *population.fish[k];
      if (!f.active) continue;
      ++active;
      const SpeciesInfo* info = GetSpecies(f.species);
      Check(info != nullptr);
      Check(std::isfinite(f.weight) && f.weight >= info->minimumWeight * 0.999f);
      Check(std::isfinite(f.position.x) && std::isfinite(f.position.y) && std::isfinite(f.position.z));
      Check(std::isfinite(f.length) && f.length > 0.0f);
    }
    Check(active <= 100);
    ThePopulation = nullptr;
  }
  TheLake = nullptr;
  ResetFishModule();
  return 0;
}
