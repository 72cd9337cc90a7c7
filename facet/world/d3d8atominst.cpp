// The atomic node's instance and reinstance callbacks: an atomic's geometry into Direct3D 8
// vertex buffers, one vertex range per mesh, in the layout the geometry's flags ask for. Static
// geometry shares slots of the vertex-buffer manager; a morphing atomic on a hardware-transform
// device rewrites a discardable dynamic buffer each time it changes.
#include <algorithm>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/driver/d3d8/d3d8vbmanager.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/d3d8pipe.h"
#include "facet/world/d3d8pipe_internal.h"

namespace {

// The pipeline owner whose morphing atomics keep managed slots.
constexpr uint32_t MANAGED_MORPH_OWNER = 0x12E;
constexpr uint16_t LOCK_ANYTEXCOORDS = 0xFF0;
constexpr uint16_t UNMAPPED = 0xFFFF;

struct Layout {
  uint32_t stride;
  uint32_t format;
};

Layout layoutOf(const Geometry* geometry) {
  Layout layout = {12, D3DFVF_XYZ};
  if (geometry->flags & GEOMETRY_NORMALS) {
    layout.stride += 12;
    layout.format |= D3DFVF_NORMAL;
  }
  if (geometry->flags & GEOMETRY_PRELIT) {
    layout.stride += 4;
    layout.format |= D3DFVF_DIFFUSE;
  }
  const auto sets = static_cast<uint32_t>(geometry->numTexCoordSets);
  layout.stride += 8 * sets;
  layout.format |= sets << D3DFVF_TEXCOUNT_SHIFT;
  return layout;
}

// The morph targets a pass reads and how far between them.
struct Morph {
  int32_t start = 0;
  int32_t end = 0;
  float scale = 0.0f;
  bool interpolates() const { return start != end && scale != 0.0f; }
};

Morph morphOf(const Geometry* geometry, const Interpolator* interpolator) {
  Morph morph;
  if (geometry->numMorphTargets <= 1 || interpolator == nullptr) return morph;
  morph.start = interpolator->startMorphTarget;
  morph.end = interpolator->endMorphTarget;
  // A negative target is as far out of range as one past the end.
  const auto outOfRange = [&](int32_t t) { return t < 0 || t >= geometry->numMorphTargets; };
  if (outOfRange(morph.start) || outOfRange(morph.end)) morph.start = morph.end = 0;
  morph.scale = interpolator->position * interpolator->recipTime;
  return morph;
}

// Which attributes a pass writes.
struct Writes {
  bool positions;
  bool normals;
  bool colours;
  uint16_t texCoordSets;  // bit k: set k
};

Writes writesOf(const Geometry* geometry, uint16_t locked, bool whole, const Morph& morph) {
  Writes writes = {};
  writes.positions = whole || (locked & GEOMETRY_LOCKVERTICES) || morph.interpolates();
  writes.normals = (geometry->flags & GEOMETRY_NORMALS) &&
                   (whole || (locked & GEOMETRY_LOCKNORMALS) || morph.interpolates());
  writes.colours = (geometry->flags & GEOMETRY_PRELIT) && (whole || (locked & GEOMETRY_LOCKPRELIGHT));
  if (geometry->numTexCoordSets > 0 && (whole || (locked & LOCK_ANYTEXCOORDS))) {
    for (int32_t k = 0; k < geometry->numTexCoordSets; ++k) {
      if (whole || (locked & (GEOMETRY_LOCKTEXCOORDS << k))) writes.texCoordSets |= static_cast<uint16_t>(1u << k);
    }
  }
  return writes;
}

V3d lerp(const V3d& a, const V3d& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// Writes the attributes `writes` names into a locked range, each vertex read from geometry
// vertex minVertex + (map ? map[i] : i). The vertex-alpha flag follows the colours when they
// are written and is kept otherwise: the colours in the buffer are then unchanged.
void fillVertices(uint8_t* bytes, InstanceData* data, const Geometry* geometry, const Morph& morph,
                  const Writes& writes) {
  const MorphTarget& start = geometry->morphTarget[morph.start];
  const MorphTarget& end = geometry->morphTarget[morph.end];
  const bool interpolate = morph.interpolates();
  const bool normals = (geometry->flags & GEOMETRY_NORMALS) != 0;
  const bool prelit = (geometry->flags & GEOMETRY_PRELIT) != 0;
  d3d8pipe::ColourWriter colour(data->material, (geometry->flags & GEOMETRY_MODULATEMATERIALCOLOR) != 0);
  const auto count = static_cast<uint32_t>(data->numVertices);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t v = data->minVertex + (data->vertexMap != nullptr ? data->vertexMap[i] : i);
    uint8_t* at = bytes + static_cast<size_t>(i) * data->stride;
    if (writes.positions) {
      const V3d p = interpolate ? lerp(start.verts[v], end.verts[v], morph.scale) : start.verts[v];
      std::memcpy(at, &p, 12);
    }
    at += 12;
    if (normals) {
      if (writes.normals) {
        const V3d n = interpolate ? lerp(start.normals[v], end.normals[v], morph.scale) : start.normals[v];
        std::memcpy(at, &n, 12);
      }
      at += 12;
    }
    if (prelit) {
      if (writes.colours) {
        const uint32_t argb = colour(geometry->preLitLum[v]);
        std::memcpy(at, &argb, 4);
      }
      at += 4;
    }
    for (int32_t k = 0; k < geometry->numTexCoordSets; ++k, at += 8) {
      if ((writes.texCoordSets & (1u << k)) == 0) continue;
      static constexpr TexCoords none = {0.0f, 0.0f};
      const TexCoords* set = geometry->texCoords[k];
      std::memcpy(at, set != nullptr ? &set[v] : &none, 8);
    }
  }
  if (!prelit) {
    data->vertexAlpha = 0;
  } else if (writes.colours) {
    data->vertexAlpha = colour.vertexAlpha() ? 1 : 0;
  }
}

// Locks the mesh's range. FALSE, with the error recorded, when the device refuses.
bool lockRange(InstanceData* data, DWORD flags, uint8_t** bytes) {
  const UINT size = data->stride * static_cast<UINT>(data->numVertices);
  BYTE* locked = nullptr;
  if (data->vertexBuffer->Lock(data->baseIndex * data->stride, size, &locked, flags) != D3D_OK ||
      locked == nullptr) {
    baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_NOMEM, "Unable to lock an atomic's vertex buffer.");
    return false;
  }
  *bytes = locked;
  return true;
}

