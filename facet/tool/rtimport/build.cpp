/*
 * Builds a world or a single geometry from an import. Both builds first copy the caller's
 * parameter block into the process-wide toolkit state, which later steps read back through
 * nhs_Toolkit(). A world build puts in the default partition callbacks only where none is set, and
 * takes them out again afterwards. A geometry build checks the indices, sets the weld thresholds,
 * builds one sector from the whole import, numbers its vertices material by material to make the
 * geometry, and then destroys the sector.
 */
#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/tool/rtimport/nhsbuild.h"
#include "facet/world/bageomet.h"

// An import with no triangles passes. Any material index outside the list, or any corner outside
// the vertex array, gives 0.
int32_t nhs_ImportIndicesValid(const WorldImport* import) {
  for (int32_t i = 0; i < import->numTriangles; ++i) {
    const WorldImportTriangle& t = import->triangles[i];
    if (t.materialIndex < 0 || t.materialIndex >= import->matList.numMaterials) return 0;
    for (int32_t index : t.vertexIndices) {
      if (index < 0 || index >= import->numVertices) return 0;
    }
  }
  return 1;
}

// A count of 0 is derived from the flags, and TEXTURED2 wins: flags 0x84 give 2 and flags 0x04
// give 1. A nonzero count overwrites both texture flags instead, so a count of 3 with flags 0x04
// leaves only 0x80 set.
void nhs_ReconcileTexCoordSets(WorldImportParameters* parameters) {
  uint32_t& flags = parameters->worldFlags;
  int32_t& sets = parameters->numTexCoordSets;
  if (sets == 0) {
    sets = (flags & WORLDIMPORT_TEXTURED2) ? 2 : (flags & WORLDIMPORT_TEXTURED) ? 1 : 0;
    return;
  }
  flags &= ~(WORLDIMPORT_TEXTURED | WORLDIMPORT_TEXTURED2);
  if (sets == 1) flags |= WORLDIMPORT_TEXTURED;
  if (sets >= 2) flags |= WORLDIMPORT_TEXTURED2;
}

World* rtimport_CreateWorld(WorldImport* import, WorldImportParameters* parameters) {
  if (parameters == nullptr) {
    nhs_RecordError(BAERR_INVALIDPARAM);
    return nullptr;
  }
  ImportToolkit& t = nhs_Toolkit();
  // This copy is made before the import is checked, so a call with a null import still replaces
  // the toolkit's parameters.
  rtimport_ParametersSet(parameters);
  // Defaults stand in only for the duration of this build.
  const bool ownTerminator = t.terminator == nullptr;
  const bool ownSelector = t.selector == nullptr;
  if (ownTerminator) t.terminator = nhssplit_DefaultTerminator, t.terminatorData = nullptr;
  if (ownSelector) t.selector = nhsscheme_DefaultSelector, t.selectorData = nhsscheme_DefaultSelectorData();
  World* world = nullptr;
  if (import == nullptr) {
    nhs_RecordError(BAERR_INVALIDPARAM);
  } else {
    // Reconciling changes the caller's block. It is then copied again so that the toolkit sees the
    // derived count and flags.
    nhs_ReconcileTexCoordSets(parameters);
    rtimport_ParametersSet(parameters);
    world = nhssplit_BuildWorldFromImport(import, &t.abortFlag, &t.userData);
  }
  if (ownTerminator) t.terminator = nullptr, t.terminatorData = nullptr;
  if (ownSelector) t.selector = nullptr, t.selectorData = nullptr;
  return world;
}

// Boundaries are read in groups of four: three corners, then an entry whose material index names
// the polygon's material. A vertex takes its number from its first polygon in material order. For
// example, a material-1 polygon on vertices 0,1,2 and a material-0 polygon on 2,3,4 give 2→0, 3→1,
// 4→2, 0→3 and 1→4, with a count of 5. When no storage is given, or its room is too small, the
// array is allocated.
int32_t* nhs_NumberVerticesByMaterial(const BuildSector* sector, int32_t numMaterials, int32_t* count,
                                      int32_t* storage, int32_t room) {
  auto* numbers = storage != nullptr && sector->numVertices <= room
                      ? storage
                      : static_cast<int32_t*>(nhs_Malloc(sizeof(int32_t) * static_cast<size_t>(sector->numVertices)));
  if (numbers == nullptr) return nullptr;
  for (int32_t i = 0; i < sector->numVertices; ++i) numbers[i] = -1;
  int32_t next = 0;
  for (int32_t m = 0; m < numMaterials; ++m) {
    for (int32_t i = 0; i + 3 < sector->numBoundaries; i += 4) {
      if (sector->boundaries[i + 3].materialIndex != m) continue;
      for (int32_t k = 0; k < 3; ++k) {
        int32_t& n = numbers[sector->boundaries[i + k].vertex - sector->vertices];
        if (n < 0) n = next++;
      }
    }
  }
  // Corners of a polygon whose material lies outside the list still need numbers.
  for (int32_t i = 0; i < sector->numBoundaries; ++i) {
    const WorldImportVertex* v = sector->boundaries[i].vertex;
    if (v != nullptr && numbers[v - sector->vertices] < 0) numbers[v - sector->vertices] = next++;
  }
  *count = next;
  return numbers;
}

