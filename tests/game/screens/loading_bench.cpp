// The loading screen: the builder's default-size lake loaded under the screen (its modal run, the
// bar moved by every file opened and a frame presented at each new percentage) beside the same
// lake scene built with no screen, and beside that scene built and drawn once (the lake's first
// frame, which the screen draws under its full bar). On the engine as the game starts it; the goal
// is the screen's load at most 1.5 times the build and first frame. Run with LP_NUM_THREADS=0, the
// processor column holds the renderer's work too.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "facet/core/badevice.h"
#include "game/online/exports.h"
#include "game/screens/exports.h"
#include "game/screens/gamewidgets.h"
#include "game/screens/loading.h"
#include "game/shell/facet.h"
#include "game/world/application.h"
#include "game/world/lakescene.h"
#include "game/world/online.h"
#include "game/world/player.h"
#include "game/world/programloop.h"
#include "game/world/screens.h"
#include "game/world/smallscene.h"
#include "game/world/tripconditions.h"
#include "platform/window.h"
#include "toolbox/tbapp.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbstartup.h"
#include "toolbox/tbsyswindow.h"
#include "tools/fontbuild/fontbuild.h"
#include "tools/gamedata/lakebuilder.h"
#include "tools/gamedata/tripdata.h"

namespace {

namespace fs = std::filesystem;

std::string LoadingBenchFolder() { return (fs::temp_directory_path() / "tidewake_loading_bench").string(); }

class LoadingBenchApplication : public Application {
 public:
  void GetScreenSize(int size[2]) override {
    size[0] = 800;
    size[1] = 600;
  }
  bool IsFullscreen() override { return false; }
};

// The engine, the default-size lake "Big", the loading screen's layout and its fonts in the bench
// folder, which becomes the working folder.
struct LoadingBench {
  bool ready = false;
  ProgramLoop loop;
  LoadingBench() {
    static LoadingBenchApplication app;
    if (badevice_engineInstance == nullptr || badevice_engineInstance->status != ENGINE_STARTED) {
      static Facet facet;
      TBStartUp();
      TheApplication = &app;
      TBShowCommand = SW_HIDE;
      app.mainWindow = TBTheSysWindow->CreateParent("Loading", nullptr, WS_POPUP, 0, 0, 800, 600);
      if (app.mainWindow == nullptr || !facet.Start()) return;
    }
    if (TheApplication == nullptr) return;
    if (TheApplication->loop == nullptr) TheApplication->loop = &loop;
    InstallScreens(ScreensExports());
    InstallOnline(OnlineExports());
    InstallGameWidgets();
    const std::string folder = LoadingBenchFolder();
    fs::create_directories(folder);
    std::string error;
    LakeBuildParams params = DefaultSizeLake("Big");
    params.modelTextures = folder + "/models/textures";
    params.modelFolder = folder + "/models";
    if (!BuildLakeFolder(folder + "/Lakes", params, error) || !WriteLoadingFiles(folder, error)) return;
    for (const auto& [name, height] : {std::pair{"Arial20.tbf", 20}, std::pair{"Arial22.tbf", 22}})
      if (!FontbuildFromFace(FontbuildFace{"DejaVu Sans", height, 400, false, 1}, folder + "/" + name, 1002, error))
        return;
    fs::current_path(folder);
    ThePlayer.graphicSetting = 9;
    TheTripConditions.SetLake("Big", "Big");
    TheTripConditions.weather = WEATHER_SUNNY;
    TheTripConditions.lightingSlot = 1;
    ready = true;
  }
};

LoadingBench& LoadingBenchWorld() {
  static LoadingBench bench;
  return bench;
}

// The start-up scene the loading screen replaces.
void ResetToSmallScene() {
  delete CurrentScene;
  CurrentScene = nullptr;
  new SmallScene;
}

void BM_LoadingScreenLoadsDefaultSizeLake(benchmark::State& state) {
  if (!LoadingBenchWorld().ready) return state.SkipWithError("no engine or lake");
  TBFileOpenedNotify = LoadingFileOpened;
  for (auto _ : state) {
    state.PauseTiming();
    ResetToSmallScene();
    state.ResumeTiming();
    ShowLoading();
    auto* lake = dynamic_cast<LakeScene*>(CurrentScene);
    if (lake == nullptr || !lake->Loaded()) return state.SkipWithError("the lake did not load");
  }
  TBFileOpenedNotify = nullptr;
  ResetToSmallScene();
}
BENCHMARK(BM_LoadingScreenLoadsDefaultSizeLake)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The baseline: the same scene made as the screen makes it, with no screen.
void BM_LakeSceneWithoutLoadingScreen(benchmark::State& state) {
  if (!LoadingBenchWorld().ready) return state.SkipWithError("no engine or lake");
  for (auto _ : state) {
    state.PauseTiming();
    ResetToSmallScene();
    state.ResumeTiming();
    delete CurrentScene;
    CurrentScene = nullptr;
    auto* lake = new LakeScene(false);
    if (!lake->Loaded()) return state.SkipWithError("the lake did not load");
  }
  ResetToSmallScene();
}
BENCHMARK(BM_LakeSceneWithoutLoadingScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same scene with its first frame: the lake as the player first sees it after loading, which
// the loading screen's last frame (at 100 %) draws in its place.
void BM_LakeSceneAndFirstFrameWithoutLoadingScreen(benchmark::State& state) {
  if (!LoadingBenchWorld().ready) return state.SkipWithError("no engine or lake");
  for (auto _ : state) {
    state.PauseTiming();
    ResetToSmallScene();
    state.ResumeTiming();
    delete CurrentScene;
    CurrentScene = nullptr;
    auto* lake = new LakeScene(false);
    if (!lake->Loaded()) return state.SkipWithError("the lake did not load");
    lake->Update(LOADING_LEAST_STEP);
    lake->Render();
  }
  ResetToSmallScene();
}
BENCHMARK(BM_LakeSceneAndFirstFrameWithoutLoadingScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
