// The lake scene: loading the builder's default-size lake (the scene's construction, the angler's
// objects included) beside reading every file of the lake's folder with plain fread; and one
// frame's update and render on a fixed camera path beside the small scene's frame. On the engine as
// the game starts it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "facet/core/badevice.h"
#include "game/online/exports.h"
#include "game/screens/exports.h"
#include "game/shell/facet.h"
#include "game/world/application.h"
#include "game/world/camera.h"
#include "game/world/lakescene.h"
#include "game/world/online.h"
#include "game/world/player.h"
#include "game/world/randomobjects.h"
#include "game/world/screens.h"
#include "game/world/smallscene.h"
#include "game/world/tripconditions.h"
#include "platform/window.h"
#include "toolbox/tbapp.h"
#include "toolbox/tbstartup.h"
#include "toolbox/tbsyswindow.h"
#include "tools/gamedata/lakebuilder.h"
#include "tools/gamedata/lakerecipe.h"
#include "tools/gamedata/skybuild.h"

namespace {

namespace fs = std::filesystem;

std::string BenchFolder() { return (fs::temp_directory_path() / "tidewake_lakescene_bench").string(); }

class LakeSceneBenchApplication : public Application {
 public:
  void GetScreenSize(int size[2]) override {
    size[0] = 800;
    size[1] = 600;
  }
  bool IsFullscreen() override { return false; }
};

// The engine, the default-size lake "Big" and the builder's lake "Test" in the bench folder,
// which becomes the working folder.
struct LakeBench {
  bool ready = false;
  LakeBench() {
    if (badevice_engineInstance == nullptr || badevice_engineInstance->status != ENGINE_STARTED) {
      static LakeSceneBenchApplication app;
      static Facet facet;
      TBStartUp();
      TheApplication = &app;
      TBShowCommand = SW_HIDE;
      app.mainWindow = TBTheSysWindow->CreateParent("Lake scene", nullptr, WS_POPUP, 0, 0, 800, 600);
      if (app.mainWindow == nullptr || !facet.Start()) return;
    }
    // What the lake calls of the front end, as the shell installs it.
    InstallScreens(ScreensExports());
    InstallOnline(OnlineExports());
    std::string error;
    for (LakeBuildParams params : {DefaultSizeLake("Big"), LakeBuildParams{}}) {
      if (params.name != "Big") params.name = "Test";
      params.modelTextures = BenchFolder() + "/models/textures";
      params.modelFolder = BenchFolder() + "/models";
      if (!BuildLakeFolder(BenchFolder() + "/Lakes", params, error)) return;
    }
    // The data set's lakes, each with the season volume it mounts.
    for (const LakeRecipe& recipe : DefaultLakeRecipes())
      if (!BuildRecipeLake(BenchFolder() + "/Lakes", recipe, BenchFolder() + "/models", BenchFolder() + "/models/textures",
                           error))
        return;
    if (!WriteSeasonVolumes(BenchFolder(), error)) return;
    fs::current_path(BenchFolder());
    ThePlayer.graphicSetting = 9;
    ready = true;
  }
};

LakeBench& Bench() {
  static LakeBench bench;
  return bench;
}

// A scene of the named lake as the loading screen makes it: it must become the current scene.
LakeScene* MakeLake(const char* name) {
  TheTripConditions.SetLake(name, name);
  TheTripConditions.weather = WEATHER_SUNNY;
  TheTripConditions.lightingSlot = 1;
  Scene* current = CurrentScene;
  CurrentScene = nullptr;
  auto* lake = new LakeScene(false);
  if (!lake->Loaded()) {
    delete lake;
    lake = nullptr;
  }
  CurrentScene = current != nullptr ? current : CurrentScene;
  return lake;
}

void BM_LakeSceneLoadDefaultSizeLake(benchmark::State& state) {
  if (!Bench().ready) return state.SkipWithError("no engine or lake");
  for (auto _ : state) {
    LakeScene* lake = MakeLake("Big");
    if (lake == nullptr) return state.SkipWithError("the lake did not load");
    delete lake;
  }
}
BENCHMARK(BM_LakeSceneLoadDefaultSizeLake)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Every file of a lake's folder read whole with fread, as many times as the state runs.
void FreadLakeFolder(benchmark::State& state, const std::string& folder) {
  std::vector<char> buffer(1 << 16);
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      std::FILE* file = std::fopen(entry.path().c_str(), "rb");
      if (file == nullptr) continue;
      for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) bytes += static_cast<int64_t>(n);
      std::fclose(file);
    }
  }
  state.SetBytesProcessed(bytes);
}

