// Opening a game layout of 60 game widgets (twelve each of the framed box, push button, selector,
// edit button and scroll bar; FishingInterface::Load, then the first draw of every widget into an
// 800 x 600 buffer) with its art already loaded, beside reading the same file's bytes alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/screens/fishinginterface.h"
#include "game/screens/gamewidgets.h"
#include "game/screens/widget_art.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/tbbitmaploader.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbsystem.h"
#include "tools/gamedata/gamelayout.h"

namespace {

// A scratch folder with the widgets' art and the layout; a copy of the layout stays loaded so that
// its fonts, tables and animation are in memory.
class GameScreenFolder {
 public:
  GameScreenFolder() : buffer(800, 600, TBPF_8888, true) {
    // mkdtemp fills in the trailing XXXXXX in place, so the pattern has to be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/tidewake-layout-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    char here[4096];
    // Every later file name is relative to the scratch folder, so a failure to make it, to record
    // the current directory or to enter it aborts the run.
    if (made == nullptr || getcwd(here, sizeof here) == nullptr || chdir(made) != 0) std::abort();
    folder = made;
    previous = here;
    // The loaders and the game widget factory go in before any layout is loaded, because loading
    // builds game widgets that read this art.
    TBInstallBitmapLoaders();
    InstallGameWidgets();
    if (!WriteWidgetArt()) std::abort();
    // The list file that every selector names with list="Lakes.txt"; it is written before the
    // layout.
    FILE* list = std::fopen("Lakes.txt", "wb");
    if (list == nullptr || std::fputs("Lake Tamsin\nBrackwen Reservoir\nOld Mill Pond\n", list) < 0 || std::fclose(list) != 0)
      std::abort();
    std::string description;
    // Twelve rows, 48 pixels apart from y=10 (row 11 sits at y=538). Each row holds one widget of
    // each of the types 65 to 68, while the twelve scroll bars stand side by side at y=10, 30
    // pixels apart from x=470.
    for (int i = 0; i < 12; ++i) {
      const std::string row = std::to_string(i);
      const std::string y = " y=" + std::to_string(10 + 48 * i);
      // Over the rows the border value cycles through 0 to 6.
      description += "widget 65 id=" + std::to_string(100 + i) + " x=10" + y + " width=90 height=40 border=" + std::to_string(i % 7) + "\n";
      description += "widget 66 id=" + std::to_string(200 + i) + " x=110" + y + " caption=\"Button " + row + "\"\n";
      description += "widget 67 id=" + std::to_string(300 + i) + " x=210" + y + " list=\"Lakes.txt\"\n";
      description += "widget 68 id=" + std::to_string(400 + i) + " x=340" + y + " text=\"Angler " + row + "\"\n";
      description += "widget 69 id=" + std::to_string(500 + i) + " x=" + std::to_string(470 + 30 * i) + " y=10 height=400\n";
    }
    GameLayout layout;
    std::string error;
    if (!GameLayoutParse(description, layout, error) || !GameLayoutWrite(layout, "Screen.tbi", error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    // Both benchmarks report their throughput against this one size.
    bytes = std::filesystem::file_size("Screen.tbi");
    TBBuffer::MakeCurrent(&buffer);
    // The kept copy has to load (a group other than 0) before any timed load runs.
    if (Load(keeper) == 0) std::abort();
  }
  // The kept layout is cleared before the widget art is released. The global button hook is reset
  // so that it does not outlive the layout.
  ~GameScreenFolder() {
    keeper.Clear();
    ReleaseGameWidgetArt();
    TBApplicationButtonHook = nullptr;
    // The folder is left before it is removed. The error_code overload of remove_all keeps a
    // failed removal from throwing out of the destructor.
    if (chdir(previous.c_str()) != 0) std::abort();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  // Returns the group from FishingInterface::Load, or 0 when the file will not open. The buffer is
  // set only after a load.
  uint32_t Load(FishingInterface& into) {
    TBFile file;
    if (!file.Open("Screen.tbi", "rb")) return 0;
    const uint32_t group = into.Load(&file, 0);
    into.SetBuffer(&buffer);
    return group;
  }

  TBBuffer buffer;
  FishingInterface keeper;
  std::string folder, previous;
  size_t bytes = 0;
};

// Each iteration times a fresh load and the first draw of the group it returns. Clear runs with
// the timer paused, so tearing the widgets down is not counted.
void BM_GameLayoutOpen60Widgets(benchmark::State& state) {
  GameScreenFolder screen;
  for (auto _ : state) {
    FishingInterface layout;
    benchmark::DoNotOptimize(screen.Load(layout));
    benchmark::DoNotOptimize(TBDrawHotspots(0, layout.group));
    state.PauseTiming();
    layout.Clear();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * screen.bytes));
}
BENCHMARK(BM_GameLayoutOpen60Widgets)->Unit(benchmark::kMicrosecond);

// A baseline that only opens and reads the same file. Its gap to the benchmark above is the cost
// of building and drawing the widgets.
void BM_GameLayoutReadBytes(benchmark::State& state) {
  GameScreenFolder screen;
  // The read target is allocated once, outside the timed loop.
  std::vector<uint8_t> bytes(screen.bytes);
  for (auto _ : state) {
    TBFile file;
    benchmark::DoNotOptimize(file.Open("Screen.tbi", "rb"));
    benchmark::DoNotOptimize(file.Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * screen.bytes));
}
BENCHMARK(BM_GameLayoutReadBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
