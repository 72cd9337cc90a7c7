// The skin pipeline's instance data: per-mesh index buffers as the atomic pipeline builds them,
// and one vertex range for the whole geometry, either a slot of the vertex-buffer manager that
// the atomic keeps or the device's dynamic vertex buffer, refilled by every frame's blend.
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/driver/d3d8/d3d8vbmanager.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rpskin/rpskin_internal.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamesh.h"
#include "facet/world/d3d8pipe_internal.h"

namespace {

InstanceData* meshesOf(InstanceDataHeader* header) { return reinterpret_cast<InstanceData*>(header + 1); }

// After the meshes: the manager slot the meshes share, so that exactly what was taken goes back.
struct VertexSlot {
  uint32_t base;
  uint32_t numVertices;
};
VertexSlot* slotOf(InstanceDataHeader* header) {
  return reinterpret_cast<VertexSlot*>(meshesOf(header) + header->numMeshes);
}

void pointMeshesAt(InstanceDataHeader* header, IDirect3DVertexBuffer8* buffer, uint32_t firstVertex, bool managed) {
  InstanceData* data = meshesOf(header);
  for (uint32_t m = 0; m < header->numMeshes; ++m) {
    data[m].vertexBuffer = buffer;
    data[m].baseIndex = buffer != nullptr ? data[m].minVertex + firstVertex : 0;
    data[m].managed = managed ? 1 : 0;
  }
}

// Gives a manager slot the meshes hold back; they then point nowhere.
void releaseSlot(InstanceDataHeader* header) {
  InstanceData* data = meshesOf(header);
  if (header->numMeshes == 0 || !data[0].managed || data[0].vertexBuffer == nullptr) return;
  const VertexSlot* slot = slotOf(header);
  D3D8VertexBufferManager_Destroy(data[0].vertexFormat, slot->numVertices * data[0].stride, data[0].vertexBuffer,
                                  slot->base);
  pointMeshesAt(header, nullptr, 0, false);
}

// Morph target 0's positions (and normals) into locked memory of `stride`-byte vertices.
void writeVertices(const Geometry* geometry, uint8_t* memory, uint32_t stride) {
  const MorphTarget& target = geometry->morphTarget[0];
  const bool normals = (geometry->flags & GEOMETRY_NORMALS) != 0;
  for (int32_t v = 0; v < geometry->numVertices; ++v, memory += stride) {
    std::memcpy(memory, &target.verts[v], sizeof(V3d));
    if (normals) std::memcpy(memory + sizeof(V3d), &target.normals[v], sizeof(V3d));
  }
}

}  // namespace

ResEntry*& skin::entrySlot(Atomic* atomic) {
  Geometry* geometry = atomic->geometry;
  return geometry->numMorphTargets == 1 ? geometry->repEntry : atomic->repEntry;
}

skin::VertexLayout skin::vertexLayout(const Geometry* geometry) {
  skin::VertexLayout layout = {12, D3DFVF_XYZ};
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
  layout.format |= sets << 8;
  return layout;
}

int32_t skind3d8_MeshesNeedOwnVertexBuffer(const InstanceDataHeader* header) {
  if (!skin::module.hardwareTnL) return TRUE;
  if (header == nullptr) return FALSE;
  const auto* data = reinterpret_cast<const InstanceData*>(header + 1);
  for (uint32_t m = 0; m < header->numMeshes; ++m) {
    if (data[m].material != nullptr && effectPipesD3D8_MaterialIsBumpMapped(data[m].material)) return TRUE;
  }
  return FALSE;
}

int32_t skind3d8_UsesOwnVertexBuffer(const Atomic*, const InstanceDataHeader* header) {
  return skind3d8_MeshesNeedOwnVertexBuffer(header);
}