// Numbers the mesh's vertices in order of first use. When that leaves some out, the indices
// are rewritten to the numbers and the mesh keeps the way back to the geometry's vertices.
// Skipped (the mesh keeps its whole range) when the buffer cannot be locked or memory runs out.
void compact(InstanceData* data) {
  BYTE* bytes = nullptr;
  if (data->indexBuffer->Lock(0, 0, &bytes, 0) != D3D_OK || bytes == nullptr) return;
  auto* indices = reinterpret_cast<uint16_t*>(bytes);
  const auto numVertices = static_cast<uint32_t>(data->numVertices);
  const auto numIndices = static_cast<uint32_t>(data->numIndices);
  auto* numbers = static_cast<uint16_t*>(bamemory_Malloc(sizeof(uint16_t) * numVertices));
  if (numbers != nullptr) {
    std::fill_n(numbers, numVertices, UNMAPPED);
    uint32_t used = 0;
    for (uint32_t i = 0; i < numIndices; ++i) {
      if (numbers[indices[i]] == UNMAPPED) numbers[indices[i]] = static_cast<uint16_t>(used++);
    }
    uint16_t* map = used < numVertices ? static_cast<uint16_t*>(bamemory_Malloc(sizeof(uint16_t) * used)) : nullptr;
    if (map != nullptr) {
      for (uint32_t v = 0; v < numVertices; ++v) {
        if (numbers[v] != UNMAPPED) map[numbers[v]] = static_cast<uint16_t>(v);
      }
      for (uint32_t i = 0; i < numIndices; ++i) indices[i] = numbers[indices[i]];
      data->numVertices = static_cast<int32_t>(used);
      data->vertexMap = map;
      data->remapped = 1;
    }
    bamemory_Free(numbers);
  }
  data->indexBuffer->Unlock();
}

// A dynamic buffer for a morphing atomic that the device transforms itself, unless its
// pipeline's owner asks for managed slots.
bool wantsDynamicBuffer(const Atomic* atomic) {
  const D3DCAPS8* caps = d3d8device_GetCaps();
  return atomic->geometry->numMorphTargets > 1 && caps != nullptr &&
         (caps->DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0 &&
         !(atomic->pipeline != nullptr && atomic->pipeline->pluginId == MANAGED_MORPH_OWNER);
}

bool takeBuffer(const Atomic* atomic, InstanceData* data) {
  const UINT size = data->stride * static_cast<UINT>(data->numVertices);
  if (wantsDynamicBuffer(atomic)) {
    data->managed = 0;
    data->baseIndex = 0;
    if (d3d8device_DynamicVertexBufferCreate(data->vertexFormat, size, &data->vertexBuffer)) return true;
    baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_NOMEM, "Unable to create a dynamic vertex buffer.");
  } else {
    data->managed = 1;
    if (D3D8VertexBufferManager_Create(data->vertexFormat, size, &data->vertexBuffer, &data->baseIndex)) return true;
  }
  data->vertexBuffer = nullptr;
  return false;
}

}  // namespace

