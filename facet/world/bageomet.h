// Geometry: the shareable, reference-counted shape that atomics draw: vertices
// with optional normals, prelit colours and texture coordinates, triangles that
// name their material in the geometry's own material list, morph targets with
// their bounding spheres, and the mesh header built from the triangles. With
// the geometry chunk (0x0F) and the mesh sub-chunk callbacks on geometries.
#pragma once

#include <cstdint>

#include "facet/core/baplugin.h"
#include "facet/core/batypes.h"
#include "facet/world/bamateri.h"
#include "facet/world/bamesh.h"

struct ResEntry;
struct Stream;

constexpr uint8_t GEOMETRY_OBJECT_TYPE = 8;
constexpr uint32_t CHUNK_GEOMETRY = 0x0F;
constexpr uint32_t PLUGIN_ID_MESHEXT = 0x50E;

// Format flags.
enum : uint32_t {
  GEOMETRY_TRISTRIP = 0x00000001,
  GEOMETRY_POSITIONS = 0x00000002,
  GEOMETRY_TEXTURED = 0x00000004,
  GEOMETRY_PRELIT = 0x00000008,
  GEOMETRY_NORMALS = 0x00000010,
  GEOMETRY_LIGHT = 0x00000020,
  GEOMETRY_MODULATEMATERIALCOLOR = 0x00000040,
  GEOMETRY_TEXTURED2 = 0x00000080,
  GEOMETRY_TEXCOORDSETSMASK = 0x00FF0000,
  GEOMETRY_NATIVE = 0x01000000,
  GEOMETRY_NATIVEFLAGSMASK = 0x0F000000,
};

// Lock bits: what changed since the pipeline last instanced the geometry.
enum : uint16_t {
  GEOMETRY_LOCKPOLYGONS = 0x001,
  GEOMETRY_LOCKVERTICES = 0x002,
  GEOMETRY_LOCKNORMALS = 0x004,
  GEOMETRY_LOCKPRELIGHT = 0x008,
  GEOMETRY_LOCKTEXCOORDS = 0x010,
  GEOMETRY_LOCKALL = 0xFFF,
};

// The world library's own error code: a geometry of 65536 vertices or more.
constexpr int32_t GEOMETRY_ERR_TOOMANYVERTICES = 6;
constexpr int32_t GEOMETRY_MAX_TEXCOORDSETS = 8;
constexpr int16_t GEOMETRY_NOMATERIAL = -1;

struct Triangle {
  uint16_t vertIndex[3];
  int16_t matIndex;  // in the geometry's material list; -1: none
};

struct TexCoords {
  float u;
  float v;
};

struct Geometry;

struct MorphTarget {
  Geometry* parentGeom;
  Sphere boundingSphere;
  V3d* verts;
  V3d* normals;
};

// One allocation holds the record, the plugin data and the prelit, texture
// coordinate and triangle arrays; the morph targets and their vertex data a second.
struct Geometry {
  uint8_t type;  // GEOMETRY_OBJECT_TYPE
  uint8_t subType;
  uint8_t objectFlags;
  uint8_t privateFlags;
  void* parent;
  uint32_t flags;
  uint16_t lockedSinceLastInst;
  int16_t refCount;
  int32_t numTriangles;
  int32_t numVertices;
  int32_t numMorphTargets;
  int32_t numTexCoordSets;
  MaterialList matList;
  Triangle* triangles;
  RGBA* preLitLum;
  TexCoords* texCoords[GEOMETRY_MAX_TEXCOORDSETS];
  SurfaceProperties surfaceProps;
  MeshHeader* mesh;
  ResEntry* repEntry;
  MorphTarget* morphTarget;
};

// Engine module 0x503: geometries come from the engine allocator, so open only counts.
void* bageomet_Open(void* instance, int32_t offset, int32_t size);
void* bageomet_Close(void* instance, int32_t offset, int32_t size);
int32_t bageomet_GetOpenCount();

// Null for negative counts (no error) and for 65536 vertices or more (error {2, 6}).
Geometry* bageomet_Create(int32_t numVertices, int32_t numTriangles, uint32_t format);
// No vertices or triangles, one morph target of the given radius, already unlocked.
Geometry* bageomet_CreateEmpty(float radius);
// Drops one reference; the last frees the geometry and releases its materials.
int32_t bageomet_Destroy(Geometry* geometry);
inline Geometry* bageomet_AddRef(Geometry* geometry) {
  ++geometry->refCount;
  return geometry;
}

