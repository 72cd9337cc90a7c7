/*
 * Creates, reference-counts, edits and destroys geometries. A non-native geometry keeps its
 * struct, prelight colours, texture-coordinate sets and triangles in one allocation; its
 * morph-target records and their vertex and normal arrays sit in a second block that
 * addMorphTargets grows. When a reader passes file offsets to geometry::Create, either block can
 * start its arrays at the same offset within a 64-byte line as the data has in the file. Unlock
 * builds the mesh from the triangles if there is none, and a polygon lock drops the mesh. Plugin
 * data inside the struct is constructed last on creation and destructed before the memory is
 * freed.
 */
#include "facet/world/bageomet.h"

#include <algorithm>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/baresour.h"
#include "facet/core/bavector.h"
#include "facet/world/bageomet_internal.h"
#include "facet/world/bameshop.h"

namespace geometry {

// Sized by sizeOfStruct, which includes the plugins' data and is where the arrays begin.
PluginRegistry registry = batkreg_Registry(sizeof(Geometry));

}  // namespace geometry

namespace {

int32_t openCount = 0;

constexpr size_t CACHE_LINE = 64;

// An explicit count in bits 16 and up wins; otherwise TEXTURED2 gives 2 and TEXTURED gives 1. A
// mask value of 3 gives 3 sets.
int32_t texCoordSets(uint32_t format) {
  const uint32_t explicitSets = (format & GEOMETRY_TEXCOORDSETSMASK) >> 16;
  if (explicitSets != 0) return static_cast<int32_t>(explicitSets);
  if (format & GEOMETRY_TEXTURED2) return 2;
  return (format & GEOMETRY_TEXTURED) ? 1 : 0;
}

bool isNative(const Geometry* geometry) { return (geometry->flags & GEOMETRY_NATIVE) != 0; }

int32_t addMorphTargets(Geometry* geometry, int32_t count, bool clear, int64_t verticesAt = -1);

// How far `at` must move up, by whole words and at most `room` bytes, to lie as far into a cache
// line as `fileAt` lies in its file; 0 when it cannot.
size_t lineShift(const void* at, int64_t fileAt, size_t room) {
  if (fileAt < 0 || fileAt % 4 != 0) return 0;
  const size_t shift = (static_cast<uintptr_t>(fileAt) - reinterpret_cast<uintptr_t>(at)) & (CACHE_LINE - 1);
  return shift <= room && shift % 4 == 0 ? shift : 0;
}

// A native geometry keeps no vertex arrays here. Otherwise there are positions, plus normals of
// the same size: 100 vertices with normals take 2 × 100 × sizeof(V3d) bytes.
size_t vertexBytesPerTarget(const Geometry* geometry) {
  if (isNative(geometry)) return 0;
  const size_t positions = sizeof(V3d) * static_cast<size_t>(geometry->numVertices);
  return (geometry->flags & GEOMETRY_NORMALS) ? 2 * positions : positions;
}

}  // namespace

void* bageomet_Open(void* instance, int32_t, int32_t) {
  // Open and close only count the module's openings.
  ++openCount;
  return instance;
}

void* bageomet_Close(void* instance, int32_t, int32_t) {
  --openCount;
  return instance;
}

int32_t bageomet_GetOpenCount() { return openCount; }

Geometry* bageomet_Create(int32_t numVertices, int32_t numTriangles, uint32_t format) {
  // Marks triangles as having no material and clears the vertex arrays. It passes no file offsets,
  // so the arrays are not shifted.
  return geometry::Create(numVertices, numTriangles, format, true);
}

