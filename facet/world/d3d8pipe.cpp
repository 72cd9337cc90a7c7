// Instance data of the Direct3D 8 pipelines: building an entry with its index buffers, releasing
// it, reinstancing it; and the callback accessors of the all-in-one nodes.
#include "facet/world/d3d8pipe.h"

#include <algorithm>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/driver/d3d8/d3d8vbmanager.h"
#include "facet/world/bamesh.h"
#include "facet/world/d3d8pipe_internal.h"

namespace {

// Engine primitive type (0 none, line list, polyline, triangle list, strip, fan, point list) to
// Direct3D's.
constexpr uint32_t d3dPrimitive[7] = {0, D3DPT_LINELIST, D3DPT_LINESTRIP, D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP,
                                      D3DPT_TRIANGLEFAN, D3DPT_POINTLIST};

// The low five bits carry the primitive; the unindexed bit lies above them.
constexpr uint32_t MESHHEADER_PRIMITIVEMASK = 0x1F;

// Each accessor below goes through this cast, so it only makes sense on a node of one of the two
// all-in-one definitions, whose private data the node init fills with an AllInOneCallBacks record;
// the cast does not check the node's definition.
AllInOneCallBacks* callBacks(PipelineNode* node) { return static_cast<AllInOneCallBacks*>(node->privateData); }

// A triangle's three indices in ascending order, with the triangle's position in the list, so the
// sorted order can copy each triangle back with its own winding.
struct SortKey {
  uint16_t low, middle, high;
  uint32_t triangle;
};

// Copies the mesh's indices, rebased on minVertex, into a new index buffer. FALSE when the
// buffer cannot be made or locked (with the error recorded).
bool fillIndexBuffer(InstanceData* data, const Mesh& mesh) {
  if (!d3d8device_IndexBufferCreate(mesh.numIndices, &data->indexBuffer)) {
    // Cleared so the entry's destroy notify, reached when the caller frees the entry, does not
    // release a buffer that was never made.
    data->indexBuffer = nullptr;
    baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_NOMEM, "Unable to create an index buffer.");
    return false;
  }
  BYTE* bytes = nullptr;
  // Offset and size 0 lock the whole buffer. On failure the buffer stays in `data`, so the destroy
  // notify releases it when the caller frees the entry.
  if (data->indexBuffer->Lock(0, 0, &bytes, 0) != D3D_OK || bytes == nullptr) {
    baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_NOMEM, "Unable to lock an index buffer.");
    return false;
  }
  auto* indices = reinterpret_cast<uint16_t*>(bytes);
  // Rebasing puts minVertex at index 0 to match a vertex buffer holding only the mesh's range;
  // indices 10, 11, 12 with minVertex 10 become 0, 1, 2. With minVertex 0 a plain copy gives the
  // same values.
  if (data->minVertex == 0) {
    std::memcpy(indices, mesh.indices, mesh.numIndices * sizeof(uint16_t));
  } else {
    for (uint32_t i = 0; i < mesh.numIndices; ++i) indices[i] = static_cast<uint16_t>(mesh.indices[i] - data->minVertex);
  }
  // Only triangle lists are reordered, since strips and fans draw by index order. The sort sees
  // rebased values, so a first triangle that uses minVertex is left unsorted.
  if (data->primitiveType == D3DPT_TRIANGLELIST) D3D8pipe_SortTriangles(indices, mesh.numIndices);
  data->indexBuffer->Unlock();
  return true;
}

}  // namespace

// Each setter returns the node so calls can be chained.
PipelineNode* D3D8pipe_SetNodeInstanceCallBack(PipelineNode* node, AllInOneInstanceCallBack callback) {
  callBacks(node)->instance = callback;
  return node;
}
AllInOneInstanceCallBack D3D8pipe_GetNodeInstanceCallBack(PipelineNode* node) { return callBacks(node)->instance; }

PipelineNode* D3D8pipe_SetNodeReinstanceCallBack(PipelineNode* node, AllInOneReinstanceCallBack callback) {
  callBacks(node)->reinstance = callback;
  return node;
}
AllInOneReinstanceCallBack D3D8pipe_GetNodeReinstanceCallBack(PipelineNode* node) {
  return callBacks(node)->reinstance;
}

