// The world build from end to end, and the root build sector both builds start from.
#include <cmath>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/core/batextur.h"
#include "facet/tool/rtimport/nhsbuild.h"
#include "facet/world/bamesh.h"

namespace {

// 1 when the material draws with alpha: its colour is not opaque or its texture has a mask.
uint8_t hasAlpha(const MaterialList* materials, int32_t index) {
  if (index < 0 || index >= materials->numMaterials) return 0;
  const Material* m = materials->materials[index];
  if (m == nullptr) return 0;
  if (m->color.alpha != 255) return 1;
  return m->texture != nullptr && m->texture->mask[0] != '\0' ? 1 : 0;
}

V3d sub(const V3d& a, const V3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3d cross(const V3d& a, const V3d& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(const V3d& a, const V3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(const V3d& a) { return std::sqrt(dot(a, a)); }

WorldImportVertex* corner(const BuildSector* sector, int32_t triangle, int32_t k) {
  return sector->boundaries[4 * triangle + k].vertex;
}

// The triangle's normal (p1 - p0) x (p2 - p1), and its length.
V3d faceNormal(const BuildSector* sector, int32_t triangle, float* len) {
  const V3d& p0 = corner(sector, triangle, 0)->position;
  const V3d& p1 = corner(sector, triangle, 1)->position;
  const V3d& p2 = corner(sector, triangle, 2)->position;
  const V3d n = cross(sub(p1, p0), sub(p2, p1));
  *len = length(n);
  return n;
}

// Vertex normals from the triangles, each face's weighted by its angle at the corner;
// a vertex whose faces cancel out takes the last one's normal.
void calculateNormals(BuildSector* sector) {
  WorldImportVertex* vertices = sector->vertices;
  for (int32_t i = 0; i < sector->numVertices; ++i) {
    vertices[i].normal = {0, 0, 0};
    vertices[i].scratch0 = -1;  // the last triangle that touched the vertex
  }
  for (int32_t t = 0; t < sector->numPolygons; ++t) {
    float len = 0.0f;
    const V3d n = faceNormal(sector, t, &len);
    if (!(len > 0.0f)) continue;
    const V3d unit = {n.x / len, n.y / len, n.z / len};
    for (int32_t k = 0; k < 3; ++k) {
      WorldImportVertex* p = corner(sector, t, k);
      const V3d in = sub(p->position, corner(sector, t, (k + 2) % 3)->position);
      const V3d out = sub(corner(sector, t, (k + 1) % 3)->position, p->position);
      const float angle = std::atan2(len, -dot(in, out));
      p->normal = {p->normal.x + unit.x * angle, p->normal.y + unit.y * angle, p->normal.z + unit.z * angle};
      p->scratch0 = t;
    }
  }
  for (int32_t i = 0; i < sector->numVertices; ++i) {
    WorldImportVertex& v = vertices[i];
    float len = length(v.normal);
    if (len > 0.0f) {
      v.normal = {v.normal.x / len, v.normal.y / len, v.normal.z / len};
    } else if (v.scratch0 >= 0) {
      const V3d n = faceNormal(sector, v.scratch0, &len);
      v.normal = {n.x / len, n.y / len, n.z / len};
    }
  }
}

void report(int32_t message, float value) { rtimport_Progress(message, value); }

// The created world's own empty sector gives way to the converted tree.
void installTree(World* world, void* tree) {
  WorldSector* created = basector_Atomic(world->rootSector);
  batkreg_DeInitObject(baworld_SectorRegistry(), created);
  bamesh_HeaderDestroy(created->meshHeader);
  bamemory_Free(created);
  world->rootSector = nhs_AsSector(tree);
}

}  // namespace

BuildSector* nhssplit_BuildSectorFromImport(WorldImport* import, MaterialList* materials,
                                            const WorldImportUserDataCallBacks* callbacks) {
  const WorldImportParameters& p = nhs_Toolkit().parameters;
  BuildSector* sector = nhsutil_CreateBuildSector();
  if (sector == nullptr) return nullptr;
  const int32_t numTriangles = import->numTriangles;
  // Without triangles no vertex is in use: the sector is one empty leaf.
  if (import->numVertices > 0 && numTriangles > 0) {
    const size_t bytes = sizeof(WorldImportVertex) * static_cast<size_t>(import->numVertices);
    sector->vertices = static_cast<WorldImportVertex*>(nhs_Malloc(bytes));
    if (sector->vertices == nullptr) {
      nhsutil_DestroyBuildSector(sector, nullptr);
      return nullptr;
    }
    std::memcpy(sector->vertices, import->vertices, bytes);
    sector->numVertices = import->numVertices;
    // The import keeps its vertices' data; the sector gets its own copies to hand on.
    if (callbacks != nullptr && callbacks->cloneVertexUserData != nullptr) {
      for (int32_t i = 0; i < sector->numVertices; ++i) {
        WorldImportVertex& v = sector->vertices[i];
        v.userData = nullptr;
        if (import->vertices[i].userData != nullptr) {
          callbacks->cloneVertexUserData(&v.userData, &import->vertices[i].userData);
        }
      }
    }
  }
  const int32_t keptSets = p.numTexCoordSets < 0 ? 0 : p.numTexCoordSets;
  for (int32_t i = 0; i < sector->numVertices; ++i) {
    WorldImportVertex& v = sector->vertices[i];
    for (int32_t k = keptSets; k < 8; ++k) v.texCoords[k] = {0, 0};
    if (!(p.worldFlags & WORLDIMPORT_PRELIT)) v.preLitColor = {0, 0, 0, 0};
    v.materialTag = -1;
  }
  sector->maxNumMaterials = import->matList.numMaterials;
  if (numTriangles > 0) {
    sector->boundaries = static_cast<BoundaryEntry*>(nhs_Malloc(sizeof(BoundaryEntry) * 4 * static_cast<size_t>(numTriangles)));
    if (sector->boundaries == nullptr) {
      nhsutil_DestroyBuildSector(sector, callbacks);
      return nullptr;
    }
    sector->numPolygons = numTriangles;
    sector->numBoundaries = 4 * numTriangles;
    for (int32_t t = 0; t < numTriangles; ++t) {
      WorldImportTriangle& triangle = import->triangles[t];
      BoundaryEntry* e = sector->boundaries + 4 * t;
      for (int32_t k = 0; k < 3; ++k) e[k] = {sector->vertices + triangle.vertexIndices[k], nullptr, 0, 0};
      e[3] = {nullptr, triangle.userData, static_cast<int16_t>(triangle.materialIndex),
              hasAlpha(materials, triangle.materialIndex)};
      triangle.userData = nullptr;  // the polygon owns it now
    }
    if (p.calcNormals) calculateNormals(sector);
    if (p.conditionGeometry && !nhscond_ConditionGeometry(import, sector, materials)) {
      nhsutil_DestroyBuildSector(sector, callbacks);
      return nullptr;
    }
    nhsutil_BoundingBoxOfVertices(sector, &sector->boundingBox);
  } else {
    // Nothing to bound: the user box, else a point at the origin.
    sector->boundingBox = {{0, 0, 0}, {0, 0, 0}};
    if (p.userBBoxFlag) sector->boundingBox = p.userBBox;
    return sector;
  }
  if (p.userBBoxFlag) {
    babbox_AddPoint(&sector->boundingBox, &p.userBBox.sup);
    babbox_AddPoint(&sector->boundingBox, &p.userBBox.inf);
  }
  return sector;
}

World* nhssplit_BuildWorldFromImport(WorldImport* import, int32_t* abortFlag,
                                     const WorldImportUserDataCallBacks* callbacks) {
  *abortFlag = 0;
  if (!nhs_ImportIndicesValid(import)) return nullptr;
  // Build sectors and temporaries come from the build's own memory, freed whole on the way out.
  BuildMemoryScope memory;
  ImportToolkit& t = nhs_Toolkit();
  const WorldImportParameters& p = t.parameters;
  nhsutil_SetWeldThreshold(p.weldThreshold);
  nhsutil_SetAngularThreshold(p.angularThreshold);

  BuildSector* root = nhssplit_BuildSectorFromImport(import, &import->matList, callbacks);
  if (root == nullptr) return nullptr;
  World* world = baworld_Create(&root->boundingBox);
  if (world == nullptr) {
    nhsutil_DestroyBuildSector(root, callbacks);
    return nullptr;
  }
  // The build's plane nodes are the world's plane sectors, in its sector memory, until the build
  // ends whichever way: a failed build's go when the world is destroyed.
  world->privateFlags |= WORLD_PLANEMEMORY;
  struct PlaneMemory {
    explicit PlaneMemory(World* world) : previous(nhs_Toolkit().planeMemory) { nhs_Toolkit().planeMemory = world; }
    ~PlaneMemory() { nhs_Toolkit().planeMemory = previous; }
    World* previous;
  } planeMemory(world);
  ListArray* splitVertices = balist_Create(sizeof(SplitVertex));
  if (splitVertices == nullptr) {
    nhs_RecordError(BAERR_NOMEM);
    nhsutil_DestroyBuildSector(root, callbacks);
    baworld_Destroy(world);
    return nullptr;
  }
  t.totalPolygons = root->numPolygons;
  t.polygonsDone = 0;
  t.polygonsConverted = 0;
  report(0, 0.0f);

  t.world = world;
  void* tree = nhssplit_BuildSectorTree(root, 1, splitVertices, abortFlag, callbacks);
  nhssplit_ReleaseSchemeState();
  if (tree == nullptr) {
    nhsutil_DestroyBuildSector(root, callbacks);
  } else if (p.repairTJunctions) {
    for (int32_t again = 1; again && tree != nullptr;) {
      again = 0;
      void* repaired = nhssplit_RepairTJunctions(tree, splitVertices, 1, &again, abortFlag, callbacks);
      if (repaired == nullptr) nhsutil_DestroyBuildTree(tree, callbacks);
      tree = repaired;
    }
  }
  t.world = nullptr;
  balist_Destroy(splitVertices);
  // A false answer to any report ends the build at once, the last leaf's included.
  auto aborted = [&] {
    if (tree != nullptr && *abortFlag) {
      nhsutil_DestroyBuildTree(tree, callbacks);
      tree = nullptr;
    }
    return tree == nullptr;
  };
  if (!aborted()) report(2, 0.0f);
  if (!aborted()) report(3, 0.0f);
  if (aborted()) {
    baworld_Destroy(world);
    return nullptr;
  }

  world->flags = p.worldFlags;
  world->numTexCoordSets = p.numTexCoordSets < 0 ? 0 : p.numTexCoordSets;
  // The conversion grows the world's box as it goes, sparing a walk over every sector.
  void* converted = nhsworld_ConvertBuildTree(tree, world, &import->matList, callbacks, &world->boundingBox);
  if (converted == nullptr) {
    // A failed leaf was destroyed; the plane nodes above it hold the rest.
    if (nhs_NodeType(tree) >= 0) nhsworld_DestroyTree(tree, callbacks);
    baworld_Destroy(world);
    return nullptr;
  }
  installTree(world, converted);
  if (!*abortFlag) report(5, 0.0f);
  if (*abortFlag) {
    baworld_Destroy(world);
    return nullptr;
  }
  baworld_SetSurfaceProperties(world, &import->surfaceProps);
  if (baworld_SetSectorBoxesAndBuildMeshes(world) == nullptr) {
    baworld_Destroy(world);
    return nullptr;
  }
  return world;
}