// Index of the first new target, or -1 (error 0x80000013, nothing changed).
int32_t bageomet_AddMorphTargets(Geometry* geometry, int32_t count);
inline int32_t bageomet_AddMorphTarget(Geometry* geometry) { return bageomet_AddMorphTargets(geometry, 1); }
// Centre of the positions' box; radius to the farthest position, times 1.001.
const MorphTarget* bageomet_CalcMorphTargetBoundingSphere(const MorphTarget* morphTarget, Sphere* sphere);
inline MorphTarget* bageomet_GetMorphTarget(Geometry* geometry, int32_t index) {
  return &geometry->morphTarget[index];
}
Geometry* bageomet_Transform(Geometry* geometry, const Matrix* matrix);

// Locking triangles (GEOMETRY_LOCKPOLYGONS) drops the mesh header until the
// next unlock; unlock builds one only when there is none.
Geometry* bageomet_Lock(Geometry* geometry, uint16_t lockMode);
Geometry* bageomet_Unlock(Geometry* geometry);

using MaterialCallBack = Material* (*)(Material* material, void* data);
Geometry* bageomet_ForAllMaterials(Geometry* geometry, MaterialCallBack callback, void* data);
Geometry* bageomet_ForAllMeshes(Geometry* geometry, MeshCallBack callback, void* data);

Geometry* bageomet_SetTriangleVertexIndices(Geometry* geometry, Triangle* triangle, uint16_t vert1, uint16_t vert2,
                                            uint16_t vert3);
const Geometry* bageomet_GetTriangleVertexIndices(const Geometry* geometry, const Triangle* triangle,
                                                  uint16_t* vert1, uint16_t* vert2, uint16_t* vert3);
// Null material: no material. A material new to the list is appended with one more reference.
Geometry* bageomet_SetTriangleMaterial(Geometry* geometry, Triangle* triangle, Material* material);
Material* bageomet_GetTriangleMaterial(const Geometry* geometry, const Triangle* triangle);
const SurfaceProperties* bageomet_GetSurfaceProperties(const Geometry* geometry);
Geometry* bageomet_SetSurfaceProperties(Geometry* geometry, const SurfaceProperties* props);

int32_t bageomet_RegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                                PluginObjectDestructor destructCB, PluginObjectCopy copyCB);
int32_t bageomet_RegisterPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                      PluginDataChunkWriteCallBack writeCB, PluginDataChunkGetSizeCallBack getSizeCB);
int32_t bageomet_SetStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB);
int32_t bageomet_GetPluginOffset(uint32_t pluginID);

// Body size of the geometry chunk (without its own header).
uint32_t bageomet_StreamGetSize(const Geometry* geometry);
// Refuses a native geometry of more than one morph target, whose size cannot be reckoned.
const Geometry* bageomet_StreamWrite(const Geometry* geometry, Stream* stream);
// After the caller has found the geometry chunk's header.
Geometry* bageomet_StreamRead(Stream* stream);
// Reads the struct chunk's 28-byte header into `out`, skips the rest of the
// chunk, and reports the bytes consumed (body + 12).
uint8_t* bageomet_StreamReadStructHeader(Stream* stream, uint8_t* out, uint32_t* consumed);

// Called with the source, the new geometry, its vertex map (new -> old) and its vertex count.
using GeometrySplitCallBack = void (*)(const Geometry* source, Geometry* split, const uint16_t* map, int32_t count);
// A copy in which every vertex belongs to one material.
Geometry* bageomet_SplitVerticesByMaterial(const Geometry* source, GeometrySplitCallBack callback);

// The mesh sub-chunk on geometries: register these with plugin id 0x50E, size 0.
Stream* baworobj_GeometryMeshRead(Stream* stream, int32_t length, void* object, int32_t offset, int32_t size);
Stream* baworobj_GeometryMeshWrite(Stream* stream, int32_t length, const void* object, int32_t offset,
                                   int32_t size);
int32_t baworobj_GeometryMeshSize(const void* object, int32_t offset, int32_t size);
