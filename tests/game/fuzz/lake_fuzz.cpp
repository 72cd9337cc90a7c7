// Fuzz target over the lake description readers: the same bytes read as a ".lke", as a legacy
// chunk file and as the text form. Whatever the file holds, a load succeeds or fails without
// touching memory past the lake's tables, and a failed load leaves the lake as it was. Seeds: the
// lake builder's files.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "game/world/lake.h"
#include "tools/gamedata/lakebuilder.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void WriteSeeds(const std::string& folder) {
  std::string error;
  if (!BuildLakeFolder("seeds", LakeBuildParams{}, error)) return;
  for (const char* name : {"TestLake.lke", "TestLake.lak", "TestLake.txt"})
    FuzzWriteSeed(folder, name, FuzzReadFile((std::string("seeds/TestLake/") + name).c_str()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzScratchFolder();
  WriteSeeds(FuzzCorpusFolder(*argc, *argv));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* name : {"fuzz.lke", "fuzz"}) {
    FuzzWriteFile(name, data, size);
    Lake lake;
    const bool loaded = lake.Load(name);
    Check(loaded == lake.loaded);
    if (!loaded) Check(lake.startLocation[0] == 0.0f && lake.boatArea[0] == 0.0f && lake.fishStats[0].Pct == 0);
  }
  FuzzWriteFile("fuzz.txt", data, size);
  Lake text;
  text.LoadText("fuzz.txt");
  return 0;
}
