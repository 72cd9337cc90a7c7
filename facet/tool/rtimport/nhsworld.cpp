// The finished build tree into the world's sectors: plane nodes stay as the world's
// plane sectors, each leaf becomes an atomic sector with its arrays and materials.
#include <cmath>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/tool/rtimport/nhsbuild.h"

namespace {

int8_t packComponent(float x) {
  int32_t i = static_cast<int32_t>(x * 65536.0f);
  if (i > 65535) i = 65535;
  if (i < -65535) i = -65535;
  return static_cast<int8_t>(i >> 9);
}

PackedNormal packNormal(V3d n) {
  const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (len > 0.0f) n = {n.x / len, n.y / len, n.z / len};
  return {packComponent(n.x), packComponent(n.y), packComponent(n.z), 0};
}

Material* importMaterial(const MaterialList* materials, int32_t index) {
  return index >= 0 && index < materials->numMaterials ? materials->materials[index] : nullptr;
}

int32_t findFrom(const MaterialList* list, int32_t base, const Material* material) {
  for (int32_t i = base; i < list->numMaterials; ++i) {
    if (list->materials[i] == material) return i;
  }
  return -1;
}

// How many different materials the sector's polygons use, counting no further than `limit` + 1.
int32_t distinctMaterials(const BuildSector* sector, const MaterialList* materials, int32_t limit) {
  const Material* seen[SECTOR_MATERIAL_WINDOW + 1];
  int32_t count = 0;
  for (int32_t i = 0; i < sector->numBoundaries && count <= limit; ++i) {
    const BoundaryEntry& e = sector->boundaries[i];
    if (e.vertex != nullptr) continue;
    const Material* m = importMaterial(materials, e.materialIndex);
    bool known = false;
    for (int32_t k = 0; k < count && !known; ++k) known = seen[k] == m;
    if (!known) seen[count++] = m;
  }
  return count;
}

// Slides the sector's window of 256 materials until it can take one more entry, appending
// again each material that leaves it while in use; the window then ends at the list's end.
bool makeRoom(World* world, uint16_t* base, uint8_t used[SECTOR_MATERIAL_WINDOW]) {
  MaterialList* list = &world->matList;
  while (*base + SECTOR_MATERIAL_WINDOW <= list->numMaterials) {
    const uint8_t leaving = used[0];
    ++*base;
    std::memmove(used, used + 1, SECTOR_MATERIAL_WINDOW - 1);
    used[SECTOR_MATERIAL_WINDOW - 1] = 0;
    if (leaving) {
      if (bamatlst_AppendMaterial(list, list->materials[*base - 1]) < 0) return false;
      used[list->numMaterials - 1 - *base] = 1;
    }
  }
  return true;
}

void destroyCopy(BuildSector* copy, const WorldImportUserDataCallBacks* callbacks) {
  // The copy owns only the user data it cloned; the rest is the leaf's.
  WorldImportUserDataCallBacks own = {};
  if (callbacks != nullptr) {
    if (callbacks->cloneVertexUserData != nullptr) own.destroyVertexUserData = callbacks->destroyVertexUserData;
    if (callbacks->splitPolygonUserData != nullptr) own.destroyPolygonUserData = callbacks->destroyPolygonUserData;
  }
  nhsutil_DestroyBuildSector(copy, &own);
}

// A leaf of triangles alone is its own triangulated copy, unless the callbacks would tell the
// copy from the leaf (they clone or split user data, or are handed the copy's).
bool isOwnCopy(const BuildSector* leaf, int32_t numTriangles, const WorldImportUserDataCallBacks* callbacks) {
  if (callbacks != nullptr &&
      (callbacks->cloneVertexUserData != nullptr || callbacks->splitPolygonUserData != nullptr ||
       callbacks->sectorSetVertexUserData != nullptr || callbacks->sectorSetPolygonUserData != nullptr)) {
    return false;
  }
  if (numTriangles != leaf->numPolygons || leaf->numBoundaries != 4 * int64_t{numTriangles}) return false;
  for (int32_t i = 0; i < leaf->numBoundaries; i += 4) {
    const BoundaryEntry* e = leaf->boundaries + i;
    if (e[0].vertex == nullptr || e[1].vertex == nullptr || e[2].vertex == nullptr || e[3].vertex != nullptr) {
      return false;
    }
  }
  return true;
}

constexpr int32_t numbersOnStack = 64;

// An atomic sector set up by nhsutil_InitWorldSector, its record and arrays carved in one piece
// from the world's sector memory: one allocation for tens of thousands of sectors of a large
// world instead of several each, close together for the walks that follow.
WorldSector* carveWorldSector(World* world, const BoundingBox* box, int32_t numPolygons, int32_t numVertices) {
  const size_t record = (static_cast<size_t>(baworld_SectorRegistry()->sizeOfStruct) + 7) & ~size_t{7};
  const size_t bytes = record + nhsutil_WorldSectorArrayBytes(world, numPolygons, numVertices);
  auto* at = static_cast<char*>(baworld_SectorMemory(world, bytes));
  if (at == nullptr) {
    nhs_RecordError(BAERR_NOMEM);
    return nullptr;
  }
  auto* sector = reinterpret_cast<WorldSector*>(at);
  if (nhsutil_InitWorldSector(sector, world, box, numPolygons, numVertices, at + record) == nullptr) return nullptr;
  sector->privateFlags = SECTOR_WORLDMEMORY;
  return sector;
}

WorldSector* convertLeaf(BuildSector* leaf, World* world, MaterialList* materials,
                         const WorldImportUserDataCallBacks* callbacks) {
  const int32_t numTriangles = nhsutil_TriangleCount(leaf);
  // The box of the vertices in use: a leaf that was never cut may hold others.
  BoundingBox box;
  nhsutil_BoundingBoxOfVertices(leaf, &box);
  WorldSector* sector = carveWorldSector(world, &box, numTriangles, leaf->numVertices);
  if (sector == nullptr) return nullptr;
  batkreg_InitObject(baworld_SectorRegistry(), sector);
  bool ok = true;
  if (numTriangles > 0 && isOwnCopy(leaf, numTriangles, callbacks)) {
    ok = nhsworld_FillWorldSector(sector, leaf, world, materials, callbacks) != nullptr;
  } else if (numTriangles > 0) {
    BuildSector* copy = nhsutil_TriangulatedCopy(leaf, numTriangles, callbacks);
    ok = copy != nullptr && nhsworld_FillWorldSector(sector, copy, world, materials, callbacks) != nullptr;
    if (copy != nullptr) destroyCopy(copy, callbacks);
  }
  ok = ok && nhsutil_CheckWorldSectorIndices(sector);
  if (!ok) {
    nhsutil_FreeWorldSector(sector);
    return nullptr;
  }
  return sector;
}

}  // namespace

