// One play frame of the screen layer with the control bars, the depth sounder and the fish alarm
// open (every hook of both bars, one sonar column a frame on a 25 ms test clock, the clock, the
// alarm's scan over 100 fish, a mode switch every 60 frames), beside the same frame with them
// closed. The bars' layouts and art come from the data set's writer; the lure picture has no
// engine here and keeps the widget's own look (it renders only when the lure changes).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "game/screens/command.h"
#include "game/screens/depthsounder.h"
#include "game/screens/gamewidgets.h"
#include "game/screens/globals.h"
#include "game/screens/simcontrols.h"
#include "game/screens/widget_art.h"
#include "game/sim/boat.h"
#include "game/sim/fish.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/pole.h"
#include "game/world/application.h"
#include "game/world/lake.h"
#include "game/world/player.h"
#include "platform/clock.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/tbbitmaploader.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbevent.h"
#include "tools/gamedata/controlslayouts.h"

namespace {

class SimBenchApplication : public Application {
 public:
  void GetScreenSize(int size[2]) override {
    size[0] = 800;
    size[1] = 600;
  }
  bool IsFullscreen() override { return false; }
};

constexpr int kSimBenchFish = 100;
constexpr int kSimBenchModeEvery = 60;
constexpr DWORD kSimBenchFrameMs = SOUNDER_COLUMN_MS;

// A scratch folder with the bars' volumes and the widgets' art, a boat, a rod, a lake and a fish
// list; the bars opened as the loading screen's end opens them, the sounder shown.
class SimBenchPlay {
 public:
  explicit SimBenchPlay(bool open) : screen(800, 600, TBPF_8888, true) {
    char pattern[] = "/tmp/tidewake-simcontrols-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    char here[4096];
    if (made == nullptr || getcwd(here, sizeof here) == nullptr || chdir(made) != 0) std::abort();
    folder = made;
    previous = here;
    savedApplication = TheApplication;
    TheApplication = &application;
    PlatformSetTestClock(100000);
    TBInstallBitmapLoaders();
    InstallGameWidgets();
    std::string error;
    if (!WriteWidgetArt() || !WriteControls(folder, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    TBBuffer::MakeCurrent(&screen);
    ThePlayer.boat = &boat;
    ThePlayer.pole = &pole;
    TheLake = &lake;
    population.reset(new FishPopulation);
    for (int i = 0; i < kSimBenchFish; ++i) {
      auto* fish = new Fish();
      fish->active = true;
      fish->position = Point3F{static_cast<float>(i % 10) * 3.0f, -2.0f, static_cast<float>(i / 10) * 3.0f + 40.0f};
      population->fish.Append(fish);
    }
    ThePopulation = population.get();
    if (!open) return;
    ShowSimControls();
    ToggleDepthSounder();
  }
  ~SimBenchPlay() {
    CloseSimControls();
    ThePopulation = nullptr;
    population.reset();
    ThePlayer.boat = nullptr;
    ThePlayer.pole = nullptr;
    TheLake = nullptr;
    TheScreens = ScreenState{};
    TBEvents.current = TBEventBlock{};
    ReleaseGameWidgetArt();
    TBApplicationButtonHook = nullptr;
    TheApplication = savedApplication;
    TBBuffer::MakeCurrent(TBBuffer::Default());
    PlatformUseRealClock();
    if (chdir(previous.c_str()) != 0) std::abort();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  SimBenchApplication application;
  Application* savedApplication = nullptr;
  TBBuffer screen;
  Boat boat{nullptr};
  Pole pole;
  Lake lake;
  std::unique_ptr<FishPopulation> population;
  std::string folder, previous;
};

void SimPlayFrame(benchmark::State& state, bool open) {
  SimBenchPlay play(open);
  if (open && (TheSimControls.lower == nullptr || !TheSimControls.lower->loaded || TheSimControls.upper == nullptr ||
               !TheSimControls.upper->loaded || TheDepthSounder == nullptr || !TheDepthSounder->loaded)) {
    state.SkipWithError("the bars or the sounder did not load");
    return;
  }
  int frame = 0;
  for (auto _ : state) {
    PlatformAdvanceTestClock(kSimBenchFrameMs);
    play.boat.rotation.y += 1.5f;
    if (++frame % kSimBenchModeEvery == 0) {
      if (GetSimControlsMode() == SIMCONTROLS_FISHING) {
        SetSimControlsDrivingMode();
      } else {
        SetSimControlsFishingMode();
      }
    }
    ProcessPendingCommand();
    HandleSimKeys();
    benchmark::DoNotOptimize(TBDrawHotspots(0, 0));
  }
  // One sonar column a frame.
  if (open && frame > 0) state.counters["columns/frame"] = static_cast<double>(TheDepthSounder->column) / frame;
}

void BM_SimPlayFrameBarsOpen(benchmark::State& state) { SimPlayFrame(state, true); }
BENCHMARK(BM_SimPlayFrameBarsOpen)->Unit(benchmark::kMicrosecond);

void BM_SimPlayFrameBarsClosed(benchmark::State& state) { SimPlayFrame(state, false); }
BENCHMARK(BM_SimPlayFrameBarsClosed)->Unit(benchmark::kMicrosecond);

}  // namespace
