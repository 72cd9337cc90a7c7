// Worlds built in code, as the import toolkit leaves them (every record and
// array from the engine allocator), and their world chunks as
// babinwor_StreamWrite writes them.
#include <cstring>

#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/world/babinwor.h"
#include "facet/world/bamateri.h"
#include "facet/world/baworld.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// Every allocation asks for at least one element, so a count of zero still gets a non-null array
// from the engine allocator.
template <typename T>
T* allocate(size_t count) {
  return static_cast<T*>(bamemory_Malloc(sizeof(T) * (count > 0 ? count : 1)));
}

}  // namespace

WorldSector* ModelwriterSector(const BoundingBox& tight, uint16_t numVertices, uint16_t numTriangles,
                               int32_t numTexCoordSets, int32_t seed) {
  // The block has the registry's full struct size, but the memset clears only the WorldSector
  // part. batkreg_InitObject runs last, once every field is set.
  auto* sector = static_cast<WorldSector*>(bamemory_Malloc(static_cast<size_t>(baworld_SectorRegistry()->sizeOfStruct)));
  if (sector == nullptr) return nullptr;
  std::memset(sector, 0, sizeof(WorldSector));
  sector->type = SECTOR_ATOMIC;
  lllist_Init(&sector->collAtomicTies);
  lllist_Init(&sector->atomicTies);
  lllist_Init(&sector->lightTies);
  sector->tightBoundingBox = tight;
  sector->boundingBox = tight;
  sector->numVertices = numVertices;
  sector->numTriangles = numTriangles;
  if (numVertices > 0) {
    // A ribbon across the box: vertex pairs from the low to the high z, left and right in x.
    sector->vertices = allocate<V3d>(numVertices);
    sector->normals = allocate<PackedNormal>(numVertices);
    sector->preLitColors = allocate<RGBA>(numVertices);
    // There is one step per vertex pair. With 8 vertices, rows = 7 / 2 = 3, so the pairs sit at
    // along 0, 1/3, 2/3 and 1. Each pair runs from inf to sup in z, with its two vertices at inf.x
    // and sup.x, and y climbs from a quarter to three quarters of the box.
    const float rows = numVertices > 2 ? static_cast<float>((numVertices - 1) / 2) : 1.0f;
    for (uint16_t i = 0; i < numVertices; ++i) {
      const float along = static_cast<float>(i / 2) / rows;
      sector->vertices[i] = {lerp(tight.inf.x, tight.sup.x, static_cast<float>(i % 2)),
                             lerp(tight.inf.y, tight.sup.y, 0.25f + 0.5f * along), lerp(tight.inf.z, tight.sup.z, along)};
      // These are patterned values, not real normals. The seed makes one sector's arrays differ
      // from another's.
      sector->normals[i] = {static_cast<int8_t>(seed * 7 + i - 40), 120, static_cast<int8_t>(i * 3 - seed), 0};
      sector->preLitColors[i] = {static_cast<uint8_t>(60 + 20 * seed), static_cast<uint8_t>(100 + 9 * i), 80,
                                 static_cast<uint8_t>(255 - i)};
    }
    for (int32_t set = 0; set < numTexCoordSets; ++set) {
      sector->texCoords[set] = allocate<TexCoords>(numVertices);
      for (uint16_t i = 0; i < numVertices; ++i) {
        // Each further set shifts u by half. v steps a quarter per vertex pair and is offset by
        // the seed.
        sector->texCoords[set][i] = {static_cast<float>(i % 2) + 0.5f * set, 0.25f * (i / 2) + 0.125f * seed};
      }
    }
  }
  if (numTriangles > 0) {
    sector->triangles = allocate<SectorTriangle>(numTriangles);
    for (uint16_t t = 0; t < numTriangles; ++t) {
      // Turn every other triangle so that the ribbon keeps one winding.
      const uint16_t a = t, b = static_cast<uint16_t>(t + 1), c = static_cast<uint16_t>(t + 2);
      // Triangle t uses vertices t, t+1 and t+2, a strip, so the vertex count must be at least
      // numTriangles + 2. The material index alternates 0 and 1, so the world needs at least two
      // materials.
      sector->triangles[t] = t % 2 == 0 ? SectorTriangle{static_cast<uint16_t>(t % 2), {a, b, c}}
                                        : SectorTriangle{static_cast<uint16_t>(t % 2), {b, a, c}};
    }
  }
  batkreg_InitObject(baworld_SectorRegistry(), sector);
  return sector;
}

