/*
 * Builds the lake's engine world from terrain blocks. LakeBlockTriangle gives each block one
 * triangle spanning its lowest to its highest height. LakeWorldImport writes those triangles row
 * by row into a toolkit import under a single material. BuildLakeWorld turns that import into a
 * world using LakeWorldParameters' one-block-a-sector settings, then destroys the import.
 */
#include "game/world/lakeworld.h"

#include "facet/world/bamateri.h"

void LakeBlockTriangle(const LakeBlocks& blocks, int32_t column, int32_t row, V3d out[3]) {
  float low = 0.0f, high = 0.0f;
  blocks.heights(column, row, &low, &high);
  const float b = blocks.blockSize;
  // Example: blockSize 2, column 3, row 1 gives x 6 and z 2, so the corners are (6, low, 2), (8,
  // high, 4) and (6, low, 4).
  const float x = static_cast<float>(column) * b, z = static_cast<float>(row) * b;
  out[0] = {x, low, z};
  out[1] = {x + b, high, z + b};
  out[2] = {x, low, z + b};
}

// One block a sector, each sector exactly its block: no overlap, no conditioning or merging that
// could join blocks, no normals to compute and nothing but positions in the world.
WorldImportParameters* LakeWorldParameters(float blockSize) {
  WorldImportParameters* p = rtimport_ParametersInit();
  p->maxSectorExtent = blockSize;
  p->maxPolygonsPerSector = 1;
  p->overlapFraction = 0.0f;
  p->calcNormals = 0;
  p->conditionGeometry = 0;
  p->keepCreases = 1;
  p->repairTJunctions = 0;
  p->mergePolygons = 0;
  p->worldFlags = 0;
  return p;
}

WorldImport* LakeWorldImport(const LakeBlocks& blocks) {
  const int32_t count = blocks.across * blocks.down;
  WorldImport* import = rtimport_Create();
  if (import == nullptr) return nullptr;
  Material* material = bamateri_Create();
  // An index of -1 marks a material that could not be made, so the check below fails the whole
  // import.
  const int32_t index = material != nullptr ? rtimport_AddMaterial(import, material) : -1;
  // The local material handle is released whether or not adding it succeeded.
  if (material != nullptr) bamateri_Destroy(material);
  if (index < 0 || rtimport_AddVertices(import, 3 * count) == nullptr || rtimport_AddTriangles(import, count) == nullptr) {
    rtimport_Destroy(import);
    return nullptr;
  }
  WorldImportVertex* v = rtimport_GetVertices(import);
  WorldImportTriangle* t = rtimport_GetTriangles(import);
  for (int32_t r = 0; r < blocks.down; ++r) {
    for (int32_t c = 0; c < blocks.across; ++c, v += 3, ++t) {
      V3d corners[3];
      LakeBlockTriangle(blocks, c, r, corners);
      for (int32_t k = 0; k < 3; ++k) {
        v[k].position = corners[k];
        v[k].normal = {0.0f, 1.0f, 0.0f};
        v[k].texCoords[0] = {0.0f, 1.0f};
      }
      // This matches v, which steps three vertices a block in row-major order. Block (c 1, r 2) of
      // 4 across gets vertices 27 to 29.
      const int32_t first = 3 * (r * blocks.across + c);
      *t = WorldImportTriangle{index, {first, first + 1, first + 2}, nullptr};
    }
  }
  return import;
}

World* BuildLakeWorld(const LakeBlocks& blocks) {
  WorldImport* import = LakeWorldImport(blocks);
  if (import == nullptr) return nullptr;
  World* world = rtimport_CreateWorld(import, LakeWorldParameters(blocks.blockSize));
  // The import is destroyed whether or not the world was made.
  rtimport_Destroy(import);
  return world;
}
