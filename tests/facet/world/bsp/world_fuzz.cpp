// Fuzz target over the world chunk reader: any bytes given as a memory stream are
// read as a world chunk. A world that reads is written back, what it writes must
// read again, and its tree is walked; then both are destroyed. Seeds: the model
// writer's pond, plain, rich and native, each also with collision trees on its
// sectors, whose leaves are walked.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "facet/core/baerr.h"
#include "facet/plugin/rpcollis.h"
#include "facet/world/babinwor.h"
#include "facet/world/baworld.h"
#include "facet/world/world_read.h"
#include "fuzz_seeds.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

ModelwriterEngine* engine = nullptr;

// Every position of a leaf names a triangle of the sector.
int32_t touchLeaf(int32_t numTriangles, int32_t firstTriangle, void* data) {
  const auto* collision = static_cast<const CollisionData*>(data);
  for (int32_t p = firstTriangle; p < firstTriangle + numTriangles; ++p) {
    if (collision->triangleMap[p] >= collision->numTriangles) std::abort();
  }
  return 1;
}

// Every vertex a triangle names is there.
WorldSector* touch(WorldSector* sector, void*) {
  float sum = 0;
  for (uint16_t t = 0; t < sector->numTriangles && sector->triangles != nullptr; ++t) {
    for (uint16_t index : sector->triangles[t].vertIndex) sum += sector->vertices[index].x;
  }
  volatile float sink = sum;
  (void)sink;
  if (const CollisionData* data = rpcollis_WorldSectorGetData(sector)) {
    const BoundingBox everywhere = {{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
    ctbsp_TreeForAllBoxLeaves(data->tree, &everywhere, touchLeaf, const_cast<CollisionData*>(data));
  }
  return sector;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  engine = new ModelwriterEngine();
  if (!engine->ok) std::abort();
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  const struct {
    const char* file;
    uint32_t flags;
  } ponds[] = {{"pond.bsp", 0},
               {"pond-rich.bsp", WORLD_TRISTRIP | WORLD_PRELIT | WORLD_NORMALS | WORLD_TEXTURED2},
               {"pond-native.bsp", WORLD_NATIVE | WORLD_TEXTURED}};
  for (const auto& pond : ponds) {
    World* world = ModelwriterPond(pond.flags);
    if (world == nullptr) std::abort();
    FuzzWriteSeed(folder, pond.file, ModelwriterWorldBytes(world));
    // The same with a collision tree on every sector.
    if (!ModelwriterAddSectorCollision(world)) std::abort();
    FuzzWriteSeed(folder, std::string("collision-") + pond.file, ModelwriterWorldBytes(world));
    baworld_Destroy(world);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ErrorRecord ignored;
  World* world = readWorldBytes(data, size);
  if (world != nullptr) {
    baworld_ForAllSectors(world, touch, nullptr);
    const std::vector<uint8_t> again = ModelwriterWorldBytes(world);
    // Everything read has a place in the file: it writes, and what it writes reads.
    if (again.empty()) std::abort();
    World* back = readWorldBytes(again.data(), again.size());
    if (back == nullptr) std::abort();
    baworld_Destroy(back);
    baworld_Destroy(world);
  }
  baerr_ErrorGet(&ignored);
  return 0;
}
