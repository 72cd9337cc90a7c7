// One frame of the screen layer (the command step, the widget pass and the draw pass into the
// screens' buffers, no presentation) with a full-screen layout of 60 game widgets and two nested
// dialogs open over it, beside the same frame with no screen open.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/screens/alphainterface.h"
#include "game/screens/command.h"
#include "game/screens/gamewidgets.h"
#include "game/screens/globals.h"
#include "game/screens/proginterface.h"
#include "game/screens/widget_art.h"
#include "game/world/application.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/tbbitmaploader.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbsystem.h"
#include "tools/gamedata/gamelayout.h"

namespace {

class ScreensBenchApplication : public Application {
 public:
  void GetScreenSize(int size[2]) override {
    size[0] = 800;
    size[1] = 600;
  }
  bool IsFullscreen() override { return false; }
};

void Write(const std::string& description, const char* name) {
  GameLayout layout;
  std::string error;
  if (!GameLayoutParse(description, layout, error) || !GameLayoutWrite(layout, name, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
}

// A 300 x 200 framed dialog with three push buttons, ids from `first` on.
std::string Dialog(int first) {
  std::string d = "widget 65 id=" + std::to_string(first) + " x=0 y=0 width=300 height=200 border=2\n";
  for (int i = 1; i <= 3; ++i)
    d += "widget 66 id=" + std::to_string(first + i) + " x=" + std::to_string(95 * i - 85) + " y=150\n";
  return d;
}

// A scratch folder with the widgets' art, a full-screen layout and a dialog layout; the screens
// open as the game opens them, without running their modal loops.
class OpenScreens {
 public:
  explicit OpenScreens(bool open) : screen(800, 600, TBPF_8888, true) {
    char pattern[] = "/tmp/tidewake-screens-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    char here[4096];
    if (made == nullptr || getcwd(here, sizeof here) == nullptr || chdir(made) != 0) std::abort();
    folder = made;
    previous = here;
    savedApplication = TheApplication;
    TheApplication = &application;
    TBInstallBitmapLoaders();
    InstallGameWidgets();
    if (!WriteWidgetArt()) std::abort();
    std::string full = "widget 65 id=100 x=0 y=0 width=800 height=600 border=1\n";
    for (int i = 0; i < 59; ++i)
      full += "widget 66 id=" + std::to_string(101 + i) + " x=" + std::to_string(10 + 90 * (i % 8)) + " y=" +
              std::to_string(10 + 40 * (i / 8)) + " caption=\"Item " + std::to_string(i) + "\"\n";
    Write(full, "Full.tbi");
    Write(Dialog(200), "Dialog.tbi");
    Write(Dialog(300), "Nested.tbi");
    TBBuffer::MakeCurrent(&screen);
    if (!open) return;
    if (!menu.LoadInterface("Full.tbi", SHOW_PRIVATE_BUFFER)) std::abort();
    Open(outer, "Dialog.tbi", MODAL_FIRST_GROUP);
    Open(inner, "Nested.tbi", MODAL_FIRST_GROUP + MODAL_GROUP_STEP);
    TheScreens.dialogDepth = 2;
    // The pointer over a button of the innermost dialog.
    TBEvents.current.pointerBuffer = inner.buffer;
    TBEvents.current.pointerX = 20;
    TBEvents.current.pointerY = 160;
  }
  ~OpenScreens() {
    inner.Close(0);
    outer.Close(0);
    menu.Close(0);
    TheScreens = ScreenState{};
    TBEvents.current = TBEventBlock{};
    ReleaseGameWidgetArt();
    TBApplicationButtonHook = nullptr;
    TheApplication = savedApplication;
    TBBuffer::MakeCurrent(TBBuffer::Default());
    if (chdir(previous.c_str()) != 0) std::abort();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  static void Open(DialogInterface& dialog, const char* name, uint32_t group) {
    if (!dialog.LoadInterface(name, SHOW_PRIVATE_BUFFER | SHOW_AT_ORIGIN)) std::abort();
    dialog.SetGroup(group);
    TheScreens.modalGroup = group;
  }

  ScreensBenchApplication application;
  Application* savedApplication = nullptr;
  TBBuffer screen;
  PopupInterface menu;
  DialogInterface outer, inner;
  std::string folder, previous;
};

void ScreenLayerFrame(benchmark::State& state, bool open) {
  OpenScreens screens(open);
  for (auto _ : state) {
    ProcessPendingCommand();
    benchmark::DoNotOptimize(TBDrawHotspots(0, 0));
  }
}

void BM_ScreenLayerFrameTwoDialogs(benchmark::State& state) { ScreenLayerFrame(state, true); }
BENCHMARK(BM_ScreenLayerFrameTwoDialogs)->Unit(benchmark::kMicrosecond);

void BM_ScreenLayerFrameNoScreen(benchmark::State& state) { ScreenLayerFrame(state, false); }
BENCHMARK(BM_ScreenLayerFrameNoScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