Geometry* geometry::Create(int32_t numVertices, int32_t numTriangles, uint32_t format, bool markTriangles,
                           int64_t arraysAt, int64_t verticesAt) {
  if (numVertices < 0 || numTriangles < 0) return nullptr;
  // Triangle vertex indices are uint16, so 65536 vertices or more are refused.
  if (numVertices >= 65536) {
    baerr_Record(PLUGIN_ID_WORLD, GEOMETRY_ERR_TOOMANYVERTICES);
    return nullptr;
  }
  const int32_t sets = texCoordSets(format);
  if (sets > GEOMETRY_MAX_TEXCOORDSETS) {
    baerr_Record(PLUGIN_ID_WORLD, BAERR_INVALIDPARAM);
    return nullptr;
  }
  // Keeps the format bits and native flags, then sets the texture flag from the set count. An
  // explicit count of 1 therefore sets TEXTURED.
  uint32_t flags = (format & 0x7B) | (format & GEOMETRY_NATIVEFLAGSMASK);
  if (sets == 1) flags |= GEOMETRY_TEXTURED;
  if (sets > 1) flags |= GEOMETRY_TEXTURED2;
  const bool native = (flags & GEOMETRY_NATIVE) != 0;

  const size_t nv = static_cast<size_t>(numVertices);
  const size_t structBytes = static_cast<size_t>(geometry::registry.sizeOfStruct);
  // Room after the struct to move the arrays along a cache line, by whole words.
  const size_t room = arraysAt >= 0 ? CACHE_LINE - 4 : 0;
  // The layout is the struct, then prelight colours, then sets × vertices texture coordinates,
  // then triangles, and a native geometry has none of these. With 10 vertices, 2 sets and prelight
  // that is 10 RGBA values and 20 TexCoords after the struct.
  size_t bytes = structBytes;
  const size_t preLitOffset = bytes;
  if (!native && (flags & GEOMETRY_PRELIT) && nv > 0) bytes += sizeof(RGBA) * nv;
  const size_t texCoordOffset = bytes;
  if (!native && nv > 0) bytes += sizeof(TexCoords) * static_cast<size_t>(sets) * nv;
  const size_t triangleOffset = bytes;
  if (!native && numTriangles > 0) bytes += sizeof(Triangle) * static_cast<size_t>(numTriangles);
  bytes += room;

  auto* geometry = static_cast<Geometry*>(bamemory_Malloc(bytes));
  if (geometry == nullptr) {
    baerr_Record(PLUGIN_ID_WORLD, baerr_ErrorCode(BAERR_NOMEM, bytes));
    return nullptr;
  }
  // The arrays move up to begin as far into a line as they lie in the file.
  auto* base = reinterpret_cast<uint8_t*>(geometry) +
               lineShift(reinterpret_cast<uint8_t*>(geometry) + structBytes, arraysAt, room);
  geometry->type = GEOMETRY_OBJECT_TYPE;
  geometry->subType = 0;
  geometry->objectFlags = 0;
  geometry->privateFlags = 0;
  geometry->parent = nullptr;
  geometry->flags = flags;
  geometry->lockedSinceLastInst = 0;
  // This is the creator's reference, given up through bageomet_Destroy.
  geometry->refCount = 1;
  geometry->numTriangles = numTriangles;
  geometry->numVertices = numVertices;
  geometry->numMorphTargets = 0;
  geometry->numTexCoordSets = sets;
  bamatlst_Initialize(&geometry->matList);
  geometry->triangles = nullptr;
  geometry->preLitLum = nullptr;
  for (TexCoords*& set : geometry->texCoords) set = nullptr;
  geometry->mesh = nullptr;
  geometry->repEntry = nullptr;
  geometry->morphTarget = nullptr;
  if (!native) {
    if ((flags & GEOMETRY_PRELIT) && nv > 0) geometry->preLitLum = reinterpret_cast<RGBA*>(base + preLitOffset);
    if (nv > 0) {
      for (int32_t i = 0; i < sets; ++i) {
        geometry->texCoords[i] = reinterpret_cast<TexCoords*>(base + texCoordOffset) + static_cast<size_t>(i) * nv;
      }
    }
    if (numTriangles > 0) {
      geometry->triangles = reinterpret_cast<Triangle*>(base + triangleOffset);
      // Without markTriangles the material indices are left for a reader to fill.
      if (markTriangles) {
        for (int32_t i = 0; i < numTriangles; ++i) geometry->triangles[i].matIndex = GEOMETRY_NOMATERIAL;
      }
    }
  }
  // Every geometry starts with one morph target. On failure the block is freed before plugins have
  // been constructed.
  if (addMorphTargets(geometry, 1, markTriangles, verticesAt) < 0) {
    bamatlst_Deinitialize(&geometry->matList);
    bamemory_Free(geometry);
    return nullptr;
  }
  geometry->surfaceProps = {1.0f, 1.0f, 1.0f};
  // Plugin constructors run last, on a complete geometry.
  batkreg_InitObject(&geometry::registry, geometry);
  return geometry;
}

