// The world-sector node's instance callback: one mesh's vertex range of a sector into a slot of
// the vertex-buffer manager. Every sector of a world shares the layout its flags ask for; sector
// geometry is static, so there is nothing to reinstance.
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/driver/d3d8/d3d8vbmanager.h"
#include "facet/world/baworld.h"
#include "facet/world/d3d8pipe.h"
#include "facet/world/d3d8pipe_internal.h"

namespace {

// Byte stride, vertex format and number of texture-coordinate sets of one sector vertex.
struct Layout {
  uint32_t stride;
  uint32_t format;
  int32_t texCoordSets;
};

// Fields are added in vertex-format order. For example, normals, prelit and textured give
// 12+12+4+8 = 36 bytes with XYZ|NORMAL|DIFFUSE|TEX1. When both texture bits are set,
// `WORLD_TEXTURED` wins and one set is written.
Layout layoutOf(uint32_t worldFlags) {
  Layout layout = {12, D3DFVF_XYZ, 0};
  if (worldFlags & WORLD_NORMALS) {
    layout.stride += 12;
    layout.format |= D3DFVF_NORMAL;
  }
  if (worldFlags & WORLD_PRELIT) {
    layout.stride += 4;
    layout.format |= D3DFVF_DIFFUSE;
  }
  if (worldFlags & WORLD_TEXTURED) {
    layout.stride += 8;
    layout.format |= D3DFVF_TEX1;
    layout.texCoordSets = 1;
  } else if (worldFlags & WORLD_TEXTURED2) {
    layout.stride += 16;
    layout.format |= D3DFVF_TEX2;
    layout.texCoordSets = 2;
  }
  return layout;
}

// Copies `bytes` and advances the cursor, so successive calls lay fields out back to back.
void write(uint8_t*& at, const void* value, size_t bytes) {
  std::memcpy(at, value, bytes);
  at += bytes;
}

}  // namespace

// Fails before allocating anything when there is no current world, the count is negative, or the
// mesh's range runs past the sector. For example, `minVertex` 10 with 5 vertices needs a sector of
// at least 15 vertices.
int32_t nodeD3D8WorldSectorAllInOne_InstanceCallBack(void* object, InstanceData* data, int32_t) {
  auto* sector = static_cast<WorldSector*>(object);
  const World* world = static_cast<const World*>(badevice_engineInstance->currentWorld);
  if (world == nullptr || data->numVertices < 0 ||
      data->minVertex + static_cast<uint32_t>(data->numVertices) > sector->numVertices) {
    baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_INVALIDPARAM, "A sector mesh names vertices the sector lacks.");
    return FALSE;
  }
  const uint32_t flags = world->flags;
  const Layout layout = layoutOf(flags);
  const uint32_t count = static_cast<uint32_t>(data->numVertices);
  const UINT size = layout.stride * count;
  data->stride = layout.stride;
  data->managed = 1;
  // The manager hands out a range of a shared buffer by format and size. `baseIndex` is the
  // range's first vertex, so the lock offset is `baseIndex * stride`.
  if (!D3D8VertexBufferManager_Create(layout.format, size, &data->vertexBuffer, &data->baseIndex)) {
    data->vertexBuffer = nullptr;
    return FALSE;
  }
  BYTE* bytes = nullptr;
  if (data->vertexBuffer->Lock(data->baseIndex * layout.stride, size, &bytes, 0) != D3D_OK || bytes == nullptr) {
    // Nothing was written: the slot goes back rather than being drawn unfilled.
    D3D8VertexBufferManager_Destroy(layout.format, size, data->vertexBuffer, data->baseIndex);
    data->vertexBuffer = nullptr;
    baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_NOMEM, "Unable to lock a sector's vertex buffer.");
    return FALSE;
  }
  d3d8pipe::ColourWriter colour(data->material, (flags & WORLD_MODULATEMATERIALCOLOR) != 0);
  uint8_t* at = bytes;
  // Each vertex is written as position, normal, colour, then texture sets. This is the order the
  // Direct3D flexible vertex format fixes, and it must match `layoutOf`.
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t v = data->minVertex + i;
    write(at, &sector->vertices[v], 12);
    if (flags & WORLD_NORMALS) {
      const PackedNormal& n = sector->normals[v];
      // Packed components are scaled by 1/128. For example, 127 becomes 0.9921875 and -128 becomes
      // -1.
      const float normal[3] = {n.x * 0.0078125f, n.y * 0.0078125f, n.z * 0.0078125f};
      write(at, normal, 12);
    }
    if (flags & WORLD_PRELIT) {
      const uint32_t argb = colour(sector->preLitColors[v]);
      write(at, &argb, 4);
    }
    for (int32_t set = 0; set < layout.texCoordSets; ++set) {
      static constexpr TexCoords none = {0.0f, 0.0f};
      // A texture set the sector lacks is written as zeros, so the stride stays the layout's.
      const TexCoords* coords = sector->texCoords[set];
      write(at, coords != nullptr ? &coords[v] : &none, 8);
    }
  }
  // Vertex alpha is set only for prelit worlds, from what the colour writer saw across every
  // colour it converted.
  data->vertexAlpha = (flags & WORLD_PRELIT) && colour.vertexAlpha() ? 1 : 0;
  data->vertexBuffer->Unlock();
  data->vertexFormat = layout.format;
  return TRUE;
}
