// Fuzz target over the terrain file: the bytes opened as a lake terrain, every block (of the first
// four by four) loaded and built into its clump, heights and surfaces asked around it, and a region
// cut from it. Whatever the file holds, the open, the loads and the clumps succeed or fail without
// touching memory past the samples, the offsets or the scratch table. The clumps are built on an
// engine over a driver that draws nothing. Seeds: the lake builder's terrains.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "facet/plugin/plugins.h"
#include "facet/world/world.h"
#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "game/world/laketerrain.h"
#include "toolbox/tbfile.h"
#include "tools/gamedata/lakebuilder.h"
#include "tools/toolengine/toolengine.h"

namespace {

ToolEngine* engine = nullptr;

bool Attach() { return baworld_PluginAttach() != 0 && rpmatfx_PluginAttach() != 0; }

void WriteSeed(const std::string& folder, const char* name, LakeBuildParams params) {
  const LakeTerrainBuild build = BuildLakeTerrain(params);
  if (!Terrain::Save(name, build.Description())) return;
  FuzzWriteSeed(folder, name, FuzzReadFile(name));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzScratchFolder();
  engine = new ToolEngine(Attach);
  if (!engine->ok) std::abort();
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  LakeBuildParams small;
  small.blocksAcross = small.blocksDown = 2;
  small.cells = 4;
  WriteSeed(folder, "small.trn", small);
  LakeBuildParams one;
  one.blocksAcross = one.blocksDown = 1;
  one.cells = 6;
  one.cellSize = 3.0f;
  one.waterLevel = 30.0f;
  WriteSeed(folder, "one.trn", one);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("fuzz.trn", data, size);
  LakeTerrain* terrain = LakeTerrain::Open("fuzz.trn", (size & 1) != 0);
  if (terrain == nullptr) return 0;
  terrain->SetCacheCapacity(3);  // small, so that blocks are evicted with their clumps
  terrain->waterLevel = terrain->fileWaterLevel;
  const float b = static_cast<float>(terrain->BlockSize());
  for (int32_t bz = 0; bz < terrain->blocksDown && bz < 4; ++bz)
    for (int32_t bx = 0; bx < terrain->blocksAcross && bx < 4; ++bx) {
      terrain->FindBlock(bx, bz, TERRAIN_LOAD_CLUMP, true);
      for (float f : {-0.5f, 0.0f, 0.37f, 0.5f, 0.999f, 1.0f}) {
        TerrainSurface s;
        terrain->GetHeight2D((bx + f) * b, (bz + 1.0f - f) * b);
        terrain->GetSurface((bx + f) * b, (bz + f) * b, s);
      }
    }
  terrain->SetDetailLevel(0);
  terrain->SaveRegion("region.trn", {0.0f, 0.0f, 2.0f * b, 2.0f * b});
  delete terrain;
  if (Terrain* region = Terrain::Open("region.trn", false)) {
    region->GetHeight2D(b * 0.5f, b * 0.5f);
    delete region;
  }
  return 0;
}