int32_t skind3d8_CreateVertexBuffer(Atomic* atomic, InstanceDataHeader* header, int32_t skinned) {
  const Geometry* geometry = atomic->geometry;
  const skin::VertexLayout layout = skin::vertexLayout(geometry);
  InstanceData* data = meshesOf(header);
  releaseSlot(header);
  for (uint32_t m = 0; m < header->numMeshes; ++m) {
    data[m].stride = layout.stride;
    data[m].vertexFormat = layout.format;
  }
  // A skinned atomic on the shared dynamic buffer takes its range when it blends.
  if (skinned && !skind3d8_UsesOwnVertexBuffer(atomic, header)) return TRUE;
  const auto numVertices = static_cast<uint32_t>(geometry->numVertices);
  IDirect3DVertexBuffer8* buffer = nullptr;
  UINT base = 0;
  if (!D3D8VertexBufferManager_Create(layout.format, numVertices * layout.stride, &buffer, &base)) {
    baerr_RecordMessage(PLUGIN_ID_SKIN, BAERR_NOMEM, "Unable to create a skinned atomic's vertex buffer.");
    return FALSE;
  }
  *slotOf(header) = {base, numVertices};
  pointMeshesAt(header, buffer, base, true);
  return TRUE;
}

void skind3d8_FillTexCoordsAndColors(const Geometry* geometry, InstanceDataHeader* header, void* vertices) {
  const bool normals = (geometry->flags & GEOMETRY_NORMALS) != 0;
  const bool prelit = (geometry->flags & GEOMETRY_PRELIT) != 0;
  const uint32_t stride = skin::vertexLayout(geometry).stride;
  auto* memory = static_cast<uint8_t*>(vertices);
  const uint32_t colourOffset = normals ? 24 : 12;
  const uint32_t texOffset = colourOffset + (prelit ? 4 : 0);
  for (int32_t set = 0; set < geometry->numTexCoordSets; ++set) {
    const TexCoords* coords = geometry->texCoords[set];
    uint8_t* out = memory + texOffset + 8 * set;
    for (int32_t v = 0; v < geometry->numVertices; ++v, out += stride) std::memcpy(out, &coords[v], 8);
  }
  if (!prelit) return;
  const bool modulate = (geometry->flags & GEOMETRY_MODULATEMATERIALCOLOR) != 0;
  InstanceData* data = meshesOf(header);
  for (uint32_t m = 0; m < header->numMeshes; ++m) {
    d3d8pipe::ColourWriter colour(data[m].material, modulate);
    uint32_t writtenAlpha = 0xFF;
    uint8_t* out = memory + data[m].minVertex * stride + colourOffset;
    for (int32_t v = 0; v < data[m].numVertices; ++v, out += stride) {
      const uint32_t word = colour(geometry->preLitLum[data[m].minVertex + v]);
      writtenAlpha &= word >> 24;
      std::memcpy(out, &word, 4);
    }
    data[m].vertexAlpha = writtenAlpha != 0xFF ? 1 : 0;
  }
}

void skind3d8_DestroyInstanceData(ResEntry* entry) {
  InstanceDataHeader* header = D3D8pipe_EntryHeader(entry);
  InstanceData* data = meshesOf(header);
  for (uint32_t m = 0; m < header->numMeshes; ++m) {
    if (data[m].indexBuffer != nullptr) data[m].indexBuffer->Release();
    data[m].indexBuffer = nullptr;
  }
  // The dynamic buffer belongs to the device: only a slot of the manager goes back.
  releaseSlot(header);
}