void D3D8pipe_CalcIndexRange(const uint16_t* indices, uint32_t count, uint32_t* range, uint32_t* minimum) {
  if (count == 0) {
    *range = 0;
    *minimum = 0;
    return;
  }
  const auto [low, high] = std::minmax_element(indices, indices + count);
  *minimum = *low;
  *range = static_cast<uint32_t>(*high) - *low + 1;
}

int32_t nodeD3D8AtomicAllInOne_InstanceCallBack(void* object, InstanceData* data, int32_t reinstance) {
  auto* atomic = static_cast<Atomic*>(object);
  const Geometry* geometry = atomic->geometry;
  const uint32_t first = data->minVertex;
  if (geometry == nullptr || data->numVertices < 0 ||
      first + static_cast<uint64_t>(data->numVertices) > static_cast<uint64_t>(geometry->numVertices)) {
    baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_INVALIDPARAM, "A mesh names vertices its geometry lacks.");
    return FALSE;
  }
  bool whole = !reinstance;
  if (whole) d3d8pipe::releaseVertexBuffer(data);  // in the layout it was taken with
  if (whole && geometry->numMorphTargets == 1 && data->indexBuffer != nullptr &&
      data->numIndices <= data->numVertices) {
    compact(data);
  }
  if (data->remapped && data->vertexMap == nullptr) {
    // Compacted elsewhere (a native entry): there is no way back to the geometry's vertices.
    baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_INVALIDPARAM, "A compacted mesh has no vertex map.");
    return FALSE;
  }
  if (whole) {
    const Layout layout = layoutOf(geometry);
    data->stride = layout.stride;
    data->vertexFormat = layout.format;
  }
  if (data->numVertices == 0) return TRUE;  // nothing to draw
  // A reinstance writes into the buffer it has, so what it leaves alone stays there.
  if (data->vertexBuffer == nullptr && !takeBuffer(atomic, data)) return FALSE;
  DWORD lockFlags = D3DLOCK_NOSYSLOCK;
  if (reinstance && !data->managed) {
    lockFlags |= D3DLOCK_DISCARD;
    whole = true;
  }
  uint8_t* bytes = nullptr;
  if (!lockRange(data, lockFlags, &bytes)) {
    d3d8pipe::releaseVertexBuffer(data);
    return FALSE;
  }
  const Morph morph = morphOf(geometry, &atomic->interpolator);
  fillVertices(bytes, data, geometry, morph, writesOf(geometry, geometry->lockedSinceLastInst, whole, morph));
  data->vertexBuffer->Unlock();
  return TRUE;
}

int32_t nodeD3D8AtomicAllInOne_MorphReinstance(ResEntry* entry, const MeshHeader* header, const Geometry* geometry,
                                               const Interpolator* interpolator) {
  InstanceData* data = D3D8pipe_EntryInstanceData(entry);
  const Morph morph = morphOf(geometry, interpolator);
  for (uint32_t m = 0; m < header->numMeshes; ++m, ++data) {
    if (data->vertexBuffer == nullptr) continue;
    // A dynamic buffer is discarded, so everything goes in again.
    const bool whole = !data->managed;
    uint8_t* bytes = nullptr;
    if (!lockRange(data, whole ? D3DLOCK_NOSYSLOCK | D3DLOCK_DISCARD : D3DLOCK_NOSYSLOCK, &bytes)) return FALSE;
    Writes writes = writesOf(geometry, geometry->lockedSinceLastInst, whole, morph);
    writes.positions = true;
    fillVertices(bytes, data, geometry, morph, writes);
    data->vertexBuffer->Unlock();
  }
  return TRUE;
}

int32_t nodeD3D8AtomicAllInOne_ReinstanceCallBack(void* object, ResEntry* entry, const MeshHeader* header,
                                                  AllInOneInstanceCallBack instance) {
  auto* atomic = static_cast<Atomic*>(object);
  const Geometry* geometry = atomic->geometry;
  if (geometry->numMorphTargets == 1) {
    return D3D8pipe_ReinstanceAll(atomic, header, D3D8pipe_EntryInstanceData(entry), instance);
  }
  if ((atomic->interpolator.flags & INTERPOLATOR_DIRTYINSTANCE) == 0 && geometry->lockedSinceLastInst == 0) {
    return TRUE;
  }
  return nodeD3D8AtomicAllInOne_MorphReinstance(entry, header, geometry, &atomic->interpolator);
}
