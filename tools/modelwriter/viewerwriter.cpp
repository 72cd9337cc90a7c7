// The models of the viewer's pictures: an unlit cube, a translucent pane before a board, and a
// shore of four world sectors.
#include <cmath>

#include "facet/core/baframe.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "facet/world/baworld.h"
#include "tools/modelwriter/clumpparts.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

Material* colouredMaterial(RGBA colour) {
  Material* material = bamateri_Create();
  if (material != nullptr) material->color = colour;
  return material;
}

// A clump of one atomic on a root frame turned a quarter round y, holding the geometry; the
// caller's reference to the geometry is given up.
Clump* clumpOf(Geometry* geometry) {
  if (geometry == nullptr) return nullptr;
  Clump* clump = modelwriter::clumpWithRoot({0, 1, 0}, 25.0f);
  const bool made = clump != nullptr && modelwriter::addAtomic(clump, baclump_GetFrame(clump), geometry) != nullptr;
  bageomet_Destroy(geometry);
  return made ? clump : modelwriter::failed(clump);
}

bool setTriangle(Geometry* geometry, int32_t t, uint16_t a, uint16_t b, uint16_t c, Material* material) {
  Triangle* triangle = &geometry->triangles[t];
  bageomet_SetTriangleVertexIndices(geometry, triangle, a, b, c);
  return bageomet_SetTriangleMaterial(geometry, triangle, material) != nullptr;
}

// Height and slope of the shore at (x, z): the viewer's scene, not the data set's.
// (fixture only: library maths)
float shoreHeight(float x, float z) { return 0.5f * std::sin(0.6f * x) * std::cos(0.5f * z) - 0.02f * z; }

// (fixture only: library maths)
PackedNormal shoreNormal(float x, float z) {
  const float dx = 0.3f * std::cos(0.6f * x) * std::cos(0.5f * z);
  const float dz = -0.25f * std::sin(0.6f * x) * std::sin(0.5f * z) - 0.02f;
  const float length = std::sqrt(dx * dx + 1 + dz * dz);
  return {static_cast<int8_t>(std::lround(-dx / length * 127)), static_cast<int8_t>(std::lround(127 / length)),
          static_cast<int8_t>(std::lround(-dz / length * 127)), 0};
}

constexpr int32_t shoreCells = 8;  // cells a side of each sector, one metre each

// One quadrant of the shore from (x0, z0), its triangles naming material `material`.
WorldSector* shoreSector(float x0, float z0, uint16_t material) {
  constexpr int32_t side = shoreCells + 1;
  const BoundingBox tight = {{x0 + shoreCells, 1, z0 + shoreCells}, {x0, -1, z0}};
  WorldSector* sector = ModelwriterSector(tight, side * side, 2 * shoreCells * shoreCells, 0, material);
  if (sector == nullptr) return nullptr;
  for (int32_t j = 0; j < side; ++j) {
    for (int32_t i = 0; i < side; ++i) {
      const float x = x0 + static_cast<float>(i), z = z0 + static_cast<float>(j);
      sector->vertices[j * side + i] = {x, shoreHeight(x, z), z};
      sector->normals[j * side + i] = shoreNormal(x, z);
    }
  }
  SectorTriangle* t = sector->triangles;
  for (int32_t j = 0; j < shoreCells; ++j) {
    for (int32_t i = 0; i < shoreCells; ++i) {
      const auto at = [&](int32_t di, int32_t dj) { return static_cast<uint16_t>((j + dj) * side + i + di); };
      // Facing up: the corners go round anticlockwise seen from above.
      *t++ = {material, {at(0, 0), at(0, 1), at(1, 0)}};
      *t++ = {material, {at(1, 0), at(0, 1), at(1, 1)}};
    }
  }
  return sector;
}

}  // namespace

