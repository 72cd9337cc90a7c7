// The lake objects' costs on the builder's lake (engine as the game starts it):
// - a camera jump that re-places all nine groups of five scattered types of density 20, beside the
//   same number of terrain surface queries alone (the placement's own work is the difference);
// - one frame of both managers' Render with every fixed cell in view and the scattered groups placed.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/shell/facet.h"
#include "game/world/application.h"
#include "game/world/camera.h"
#include "game/world/drawlist.h"
#include "game/world/fixedobjects.h"
#include "game/world/randomobjects.h"
#include "game/world/smallscene.h"
#include "game/world/terrain.h"
#include "platform/window.h"
#include "toolbox/tbapp.h"
#include "toolbox/tbstartup.h"
#include "toolbox/tbsyswindow.h"
#include "tools/gamedata/lakebuilder.h"

namespace {

// The surface-query benchmark multiplies by this count, so it matches the number of types pushed
// in the scene's constructor.
constexpr int kScatterTypes = 5;
// This is per group and per type: with nine groups and five types, a jump makes 9 x 20 x 5 = 900
// attempts.
constexpr uint8_t kScatterDensity = 20;

// Reports the same 320 by 240 size the hidden main window is created with, in windowed mode.
class LakeObjectsBenchApplication : public Application {
 public:
  void GetScreenSize(int size[2]) override {
    size[0] = 320;
    size[1] = 240;
  }
  bool IsFullscreen() override { return false; }
};

// The facet is started with the same 320 by 240 size as the window and the application.
class LakeObjectsBenchFacet : public Facet {
 public:
  void GetScreenSize(int size[2]) override {
    size[0] = 320;
    size[1] = 240;
  }
};

// The one shared scene for all three benchmarks. ready stays false unless every setup step
// succeeds, and each benchmark skips with an error when it is false.
struct LakeObjectsScene {
  LakeObjectsBenchApplication app;
  LakeObjectsBenchFacet facet;
  LakeBuildParams params;
  Camera* camera = nullptr;
  std::unique_ptr<Terrain> terrain;
  std::unique_ptr<FixedObjectManager> fixed;
  std::unique_ptr<RandomObjectManager> scatter;
  bool ready = false;

  LakeObjectsScene() {
    // The toolbox starts and the application is installed before the window is made and the facet
    // started. Any failure returns early with ready still false.
    TBStartUp();
    TheApplication = &app;
    TBShowCommand = SW_HIDE;
    app.mainWindow = TBTheSysWindow->CreateParent("Lake objects", nullptr, WS_POPUP, 0, 0, 320, 240);
    if (app.mainWindow == nullptr || !facet.Start()) return;
    new SmallScene;
    // CurrentScene is read right after the new SmallScene to get the camera that PlaceCamera and
    // the Renders use. Both that camera and its engine camera must exist.
    camera = CurrentScene->camera;
    if (camera == nullptr || camera->camera == nullptr) return;
    const std::string folder = (std::filesystem::temp_directory_path() / "tidewake_objects_bench").string();
    // The folder is emptied first so that the lake is always built fresh.
    std::filesystem::remove_all(folder);
    std::string error;
    if (!BuildLakeFolder(folder, params, error)) return;
    const std::string base = folder + "/" + params.name + "/" + params.name;
    terrain.reset(Terrain::Open((base + ".trn").c_str(), false));
    if (terrain == nullptr) return;
    // Every block is loaded here, before any timed loop runs.
    terrain->SetCacheCapacity(64);
    for (int32_t bz = 0; bz < terrain->blocksDown; ++bz)
      for (int32_t bx = 0; bx < terrain->blocksAcross; ++bx) terrain->FindBlock(bx, bz, TERRAIN_LOAD, false);
    // The models load from "./models/" while the managers are built.
    const std::filesystem::path saved = std::filesystem::current_path();
    // The working folder is switched only while the managers are built, the scattered objects are
    // created and the first Render runs, and it is put back once the cells exist.
    std::filesystem::current_path(folder);
    scatter = std::make_unique<RandomObjectManager>(terrain.get(), params.waterLevel);
    for (int t = 0; t < kScatterTypes; ++t) {
      RandomObjectType type;
      type.name = scatter->FindName(("Type" + std::to_string(t)).c_str(), true);
      type.density = kScatterDensity;
      type.visibility = 2;
      // Even types use PLACE_DEPTH with Plant-1.dff and odd types use placement 0 with
      // reed01@.dff, so both placements are measured. All of them allow heights 0 to 50.
      type.placement = t % 2 == 0 ? PLACE_DEPTH : 0;
      type.minHeight = 0.0f;
      type.maxHeight = 50.0f;
      RandomObjectEntry entry;
      entry.name = scatter->FindName(t % 2 == 0 ? "Plant-1.dff" : "reed01@.dff", true);
      entry.priority = 1.0f;
      type.models.push_back(entry);
      scatter->types.push_back(type);
    }
    scatter->CreateObjects();
    fixed = std::make_unique<FixedObjectManager>(terrain.get(), params.waterLevel);
    // The result is kept for ready rather than returned on, so the rest of the setup still runs.
    const bool loaded = fixed->Load((base + ".fob").c_str());
    fixed->SetCacheCapacity(16);
    fixed->SetDetailLevel(9);
    PlaceCamera();
    fixed->Render(camera);  // creates the cells
    std::filesystem::current_path(saved);
    // The draw lists are started before any benchmark queues onto them.
    DrawList::Start();
    // Ready also needs exactly three fixed cells, made by the Render above from this camera.
    ready = loaded && fixed->cache.size() == 3;
  }

