// Opening a 50 KB help page (tokenise, build with the real makers, lay out, draw into a 640 x 480
// buffer) beside reading the same page's bytes into memory alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/interface/html.h"
#include "toolbox/interface/html/infile.h"
#include "toolbox/interface/html_resources.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbregistry.h"

namespace {

// A scratch folder with the page resources and a page of about 50 KB: headings, paragraphs of
// text with bold and coloured runs, links and images.
class HelpFolder {
 public:
  explicit HelpFolder(size_t pageBytes = 50000) : buffer(640, 480, TBPF_8888, true) {
    char pattern[] = "/tmp/tidewake-help-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    char here[4096];
    if (made == nullptr || getcwd(here, sizeof here) == nullptr || chdir(made) != 0) std::abort();
    folder = made;
    previous = here;
    TBInstallBitmapLoaders();
    WriteHelpResources(14);
    WriteHelpImage("fish.tbb", 64, 40, 0x5A);
    settings = std::make_unique<TBRegistry>(".\\bench.ini");
    settings->WriteInt("HTMLControl", "useFontNum", 1);
    HTMLSetSettingsStore(settings.get());
    std::string page = "<title>Help</title>\r\n<body bgcolor=\"#f4f0e0\">\r\n";
    for (int i = 0; page.size() < pageBytes; ++i) {
      page += "<h2><b>Section " + std::to_string(i) + "</b></h2>\r\n<P>\r\n\r\n";
      page += "Bass hold close to cover in the warm months; cast past the weed line and work the lure back "
              "slowly. <font color=\"#a02020\">Watch the sounder</font> for arcs below the boat.<br>\r\n";
      page += "<a href=\"Other.htm\">Lures and line</a> <img src=\"fish.gif\" align=right>\r\n<P>\r\n\r\n";
    }
    bytes = page.size();
    FILE* out = std::fopen("Bench.htm", "wb");
    if (out == nullptr || std::fwrite(page.data(), 1, page.size(), out) != page.size() || std::fclose(out) != 0)
      std::abort();
    TBBuffer::MakeCurrent(&buffer);
    HTMLSetBuffer(&buffer, 100);
  }
  ~HelpFolder() {
    HTMLResetForTests();
    settings.reset();
    if (chdir(previous.c_str()) != 0) std::abort();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  TBBuffer buffer;
  std::unique_ptr<TBRegistry> settings;
  std::string folder, previous;
  size_t bytes = 0;

};

void BM_HTMLOpenPage50KB(benchmark::State& state) {
  HelpFolder help;
  for (auto _ : state) {
    HTMLOpenPage("Bench.htm");
    benchmark::DoNotOptimize(TBDrawHotspots(0, 0));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * help.bytes));
}
BENCHMARK(BM_HTMLOpenPage50KB)->Unit(benchmark::kMicrosecond);

void BM_HTMLReadPageBytes50KB(benchmark::State& state) {
  HelpFolder help;
  for (auto _ : state) {
    InFileMem file;
    benchmark::DoNotOptimize(file.Open("Bench.htm"));
    benchmark::DoNotOptimize(file.GetSize());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * help.bytes));
}
BENCHMARK(BM_HTMLReadPageBytes50KB)->Unit(benchmark::kMicrosecond);

// The same page cut to 25 KB and grown to 100 and 200 KB (50 KB again among them): a cost that grows faster than the page's bytes
// shows as a time per byte that rises with the size.
void BM_HTMLOpenPageOfKB(benchmark::State& state) {
  HelpFolder help(static_cast<size_t>(state.range(0)) * 1000);
  for (auto _ : state) {
    HTMLOpenPage("Bench.htm");
    benchmark::DoNotOptimize(TBDrawHotspots(0, 0));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * help.bytes));
}
BENCHMARK(BM_HTMLOpenPageOfKB)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