WorldSector* nhsworld_FillWorldSector(WorldSector* sector, BuildSector* triangulated, World* world,
                                      MaterialList* materials, const WorldImportUserDataCallBacks* callbacks) {
  BuildSector* s = triangulated;
  if (s->numPolygons == 0) {
    sector->numVertices = 0;
    sector->numTriangles = 0;
    return sector;
  }
  // A sector names its materials through a window of 256 entries of the world's list.
  if (distinctMaterials(s, materials, SECTOR_MATERIAL_WINDOW) > SECTOR_MATERIAL_WINDOW) {
    nhs_RecordError(BAERR_INVALIDPARAM);
    return nullptr;
  }
  int32_t next = 0;
  // Most leaves of a large world hold a few vertices: their numbers need no block of their own.
  int32_t few[numbersOnStack];
  int32_t* numbers = nhs_NumberVerticesByMaterial(s, materials->numMaterials, &next, few, numbersOnStack);
  if (numbers == nullptr) return nullptr;
  struct Numbers {
    int32_t* block;
    const int32_t* few;
    ~Numbers() {
      if (block != few) bamemory_Free(block);
    }
  } owner{numbers, few};
  // Vertices no triangle uses (a leaf that was never cut keeps the import's) come last.
  for (int32_t i = 0; i < s->numVertices; ++i) {
    if (numbers[i] < 0) numbers[i] = next++;
  }
  const int32_t sets = world->numTexCoordSets < GEOMETRY_MAX_TEXCOORDSETS ? world->numTexCoordSets
                                                                           : GEOMETRY_MAX_TEXCOORDSETS;
  for (int32_t i = 0; i < s->numVertices; ++i) {
    const int32_t n = numbers[i];
    if (n < 0 || n >= sector->numVertices) continue;
    const WorldImportVertex& v = s->vertices[i];
    sector->vertices[n] = v.position;
    if (world->flags & WORLD_NORMALS) sector->normals[n] = packNormal(v.normal);
    if (world->flags & WORLD_PRELIT) sector->preLitColors[n] = v.preLitColor;
    for (int32_t k = 0; k < sets; ++k) sector->texCoords[k][n] = {v.texCoords[k].x, v.texCoords[k].y};
  }
  if (callbacks != nullptr && callbacks->sectorSetVertexUserData != nullptr) {
    for (int32_t i = 0; i < s->numVertices; ++i) callbacks->sectorSetVertexUserData(&s->vertices[i].userData, sector, numbers[i]);
  }

  MaterialList* list = &world->matList;
  uint16_t base = static_cast<uint16_t>(list->numMaterials > SECTOR_MATERIAL_WINDOW ? list->numMaterials - SECTOR_MATERIAL_WINDOW : 0);
  uint8_t used[SECTOR_MATERIAL_WINDOW] = {};
  bool ok = true;
  for (int32_t i = 0; ok && i + 3 < s->numBoundaries; i += 4) {
    Material* m = importMaterial(materials, s->boundaries[i + 3].materialIndex);
    const int32_t at = findFrom(list, base, m);
    if (at >= 0) {
      used[at - base] = 1;
      continue;
    }
    ok = makeRoom(world, &base, used) && bamatlst_AppendMaterial(list, m) >= 0;
    if (ok) used[list->numMaterials - 1 - base] = 1;
  }
  sector->matListWindowBase = base;
  int32_t written = 0;
  for (int32_t i = 0; ok && i + 3 < s->numBoundaries; i += 4, ++written) {
    if (written >= sector->numTriangles) continue;
    BoundaryEntry* e = s->boundaries + i;
    SectorTriangle& t = sector->triangles[written];
    t.materialIndex = static_cast<uint16_t>(findFrom(list, base, importMaterial(materials, e[3].materialIndex)) - base);
    for (int32_t k = 0; k < 3; ++k) t.vertIndex[k] = static_cast<uint16_t>(numbers[e[k].vertex - s->vertices]);
    if (callbacks != nullptr && callbacks->sectorSetPolygonUserData != nullptr) {
      callbacks->sectorSetPolygonUserData(&e[3].userData, sector, written);
    }
  }
  if (!ok) {
    nhs_RecordError(BAERR_NOMEM);
    return nullptr;
  }
  if (written != sector->numTriangles) {
    nhs_RecordError(IMPORTERR_TRIANGLECOUNT);
    return nullptr;
  }
  return sector;
}

