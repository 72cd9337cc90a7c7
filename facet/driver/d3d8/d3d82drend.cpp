// Immediate-mode 2D: screen vertices appended to the dynamic vertex buffers without stalling,
// shifted onto the target raster, and drawn; indices through one shared dynamic index buffer that
// is discarded only when it wraps.
#include "facet/driver/d3d8/d3d82drend.h"

#include <cstring>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baraster.h"
#include "facet/driver/d3d8/d3d8_internal.h"
#include "facet/driver/d3d8/d3d8indexring.h"
#include "facet/driver/d3d8/d3d8rendst.h"

namespace {

D3D8Driver& g = d3d8driver;

// The positions are pre-transformed screen coordinates; prepare also turns clipping and lighting
// off.
constexpr DWORD im2DVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 0x144
constexpr UINT vertexSize = sizeof(ScrSpace2DVertex);
D3D8IndexRing ring{D3D8_IM2D_INDICES, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC | D3DUSAGE_DONOTCLIP};  // usage 0x228
// vertexBuffer and baseVertex are set by each lockVertices and read by the prepare and draw that
// follow, so each lock must be drawn before the next one.
IDirect3DVertexBuffer8* vertexBuffer = nullptr;  // of the last lock
UINT baseVertex = 0;


// Primitives in n vertices or indices; points are never drawn.
int32_t primitiveCount(int32_t primType, int32_t n) {
  // For 5 vertices: a line list gives 2, a polyline 4, a triangle list 1, and a strip or fan 3.
  switch (primType) {
    case PRIMTYPE_LINELIST:
      return n / 2;
    case PRIMTYPE_POLYLINE:
      return n - 1;
    case PRIMTYPE_TRILIST:
      return n / 3;
    case PRIMTYPE_TRISTRIP:
    case PRIMTYPE_TRIFAN:
      return n - 2;
    default:
      return 0;
  }
}

// The camera's frame buffer during its update, else the raster context.
void targetOffset(float* dx, float* dy) {
  // Every vertex is shifted by the target raster's offsetX and offsetY; with no target the shift
  // is zero.
  const Raster* target = g.camera != nullptr ? g.camera->frameBuffer : baraster_GetCurrentContext();
  *dx = target != nullptr ? target->offsetX : 0.0f;
  *dy = target != nullptr ? target->offsetY : 0.0f;
}

ScrSpace2DVertex* lockVertices(int32_t count) {
  if (count <= 0) return nullptr;
  void* data = nullptr;
  if (!d3d8device_DynamicVertexBufferLock(vertexSize, static_cast<UINT>(count), &vertexBuffer, &data, &baseVertex)) {
    return nullptr;
  }
  return static_cast<ScrSpace2DVertex*>(data);
}

void put(ScrSpace2DVertex* to, const ScrSpace2DVertex& from, float dx, float dy) {
  *to = from;
  to->x += dx;
  to->y += dy;
}

void copyShifted(ScrSpace2DVertex* to, const ScrSpace2DVertex* from, int32_t count) {
  float dx, dy;
  targetOffset(&dx, &dy);
  // With a zero offset, one block copy replaces the per-vertex adds.
  if (dx == 0.0f && dy == 0.0f) {
    std::memcpy(to, from, static_cast<size_t>(count) * vertexSize);
    return;
  }
  for (int32_t i = 0; i < count; ++i) put(&to[i], from[i], dx, dy);
}

// The vertex buffer unlocked, the pre-transformed vertex format and its stream set.
bool prepare() {
  // Only the unlock and stream results decide the return value; the shader and state calls run
  // even when the unlock fails.
  const bool unlocked = d3d8device_DynamicVertexBufferUnlock(vertexBuffer) != 0;
  d3d8device_SetVertexShader(im2DVertexFormat);
  d3d8device_SetPixelShader(0);
  d3d8rendst_SetRenderState(D3DRS_CLIPPING, FALSE);
  d3d8rendst_SetRenderState(D3DRS_LIGHTING, FALSE);
  return unlocked && d3d8device_SetStreamSource(0, vertexBuffer, vertexSize);
}

int32_t drawChosen(D3DPRIMITIVETYPE type, const ScrSpace2DVertex* vertices, const int32_t* chosen, int32_t count) {
  ScrSpace2DVertex* to = lockVertices(count);
  if (to == nullptr) return FALSE;
  float dx, dy;
  targetOffset(&dx, &dy);
  // Only the chosen vertices are copied, in the order given, so they draw as vertices 0 to count -
  // 1 from baseVertex.
  for (int32_t i = 0; i < count; ++i) put(&to[i], vertices[chosen[i]], dx, dy);
  if (!prepare()) return FALSE;
  return d3d8device_DrawPrimitive(type, baseVertex, static_cast<UINT>(count));
}

bool indicesInRange(const int32_t* chosen, int32_t count, int32_t numVertices) {
  for (int32_t i = 0; i < count; ++i) {
    if (chosen[i] < 0 || chosen[i] >= numVertices) return false;
  }
  return true;
}

}  // namespace

