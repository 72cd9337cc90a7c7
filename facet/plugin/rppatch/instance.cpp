// The patch pipelines' instance entries: one vertex-buffer slot for the atomic's refined
// patches and one index buffer per output mesh, built from a refinement work block.
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/driver/d3d8/d3d8vbmanager.h"
#include "facet/plugin/rppatch.h"
#include "facet/plugin/rppatch/patchd3d8.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamesh.h"
#include "facet/world/d3d8pipe.h"

namespace {

// The AND of the alpha bytes of the control points the mesh names is below 255.
bool meshHasAlpha(const Geometry* geometry, const Mesh* mesh) {
  // Starting from 0xFF, any control point with alpha under 255 clears a bit, as in 255 & 254 =
  // 254. A mesh with no indices reports no alpha.
  uint32_t alpha = 0xFF;
  for (uint32_t k = 0; k < mesh->numIndices; ++k) alpha &= geometry->preLitLum[mesh->indices[k]].alpha;
  return alpha != 0xFF;
}

bool fillIndexBuffer(InstanceData* data, const PatchOutMesh& out) {
  if (!d3d8device_IndexBufferCreate(static_cast<UINT>(out.numIndices), &data->indexBuffer)) {
    // Setting the slot to null leaves the destroy notify nothing to release for this mesh.
    data->indexBuffer = nullptr;
    baerr_RecordMessage(PLUGIN_ID_PATCH, BAERR_NOMEM, "Unable to create a patch mesh's index buffer.");
    return false;
  }
  BYTE* bytes = nullptr;
  // Offset and size 0 lock the whole buffer. A buffer that fails to lock stays in
  // data->indexBuffer, so the entry's destroy notify still releases it.
  if (data->indexBuffer->Lock(0, 0, &bytes, 0) != D3D_OK || bytes == nullptr) {
    baerr_RecordMessage(PLUGIN_ID_PATCH, BAERR_NOMEM, "Unable to lock a patch mesh's index buffer.");
    return false;
  }
  // out.firstIndex must hold out.numIndices 16-bit indices, the count the buffer was created with.
  std::memcpy(bytes, out.firstIndex, static_cast<size_t>(out.numIndices) * sizeof(uint16_t));
  data->indexBuffer->Unlock();
  return true;
}

}  // namespace

int32_t noded3d8patchatomicinstance_GetNumVertices(ResEntry* entry) {
  const InstanceDataHeader* header = D3D8pipe_EntryHeader(entry);
  const InstanceData* data = D3D8pipe_EntryInstanceData(entry);
  int32_t total = 0;
  // All meshes of an entry share one vertex buffer, so this total is the size of the atomic's slot
  // in it.
  for (uint32_t m = 0; m < header->numMeshes; ++m) total += data[m].numVertices;
  return total;
}

void noded3d8patchatomicinstance_DestroyInstance(ResEntry* entry) {
  const InstanceDataHeader* header = D3D8pipe_EntryHeader(entry);
  InstanceData* data = D3D8pipe_EntryInstanceData(entry);
  // The shared buffer and the vertex total are taken before the loop clears each mesh's pointers.
  IDirect3DVertexBuffer8* buffer = header->numMeshes > 0 ? data[0].vertexBuffer : nullptr;
  const auto numVertices = static_cast<UINT>(noded3d8patchatomicinstance_GetNumVertices(entry));
  for (uint32_t m = 0; m < header->numMeshes; ++m) {
    if (data[m].indexBuffer != nullptr) data[m].indexBuffer->Release();
    data[m].indexBuffer = nullptr;
    data[m].vertexBuffer = nullptr;
  }
  if (buffer != nullptr) {
    // baseIndex minus minVertex recovers the slot's own base, because buildEntry stores slot.base
    // + firstVertex and firstVertex. Example: base 100 and firstVertex 8 give 108 - 8 = 100.
    D3D8VertexBufferManager_Destroy(data[0].vertexFormat, data[0].stride * numVertices, buffer,
                                    data[0].baseIndex - data[0].minVertex);
  }
}

