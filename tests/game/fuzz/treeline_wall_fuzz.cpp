// Fuzz target over the wall file: the bytes loaded as a ".wal" over the builder's terrain, the
// trees scattered and their heights taken, the walls compiled into a block file, which must open,
// and its blocks loaded. Whatever the file holds, the load keeps or drops points and trees with a
// report and never reads past a point or puts a tree outside the blocks. Seed: the builder's ".wal".
#include "treeline_fuzz.h"

namespace {
LakeTerrain* terrain = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzTreelineLake();
  terrain = LakeTerrain::Open((std::string(kFuzzLake) + ".trn").c_str(), true);  // open for the whole run
  if (terrain == nullptr) std::abort();
  terrain->SetCacheCapacity(2);
  FuzzWriteSeed(FuzzCorpusFolder(*argc, *argv), "fuzz.wal", FuzzReadFile(std::string(kFuzzLake) + ".wal"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("fuzz.wal", data, size);
  TreelineManager trees(terrain);
  trees.modelFolder = "models";
  trees.waterLevel = 12.0f;
  if (!trees.Load("fuzz.wal") || trees.BlockMode()) return 0;
  for (const TreeList& list : trees.lists)
    for (const TreeInstance& tree : list.instances)
      if (tree.block < 0 || tree.block >= trees.blockCount) std::abort();
  for (int32_t i = 0; i < trees.blockCount; ++i) trees.LoadTrees(i);
  if (!trees.Save("out.tre")) return 0;
  TreelineManager compiled(nullptr);
  compiled.modelFolder = "models";
  if (!compiled.OpenBlockFile("out.tre")) std::abort();  // our own writer's file opens
  compiled.SetCacheCapacity(4);
  FuzzLoadTreeBlocks(compiled);
  return 0;
}
