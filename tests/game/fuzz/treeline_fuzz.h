// The treeline fuzz targets' common start: an engine over a driver that draws nothing, and the
// lake builder's small lake (terrain, walls, compiled treeline, tree set) in the scratch folder.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "game/world/laketerrain.h"
#include "game/world/treeline.h"
#include "tools/gamedata/lakebuilder.h"
#include "tools/modelwriter/modelwriter.h"

inline constexpr const char* kFuzzLake = "Lakes/Fuzz/Fuzz";

// Builds the lake once.
inline void FuzzTreelineLake() {
  static ModelwriterEngine* engine = new ModelwriterEngine;
  if (!engine->ok) std::abort();
  FuzzScratchFolder();
  LakeBuildParams params;
  params.name = "Fuzz";
  params.blocksAcross = params.blocksDown = 2;
  params.cells = 4;
  params.cellSize = 20.0f;
  params.modelFolder = "models";
  std::string error;
  if (!BuildLakeFolder("Lakes", params, error)) std::abort();
}

inline void FuzzLoadTreeBlocks(TreelineManager& trees) {
  for (size_t i = 0; i < trees.table.size() && i < 8; ++i) trees.FindBlock(trees.table[i].key, true);
}
