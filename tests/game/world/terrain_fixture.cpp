/*
 * Writes a flat terrain through Terrain::Save: a header of blocks x blocks blocks of one cell
 * each, and a grid of (blocks + 1) x (blocks + 1) samples, each at step 1 with an upward normal,
 * so every height equals heightScale.
 */
#include "game/world/terrain_fixture.h"

#include <vector>

bool SaveFlatTerrain(const std::string& path, float height, int32_t blocks, int32_t cellSize) {
  TerrainHeader h;
  h.blocksAcross = h.blocksDown = blocks;
  h.cells = 1;
  h.cellSize = cellSize;
  h.heightScale = height;  // every sample one step
  h.lowestStep = h.highestStep = 1;
  TerrainDescription d;
  TerrainHeaderBytes(h, d.header);
  const size_t samples = static_cast<size_t>(blocks + 1) * (blocks + 1);
  std::vector<uint8_t> grid(samples * TERRAIN_SAMPLE_BYTES);
  for (size_t s = 0; s < samples; ++s) {
    uint8_t* p = &grid[s * TERRAIN_SAMPLE_BYTES];
    p[0] = 1;
    p[1] = 128, p[2] = 255, p[3] = 128;  // up
  }
  d.samples = grid.data();
  return Terrain::Save(path.c_str(), d);
}
