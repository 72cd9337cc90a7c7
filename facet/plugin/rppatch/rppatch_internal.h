// What the files of the patch plugin share and nobody else uses.
#pragma once

#include <cstdint>

#include "facet/core/badevice.h"
#include "facet/plugin/rppatch.h"

struct Pipeline;
struct Skin;

namespace patch {

// The atomic's extension.
struct AtomicExt {
  PatchLODCallBack lodCallBack;  // never null
  void* lodData;
  PatchMesh* patchMesh;  // one reference held
};

// The geometry's extension: the mesh it stands for and its skin, cached.
struct GeometryExt {
  PatchMesh* patchMesh;  // one reference held
  Skin* skin;
  // The mesh's `geometry` names this geometry without holding a reference (a
  // geometry read with its mesh belongs to its reader alone).
  int32_t unowned;
};

// The engine globals, one block per engine instance: the default level record
// and the slope between its ranges.
struct Globals {
  PatchLODInfo lod;
  float lodSlope;
};

// Module state: the offsets from the attach, the rest from the first engine
// open to the last close.
struct Module {
  int32_t engineOffset = -1;
  int32_t atomicOffset = -1;
  int32_t geometryOffset = -1;
  int32_t openCount = 0;
  Pipeline* pipelines[PATCH_NUM_PIPELINES] = {};  // by PATCH_PIPELINE_*
  int32_t liveMeshes = 0;
};
extern Module module;

inline Globals& globals() { return *badevice_Globals<Globals>(module.engineOffset); }

inline AtomicExt& atomicExt(const Atomic* atomic) {
  return *reinterpret_cast<AtomicExt*>(reinterpret_cast<char*>(const_cast<Atomic*>(atomic)) + module.atomicOffset);
}
inline GeometryExt& geometryExt(const Geometry* geometry) {
  return *reinterpret_cast<GeometryExt*>(reinterpret_cast<char*>(const_cast<Geometry*>(geometry)) +
                                         module.geometryOffset);
}

// The default level record, set on every engine open.
constexpr PatchLODInfo DEFAULT_LOD = {4, 12, 4.0f, 200.0f};
// (minLod - maxLod) / (maxRange - minRange), each factor in f32.
float lodSlope(const PatchLODInfo& info);

// The pipeline index of a patch type 1 to 4 (any other: the plain one).
int32_t pipelineIndex(int32_t type);

// Geometry format and lock bits of a patch mesh's flags and lock bits.
uint32_t geometryFormat(uint32_t patchFlags);
uint16_t geometryLockBits(uint32_t patchLockBits);

// Bytes of one control point's data for those flags and sets.
uint32_t pointBytes(uint32_t flags, uint32_t numTexCoordSets);

// Writes the smoothed normals of `count` points into `out`, an array apart from `normals`.
void smoothNormals(const V3d* positions, const V3d* normals, V3d* out, uint32_t count);

// Whether every patch names a control point below the count and a material of
// the list; reports the first that does not.
bool patchesFit(const PatchMesh* mesh);

// The geometry extension's stream entry: the mesh the geometry stands for.
Stream* geometryStreamRead(Stream* stream, int32_t length, void* object, int32_t offset, int32_t size);
Stream* geometryStreamWrite(Stream* stream, int32_t length, const void* object, int32_t offset, int32_t size);
int32_t geometryStreamGetSize(const void* object, int32_t offset, int32_t size);

// Reads a mesh of at most `limit` bytes of stream form before its material list.
PatchMesh* readMesh(Stream* stream, uint64_t limit);

}  // namespace patch