namespace {

// What one conversion hands down its recursion, and the union of the tight boxes of the
// atomic sectors it has passed, grown in tree order as baworld_ComputeBoundingBox grows it.
struct Conversion {
  World* world;
  MaterialList* materials;
  const WorldImportUserDataCallBacks* callbacks;
  BoundingBox* box;
  bool boxStarted;

  void addToBox(const WorldSector* sector) {
    if (box == nullptr) return;
    if (!boxStarted) babbox_Initialize(box, &sector->tightBoundingBox.inf);
    boxStarted = true;
    nhs_AddToBox(*box, sector->tightBoundingBox.inf);
    nhs_AddToBox(*box, sector->tightBoundingBox.sup);
  }
};

void* convertTree(void* node, Conversion& c) {
  const int32_t type = nhs_NodeType(node);
  if (type >= 0) {
    // A failed leaf is gone; a failed plane node stays, holding what is left below it.
    auto* plane = static_cast<BuildPlaneSector*>(node);
    for (Sector** child : {&plane->left, &plane->right}) {
      const bool isPlane = nhs_NodeType(*child) >= 0;
      void* converted = convertTree(*child, c);
      if (converted == nullptr) {
        if (!isPlane) *child = nullptr;
        return nullptr;
      }
      *child = nhs_AsSector(converted);
    }
    return node;
  }
  ImportToolkit& t = nhs_Toolkit();
  if (type == ATOMICSECTOR_TYPE) {
    // An empty leaf made a sector by the build: stopped and reported as its leaf would be.
    auto* sector = static_cast<WorldSector*>(node);
    if (t.abortFlag) {
      nhsutil_FreeWorldSector(sector);
      return nullptr;
    }
    nhs_ReportPolygonShare(4, t.polygonsConverted);
    c.addToBox(sector);
    return node;
  }
  if (type != BUILDSECTOR_TYPE) return node;
  auto* leaf = static_cast<BuildSector*>(node);
  // An answer of false to the last report stops the conversion here.
  WorldSector* sector = t.abortFlag ? nullptr : convertLeaf(leaf, c.world, c.materials, c.callbacks);
  if (!t.abortFlag) {
    t.polygonsConverted += leaf->numPolygons;
    nhs_ReportPolygonShare(4, t.polygonsConverted);
  }
  nhsutil_DestroyBuildSector(leaf, c.callbacks);
  if (sector != nullptr) c.addToBox(sector);
  return sector;
}

}  // namespace

void* nhsworld_ConvertBuildTree(void* node, World* world, MaterialList* materials,
                                const WorldImportUserDataCallBacks* callbacks, BoundingBox* box) {
  Conversion c = {world, materials, callbacks, box, false};
  return convertTree(node, c);
}

WorldSector* nhsworld_EmptySector(World* world, const BoundingBox* box) {
  WorldSector* sector = carveWorldSector(world, box, 0, 0);
  if (sector != nullptr) batkreg_InitObject(baworld_SectorRegistry(), sector);
  return sector;
}

void nhsworld_DestroyTree(void* node, const WorldImportUserDataCallBacks* callbacks) {
  if (node == nullptr) return;
  const int32_t type = nhs_NodeType(node);
  if (type == ATOMICSECTOR_TYPE) {
    nhsutil_FreeWorldSector(static_cast<WorldSector*>(node));
  } else if (type == BUILDSECTOR_TYPE) {
    nhsutil_DestroyBuildSector(static_cast<BuildSector*>(node), callbacks);
  } else {
    auto* plane = static_cast<BuildPlaneSector*>(node);
    nhsworld_DestroyTree(plane->left, callbacks);
    nhsworld_DestroyTree(plane->right, callbacks);
    nhsutil_FreePlaneNode(plane);
  }
}
