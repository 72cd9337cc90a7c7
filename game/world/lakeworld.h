// The lake's engine world: one triangle a terrain block, from the block's lowest corner up to its
// highest, imported one block a sector. It only bounds the lake for the engine's lights, camera and
// atomics; the terrain draws itself. The lake scene, its tests and its benchmark all build it here.
#pragma once

#include <cstdint>
#include <functional>

#include "facet/tool/rtimport.h"

struct World;

// The lowest and highest height of block (column, row).
using LakeBlockHeights = std::function<void(int32_t column, int32_t row, float* lowest, float* highest)>;

struct LakeBlocks {
  int32_t across;  // blocks along x
  int32_t down;    // blocks along z
  float blockSize;
  LakeBlockHeights heights;
};

// The three corners of block (column, row)'s triangle, in the order the import gets them.
void LakeBlockTriangle(const LakeBlocks& blocks, int32_t column, int32_t row, V3d out[3]);

// The import's parameters for a world of these blocks, written into the toolkit's block.
WorldImportParameters* LakeWorldParameters(float blockSize);

// The import of the blocks' triangles under one new material; null when it cannot be made.
WorldImport* LakeWorldImport(const LakeBlocks& blocks);

// The lake's world; null when it cannot be built.
World* BuildLakeWorld(const LakeBlocks& blocks);
