// Fuzz target over the help pages: any bytes as a page, tokenised and built with the real makers
// into a page of widgets, scrolled, drawn and activated (links to names a page gives), then
// destroyed; the hotspot list must be empty again afterwards.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "toolbox/interface/html.h"
#include "toolbox/interface/html/buttons.h"
#include "toolbox/interface/html/view.h"
#include "toolbox/interface/html_resources.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbregistry.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  FuzzScratchFolder();
  TBInstallBitmapLoaders();
  WriteHelpResources(10);
  WriteHelpImage("fish.tbb", 12, 8, 0x5A);
  static TBRegistry settings(".\\help.ini");
  settings.WriteInt("HTMLControl", "useFontNum", 1);
  settings.WriteInt("HTMLControl", "Width", 150);
  HTMLSetSettingsStore(&settings);
  const char* pages[] = {
      "<title>Help</title>\r\n<body bgcolor=\"#f0e0d0\">\r\n<h2>Head</h2><P>\r\n\r\nSome text<br>\r\nmore &amp; more\r\n",
      "<a href=\"fish.htm\">fish.gif</a> <img src=\"fish.gif\" align=right><a href=\"x.htm\">link</a>\r\n",
      "<font color=\"#ff0000\" size=\"5\"><b>Red</b></font><font size=\"2\">small words wrapping along</font>\r\n",
      "<font color=><img src=\"><a href=\"x.htm>\r\n",
  };
  int n = 0;
  for (const char* page : pages) FuzzWriteSeed(folder, "seed" + std::to_string(n++) + ".htm", std::string(page));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TBBuffer target(160, 120, TBPF_8888, true);
  TBBuffer::MakeCurrent(&target);
  FuzzWriteFile("page.htm", data, size);
  HTMLSetBuffer(&target, 100);
  HTMLOpenPage("page.htm");
  HTMLScrollTo(-static_cast<int32_t>(size % 64));
  TBDrawHotspots(0, 0);
  if (TBHotspot* first = TBFindHotspot(0, 100)) HTMLActivateButton(first->id);
  TBDrawHotspots(0, 0);
  HTMLTheView().DestroyPage();
  if (TBFirstHotspot() != nullptr) std::abort();
  return 0;
}
