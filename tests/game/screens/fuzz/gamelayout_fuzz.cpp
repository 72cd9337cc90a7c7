// Fuzz target over FishingInterface::Load: any bytes as a game layout, with the game's widget
// hook installed and its art in the folder; what loads is processed (a press, a key, the wheel),
// drawn, saved and cleared, and the list must be empty again afterwards. Seeds hold every widget
// type, the game's 65 to 69 among them, and a text table.
#include <cstdlib>
#include <string>

#include "fuzz_scratch.h"
#include "game/screens/fishinginterface.h"
#include "game/screens/gamewidgets.h"
#include "game/screens/widget_art.h"
#include "platform/clock.h"
#include "toolbox/fuzz/loader_fuzz.h"
#include "toolbox/fuzz/seeds.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/tbbitmaploader.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbevent.h"
#include "tools/gamedata/gamelayout.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  FuzzScratchFolder();
  // Push buttons time their repeats on the clock: the test clock, which each input sets, makes
  // every run take the same paths for the same inputs.
  PlatformSetTestClock(100000);
  TBInstallBitmapLoaders();
  InstallGameWidgets();
  if (!WriteWidgetArt()) std::abort();
  const std::string list = "#\n1,One\n2,Two\n\n#\nThree\n";
  FuzzWriteFile("List.txt", list.data(), list.size());
  const char* descriptions[] = {
      "text 4 \"Four\"\nwidget 65 id=1 x=2 y=2 width=30 height=20 border=6\n"
      "widget 66 id=2 x=5 y=5 caption=\"Go\" push=0x68\nwidget 66 id=3 x=5 y=40 captionid=4 push=0x4A\n",
      "widget 67 id=5 x=0 y=0 width=60 height=20 look=0x80 section=1 list=\"List.txt\"\n"
      "widget 68 id=6 x=0 y=30 width=60 text=\"Name\" look=1\nwidget 69 id=7 x=40 y=0 height=60 buddy=8\n"
      "widget 13 id=8 x=0 y=0 width=40 height=60 text=\"a\\nb\\nc\\nd\" font=\"Arial22.tbf\"\n",
      "textfile Missing.tbt\nwidget 9 id=9 width=60 height=60 fontflags=3 font=\"Arial20.tbf\"\n"
      "widget 11 id=10 y=20 width=60 height=20 text=\"edit\"\nwidget 12 id=11 width=8 height=8\n",
  };
  int n = 0;
  for (const char* text : descriptions) {
    GameLayout layout;
    std::string error;
    const std::string name = "seed" + std::to_string(n++) + ".tbi";
    if (!GameLayoutParse(text, layout, error) || !GameLayoutWrite(layout, name, error)) std::abort();
    FuzzSeedFromFile(folder, name);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The clock is the input's: where it stands and how far it moves between the two passes come
  // from the bytes, so timed repeats and blinks happen within an input, alike on every run.
  const uint32_t hash = FuzzClockFromInput(data, size);
  static TBBuffer target(64, 64, TBPF_8888, true);
  TBBuffer::MakeCurrent(&target);
  TBFile file;
  if (!OpenInput(file, data, size)) return 0;
  {
    FishingInterface layout;
    if (layout.Load(&file, size & 1 ? TBILOAD_ORIGIN : 0) != 0 || layout.group != 0) {
      layout.SetBuffer(&target);
      TBEventBlock& input = TBEvents.current;
      input.pointerBuffer = &target;
      input.pointerX = 12;
      input.pointerY = 12;
      input.buttons[0] = TBBUTTON_PRESSED | TBBUTTON_DOWN;
      input.keyCode = 138;
      input.wheel = size & 2 ? 1 : -1;
      TBProcessHotspots(0);
      PlatformAdvanceTestClock((hash >> 17) % 1500);
      input.buttons[0] = 0;
      input.keyCode = 0;
      TBProcessHotspots(0);
      TBDrawHotspots(0, layout.group);
      TBFile out;
      if (out.Open("out.tbi", "wb")) layout.Save(&out);
    }
  }
  if (TBFirstHotspot() != nullptr || TBInterfaceGroupCounter != 0) std::abort();
  TBEvents.current = TBEventBlock{};
  TBEvents.captureHolder = nullptr;
  return 0;
}
