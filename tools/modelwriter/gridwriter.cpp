// A rolling ground of square cells carrying its collision tree, and collision
// trees for the sectors of a world.
#include <cmath>

#include "facet/core/bamemory.h"
#include "facet/plugin/rpcollis.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "facet/world/baworld.h"
#include "tools/modelwriter/clumpparts.h"
#include "tools/modelwriter/modelwriter.h"

// Builds a lattice of (cells + 1) by (cells + 1) vertices with two triangles per cell. With cells
// = 16 that is 17 × 17 = 289 vertices and 512 triangles over an 8 by 8 square. Corner numbers are
// cast to 16 bits, so they stay exact only while (cells + 1)² ≤ 65536. Any failed step destroys
// what was made and returns null.
Geometry* ModelwriterGridGeometry(int32_t cells) {
  const int32_t side = cells + 1;
  Geometry* geometry = bageomet_Create(side * side, 2 * cells * cells, GEOMETRY_POSITIONS | GEOMETRY_NORMALS | GEOMETRY_LIGHT);
  // The material is made only once the geometry exists, so a null here covers both failures.
  Material* mud = geometry != nullptr ? bamateri_Create() : nullptr;
  if (mud == nullptr) {
    if (geometry != nullptr) bageomet_Destroy(geometry);
    return nullptr;
  }
  mud->color = {110, 90, 60, 255};
  // Half a metre a cell, hills and hollows up to 0.6 high, so that every axis has something to split.
  V3d* verts = geometry->morphTarget[0].verts;
  V3d* normals = geometry->morphTarget[0].normals;
  for (int32_t row = 0; row < side; ++row) {
    for (int32_t column = 0; column < side; ++column) {
      // Columns run along x and rows along z, and each vertex is stored at row * side + column.
      const float x = 0.5f * static_cast<float>(column);
      const float z = 0.5f * static_cast<float>(row);
      // A test's model, not the data set's (fixture only: library maths).
      const float y = 0.4f * std::sin(0.7f * x) * std::cos(0.45f * z) + 0.2f * std::sin(1.3f * x + 0.9f * z);
      verts[row * side + column] = {x, y, z};
      normals[row * side + column] = {0, 1, 0};
    }
  }
  bool made = true;
  for (int32_t row = 0; row < cells && made; ++row) {
    for (int32_t column = 0; column < cells && made; ++column) {
      // corner(r, c) is the vertex r rows and c columns on from this cell's near corner, and the
      // cell's two triangles share the diagonal from (0, 0) to (1, 1).
      const auto corner = [&](int32_t r, int32_t c) { return static_cast<uint16_t>((row + r) * side + column + c); };
      Triangle* t = &geometry->triangles[2 * (row * cells + column)];
      bageomet_SetTriangleVertexIndices(geometry, t, corner(0, 0), corner(1, 0), corner(1, 1));
      bageomet_SetTriangleVertexIndices(geometry, t + 1, corner(0, 0), corner(1, 1), corner(0, 1));
      // A failed material assignment clears made, which ends both loops at once.
      made = bageomet_SetTriangleMaterial(geometry, t, mud) != nullptr &&
             bageomet_SetTriangleMaterial(geometry, t + 1, mud) != nullptr;
    }
  }
  bamateri_Destroy(mud);  // the geometry holds it
  // The collision tree is built only when every cell got its material. After it, the bounding
  // sphere is taken and the geometry unlocked.
  CollisionData* collision =
      made ? rpcollis_BuildData(geometry->numVertices, verts, geometry->numTriangles, geometry->triangles) : nullptr;
  if (collision == nullptr) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  rpcollis_GeometrySetData(geometry, collision);
  bageomet_CalcMorphTargetBoundingSphere(&geometry->morphTarget[0], &geometry->morphTarget[0].boundingSphere);
  if (bageomet_Unlock(geometry) == nullptr) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  return geometry;
}

// Sixteen cells a side make an 8 by 8 ground.
Clump* ModelwriterGrid() { return ModelwriterGridClump(16); }

Clump* ModelwriterGridClump(int32_t cells) {
  Clump* clump = modelwriter::clumpWithRoot({0, 1, 0}, 0.0f);
  Geometry* geometry = clump != nullptr ? ModelwriterGridGeometry(cells) : nullptr;
  const bool made = geometry != nullptr && modelwriter::addAtomic(clump, baclump_GetFrame(clump), geometry) != nullptr;
  // The geometry is released whether or not the atomic was added, and any failure, including a
  // null clump, goes to modelwriter::failed.
  if (geometry != nullptr) bageomet_Destroy(geometry);  // the atomic holds it
  return made ? clump : modelwriter::failed(clump);
}

namespace {

// Per-sector callback that copies each sector triangle's three vertex indices into a temporary
// Triangle array with material index 0, builds the tree from it and frees the array. On any
// failure it clears the shared flag and returns null.
WorldSector* addSectorCollision(WorldSector* sector, void* data) {
  bool& ok = *static_cast<bool*>(data);
  Triangle* triangles = static_cast<Triangle*>(bamemory_Malloc(sizeof(Triangle) * (sector->numTriangles + 1u)));
  if (triangles == nullptr) {
    ok = false;
    return nullptr;
  }
  for (int32_t i = 0; i < sector->numTriangles; ++i) {
    const SectorTriangle& from = sector->triangles[i];
    triangles[i] = {{from.vertIndex[0], from.vertIndex[1], from.vertIndex[2]}, 0};
  }
  CollisionData* collision = rpcollis_BuildData(sector->numVertices, sector->vertices, sector->numTriangles, triangles);
  bamemory_Free(triangles);
  if (collision == nullptr) {
    ok = false;
    return nullptr;
  }
  rpcollis_WorldSectorSetData(sector, collision);
  return sector;
}

}  // namespace

// ok starts true and is cleared by any sector that fails, so a world with no sectors reports
// success.
bool ModelwriterAddSectorCollision(World* world) {
  bool ok = true;
  baworld_ForAllSectors(world, addSectorCollision, &ok);
  return ok;
}