Geometry* bageomet_CreateEmpty(float radius) {
  Geometry* geometry = bageomet_Create(0, 0, 0);
  if (geometry == nullptr) return nullptr;
  geometry->morphTarget[0].boundingSphere = {{0.0f, 0.0f, 0.0f}, radius};
  // Builds the mesh of a geometry that has no triangles.
  if (bageomet_Unlock(geometry) == nullptr) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  return geometry;
}

int32_t bageomet_Destroy(Geometry* geometry) {
  // Drops one reference and gives 1 either way; only the last reference frees the geometry.
  if (--geometry->refCount > 0) return 1;
  if (geometry->repEntry != nullptr) baresour_FreeEntry(geometry->repEntry);
  // Destructors see a live geometry.
  geometry->refCount = 1;
  geometry->lockedSinceLastInst |= GEOMETRY_LOCKALL;
  if (geometry->mesh != nullptr) bamesh_HeaderDestroy(geometry->mesh);
  geometry->mesh = nullptr;
  batkreg_DeInitObject(&geometry::registry, geometry);
  if (geometry->morphTarget != nullptr) bamemory_Free(geometry->morphTarget);
  geometry->morphTarget = nullptr;
  bamatlst_Deinitialize(&geometry->matList);
  geometry->refCount = 0;
  bamemory_Free(geometry);
  return 1;
}

int32_t bageomet_AddMorphTargets(Geometry* geometry, int32_t count) { return addMorphTargets(geometry, count, true); }

namespace {

// Without `clear` the new targets' vertex arrays are left for a reader to fill. The first
// target of a reader that fills it from a file where it lies gives `verticesAt`, where its
// vertex data begins in the file: as with the arrays, the data then begins as far into a cache
// line, up to a line past the records. Targets added later lay the data out right after them.
int32_t addMorphTargets(Geometry* geometry, int32_t count, bool clear, int64_t verticesAt) {
  // Return value: the index of the first new target, or -1 on failure with the geometry unchanged.
  const int32_t old = geometry->numMorphTargets;
  const size_t vertexBytes = vertexBytesPerTarget(geometry);
  const size_t perTarget = sizeof(MorphTarget) + vertexBytes;
  // Where the old targets' data begins past their records.
  const size_t oldShift = old > 0 && geometry->morphTarget[0].verts != nullptr
                              ? reinterpret_cast<uint8_t*>(geometry->morphTarget[0].verts) -
                                    reinterpret_cast<uint8_t*>(geometry->morphTarget + old)
                              : 0;
  // Shift room is reserved only for the first target of a reader that gives a file offset.
  const size_t room = old == 0 && vertexBytes > 0 && verticesAt >= 0 ? CACHE_LINE - 4 : 0;
  // Reserves the larger of new room and old shift, so the memmove source still lies inside the
  // block.
  const size_t bytes = perTarget * static_cast<size_t>(old + count) + std::max(room, oldShift);
  auto* block = static_cast<MorphTarget*>(bamemory_Realloc(geometry->morphTarget, bytes));
  if (block == nullptr) {
    baerr_Record(PLUGIN_ID_WORLD, baerr_ErrorCode(BAERR_NOMEM, bytes));
    return -1;
  }
  // The records stay first: the old targets' vertex data moves up past the new records.
  auto* base = reinterpret_cast<uint8_t*>(block);
  const size_t total = static_cast<size_t>(old + count);
  uint8_t* const vertices = base + sizeof(MorphTarget) * total;
  const size_t shift = lineShift(vertices, verticesAt, room);
  // Regions can overlap, hence memmove. Records for all targets come first, so adding 1 target to
  // 1 moves the old data up one record plus any shift change.
  std::memmove(vertices + shift, base + sizeof(MorphTarget) * static_cast<size_t>(old) + oldShift,
               vertexBytes * static_cast<size_t>(old));
  if (clear) {
    std::memset(vertices + shift + vertexBytes * static_cast<size_t>(old), 0, vertexBytes * static_cast<size_t>(count));
  }
  geometry->morphTarget = block;
  geometry->numMorphTargets = old + count;
  const size_t nv = static_cast<size_t>(geometry->numVertices);
  // Every target's pointers are set again because realloc and the memmove may have moved the data.
  for (size_t i = 0; i < total; ++i) {
    MorphTarget& target = block[i];
    uint8_t* data = vertices + shift + vertexBytes * i;
    const bool arrays = !isNative(geometry) && nv > 0;
    target.verts = arrays ? reinterpret_cast<V3d*>(data) : nullptr;
    target.normals = arrays && (geometry->flags & GEOMETRY_NORMALS) ? reinterpret_cast<V3d*>(data) + nv : nullptr;
    // Only new targets get a parent and a zero sphere; old targets keep theirs.
    if (static_cast<int32_t>(i) >= old) {
      target.parentGeom = geometry;
      target.boundingSphere = {{0.0f, 0.0f, 0.0f}, 0.0f};
    }
  }
  return old;
}

}  // namespace