PipelineNode* D3D8pipe_SetNodeLightingCallBack(PipelineNode* node, AllInOneLightingCallBack callback) {
  callBacks(node)->lighting = callback;
  return node;
}
AllInOneLightingCallBack D3D8pipe_GetNodeLightingCallBack(PipelineNode* node) { return callBacks(node)->lighting; }

PipelineNode* D3D8pipe_SetNodeRenderCallBack(PipelineNode* node, AllInOneRenderCallBack callback) {
  callBacks(node)->render = callback;
  return node;
}
AllInOneRenderCallBack D3D8pipe_GetNodeRenderCallBack(PipelineNode* node) { return callBacks(node)->render; }

void D3D8pipe_SortTriangles(uint16_t* indices, uint32_t numIndices) {
  // Indices past the last whole triangle are never moved.
  const uint32_t numTriangles = numIndices / 3;
  if (numTriangles < 2 || indices[0] == 0 || indices[1] == 0 || indices[2] == 0) return;
  auto* keys = static_cast<SortKey*>(bamemory_Malloc(numTriangles * sizeof(SortKey)));
  auto* sorted = static_cast<uint16_t*>(bamemory_Malloc(numTriangles * 3 * sizeof(uint16_t)));
  if (keys == nullptr || sorted == nullptr) {
    // The order only helps the vertex cache; the triangles draw the same unsorted.
    bamemory_Free(keys);
    bamemory_Free(sorted);
    return;
  }
  for (uint32_t t = 0; t < numTriangles; ++t) {
    // Three compare-swaps sort the trio: (7, 2, 5) becomes (2, 7, 5), then (2, 5, 7), and the last
    // swap is not needed.
    uint16_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
    if (a > b) std::swap(a, b);
    if (b > c) std::swap(b, c);
    if (a > b) std::swap(a, b);
    keys[t] = {a, b, c, t};
  }
  std::sort(keys, keys + numTriangles, [](const SortKey& x, const SortKey& y) {
    if (x.low != y.low) return x.low < y.low;
    if (x.middle != y.middle) return x.middle < y.middle;
    return x.high < y.high;
  });
  // Six bytes are one triangle's three 16-bit indices, copied from the triangle's original
  // position, so its winding is kept.
  for (uint32_t t = 0; t < numTriangles; ++t) std::memcpy(sorted + 3 * t, indices + 3 * keys[t].triangle, 6);
  std::memcpy(indices, sorted, numTriangles * 6);
  bamemory_Free(keys);
  bamemory_Free(sorted);
}

ResEntry* D3D8pipe_CreateInstanceData(void* object, void* owner, ResEntry** ownerSlot, const MeshHeader* header,
                                      AllInOneInstanceCallBack instance) {
  // No extra bytes, and the default destroy notify.
  return D3D8pipe_CreateInstanceEntry(object, owner, ownerSlot, header, instance, 0, D3D8pipe_DestroyInstanceData);
}