int32_t d3d82drend_RenderLine(void* vertices, int32_t numVertices, int32_t vert1, int32_t vert2) {
  const int32_t chosen[2] = {vert1, vert2};
  // Both indices are checked against numVertices before any lock.
  if (vertices == nullptr || !indicesInRange(chosen, 2, numVertices)) return FALSE;
  return drawChosen(D3DPT_LINELIST, static_cast<const ScrSpace2DVertex*>(vertices), chosen, 2);
}

int32_t d3d82drend_RenderTriangle(void* vertices, int32_t numVertices, int32_t vert1, int32_t vert2,
                                  int32_t vert3) {
  const int32_t chosen[3] = {vert1, vert2, vert3};
  if (vertices == nullptr || !indicesInRange(chosen, 3, numVertices)) return FALSE;
  return drawChosen(D3DPT_TRIANGLELIST, static_cast<const ScrSpace2DVertex*>(vertices), chosen, 3);
}

int32_t d3d82drend_RenderPrimitive(int32_t primType, void* vertices, int32_t numVertices) {
  if (vertices == nullptr) return FALSE;
  // numVertices <= 0 makes lockVertices fail, so the call returns FALSE.
  ScrSpace2DVertex* to = lockVertices(numVertices);
  if (to == nullptr) return FALSE;
  copyShifted(to, static_cast<const ScrSpace2DVertex*>(vertices), numVertices);
  const bool ready = prepare();
  // Too few vertices for one primitive, point lists included, still copy and unlock the buffer and
  // report success without drawing.
  if (primitiveCount(primType, numVertices) <= 0) return TRUE;
  return ready && d3d8device_DrawPrimitive(d3d8_PrimitiveType(primType), baseVertex, static_cast<UINT>(numVertices));
}

int32_t d3d82drend_RenderIndexedPrimitive(int32_t primType, void* vertices, int32_t numVertices, uint16_t* indices,
                                          int32_t numIndices) {
  if (vertices == nullptr || indices == nullptr || numVertices <= 0 || numIndices <= 0) return FALSE;
  const auto* from = static_cast<const ScrSpace2DVertex*>(vertices);
  for (int32_t i = 0; i < numIndices; ++i) {
    // Every index is checked first, so each later read of from[indices[i]] stays inside the vertex
    // array.
    if (indices[i] >= numVertices) return FALSE;
  }
  const int32_t primitives = primitiveCount(primType, numIndices);
  // For example, a strip of 4 indices over 10 vertices copies 4 vertices, while a 6-index quad
  // over 4 vertices takes the index-ring path.
  if (numIndices <= numVertices) {
    // Expanded to a plain vertex list: cheaper than an index-buffer lock.
    ScrSpace2DVertex* to = lockVertices(numIndices);
    if (to == nullptr) return FALSE;
    float dx, dy;
    targetOffset(&dx, &dy);
    for (int32_t i = 0; i < numIndices; ++i) put(&to[i], from[indices[i]], dx, dy);
    const bool ready = prepare();
    if (primitives <= 0) return TRUE;
    return ready && d3d8device_DrawPrimitive(d3d8_PrimitiveType(primType), baseVertex, static_cast<UINT>(numIndices));
  }
  ScrSpace2DVertex* to = lockVertices(numVertices);
  if (to == nullptr) return FALSE;
  copyShifted(to, from, numVertices);
  // The vertices are unlocked before the indices are appended.
  if (!d3d8device_DynamicVertexBufferUnlock(vertexBuffer)) return FALSE;
  UINT start = 0;
  if (!d3d8indexring_Append(&ring, indices, static_cast<UINT>(numIndices), &start)) return FALSE;
  d3d8device_SetVertexShader(im2DVertexFormat);
  d3d8device_SetPixelShader(0);
  d3d8rendst_SetRenderState(D3DRS_CLIPPING, FALSE);
  d3d8rendst_SetRenderState(D3DRS_LIGHTING, FALSE);
  // baseVertex goes with the index buffer, so the indices count from the first vertex of this
  // lock; start is where the append placed them in the ring.
  if (!d3d8device_SetStreamSource(0, vertexBuffer, vertexSize) || !d3d8device_SetIndices(ring.buffer, baseVertex)) {
    return FALSE;
  }
  if (primitives <= 0) return TRUE;
  // The indices span vertices 0 to numVertices - 1, counted from baseVertex.
  return d3d8device_DrawIndexedPrimitive(d3d8_PrimitiveType(primType), 0, static_cast<UINT>(numVertices), start,
                                         static_cast<UINT>(numIndices));
}

// Creates the shared index ring, which Close releases.
int32_t d3d82drend_Open() { return d3d8indexring_Create(&ring) ? TRUE : FALSE; }

void d3d82drend_Close() { d3d8indexring_Release(&ring); }

IDirect3DIndexBuffer8* d3d82drend_IndexBuffer() { return ring.buffer; }

int32_t d3d82drend_IndexOffset() { return static_cast<int32_t>(ring.offset); }
