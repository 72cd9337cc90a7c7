// Fuzz target over the fixed-object grids: the bytes loaded as a ".fob" (or, when the first byte
// is odd, as a ".shp"), every record's cell requested through a small cache, the region written
// and read back. Whatever the file holds, the load fails or trims with a report and never reads
// outside it. Seeds: the builder's ".fob" and ".shp".
#include "objects_fuzz.h"

namespace {
Terrain* terrain = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  terrain = FuzzObjectsLake();
  const std::string corpus = FuzzCorpusFolder(*argc, *argv);
  FuzzWriteSeed(corpus, "fuzz.fob", FuzzReadFile(std::string(kFuzzLake) + ".fob"));
  std::vector<uint8_t> legacy = FuzzReadFile(std::string(kFuzzLake) + ".shp");
  legacy.insert(legacy.begin(), 1);
  FuzzWriteSeed(corpus, "fuzz.shp", legacy);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool legacy = size > 0 && (data[0] & 1);
  const char* name = legacy ? "fuzz.shp" : "fuzz.fob";
  if (legacy) {
    FuzzWriteFile(name, data + 1, size - 1);
  } else {
    FuzzWriteFile(name, data, size);
  }
  FixedObjectManager fixed(terrain, 12.0f);
  if (!fixed.Load(name)) return 0;
  fixed.SetCacheCapacity(3);
  for (size_t i = 0; i < fixed.records.size() && i < 16; ++i)
    fixed.RequestCell(fixed.records[i].key & 0xFFFF, fixed.records[i].key >> 16, true);
  const float everything[4] = {0.0f, 0.0f, 1e6f, 1e6f};
  if (!legacy && fixed.ExportRegion(everything, "region.fob")) {
    FixedObjectManager region(terrain, 12.0f);
    if (!region.Load("region.fob")) std::abort();  // our own writer's file opens
  }
  return 0;
}