ResEntry* D3D8pipe_CreateInstanceEntry(void* object, void* owner, ResEntry** ownerSlot, const MeshHeader* header,
                                       AllInOneInstanceCallBack instance, size_t extraSize,
                                       ResEntryDestroyNotify destroyNotify) {
  const uint32_t numMeshes = header->numMeshes;
  // Header, one InstanceData per mesh, then the extra bytes; the destroy notify of each built
  // entry reads numMeshes from this header.
  const size_t size = sizeof(InstanceDataHeader) + numMeshes * sizeof(InstanceData) + extraSize;
  ResEntry* entry = baresour_AllocateEntry(owner, ownerSlot, size, destroyNotify);
  if (entry == nullptr) return nullptr;
  // Zeroing leaves null buffer and map pointers and a zero minVertex, so a destroy notify run on a
  // partly built entry finds nothing to release in the meshes not reached yet.
  std::memset(baresour_EntryData(entry), 0, size);
  InstanceDataHeader* head = D3D8pipe_EntryHeader(entry);
  head->serialNumber = header->serialNum;
  head->numMeshes = header->numMeshes;
  InstanceData* data = D3D8pipe_EntryInstanceData(entry);
  const Mesh* meshes = bamesh_Meshes(header);
  const bool unindexed = (header->flags & MESHHEADER_UNINDEXED) != 0;
  const int32_t primitive = bamesh_FlagsToPrimitive(header->flags & MESHHEADER_PRIMITIVEMASK);
  uint32_t runningOffset = 0;
  for (uint32_t m = 0; m < numMeshes; ++m, ++data) {
    const Mesh& mesh = meshes[m];
    // Unindexed meshes lie one after another in the owner's vertices; meshes of 4 and 6 indices
    // get minVertex 0 and 4.
    if (unindexed) {
      data->minVertex = runningOffset;
      data->numVertices = static_cast<int32_t>(mesh.numIndices);
      runningOffset += mesh.numIndices;
    } else if (mesh.numIndices > 0) {
      // Indices {5, 9, 7} give minVertex 5 and numVertices 9 - 5 + 1 = 5.
      const auto [low, high] = std::minmax_element(mesh.indices, mesh.indices + mesh.numIndices);
      data->minVertex = *low;
      data->numVertices = *high - *low + 1;
    }
    // The primitive comes from the header's flags, so every mesh of the header shares it.
    data->primitiveType = d3dPrimitive[primitive];
    data->numIndices = static_cast<int32_t>(mesh.numIndices);
    data->material = mesh.material;
    // A mesh without indices has nothing to draw and needs no buffer.
    if (!unindexed && mesh.numIndices > 0 && !fillIndexBuffer(data, mesh)) {
      baresour_FreeEntry(entry);
      return nullptr;
    }
    // The vertex buffer is built only after the mesh's index buffer, with reinstance FALSE.
    if (instance != nullptr && !instance(object, data, FALSE)) {
      baresour_FreeEntry(entry);
      return nullptr;
    }
  }
  return entry;
}

void D3D8pipe_DestroyInstanceData(ResEntry* entry) {
  const InstanceDataHeader* head = D3D8pipe_EntryHeader(entry);
  InstanceData* data = D3D8pipe_EntryInstanceData(entry);
  // Clearing each pointer after release makes a second pass over the same entry release nothing.
  for (uint32_t m = 0; m < head->numMeshes; ++m, ++data) {
    if (data->indexBuffer != nullptr) data->indexBuffer->Release();
    data->indexBuffer = nullptr;
    d3d8pipe::releaseVertexBuffer(data);
    if (data->vertexMap != nullptr) bamemory_Free(data->vertexMap);
    data->vertexMap = nullptr;
  }
}

void d3d8pipe::releaseVertexBuffer(InstanceData* data) {
  if (data->vertexBuffer == nullptr) return;
  // A managed buffer is given back by its format, byte size (stride times vertices) and base
  // index.
  if (data->managed) {
    D3D8VertexBufferManager_Destroy(data->vertexFormat, data->stride * static_cast<UINT>(data->numVertices),
                                    data->vertexBuffer, data->baseIndex);
  } else {
    d3d8device_DynamicVertexBufferDestroy(data->vertexBuffer);
  }
  data->vertexBuffer = nullptr;
}

int32_t D3D8pipe_ReinstanceAll(void* object, const MeshHeader* header, InstanceData* instanceData,
                               AllInOneInstanceCallBack instance) {
  // Without an instance callback there is nothing to rewrite. Otherwise a failure stops the loop,
  // leaving the later meshes as they were.
  if (instance == nullptr) return TRUE;
  for (uint32_t m = 0; m < header->numMeshes; ++m) {
    if (!instance(object, instanceData + m, TRUE)) return FALSE;
  }
  return TRUE;
}

// Thin wrappers over the engine allocator.
void* D3D8pipe_Malloc(size_t size) { return bamemory_Malloc(size); }

void D3D8pipe_Free(void* memory) { bamemory_Free(memory); }
