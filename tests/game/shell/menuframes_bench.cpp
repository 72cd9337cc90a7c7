// Menu frames with the frame cap on (8 ms a frame) over the small scene, for a second of wall time:
// the processor time the whole process takes per second, beside the same loop with a pump that
// busy-waits for the frame's deadline instead of sleeping on the message queue.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

#include "game/online/exports.h"
#include "game/screens/exports.h"
#include "game/shell/mainloop.h"
#include "game/world/application.h"
#include "game/world/online.h"
#include "game/world/screens.h"
#include "game/world/smallscene.h"
#include "platform/window.h"
#include "toolbox/tbapp.h"
#include "toolbox/tbstartup.h"
#include "toolbox/tbsyswindow.h"

namespace {

class MenuApplication : public Application {
 public:
  void GetScreenSize(int size[2]) override {
    size[0] = 800;
    size[1] = 600;
  }
  bool IsFullscreen() override { return false; }
};

struct Menu {
  MenuApplication app;
  MainProgramLoop loop;

  Menu() {
    TBStartUp();
    TheApplication = &app;
    app.loop = &loop;
    app.frameCap = true;
    InstallScreens(ScreensExports());
    InstallOnline(OnlineExports());
    TBShowCommand = SW_SHOWNORMAL;
    app.mainWindow = TBTheSysWindow->CreateParent("Menu frames", nullptr, WS_POPUP | WS_CAPTION, 0, 0, 800, 600);
    new SmallScene;
  }
};

Menu& TheMenu() {
  static Menu menu;
  return menu;
}

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The original pump's wait: none, it looked at the queue again at once.
void BusyWait(DWORD) {}

void MenuFrames(benchmark::State& state, bool busy) {
  Menu& menu = TheMenu();
  PlatformSetIdleWait(busy ? BusyWait : nullptr);
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const double cpuStart = ProcessSeconds();
    const Clock::time_point start = Clock::now();
    int frames = 0;
    while (Clock::now() - start < std::chrono::seconds(1)) {
      menu.loop.Frame(120);
      menu.loop.Update();
      menu.loop.Render();
      menu.loop.DrawOverlays();
      ++frames;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["cpu_share"] = (ProcessSeconds() - cpuStart) / wall;
    state.counters["frames_per_s"] = frames / wall;
  }
  PlatformSetIdleWait(nullptr);
}

void BM_MenuFramesCapped(benchmark::State& state) { MenuFrames(state, false); }
void BM_MenuFramesBusyWaitingPump(benchmark::State& state) { MenuFrames(state, true); }

}  // namespace

BENCHMARK(BM_MenuFramesCapped)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuFramesBusyWaitingPump)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