  // Above the middle of the lake, looking along +z over the east shore; the whole lake in its boxes.
  void PlaceCamera() {
    camera->position = {0.5f * terrain->Width(), params.waterLevel + 6.0f, 0.25f * terrain->Depth()};
    camera->rotation = {20.0f, 30.0f, 0.0f};
    camera->WriteFrame();
    // The sectors are cleared first, so repeated calls do not pile up boxes. Then one box per
    // terrain block is appended, each 50 high.
    camera->sectors.Clear();
    const float b = static_cast<float>(terrain->BlockSize());
    for (int32_t bz = 0; bz < terrain->blocksDown; ++bz)
      for (int32_t bx = 0; bx < terrain->blocksAcross; ++bx)
        camera->sectors.Append(SectorBox{{bx * b, 0.0f, bz * b}, {(bx + 1) * b, 50.0f, (bz + 1) * b}});
  }
};

// A function-local static: it is built on the first benchmark's call and then shared. Placements
// left by one benchmark carry into the next.
LakeObjectsScene& TheLakeObjectsScene() {
  static LakeObjectsScene scene;
  return scene;
}

// Two camera positions more than two scatter cells apart.
const Point3F kJumpA{100.0f, 20.0f, 100.0f};
// 120 apart on both x and z.
const Point3F kJumpB{220.0f, 20.0f, 220.0f};

void ScatterJumpPlacesAllNineGroups(benchmark::State& state) {
  LakeObjectsScene& scene = TheLakeObjectsScene();
  if (!scene.ready) return state.SkipWithError("the lake did not build");
  bool flip = false;
  for (auto _ : state) {
    // Alternating between the two points makes every iteration a jump, never a stay.
    scene.scatter->UpdateVisibilityAt(flip ? kJumpA : kJumpB);
    flip = !flip;
  }
  int32_t placed = 0;
  // Sums the placed bit of each instance after the last jump. The sum is reported as the placed
  // counter.
  for (const InstanceSet& set : scene.scatter->instanceSets)
    for (int32_t i = 0; i < set.count; ++i) placed += set.instances[i].state & INSTANCE_PLACED;
  state.counters["placed"] = placed;
}
BENCHMARK(ScatterJumpPlacesAllNineGroups)->Unit(benchmark::kMicrosecond);

// The surface queries of the same jump: one for every attempt (9 groups x density x 5 types).
void ScatterJumpSurfaceQueriesAlone(benchmark::State& state) {
  LakeObjectsScene& scene = TheLakeObjectsScene();
  if (!scene.ready) return state.SkipWithError("the lake did not build");
  const int32_t queries = RANDOM_GROUPS * kScatterDensity * kScatterTypes;
  const float c = 40.0f;
  TBRandom32 random;
  bool flip = false;
  for (auto _ : state) {
    const Point3F& at = flip ? kJumpA : kJumpB;
    // Reseeded every iteration, so each pass draws the same sequence, offset from its own jump
    // point.
    random.Seed(7);
    float sum = 0.0f;
    for (int32_t q = 0; q < queries; ++q) {
      // Each point starts c = 40 before the jump point and is scaled by 3c = 120. For kJumpB, x
      // starts at 180.
      const float x = at.x - c + static_cast<float>(random.NextFloat()) * 3.0f * c;
      const float z = at.z - c + static_cast<float>(random.NextFloat()) * 3.0f * c;
      TerrainSurface surface;
      if (scene.terrain->GetSurface(x, z, surface)) sum += surface.height;
    }
    // The summed heights are kept alive so that the queries cannot be optimised away.
    benchmark::DoNotOptimize(sum);
    flip = !flip;
  }
  state.counters["queries"] = queries;
}
BENCHMARK(ScatterJumpSurfaceQueriesAlone)->Unit(benchmark::kMicrosecond);

void LakeObjectsRenderFrame(benchmark::State& state) {
  LakeObjectsScene& scene = TheLakeObjectsScene();
  if (!scene.ready) return state.SkipWithError("the lake did not build");
  // Before timing, the placement is reset, the camera placed and visibility run once, so the
  // scattered groups are placed around this camera.
  scene.scatter->placementReset = 1;
  scene.PlaceCamera();
  scene.scatter->UpdateVisibility(scene.camera);
  // BeginUpdate must succeed before the Renders. It is matched by EndUpdate after the loop.
  if (!scene.camera->BeginUpdate()) return state.SkipWithError("no camera update");
  int64_t queued = 0;
  for (auto _ : state) {
    // Both counts are zeroed every frame, so the lists do not grow across iterations and each
    // frame queues from empty.
    BelowSurfaceDrawList.count = AboveSurfaceDrawList.count = 0;
    scene.scatter->UpdateVisibility(scene.camera);
    scene.scatter->Render(scene.camera);
    scene.fixed->Render(scene.camera);
    queued += BelowSurfaceDrawList.count + AboveSurfaceDrawList.count;
  }
  scene.camera->EndUpdate();
  // For example, 1000 iterations queueing 50000 entries in total report 50 per frame.
  state.counters["queued/frame"] = static_cast<double>(queued) / static_cast<double>(state.iterations());
}
BENCHMARK(LakeObjectsRenderFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
