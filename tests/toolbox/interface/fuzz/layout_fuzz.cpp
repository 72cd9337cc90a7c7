// Fuzz target over TBInterface::Load: any bytes as the layout file; what loads is processed,
// drawn, saved and cleared, and the list must be empty again afterwards. Plain and push buttons,
// scroll bars, edit fields, text boxes, list boxes and string lists.
#include <cstdlib>
#include <string>

#include "fuzz_scratch.h"
#include "platform/clock.h"
#include "toolbox/fuzz/loader_fuzz.h"
#include "toolbox/fuzz/seeds.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbinterface.h"
#include "toolbox/tbbitmaploader.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbevent.h"
#include "tools/layoutbuild/layoutbuild.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  FuzzScratchFolder();
  // The widgets read the clock (repeats, carets): a clock that stands still makes every run
  // take the same paths for the same inputs.
  PlatformSetTestClock(100000);
  TBInstallBitmapLoaders();
  const char* descriptions[] = {
      "sounds 1 2 3 4\nwidget 0 5 0x80 -4 10 20 30 40 1 0 0 0 0 0 0 0 0\n",
      "bitmaps set.tba\nwidget 0 3 0x891 0 -5 6 100 20 2 3 4 5 1 -1 7 8 9\n"
      "widget 0 4 0x1000 0 40 30 8 8 0 0 0 0 0 0 0 0 0\nwidget 0 9 0x40 0 0 0 320 200 0 0 0 0 0 0 0 0 0\n",
      "widget 12 6 0x80 0 5 5 20 10 0 1 0 0 1 0 0 0 0 1000 0x3D\nwidget 12 7 0 0 5 20 20 10 0 2 0 0 0 1 2 3 4 1000 0x06\n",
      "widget 10 8 0 0 0 0 12 60 0 0 0 0 0 0 0 0 0 1000 0x3A 9 4 1 1 2 3 4\n"
      "widget 10 9 0 0 20 0 60 12 0 0 0 0 0 0 0 0 0 1000 0x06 8 -3 2 5 6 7 0\n",
      "widget 11 10 0 0 2 2 50 14 0 0 0 0 0 0 0 0 0 1000 7 0x4C06 8 1 2 3 4 0x23"
      " 1 0 0 0 255 1 250 250 250 255 0 0 0 0 255 1 0 0 255 255 0 0 0 0 255 0 0 0 0 0 \"a\\nb c\" \"x.tbf\"\n"
      "widget 13 11 0 0 2 20 50 30 0 0 0 0 0 0 0 0 0 1000 0 6 -1 0 0 0 0 0"
      " 0 0 0 0 255 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \"one\\ntwo\\nthree\" \"x.tbb\"\n",
      "widget 8 12 0 0 0 0 40 40 0 0 0 0 0 0 0 0 0 1000 0x61 10 1 3 10 0 20 1 0 0x22\n"
      "widget 9 13 0 0 0 30 60 30 0 0 0 0 0 0 0 0 0 1000 0x57 8 -1 2 20 0x10 30 0 1000 3"
      " 1 0 0 0 255 1 9 9 9 255 0 0 0 0 0 0 0 0 0 0 1 1 1 1 1 0 0 0 0 0 1 2 2 2 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"
      " 8 \"x.tbf\"\n",
  };
  int n = 0;
  for (const char* text : descriptions) {
    LayoutbuildLayout layout;
    std::string error;
    const std::string name = "seed" + std::to_string(n++) + ".tbi";
    if (LayoutbuildParse(text, layout, error) && LayoutbuildWrite(layout, name, error)) FuzzSeedFromFile(folder, name);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TBBuffer target(64, 64, TBPF_8888, true);
  TBBuffer::MakeCurrent(&target);
  TBFile file;
  if (!OpenInput(file, data, size)) return 0;
  {
    TBInterface layout;
    if (layout.Load(&file, size & 1 ? TBILOAD_ORIGIN : 0) != 0 || layout.group != 0) {
      TBEvents.current.pointerBuffer = &target;
      TBEvents.current.pointerX = 12;
      TBEvents.current.pointerY = 12;
      TBEvents.current.buttons[0] = TBBUTTON_PRESSED | TBBUTTON_DOWN;
      TBProcessHotspots(0);
      TBDrawHotspots(0, 0);
      TBDrawHotspots(0, layout.group);
      TBFile out;
      if (out.Open("out.tbi", "wb")) layout.Save(&out);
    }
  }
  if (TBFirstHotspot() != nullptr || TBInterfaceGroupCounter != 0) std::abort();
  TBEvents.captureHolder = nullptr;
  return 0;
}
