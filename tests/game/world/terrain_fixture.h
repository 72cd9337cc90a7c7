// Terrains for the tests, written through Terrain::Save: a flat one at any height (one cell a
// block, so that no sample is dithered), and the lake builder's.
#pragma once

#include <memory>
#include <string>

#include "game/world/laketerrain.h"

struct TerrainDelete {
  void operator()(Terrain* terrain) const { delete terrain; }
};
using OwnedTerrain = std::unique_ptr<Terrain, TerrainDelete>;
using OwnedLakeTerrain = std::unique_ptr<LakeTerrain, TerrainDelete>;

// Writes a flat terrain of blocks x blocks blocks of one cell of `cellSize`, all at `height`.
bool SaveFlatTerrain(const std::string& path, float height, int32_t blocks, int32_t cellSize);