// As the callers use it, axis 0 splits on x and axis 2 on z. leftValue and rightValue are the
// children's extents across the plane, which can overlap the split.
Sector* ModelwriterPlane(int32_t axis, float value, Sector* left, Sector* right, float leftValue, float rightValue) {
  auto* plane = static_cast<PlaneSector*>(bamemory_Malloc(sizeof(PlaneSector)));
  if (plane == nullptr) return nullptr;
  *plane = {4 * axis, value, left, right, leftValue, rightValue};
  return reinterpret_cast<Sector*>(plane);
}

World* ModelwriterWorld(Sector* root, const BoundingBox& bounds, uint32_t flags, int32_t numTexCoordSets,
                        int32_t numMaterials) {
  World* world = baworld_Create(&bounds);
  if (world == nullptr) return nullptr;
  // The created world's own sector gives way to the tree.
  WorldSector* created = basector_Atomic(world->rootSector);
  batkreg_DeInitObject(baworld_SectorRegistry(), created);
  bamesh_HeaderDestroy(created->meshHeader);
  bamemory_Free(created);
  world->rootSector = root;
  world->flags = flags;
  world->numTexCoordSets = numTexCoordSets;
  for (int32_t i = 0; i < numMaterials; ++i) {
    Material* material = bamateri_Create();
    // If a material fails, fewer than numMaterials are appended, so callers check
    // matList.numMaterials.
    if (material == nullptr) break;
    material->color = {static_cast<uint8_t>(90 + 60 * i), static_cast<uint8_t>(200 - 50 * i), 120, 255};
    bamatlst_AppendMaterial(&world->matList, material);
    // Only the caller's reference is dropped; the material list keeps the material.
    bamateri_Destroy(material);
  }
  // Sector boxes must be in place before the meshes are built. If the build fails, the whole
  // world, tree included, is destroyed.
  baworld_SetSectorBoxes(world);
  if (baworld_BuildSectorMeshes(world) == nullptr) {
    baworld_Destroy(world);
    return nullptr;
  }
  return world;
}

World* ModelwriterPond(uint32_t flags) {
  // The second texture set takes precedence, so flags with both texture bits give two sets.
  const int32_t sets = (flags & WORLD_TEXTURED2) ? 2 : (flags & WORLD_TEXTURED) ? 1 : 0;
  const float lo = -10, hi = 10;
  // The west and east halves reach half a unit past x = 0, matching the planes' extents of 0.5 and
  // -0.5. South and north do the same about z = 0.
  WorldSector* west = ModelwriterSector({{0.5f, 2, hi}, {lo, -2, lo}}, 8, 6, sets, 1);
  WorldSector* south = ModelwriterSector({{hi, 1, 0.5f}, {-0.5f, -3, lo}}, 6, 4, sets, 2);
  WorldSector* north = ModelwriterSector({{hi, 3, hi}, {-0.5f, -1, -0.5f}}, 4, 2, sets, 3);
  if (west == nullptr || south == nullptr || north == nullptr) return nullptr;
  // The reeds' collision tree: the root branches, its children are leaves.
  north->auxTree = static_cast<uint8_t*>(bamemory_Malloc(12));
  const uint8_t aux[12] = {0, 0, 0, 0x80, 7, 9, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  std::memcpy(north->auxTree, aux, sizeof(aux));
  Sector* east = ModelwriterPlane(2, 0, reinterpret_cast<Sector*>(south), reinterpret_cast<Sector*>(north), 0.5f, -0.5f);
  Sector* root = ModelwriterPlane(0, 0, reinterpret_cast<Sector*>(west), east, 0.5f, -0.5f);
  World* world = ModelwriterWorld(root, {{hi, hi, hi}, {lo, lo, lo}}, flags, sets, 2);
  if (world == nullptr) return nullptr;
  world->origin = {1.5f, -2, 3};
  world->surfaceProps = {0.25f, 0.5f, 0.75f};
  // The world box is recomputed from the sectors' vertices after the build, then the sector boxes
  // are set again to follow it.
  baworld_ComputeBoundingBox(world, &world->boundingBox);
  baworld_SetSectorBoxes(world);
  return world;
}

std::vector<uint8_t> ModelwriterWorldBytes(const World* world) {
  // The lambda reports failure when the stream writer returns null.
  return ModelwriterStreamBytes([world](Stream* out) { return babinwor_StreamWrite(world, out) != nullptr; });
}