// The centre is the middle of the vertices' box and the radius is the farthest vertex from it,
// grown by 0.1%. Vertices (0,0,0) and (2,0,0) give centre (1,0,0) and radius 1.001. No vertices,
// or no array, give a zero sphere.
const MorphTarget* bageomet_CalcMorphTargetBoundingSphere(const MorphTarget* morphTarget, Sphere* sphere) {
  const int32_t count = morphTarget->parentGeom->numVertices;
  const V3d* verts = morphTarget->verts;
  if (count <= 0 || verts == nullptr) {
    *sphere = {{0.0f, 0.0f, 0.0f}, 0.0f};
    return morphTarget;
  }
  V3d low = verts[0];
  V3d high = verts[0];
  for (int32_t i = 1; i < count; ++i) {
    const V3d& v = verts[i];
    if (v.x < low.x) low.x = v.x;
    if (v.y < low.y) low.y = v.y;
    if (v.z < low.z) low.z = v.z;
    if (v.x > high.x) high.x = v.x;
    if (v.y > high.y) high.y = v.y;
    if (v.z > high.z) high.z = v.z;
  }
  const V3d centre = v3d_Scale(v3d_Add(high, low), 0.5f);
  float largest = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const V3d d = v3d_Sub(verts[i], centre);
    const float distance = v3d_Dot(d, d);
    if (distance > largest) largest = distance;
  }
  const float radius = largest > 0.0f ? bavector_SqrtF(largest) : 0.0f;
  *sphere = {centre, radius * 1.001f};
  return morphTarget;
}

Geometry* bageomet_Transform(Geometry* geometry, const Matrix* matrix) {
  // Normals are renormalized after the transform, and each target's sphere is recomputed from the
  // moved vertices.
  bageomet_Lock(geometry, GEOMETRY_LOCKVERTICES | GEOMETRY_LOCKNORMALS);
  for (int32_t i = 0; i < geometry->numMorphTargets; ++i) {
    MorphTarget* target = &geometry->morphTarget[i];
    if (target->verts != nullptr) {
      bavector_TransformPoints(target->verts, target->verts, geometry->numVertices, matrix);
    }
    if (target->normals != nullptr) {
      bavector_TransformVectors(target->normals, target->normals, geometry->numVertices, matrix);
      for (int32_t v = 0; v < geometry->numVertices; ++v) {
        bavector_NormalizeFast(&target->normals[v], &target->normals[v]);
      }
    }
    bageomet_CalcMorphTargetBoundingSphere(target, &target->boundingSphere);
  }
  // If Unlock fails, one reference is dropped and null comes back.
  if (bageomet_Unlock(geometry) == nullptr) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  return geometry;
}

Geometry* bageomet_Lock(Geometry* geometry, uint16_t lockMode) {
  // Modes add up until instancing. A polygon lock drops the mesh so that Unlock rebuilds it from
  // the triangles.
  geometry->lockedSinceLastInst |= lockMode;
  if ((lockMode & GEOMETRY_LOCKPOLYGONS) && geometry->mesh != nullptr) {
    bamesh_HeaderDestroy(geometry->mesh);
    geometry->mesh = nullptr;
  }
  return geometry;
}

Geometry* bageomet_Unlock(Geometry* geometry) {
  // Vertex-only locks keep the existing mesh; it is rebuilt only when missing.
  if (geometry->mesh != nullptr) return geometry;
  const int32_t count = geometry->triangles != nullptr ? geometry->numTriangles : 0;
  MeshBuilder* builder = bamesh_BuilderCreate(static_cast<uint32_t>(count));
  if (builder == nullptr) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    const Triangle& triangle = geometry->triangles[i];
    Material* material = bageomet_GetTriangleMaterial(geometry, &triangle);
    if (bamesh_BuilderAddTriangle(builder, material, triangle.vertIndex[0], triangle.vertIndex[1],
                                  triangle.vertIndex[2]) == nullptr) {
      bamesh_BuilderDestroy(builder);
      return nullptr;
    }
  }
  // The TRISTRIP flag chooses how the mesh header is built.
  MeshHeader* header = bameshop_BuildMeshHeader(builder, (geometry->flags & GEOMETRY_TRISTRIP) != 0);
  if (header == nullptr) {
    bamesh_BuilderDestroy(builder);
    return nullptr;
  }
  geometry->mesh = header;
  return geometry;
}