PatchRefineBlock* patch::allocateBlock(const Counts& counts, uint32_t flags, int32_t stride, bool withIndices,
                                       int32_t numRecords) {
  // One allocation holds the block, then numRecords output-mesh records, then the index space when
  // withIndices is set. Without indices, indices is null and numIndices 0; vertices is left null
  // here.
  const size_t records = static_cast<size_t>(numRecords);
  const size_t indices = withIndices ? static_cast<size_t>(counts.indices) : 0;
  const size_t size = sizeof(PatchRefineBlock) + records * sizeof(PatchOutMesh) + indices * sizeof(uint16_t);
  auto* block = static_cast<PatchRefineBlock*>(bamemory_Malloc(size));
  if (block == nullptr) {
    baerr_Record(PLUGIN_ID_PATCH, baerr_ErrorCode(BAERR_NOMEM, size));
    return nullptr;
  }
  block->outMeshes = reinterpret_cast<PatchOutMesh*>(block + 1);
  block->indices = withIndices ? reinterpret_cast<uint16_t*>(block->outMeshes + records) : nullptr;
  block->flags = flags;
  block->stride = stride;
  block->vertices = nullptr;
  block->numOutMeshes = numRecords;
  block->numIndices = static_cast<int32_t>(indices);
  block->numVertices = static_cast<int32_t>(counts.vertices);
  return block;
}

ResEntry* patch::buildEntry(const PatchRefineBlock* block, const Geometry* geometry, void* owner, ResEntry** ownerSlot,
                            const VertexSlot& slot) {
  const auto numMeshes = static_cast<uint32_t>(block->numOutMeshes);
  ResEntry* entry = baresour_AllocateEntry(owner, ownerSlot,
                                           sizeof(InstanceDataHeader) + numMeshes * sizeof(InstanceData),
                                           noded3d8patchatomicinstance_DestroyInstance);
  // If the entry cannot be made, the vertex slot is given back here, since nothing else would own
  // it.
  if (entry == nullptr) {
    D3D8VertexBufferManager_Destroy(slot.format, static_cast<UINT>(block->stride * block->numVertices), slot.buffer,
                                    slot.base);
    return nullptr;
  }
  // Zeroing leaves every indexBuffer null, so a failure partway leaves the notify only the buffers
  // already made.
  std::memset(baresour_EntryData(entry), 0, sizeof(InstanceDataHeader) + numMeshes * sizeof(InstanceData));
  InstanceDataHeader* header = D3D8pipe_EntryHeader(entry);
  header->serialNumber = geometry->mesh->serialNum;
  header->numMeshes = static_cast<uint16_t>(numMeshes);
  InstanceData* data = D3D8pipe_EntryInstanceData(entry);
  // Vertex alpha is looked for only when the patches carry prelights and the geometry has a colour
  // array to read.
  const bool colours = (block->flags & PATCHMESH_PRELIGHTS) != 0 && geometry->preLitLum != nullptr;
  bool filled = true;
  for (uint32_t k = 0; k < numMeshes; ++k) {
    const PatchOutMesh& out = block->outMeshes[k];
    InstanceData& d = data[k];
    d.minVertex = static_cast<uint32_t>(out.firstVertex);
    d.numVertices = out.numVertices;
    d.numIndices = out.numIndices;
    d.material = out.material;
    d.primitiveType = D3DPT_TRIANGLESTRIP;
    d.vertexFormat = slot.format;
    d.stride = static_cast<uint32_t>(block->stride);
    d.vertexBuffer = slot.buffer;
    // Each mesh draws from its own part of the shared slot, offset by the mesh's first vertex.
    d.baseIndex = slot.base + static_cast<uint32_t>(out.firstVertex);
    d.managed = 1;
    d.vertexAlpha = colours && meshHasAlpha(geometry, out.sourceMesh) ? 1 : 0;
    // A mesh without its index buffer would draw without indices: the entry fails and the next
    // render tries again.
    if (filled) filled = fillIndexBuffer(&d, out);
  }
  if (!filled) {
    baresour_FreeEntry(entry);  // the destroy notify gives the slot back
    return nullptr;
  }
  return entry;
}