ResEntry* skin::createInstanceData(Atomic* atomic) {
  Geometry* geometry = atomic->geometry;
  ResEntry*& slot = skin::entrySlot(atomic);
  void* owner = &slot == &geometry->repEntry ? static_cast<void*>(geometry) : static_cast<void*>(atomic);
  // A mesh whose index buffer cannot be made or filled fails the whole entry: the next render
  // tries again rather than drawing the mesh without its indices.
  ResEntry* entry = D3D8pipe_CreateInstanceEntry(atomic, owner, &slot, geometry->mesh, nullptr, sizeof(VertexSlot),
                                                 skind3d8_DestroyInstanceData);
  if (entry == nullptr) return nullptr;
  InstanceDataHeader* header = D3D8pipe_EntryHeader(entry);
  if (!skind3d8_CreateVertexBuffer(atomic, header, rpskin_AtomicGetHierarchy(atomic) != nullptr)) {
    baresour_FreeEntry(entry);
    return nullptr;
  }
  geometry->lockedSinceLastInst = 0;
  InstanceData* data = meshesOf(header);
  if (!data[0].managed) return entry;
  const VertexSlot* range = slotOf(header);
  const uint32_t stride = data[0].stride;
  BYTE* memory = nullptr;
  if (data[0].vertexBuffer->Lock(range->base * stride, range->numVertices * stride, &memory, D3DLOCK_NOSYSLOCK) !=
          D3D_OK ||
      memory == nullptr) {
    baerr_RecordMessage(PLUGIN_ID_SKIN, BAERR_NOMEM, "Unable to lock a skinned atomic's vertex buffer.");
    baresour_FreeEntry(entry);
    return nullptr;
  }
  writeVertices(geometry, memory, stride);
  skind3d8_FillTexCoordsAndColors(geometry, header, memory);
  data[0].vertexBuffer->Unlock();
  return entry;
}

int32_t skind3d8_SkinAtomic(Atomic* atomic) {
  Geometry* geometry = atomic->geometry;
  if (rpskin_GeometryGetSkin(geometry) == nullptr || rpskin_AtomicGetHierarchy(atomic) == nullptr) return TRUE;
  ResEntry* entry = skin::entrySlot(atomic);
  if (entry == nullptr) return FALSE;
  InstanceDataHeader* header = D3D8pipe_EntryHeader(entry);
  InstanceData* data = meshesOf(header);
  const auto numVertices = static_cast<UINT>(geometry->numVertices);
  IDirect3DVertexBuffer8* buffer = nullptr;
  void* memory = nullptr;
  bool fresh = true;  // no colours or texture sets in it yet
  bool dynamic = false;
  if (!skind3d8_UsesOwnVertexBuffer(atomic, header)) {
    releaseSlot(header);
    UINT first = 0;
    if (!d3d8device_DynamicVertexBufferLock(data[0].stride, numVertices, &buffer, &memory, &first)) {
      // Last frame's range of the shared buffer holds someone else's vertices by now.
      pointMeshesAt(header, nullptr, 0, false);
      return FALSE;
    }
    pointMeshesAt(header, buffer, first, false);
    dynamic = true;
  } else {
    if (!data[0].managed) {
      if (!skind3d8_CreateVertexBuffer(atomic, header, TRUE)) return FALSE;
    } else {
      fresh = false;
    }
    buffer = data[0].vertexBuffer;
    const VertexSlot* range = slotOf(header);
    BYTE* bytes = nullptr;
    if (buffer->Lock(range->base * data[0].stride, numVertices * data[0].stride, &bytes, D3DLOCK_NOSYSLOCK) !=
            D3D_OK ||
        bytes == nullptr) {
      // The blend is skipped; last frame's vertices are still in place unless the buffer is new.
      if (fresh) releaseSlot(header);
      return fresh ? FALSE : TRUE;
    }
    memory = bytes;
  }
  const bool blended = skind3d8_BlendAtomic(atomic, memory, static_cast<int32_t>(data[0].stride));
  if (fresh && (geometry->flags & GEOMETRY_PRELIT || geometry->numTexCoordSets > 0)) {
    skind3d8_FillTexCoordsAndColors(geometry, header, memory);
  }
  if (dynamic) {
    d3d8device_DynamicVertexBufferUnlock(buffer);
  } else {
    buffer->Unlock();
  }
  atomic->interpolator.flags &= ~INTERPOLATOR_DIRTYINSTANCE;
  return blended ? TRUE : FALSE;
}