Clump* ModelwriterUnlitCube() {
  Material* material = colouredMaterial({250, 220, 60, 255});
  Geometry* geometry = material != nullptr ? bageomet_Create(8, 12, GEOMETRY_POSITIONS) : nullptr;
  if (geometry != nullptr) {
    for (int32_t i = 0; i < 8; ++i) {
      geometry->morphTarget[0].verts[i] = {i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f};
    }
    // Two triangles a face, anticlockwise seen from outside.
    const uint16_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    bool set = true;
    for (int32_t f = 0; f < 6; ++f) {
      const uint16_t* q = faces[f];
      set = set && setTriangle(geometry, 2 * f, q[0], q[1], q[2], material) &&
            setTriangle(geometry, 2 * f + 1, q[0], q[2], q[3], material);
    }
    if (!set) {
      bageomet_Destroy(geometry);
      geometry = nullptr;
    }
  }
  if (material != nullptr) bamateri_Destroy(material);  // the geometry holds it
  return clumpOf(geometry != nullptr ? modelwriter::unlocked(geometry) : nullptr);
}

Clump* ModelwriterPane() {
  Material* board = colouredMaterial({60, 120, 70, 255});
  Material* pane = colouredMaterial({200, 60, 40, 200});
  // Material colours count only with the modulation flag.
  constexpr uint32_t format = GEOMETRY_POSITIONS | GEOMETRY_NORMALS | GEOMETRY_LIGHT | GEOMETRY_MODULATEMATERIALCOLOR;
  Geometry* geometry = board != nullptr && pane != nullptr ? bageomet_Create(8, 4, format) : nullptr;
  if (geometry != nullptr) {
    // The board, then the pane half a metre before it, sliding out past its left edge.
    const V3d corners[8] = {{-1, -1, 0},           {1, -1, 0},           {1, 1, 0},           {-1, 1, 0},
                            {-1.6f, -0.6f, -0.5f}, {0.2f, -0.6f, -0.5f}, {0.2f, 0.7f, -0.5f}, {-1.6f, 0.7f, -0.5f}};
    for (int32_t i = 0; i < 8; ++i) {
      geometry->morphTarget[0].verts[i] = corners[i];
      geometry->morphTarget[0].normals[i] = {0, 0, -1};
    }
    // Facing the camera, which looks along +z.
    if (!setTriangle(geometry, 0, 0, 2, 1, board) || !setTriangle(geometry, 1, 0, 3, 2, board) ||
        !setTriangle(geometry, 2, 4, 6, 5, pane) || !setTriangle(geometry, 3, 4, 7, 6, pane)) {
      bageomet_Destroy(geometry);
      geometry = nullptr;
    }
  }
  if (board != nullptr) bamateri_Destroy(board);
  if (pane != nullptr) bamateri_Destroy(pane);
  return clumpOf(geometry != nullptr ? modelwriter::unlocked(geometry) : nullptr);
}

World* ModelwriterShore() {
  constexpr float half = shoreCells;
  WorldSector* quadrants[4] = {};
  for (uint16_t q = 0; q < 4; ++q) {
    quadrants[q] = shoreSector(q & 2 ? 0 : -half, q & 1 ? 0 : -half, q);
    if (quadrants[q] == nullptr) return nullptr;
  }
  const auto asSector = [](WorldSector* s) { return reinterpret_cast<Sector*>(s); };
  Sector* west = ModelwriterPlane(2, 0, asSector(quadrants[0]), asSector(quadrants[1]), 0, 0);
  Sector* east = ModelwriterPlane(2, 0, asSector(quadrants[2]), asSector(quadrants[3]), 0, 0);
  Sector* root = west != nullptr && east != nullptr ? ModelwriterPlane(0, 0, west, east, 0, 0) : nullptr;
  if (root == nullptr) return nullptr;
  constexpr uint32_t flags = WORLD_NORMALS | WORLD_LIGHT | WORLD_MODULATEMATERIALCOLOR;
  World* world = ModelwriterWorld(root, {{half, 1, half}, {-half, -1, -half}}, flags, 0, 4);
  if (world == nullptr || world->matList.numMaterials != 4) return world;
  // Grass, sand, reeds and mud.
  const RGBA colours[4] = {{80, 150, 70, 255}, {210, 190, 130, 255}, {110, 130, 60, 255}, {130, 95, 65, 255}};
  for (int32_t i = 0; i < 4; ++i) world->matList.materials[i]->color = colours[i];
  return world;
}