Geometry* bageomet_ForAllMaterials(Geometry* geometry, MaterialCallBack callback, void* data) {
  for (int32_t i = 0; i < geometry->matList.numMaterials; ++i) {
    // Stops at the first callback that returns null.
    if (callback(geometry->matList.materials[i], data) == nullptr) break;
  }
  return geometry;
}

Geometry* bageomet_ForAllMeshes(Geometry* geometry, MeshCallBack callback, void* data) {
  // Also gives null when the geometry has no mesh.
  if (geometry->mesh == nullptr || bamesh_ForAllMeshes(geometry->mesh, callback, data) == nullptr) return nullptr;
  return geometry;
}

Geometry* bageomet_SetTriangleVertexIndices(Geometry* geometry, Triangle* triangle, uint16_t vert1, uint16_t vert2,
                                            uint16_t vert3) {
  triangle->vertIndex[0] = vert1;
  triangle->vertIndex[1] = vert2;
  triangle->vertIndex[2] = vert3;
  return geometry;
}

const Geometry* bageomet_GetTriangleVertexIndices(const Geometry* geometry, const Triangle* triangle,
                                                  uint16_t* vert1, uint16_t* vert2, uint16_t* vert3) {
  if (vert1 != nullptr) *vert1 = triangle->vertIndex[0];
  if (vert2 != nullptr) *vert2 = triangle->vertIndex[1];
  if (vert3 != nullptr) *vert3 = triangle->vertIndex[2];
  return geometry;
}

Geometry* bageomet_SetTriangleMaterial(Geometry* geometry, Triangle* triangle, Material* material) {
  if (material == nullptr) {
    triangle->matIndex = GEOMETRY_NOMATERIAL;
    return geometry;
  }
  // A material not yet in the list is appended. If the append fails, null comes back and the
  // triangle is left unchanged.
  int32_t index = bamatlst_FindMaterial(&geometry->matList, material);
  if (index < 0) {
    index = bamatlst_AppendMaterial(&geometry->matList, material);
    if (index < 0) return nullptr;
  }
  // The index is narrowed to int16.
  triangle->matIndex = static_cast<int16_t>(index);
  return geometry;
}

Material* bageomet_GetTriangleMaterial(const Geometry* geometry, const Triangle* triangle) {
  if (triangle->matIndex == GEOMETRY_NOMATERIAL) return nullptr;
  return bamatlst_GetMaterial(&geometry->matList, triangle->matIndex);
}

const SurfaceProperties* bageomet_GetSurfaceProperties(const Geometry* geometry) {
  // Reads the first material's properties only, and gives null when there are no materials.
  if (geometry->matList.numMaterials == 0) return nullptr;
  return &geometry->matList.materials[0]->surfaceProps;
}

Geometry* bageomet_SetSurfaceProperties(Geometry* geometry, const SurfaceProperties* props) {
  // Copies to every material; the geometry's own surfaceProps stays as it was.
  for (int32_t i = 0; i < geometry->matList.numMaterials; ++i) geometry->matList.materials[i]->surfaceProps = *props;
  return geometry;
}

int32_t bageomet_RegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                                PluginObjectDestructor destructCB, PluginObjectCopy copyCB) {
  return batkreg_AddPlugin(&geometry::registry, size, pluginID, constructCB, destructCB, copyCB);
}

int32_t bageomet_RegisterPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                      PluginDataChunkWriteCallBack writeCB, PluginDataChunkGetSizeCallBack getSizeCB) {
  return batkbin_RegisterPluginStream(&geometry::registry, pluginID, readCB, writeCB, getSizeCB);
}

int32_t bageomet_SetStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB) {
  return batkbin_SetStreamAlwaysCallBack(&geometry::registry, pluginID, alwaysCB);
}

int32_t bageomet_GetPluginOffset(uint32_t pluginID) { return batkreg_GetPluginOffset(&geometry::registry, pluginID); }
