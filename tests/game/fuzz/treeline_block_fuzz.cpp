// Fuzz target over the block file: the bytes opened as a ".tre" (through Load, which takes a file
// without a wall chunk as a block file), its blocks loaded into a small cache, the density
// changed, a region copied and reopened. Whatever the file holds, the header and table are refused
// or kept and the blocks load or fail with a report, never reading past the table or the clumps.
// Seed: the builder's ".tre".
#include "treeline_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzTreelineLake();
  FuzzWriteSeed(FuzzCorpusFolder(*argc, *argv), "fuzz.tre", FuzzReadFile(std::string(kFuzzLake) + ".tre"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("fuzz.tre", data, size);
  TreelineManager trees(nullptr);
  trees.modelFolder = "models";
  if (!trees.Load("fuzz.tre")) return 0;
  trees.SetCacheCapacity(3);  // small, so that blocks leave with their clumps
  FuzzLoadTreeBlocks(trees);
  trees.SetMultiplier(2);
  trees.SetMultiplier(0);
  FuzzLoadTreeBlocks(trees);
  if (!trees.SaveRegion("region.tre", {0.0f, 0.0f, 40.0f, 40.0f})) return 0;
  TreelineManager region(nullptr);
  region.modelFolder = "models";
  if (region.OpenBlockFile("region.tre")) FuzzLoadTreeBlocks(region);
  return 0;
}
