// The lake's world as the lake scene imports it, beside the same one-sector-per-block tree
// built directly by halving the block range (no selector, no statistics).
#include <benchmark/benchmark.h>

#include <cstring>

#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/world/bamesh.h"
#include "facet/world/baworld.h"
#include "lakeworld_fixture.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// side x side blocks of 16 units, no block taller than a block (the lake is 128 x 128).
SeededTerrain lakeTerrain(int32_t side) { return MakeSeededTerrain(side, side, 16, 0, 40, 0, 16, 2024); }

// Builds an atomic sector holding just the one triangle of block (c, r). Memory is sized by the
// registry's struct size, but only the WorldSector part is zeroed here.
WorldSector* blockSector(const SeededTerrain& t, int32_t c, int32_t r) {
  auto* s = static_cast<WorldSector*>(bamemory_Malloc(static_cast<size_t>(baworld_SectorRegistry()->sizeOfStruct)));
  std::memset(s, 0, sizeof(WorldSector));
  s->type = SECTOR_ATOMIC;
  lllist_Init(&s->collAtomicTies);
  lllist_Init(&s->atomicTies);
  lllist_Init(&s->lightTies);
  s->vertices = static_cast<V3d*>(bamemory_Malloc(3 * sizeof(V3d)));
  s->triangles = static_cast<SectorTriangle*>(bamemory_Malloc(sizeof(SectorTriangle)));
  LakeBlockTriangle(t, c, r, s->vertices);
  s->triangles[0] = {0, {0, 1, 2}};
  s->numVertices = 3;
  s->numTriangles = 1;
  babbox_Calculate(&s->tightBoundingBox, s->vertices, 3);
  // The sector is exactly its block's triangle, so its bounding box is the tight box.
  s->boundingBox = s->tightBoundingBox;
  batkreg_InitObject(baworld_SectorRegistry(), s);
  return s;
}

// Blocks [c0, c1) x [r0, r1), halved across the longer side.
Sector* direct(const SeededTerrain& t, int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
  // A single block becomes a leaf; every other range is split in two.
  if (c1 - c0 == 1 && r1 - r0 == 1) return reinterpret_cast<Sector*>(blockSector(t, c0, r0));
  const float b = t.blockSize;
  // Ties go to columns and use plane type 0. For example, blocks [0,3) x [0,2) split at mid 1 into
  // [0,1) and [1,3), with the plane at x = 16 for 16-unit blocks.
  if (c1 - c0 >= r1 - r0) {
    const int32_t mid = (c0 + c1) / 2;
    // Both side values equal the plane value, so the halves do not overlap.
    return ModelwriterPlane(0, mid * b, direct(t, c0, mid, r0, r1), direct(t, mid, c1, r0, r1),
                            mid * b, mid * b);
  }
  const int32_t mid = (r0 + r1) / 2;
  return ModelwriterPlane(2, mid * b, direct(t, c0, c1, r0, mid), direct(t, c0, c1, mid, r1),
                          mid * b, mid * b);
}

// The bounds list the far corner first and the origin second, with 40 as the height.
World* directWorld(const SeededTerrain& t) {
  BoundingBox bounds = {{t.columns * t.blockSize, 40, t.rows * t.blockSize}, {0, 0, 0}};
  World* world = baworld_Create(&bounds);
  // baworld_Create makes a root sector of its own, which is taken down here and replaced by the
  // directly built tree.
  WorldSector* created = basector_Atomic(world->rootSector);
  batkreg_DeInitObject(baworld_SectorRegistry(), created);
  bamesh_HeaderDestroy(created->meshHeader);
  bamemory_Free(created);
  Material* material = bamateri_Create();
  bamatlst_AppendMaterial(&world->matList, material);
  world->rootSector = direct(t, 0, t.columns, 0, t.rows);
  bamateri_Destroy(material);
  // Boxes are computed before sector boxes, and both before the meshes are built from the new
  // sectors.
  baworld_ComputeBoundingBox(world, &world->boundingBox);
  baworld_SetSectorBoxes(world);
  baworld_BuildSectorMeshes(world);
  return world;
}

void BM_LakeWorldImport(benchmark::State& state) {
  ModelwriterEngine engine;
  const SeededTerrain t = lakeTerrain(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    World* world = BuildLakeWorld(BlocksOf(t));
    // A failed import stops the run and reports an error instead of timing nothing.
    if (world == nullptr) {
      state.SkipWithError("the lake's world was not built");
      break;
    }
    baworld_Destroy(world);
  }
  // Only the import path uses the import toolkit, so only this benchmark resets it.
  rtimport_ResetToolkit();
}
// Sides 64, 128 and 256 give 4096, 16384 and 65536 blocks.
BENCHMARK(BM_LakeWorldImport)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_LakeWorldDirect(benchmark::State& state) {
  ModelwriterEngine engine;
  const SeededTerrain t = lakeTerrain(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    World* world = directWorld(t);
    baworld_Destroy(world);
  }
}
BENCHMARK(BM_LakeWorldDirect)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