// The baseline: every file of the lake's folder read whole with fread.
void BM_FreadDefaultSizeLakeFolder(benchmark::State& state) {
  if (!Bench().ready) return state.SkipWithError("no engine or lake");
  FreadLakeFolder(state, BenchFolder() + "/Lakes/Big");
}
BENCHMARK(BM_FreadDefaultSizeLakeFolder)->Unit(benchmark::kMillisecond);

// Each lake of the data set (the argument its place in the lake list), loaded as the loading
// screen loads it; beside it, its folder's files read whole with fread.
void BM_LakeSceneLoadDefaultLake(benchmark::State& state) {
  if (!Bench().ready) return state.SkipWithError("no engine or lake");
  const LakeRecipe& recipe = DefaultLakeRecipes()[static_cast<size_t>(state.range(0))];
  state.SetLabel(recipe.name);
  for (auto _ : state) {
    LakeScene* lake = MakeLake(recipe.name.c_str());
    if (lake == nullptr) return state.SkipWithError("the lake did not load");
    delete lake;
  }
}
BENCHMARK(BM_LakeSceneLoadDefaultLake)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_FreadDefaultLakeFolder(benchmark::State& state) {
  if (!Bench().ready) return state.SkipWithError("no engine or lake");
  const LakeRecipe& recipe = DefaultLakeRecipes()[static_cast<size_t>(state.range(0))];
  state.SetLabel(recipe.name);
  FreadLakeFolder(state, BenchFolder() + "/Lakes/" + recipe.name);
}
BENCHMARK(BM_FreadDefaultLakeFolder)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// The camera circles the middle of the builder's lake, 5 above the water, looking outwards.
void BM_LakeSceneFrame(benchmark::State& state) {
  if (!Bench().ready) return state.SkipWithError("no engine or lake");
  LakeScene* lake = MakeLake("Test");
  if (lake == nullptr) return state.SkipWithError("the lake did not load");
  Scene* current = CurrentScene;
  CurrentScene = lake;
  int frame = 0;
  const auto step = [&] {
    lake->Update(1.0f / 60.0f);
    const float angle = 0.01f * static_cast<float>(frame++ % 628);
    lake->camera->position = {160.0f + 60.0f * std::sin(angle), 17.0f, 160.0f + 60.0f * std::cos(angle)};
    lake->camera->rotation = {5.0f, angle * 57.29578f, 0.0f};
    lake->Render();
  };
  // The first frames make the shaders and fill the caches.
  for (int i = 0; i < 20; ++i) step();
  for (auto _ : state) step();
  CurrentScene = current;
  delete lake;
}
BENCHMARK(BM_LakeSceneFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Under the water over the shallow weedy lake's first weed bed, the camera circling 1.5 below the
// surface and looking down the bed: without the weeds' dense set around the camera (the scattered
// objects at detail 0, which keeps only the sparse set), then with it at the bench's detail 9.
void BM_LakeSceneFrameOverWeedBed(benchmark::State& state) {
  if (!Bench().ready) return state.SkipWithError("no engine or lake");
  const LakeRecipe& recipe = DefaultLakeRecipes().at(3);
  const RecipeSpot& bed = recipe.weedBeds.at(0);
  LakeScene* lake = MakeLake(recipe.name.c_str());
  if (lake == nullptr) return state.SkipWithError("the lake did not load");
  state.SetLabel(state.range(0) != 0 ? "with the dense set" : "without the dense set");
  Scene* current = CurrentScene;
  CurrentScene = lake;
  const float x = bed.x * recipe.Width(), z = bed.z * recipe.Depth(), y = recipe.waterLevel - 1.5f;
  int frame = 0;
  const auto step = [&] {
    lake->Update(1.0f / 60.0f);
    if (state.range(0) == 0) lake->scattered->SetDetailLevel(0);
    const float angle = 0.01f * static_cast<float>(frame++ % 628);
    lake->camera->position = {x + 6.0f * std::sin(angle), y, z + 6.0f * std::cos(angle)};
    lake->camera->rotation = {20.0f, angle * 57.29578f, 0.0f};
    lake->Render();
  };
  for (int i = 0; i < 20; ++i) step();
  for (auto _ : state) step();
  CurrentScene = current;
  delete lake;
}
BENCHMARK(BM_LakeSceneFrameOverWeedBed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SmallSceneFrame(benchmark::State& state) {
  if (!Bench().ready) return state.SkipWithError("no engine or lake");
  Scene* current = CurrentScene;
  CurrentScene = nullptr;
  auto* small = new SmallScene;
  for (int i = 0; i < 20; ++i) {
    small->Update(1.0f / 60.0f);
    small->Render();
  }
  for (auto _ : state) {
    small->Update(1.0f / 60.0f);
    small->Render();
  }
  delete small;
  CurrentScene = current;
}
BENCHMARK(BM_SmallSceneFrame)->Unit(benchmark::kMillisecond);

}  // namespace