Geometry* nhs_GeometryFromBuildSector(BuildSector* sector, WorldImport* import) {
  const int32_t numMaterials = import->matList.numMaterials;
  const WorldImportParameters& p = nhs_Toolkit().parameters;
  int32_t next = 0;
  int32_t* numbers = nhs_NumberVerticesByMaterial(sector, numMaterials, &next);
  if (numbers == nullptr) return nullptr;
  uint32_t format = GEOMETRY_POSITIONS;
  // A count of 2 forces 0x86 even without the flags. CreateGeometry does not reconcile the block,
  // so flags of 0x80 alone with a count of 0 give positions only.
  if (p.worldFlags & WORLDIMPORT_TEXTURED) format = (p.worldFlags & WORLDIMPORT_TEXTURED2) ? 0x86 : 0x06;
  if (p.numTexCoordSets == 2) format = 0x86;
  format |= p.worldFlags & (WORLDIMPORT_PRELIT | WORLDIMPORT_NORMALS | WORLDIMPORT_LIGHT);
  Geometry* geometry = bageomet_Create(next, sector->numPolygons, format);
  if (geometry == nullptr) {
    bamemory_Free(numbers);
    return nullptr;
  }
  bageomet_Lock(geometry, GEOMETRY_LOCKALL);
  bamatlst_Copy(&geometry->matList, &import->matList);
  MorphTarget& target = geometry->morphTarget[0];
  for (int32_t i = 0; i < sector->numVertices; ++i) {
    const int32_t n = numbers[i];
    // A vertex that no polygon uses is left out of the geometry.
    if (n < 0) continue;
    const WorldImportVertex& v = sector->vertices[i];
    target.verts[n] = v.position;
    if (format & GEOMETRY_NORMALS) target.normals[n] = v.normal;
    if (format & GEOMETRY_TEXTURED) geometry->texCoords[0][n] = {v.texCoords[0].x, v.texCoords[0].y};
    if (format & GEOMETRY_TEXTURED2) geometry->texCoords[1][n] = {v.texCoords[1].x, v.texCoords[1].y};
    if (format & GEOMETRY_PRELIT) geometry->preLitLum[n] = v.preLitColor;
  }
  for (int32_t t = 0; t < sector->numPolygons; ++t) {
    const BoundaryEntry* e = sector->boundaries + 4 * t;
    Triangle* triangle = &geometry->triangles[t];
    const int32_t m = e[3].materialIndex;
    // A material index outside the list leaves the triangle with a null material.
    bageomet_SetTriangleMaterial(geometry, triangle, m >= 0 && m < numMaterials ? geometry->matList.materials[m] : nullptr);
    bageomet_SetTriangleVertexIndices(geometry, triangle, static_cast<uint16_t>(numbers[e[0].vertex - sector->vertices]),
                                      static_cast<uint16_t>(numbers[e[1].vertex - sector->vertices]),
                                      static_cast<uint16_t>(numbers[e[2].vertex - sector->vertices]));
  }
  bageomet_CalcMorphTargetBoundingSphere(&target, &target.boundingSphere);
  bageomet_Unlock(geometry);
  bamemory_Free(numbers);
  return geometry;
}

Geometry* rtimport_CreateGeometry(WorldImport* import, const WorldImportParameters* parameters) {
  if (parameters == nullptr || import == nullptr) {
    nhs_RecordError(BAERR_INVALIDPARAM);
    return nullptr;
  }
  rtimport_ParametersSet(parameters);
  // A bad index returns null here without recording an error. By this point the toolkit parameters
  // have already been replaced.
  if (!nhs_ImportIndicesValid(import)) return nullptr;
  nhsutil_SetWeldThreshold(parameters->weldThreshold);
  nhsutil_SetAngularThreshold(parameters->angularThreshold);
  ImportToolkit& t = nhs_Toolkit();
  BuildSector* root = nhssplit_BuildSectorFromImport(import, &import->matList, &t.userData);
  if (root == nullptr) return nullptr;
  Geometry* geometry = nhs_GeometryFromBuildSector(root, import);
  // The sector is destroyed whether or not the geometry was made, and the user-data callbacks get
  // the toolkit's user data.
  nhsutil_DestroyBuildSector(root, &t.userData);
  return geometry;
}
