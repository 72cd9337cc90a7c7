/*
 * Creates, fills, queries and destroys a WorldImport, which holds the vertex and triangle arrays,
 * the material list and the surface properties that a world build reads. The Add calls grow the
 * arrays with zeroed records, and callers then fill them through the pointers from the Get calls.
 * Most calls record BAERR_INVALIDPARAM for a null import and answer null, -1 or 0;
 * rtimport_GetMaterial answers null without recording. Destroy passes any user data still held by
 * triangles and vertices to the toolkit's destroy callbacks before freeing.
 */
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/tool/rtimport/nhsbuild.h"

namespace {

// The error is recorded only for null, so one expression both tests the argument and reports it.
bool missing(const void* p) {
  if (p != nullptr) return false;
  nhs_RecordError(BAERR_INVALIDPARAM);
  return true;
}

}  // namespace

WorldImport* rtimport_Create() {
  auto* import = static_cast<WorldImport*>(nhs_Malloc(sizeof(WorldImport)));
  if (import == nullptr) return nullptr;
  // Zeroing leaves no arrays and counts of 0, so the Add calls grow from nothing and Destroy frees
  // only what exists.
  std::memset(import, 0, sizeof(*import));
  bamatlst_Initialize(&import->matList);
  import->surfaceProps = {1.0f, 0.0f, 1.0f};
  return import;
}

int32_t rtimport_Destroy(WorldImport* import) {
  if (missing(import)) return 0;
  const WorldImportUserDataCallBacks& callbacks = nhs_Toolkit().userData;
  bamatlst_Deinitialize(&import->matList);
  if (import->triangles != nullptr) {
    // The callback test is in the loop condition: with no destroy callback nothing is visited and
    // the user data is left as it is.
    for (int32_t i = 0; i < import->numTriangles && callbacks.destroyPolygonUserData != nullptr; ++i) {
      if (import->triangles[i].userData != nullptr) callbacks.destroyPolygonUserData(&import->triangles[i].userData);
    }
    bamemory_Free(import->triangles);
  }
  if (import->vertices != nullptr) {
    for (int32_t i = 0; i < import->numVertices && callbacks.destroyVertexUserData != nullptr; ++i) {
      if (import->vertices[i].userData != nullptr) callbacks.destroyVertexUserData(&import->vertices[i].userData);
    }
    bamemory_Free(import->vertices);
  }
  bamemory_Free(import);
  return 1;
}

WorldImport* rtimport_AddVertices(WorldImport* import, int32_t n) {
  if (missing(import)) return nullptr;
  // A count below 1 succeeds and changes nothing. When growth fails, array and count stay as they
  // were, but the caller gets null.
  if (n < 1) return import;
  return nhs_Grow(import->vertices, import->numVertices, n) ? import : nullptr;
}

WorldImport* rtimport_AddTriangles(WorldImport* import, int32_t n) {
  if (missing(import)) return nullptr;
  if (n < 1) return import;
  return nhs_Grow(import->triangles, import->numTriangles, n) ? import : nullptr;
}

WorldImportVertex* rtimport_GetVertices(WorldImport* import) { return missing(import) ? nullptr : import->vertices; }

WorldImportTriangle* rtimport_GetTriangles(WorldImport* import) {
  return missing(import) ? nullptr : import->triangles;
}

int32_t rtimport_GetNumVertices(const WorldImport* import) { return missing(import) ? -1 : import->numVertices; }

int32_t rtimport_GetNumTriangles(const WorldImport* import) { return missing(import) ? -1 : import->numTriangles; }

// For a valid import and material the answer is whatever bamatlst_AppendMaterial gives.
int32_t rtimport_AddMaterial(WorldImport* import, Material* material) {
  if (missing(import) || missing(material)) return -1;
  return bamatlst_AppendMaterial(&import->matList, material);
}

Material* rtimport_GetMaterial(WorldImport* import, int32_t index) {
  if (import == nullptr || index < 0 || index >= import->matList.numMaterials) return nullptr;
  return bamatlst_GetMaterial(&import->matList, index);
}

// Materials are matched by pointer, not by content, and the first match wins.
int32_t rtimport_FindMaterialIndex(WorldImport* import, const Material* material) {
  if (missing(import) || material == nullptr) return -1;
  for (int32_t i = 0; i < import->matList.numMaterials; ++i) {
    if (import->matList.materials[i] == material) return i;
  }
  return -1;
}

WorldImport* rtimport_ForAllMaterials(WorldImport* import, Material* (*callback)(Material* material, void* data),
                                      void* data) {
  if (missing(import) || missing(reinterpret_cast<const void*>(callback))) return nullptr;
  for (int32_t i = 0; i < import->matList.numMaterials; ++i) {
    // A callback that answers null ends the walk early, and the import is still returned.
    if (callback(import->matList.materials[i], data) == nullptr) break;
  }
  return import;
}

WorldImport* rtimport_SetSurfaceProperties(WorldImport* import, const SurfaceProperties* properties) {
  if (missing(import) || missing(properties)) return nullptr;
  import->surfaceProps = *properties;
  return import;
}

SurfaceProperties* rtimport_GetSurfaceProperties(WorldImport* import) {
  return missing(import) ? nullptr : &import->surfaceProps;
}
