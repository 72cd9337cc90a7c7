// The terrain's two costs: 1,000,000 height queries over the builder's terrain with every block
// cached, beside a bilinear lookup in a flat array of the same heights; and opening the builder's
// terrain of 10 x 10 blocks and building the clumps of all 100 (on the engine as the game starts it,
// with the textures read from the builder's folder).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "facet/core/badevice.h"
#include "game/shell/facet.h"
#include "game/world/application.h"
#include "game/world/laketerrain.h"
#include "platform/window.h"
#include "toolbox/tbapp.h"
#include "toolbox/tbstartup.h"
#include "toolbox/tbsyswindow.h"
#include "tools/gamedata/lakebuilder.h"

namespace {

// Each benchmark iteration runs this many lookups, and SetItemsProcessed multiplies the iterations
// by it, so the reported rate is queries per second.
constexpr int kQueries = 1000000;

// The folder lies in the system's temporary directory, so a terrain built on one run is still
// there on the next and TerrainFile reuses it.
std::string TerrainBenchFolder() { return (std::filesystem::temp_directory_path() / "tidewake_terrain_bench").string(); }

// The builder's terrain of `blocks` x `blocks`, written once.
std::string TerrainFile(int32_t blocks) {
  // The builder writes BenchN/BenchN.trn and the rename below moves it to BenchN/Bench.trn, so the
  // exists check finds it on later runs; for example, blocks 4 gives ".../Bench4/Bench.trn".
  const std::string path = TerrainBenchFolder() + "/Bench" + std::to_string(blocks) + "/Bench.trn";
  if (!std::filesystem::exists(path)) {
    LakeBuildParams params;
    params.name = "Bench" + std::to_string(blocks);
    params.blocksAcross = params.blocksDown = blocks;
    std::string error;
    BuildLakeFolder(TerrainBenchFolder(), params, error);
    std::filesystem::rename(TerrainBenchFolder() + "/" + params.name + "/" + params.name + ".trn", path);
  }
  return path;
}

// Query points spread over the terrain, the same every run.
std::vector<float> Points(float width) {
  // 4096 (x, z) pairs in 8192 floats: the size is a power of two, so the benchmark loops can wrap
  // their index with a mask.
  std::vector<float> points(2 * 4096);
  // A fixed seed for a linear congruential generator, so every run queries the same points.
  uint32_t r = 12345;
  for (float& p : points) {
    r = r * 1664525u + 1013904223u;
    // r >> 8 keeps the top 24 bits, and dividing by 2^24 gives a value in [0, 1); scaling by width
    // - 0.01 keeps each point inside the terrain, short of its far edge.
    p = static_cast<float>(r >> 8) / 16777216.0f * (width - 0.01f);
  }
  return points;
}

void TerrainGetHeight(benchmark::State& state) {
  const std::string path = TerrainFile(4);
  LakeTerrain* terrain = LakeTerrain::Open(path.c_str(), true);
  if (terrain == nullptr) return state.SkipWithError("no terrain");
  // Sixteen entries hold all 4 x 4 blocks, so after the warm-up pass every timed query hits the
  // cache and no file read is timed.
  terrain->SetCacheCapacity(16);
  const std::vector<float> points = Points(static_cast<float>(terrain->Width()));
  // Warm-up: loads every block the points touch before the timed loop starts.
  for (size_t i = 0; i + 1 < points.size(); i += 2) terrain->GetHeight2D(points[i], points[i + 1]);  // warm
  for (auto _ : state) {
    float sum = 0.0f;
    for (int q = 0; q < kQueries; ++q) {
      // k = 2q masked by 8191, so the points wrap around: q = 4096 gives k = 0 again, and k stays
      // even, so k + 1 is always in range.
      const size_t k = (static_cast<size_t>(q) * 2) & (points.size() - 1);
      sum += terrain->GetHeight2D(points[k], points[k + 1]);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
  delete terrain;
}
BENCHMARK(TerrainGetHeight)->Unit(benchmark::kMillisecond);

// The same heights in one flat row-by-row array, looked up bilinearly.
void TerrainFlatBilinear(benchmark::State& state) {
  const std::string path = TerrainFile(4);
  LakeTerrain* terrain = LakeTerrain::Open(path.c_str(), true);
  if (terrain == nullptr) return state.SkipWithError("no terrain");
  terrain->SetCacheCapacity(16);
  // Blocks share their edge samples, so a row holds blocksAcross * n + 1 of them: 4 blocks of 8
  // cells give side = 33. Rows and columns both use blocksAcross.
  const int32_t n = terrain->cells, side = terrain->blocksAcross * n + 1;
  const float c = static_cast<float>(terrain->cellSize);
  std::vector<float> grid(static_cast<size_t>(side) * side);
  for (int32_t j = 0; j < side; ++j)
    for (int32_t i = 0; i < side; ++i) {
      // The last row and column (i = 32, i / 8 = 4) are clamped into block 3, where they are that
      // block's far edge sample 32 - 24 = 8.
      const int32_t bx = std::min(i / n, terrain->blocksAcross - 1), bz = std::min(j / n, terrain->blocksDown - 1);
      grid[static_cast<size_t>(j) * side + i] = terrain->FindBlock(bx, bz, TERRAIN_LOAD, false)->Height(i - bx * n, j - bz * n);
    }
  const std::vector<float> points = Points(static_cast<float>(terrain->Width()));
  // The heights are copied by now, so the terrain is deleted and the timed loop reads only the
  // flat array.
  delete terrain;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int q = 0; q < kQueries; ++q) {
      const size_t k = (static_cast<size_t>(q) * 2) & (points.size() - 1);
      // World units to cell units: with a cell size of 10, x = 123 gives 12.3, so i = 12 and fx =
      // 0.3.
      const float x = points[k] / c, z = points[k + 1] / c;
      const int32_t i = static_cast<int32_t>(x), j = static_cast<int32_t>(z);
      const float fx = x - static_cast<float>(i), fz = z - static_cast<float>(j);
      const float* row = &grid[static_cast<size_t>(j) * side + i];
      // A plain bilinear blend of the four corners (row[1] right, row[side] below, row[side + 1]
      // diagonal); it is not the terrain's triangle split, so only the times are compared, not the
      // sums.
      sum += (row[0] * (1 - fx) + row[1] * fx) * (1 - fz) + (row[side] * (1 - fx) + row[side + 1] * fx) * fz;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(TerrainFlatBilinear)->Unit(benchmark::kMillisecond);

class TerrainBenchApplication : public Application {
 public:
  void GetScreenSize(int size[2]) override {
    size[0] = 800;
    size[1] = 600;
  }
  bool IsFullscreen() override { return false; }
};

// The engine as the game starts it, on a hidden window; the one already running when another
// benchmark started it first.
bool EngineStarted() {
  // The lambda runs once per process; later calls return its first result, success or failure,
  // without trying again.
  static bool started = [] {
    if (badevice_engineInstance != nullptr && badevice_engineInstance->status == ENGINE_STARTED) return true;
    // The application and the facet are static, so they outlive the lambda for as long as the
    // engine runs.
    static TerrainBenchApplication app;
    static Facet facet;
    TBStartUp();
    TheApplication = &app;
    TBShowCommand = SW_HIDE;
    app.mainWindow = TBTheSysWindow->CreateParent("Terrain clumps", nullptr, WS_POPUP, 0, 0, 800, 600);
    return app.mainWindow != nullptr && facet.Start();
  }();
  return started;
}

void TerrainOpenAnd100Clumps(benchmark::State& state) {
  const std::string path = TerrainFile(10);
  const std::string textures = TerrainBenchFolder() + "/Bench10/Textures/Terrain/";
  if (!EngineStarted()) return state.SkipWithError("no engine");
  // The folder points into the local string textures, which stays alive for the whole loop; it is
  // reset to "./" before the function returns.
  Terrain::textureFolder = textures.c_str();
  for (auto _ : state) {
    LakeTerrain* terrain = LakeTerrain::Open(path.c_str(), true);
    if (terrain == nullptr) {
      state.SkipWithError("no terrain");
      break;
    }
    // A count other than three stops the run with an error, after the terrain is freed.
    if (terrain->MaterialCount() != 3) {
      delete terrain;
      state.SkipWithError("the textures were not read");
      break;
    }
    // A hundred entries hold all 10 x 10 blocks, so none is evicted and each block is loaded and
    // given its clump exactly once.
    terrain->SetCacheCapacity(100);
    // The file's water level becomes the live one before any block is built.
    terrain->waterLevel = terrain->fileWaterLevel;
    for (int32_t bz = 0; bz < 10; ++bz)
      for (int32_t bx = 0; bx < 10; ++bx) benchmark::DoNotOptimize(terrain->FindBlock(bx, bz, TERRAIN_LOAD_CLUMP, true));
    // Deleting inside the loop makes each iteration time a fresh open and build.
    delete terrain;
  }
  Terrain::textureFolder = "./";
}
BENCHMARK(TerrainOpenAnd100Clumps)->Unit(benchmark::kMillisecond);

}  // namespace
