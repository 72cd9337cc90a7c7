// What the files of the skin plugin share and nobody else uses.
#pragma once

#include <cstdint>

#include "facet/plugin/rpskin.h"

struct FreeList;
struct ResEntry;

namespace skin {

// The plugins skin types 2 and 3 need: material effects, and an owner never attached here.
constexpr uint32_t MATFX_PLUGIN_ID = 0x120;
constexpr uint32_t TYPE3_OWNER_PLUGIN_ID = 0x12E;

// Module state: the extension offsets from the attach, the rest from the first
// engine open to the last close.
struct Module {
  int32_t atomicOffset = -1;
  int32_t geometryOffset = -1;
  int32_t openCount = 0;
  // Kept past the last close while skins live: the world destroys its clumps,
  // and so their geometries' skins, after this plugin has closed.
  FreeList* skinFreeList = nullptr;
  int32_t liveSkins = 0;
  void* matrixBlock = nullptr;  // as allocated
  Matrix* matrices = nullptr;   // its first 16-byte boundary, SKIN_MAX_BONES entries
  Pipeline* pipelines[4] = {};  // by type - 1; slots 3 and 4 stay empty
  // The device transforms and lights: skinned atomics blend into its dynamic vertex buffer.
  bool hardwareTnL = false;
};
extern Module module;

// What the skin matrices in the buffer were last made for.
struct CacheKey {
  const Atomic* atomic;
  const Skin* skin;
  const AnimHierarchy* hierarchy;
  uint16_t frame;
  bool rows;  // three-row form
};
void forgetCachedMatrices();

// Destroys the skin free list when the engine is closed and no skin lives.
void releaseFreeListIfIdle();

// Whether the engine has a plugin of that id attached.
bool pluginAttached(uint32_t pluginID);

inline Skin*& geometrySkin(const Geometry* geometry) {
  return *reinterpret_cast<Skin**>(reinterpret_cast<char*>(const_cast<Geometry*>(geometry)) + module.geometryOffset);
}
inline AnimHierarchy*& atomicHierarchy(const Atomic* atomic) {
  return *reinterpret_cast<AnimHierarchy**>(reinterpret_cast<char*>(const_cast<Atomic*>(atomic)) +
                                            module.atomicOffset);
}

// A skin record with its zeroed block for that many vertices and bones; the
// counts must already be checked. Null (reported) when memory runs out.
Skin* allocateSkin(int32_t numVertices, int32_t numBones);
// Whether every vertex's four bone indices name a bone of the skin; reports when not.
bool indicesFit(const Skin* skin);
// Stores the skin on the geometry as rpskin_GeometrySetSkin does, without its checks.
void storeSkin(Geometry* geometry, Skin* skin);

// The skin pipeline's vertices: position, then normal, pre-light colour and texture sets as the
// geometry has them.
struct VertexLayout {
  uint32_t stride;
  uint32_t format;  // a flexible vertex format code
};
VertexLayout vertexLayout(const Geometry* geometry);

// The entry the atomic draws from: the geometry's (one morph target) or the atomic's.
ResEntry*& entrySlot(Atomic* atomic);
// Builds that entry: index buffers, then the vertex range, filled from morph target 0 when it
// is the atomic's own. Null (reported) when a buffer cannot be made or filled.
ResEntry* createInstanceData(Atomic* atomic);

}  // namespace skin
