// One frame of the lake's surroundings from a boat near the shore of the builder's lake: the
// terrain, the water's 49 blocks, 750 drops of rain (each updated and drawn) and the compiled
// treeline over the visible blocks, beside the same frame with the terrain alone. On the engine as the game starts it; the frame is begun and ended
// on the scene camera, so the figures are what the game thread spends issuing it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "game/shell/facet.h"
#include "game/world/application.h"
#include "game/world/camera.h"
#include "game/world/laketerrain.h"
#include "game/world/precip.h"
#include "game/world/scene.h"
#include "game/world/smallscene.h"
#include "game/world/treeline.h"
#include "game/world/water.h"
#include "platform/window.h"
#include "toolbox/tbapp.h"
#include "toolbox/tbstartup.h"
#include "toolbox/tbsyswindow.h"
#include "tools/gamedata/lakebuilder.h"

namespace {

std::string LakeFrameFolder() { return (std::filesystem::temp_directory_path() / "tidewake_lakeframe_bench").string(); }

class BenchApplication : public Application {
 public:
  void GetScreenSize(int size[2]) override {
    size[0] = 800;
    size[1] = 600;
  }
  bool IsFullscreen() override { return false; }
};

// The builder's lake with its water and rain, the camera in a boat looking across it; the engine
// started here unless another benchmark started it first.
struct LakeFrame {
  std::string textures, models;
  std::unique_ptr<LakeTerrain> terrain;
  std::unique_ptr<Water> water;
  std::unique_ptr<Precip> rain;
  std::unique_ptr<TreelineManager> trees;
  Camera* camera = nullptr;
  bool ready = false;

  LakeFrame() {
    if (badevice_engineInstance == nullptr || badevice_engineInstance->status != ENGINE_STARTED) {
      static BenchApplication app;
      static Facet facet;
      TBStartUp();
      TheApplication = &app;
      TBShowCommand = SW_HIDE;
      app.mainWindow = TBTheSysWindow->CreateParent("Lake frame", nullptr, WS_POPUP, 0, 0, 800, 600);
      if (app.mainWindow == nullptr || !facet.Start()) return;
    }
    if (CurrentScene == nullptr) new SmallScene;
    camera = CurrentScene->camera;
    if (camera == nullptr || camera->camera == nullptr) return;
    LakeBuildParams params;
    params.name = "Frame";
    params.modelTextures = LakeFrameFolder() + "/models/textures";
    std::string error;
    if (!BuildLakeFolder(LakeFrameFolder(), params, error)) return;
    textures = LakeFrameFolder() + "/Frame/Textures/Terrain/";
    models = params.modelTextures + "/";
    Terrain::textureFolder = textures.c_str();
    terrain.reset(LakeTerrain::Open((LakeFrameFolder() + "/Frame/Frame.trn").c_str(), true));
    Terrain::textureFolder = "./";
    if (terrain == nullptr) return;
    terrain->waterLevel = terrain->fileWaterLevel;
    terrain->SetCacheCapacity(16);
    water = std::make_unique<Water>(1500.0f, 7, 6, 8, false, false);
    water->textureFolder = models.c_str();
    water->level = terrain->waterLevel;
    if (water->LoadAnimation(kWaterRain) != 10) return;
    rain = std::make_unique<Precip>(750, 30.0f);
    rain->SetIntensity(1.0f);
    rain->SetDirection({0.1f, -1.0f, 0.0f});
    trees = std::make_unique<TreelineManager>(terrain.get());
    trees->modelFolder = LakeFrameFolder() + "/models";
    if (!trees->OpenBlockFile((LakeFrameFolder() + "/Frame/Frame.tre").c_str())) return;
    trees->SetCacheCapacity(trees->BlocksForRange(750.0f));
    trees->SetDetailLevel(9);
    camera->position = {160.0f, 17.0f, 40.0f};
    camera->rotation = {0.0f, 0.0f, 0.0f};
    camera->WriteFrame();
    bacamera_SetFarClipPlane(camera->camera, 1040.0f);
    camera->sectors.Reset();
    for (int32_t bz = 0; bz < 4; ++bz)
      for (int32_t bx = 0; bx < 4; ++bx)
        camera->sectors.Append(SectorBox{{bx * 80.0f, 0.0f, bz * 80.0f}, {(bx + 1) * 80.0f, 50.0f, (bz + 1) * 80.0f}});
    // The blocks read and built, the water's and rain's buffers made: what the timed frames find.
    for (int k = 0; k < 3 && camera->BeginUpdate(); ++k) {
      terrain->Render(camera);
      water->Render(camera);
      trees->RenderBlocks(camera);
      rain->Render(camera);
      camera->EndUpdate();
    }
    ready = true;
  }
};

// Kept to the end of the process: the engine it draws on is never stopped before it.
LakeFrame& TheFrame() {
  static LakeFrame* frame = new LakeFrame;
  return *frame;
}

void SetState(int32_t state, uintptr_t value) { baimmedi_RenderStateSet(state, reinterpret_cast<void*>(value)); }

void LakeFrameTerrainAlone(benchmark::State& state) {
  LakeFrame& f = TheFrame();
  if (!f.ready) return state.SkipWithError("no lake");
  for (auto _ : state) {
    if (!f.camera->BeginUpdate()) return state.SkipWithError("no camera update");
    f.terrain->Render(f.camera);
    f.camera->EndUpdate();
  }
}
BENCHMARK(LakeFrameTerrainAlone)->Unit(benchmark::kMicrosecond);

void LakeFrameWaterPrecipAndTrees(benchmark::State& state) {
  LakeFrame& f = TheFrame();
  if (!f.ready) return state.SkipWithError("no lake");
  for (auto _ : state) {
    f.water->Update(0.016f);
    f.rain->Update(0.016f);
    if (!f.camera->BeginUpdate()) return state.SkipWithError("no camera update");
    f.terrain->Render(f.camera);
    SetState(ENGINESTATE_ZWRITEENABLE, 0);
    f.water->Render(f.camera);
    SetState(ENGINESTATE_ZWRITEENABLE, 1);
    f.trees->RenderBlocks(f.camera);
    f.rain->Render(f.camera);
    f.camera->EndUpdate();
  }
  int32_t blocks = 0;
  for (const WaterBlock& block : f.water->instances) blocks += block.shape != nullptr ? 1 : 0;
  state.counters["blocks"] = blocks;
  state.counters["drops"] = f.rain->active;
  int32_t treeBlocks = 0;
  for (int32_t i = 0; i < f.trees->cache.count; ++i) treeBlocks += f.trees->cache.data[i].visible ? 1 : 0;
  state.counters["tree blocks"] = treeBlocks;
}
BENCHMARK(LakeFrameWaterPrecipAndTrees)->Unit(benchmark::kMicrosecond);

}  // namespace
