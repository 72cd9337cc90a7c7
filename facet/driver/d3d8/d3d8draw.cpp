// The shader, stream and index caches and the draw calls, each draw flushing the deferred render
// states first.
#include "facet/driver/d3d8/d3d8_internal.h"
#include "facet/driver/d3d8/d3d8rendst.h"

namespace {

// Every function below reads and writes the shared driver state through this alias. The shader,
// stream and index fields cache what the device was last told, so the Set functions can skip
// repeated calls.
D3D8Driver& g = d3d8driver;

// Cached buffers that no device holds.
IDirect3DVertexBuffer8* const unsetStream = reinterpret_cast<IDirect3DVertexBuffer8*>(~uintptr_t{0});
// Holding these in the caches makes the next SetStreamSource or SetIndices call differ from the
// cache and reach the device, even when that call passes nullptr. It also makes
// unbindForUserMemory see a non-null cache and unbind.
IDirect3DIndexBuffer8* const unsetIndices = reinterpret_cast<IDirect3DIndexBuffer8*>(~uintptr_t{0});

// Primitives in n vertices or indices; `withPoints` is false for the indexed and user-memory
// draws, which know no point lists.
UINT primitiveCount(D3DPRIMITIVETYPE type, UINT n, bool withPoints) {
  // Counts whole primitives only and drops extra vertices: a triangle list of 7 gives 2, and a
  // strip or fan of 5 gives 3. The guards keep counts of 0 or 1 from wrapping the unsigned
  // subtraction, and an unknown type gives 0.
  switch (type) {
    case D3DPT_POINTLIST:
      return withPoints ? n : 0;
    case D3DPT_LINELIST:
      return n / 2;
    case D3DPT_LINESTRIP:
      return n > 0 ? n - 1 : 0;
    case D3DPT_TRIANGLELIST:
      return n / 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      return n > 1 ? n - 2 : 0;
    default:
      return 0;
  }
}

// A user-memory draw takes no stream or index buffer: unbind what the caches hold.
void unbindForUserMemory() {
  // The caches are cleared only when the device accepts the unbind, so a refused call is tried
  // again on the next user-memory draw.
  if (g.streamBuffer != nullptr || g.streamStride != 0) {
    if (g.device->SetStreamSource(0, nullptr, 0) == D3D_OK) {
      g.streamBuffer = nullptr;
      g.streamStride = 0;
    }
  }
  if (g.indexBuffer != nullptr || g.baseVertexIndex != 0) {
    if (g.device->SetIndices(nullptr, 0) == D3D_OK) {
      g.indexBuffer = nullptr;
      g.baseVertexIndex = 0;
    }
  }
}

// A refused shader leaves the device's choice unknown.
int32_t setShader(DWORD& cache, DWORD handle, HRESULT (IDirect3DDevice8::*set)(DWORD)) {
  // On refusal the cache gets the unset marker, so the next request goes to the device again, even
  // one for the previous handle.
  if (handle == cache) return TRUE;
  if ((g.device->*set)(handle) != D3D_OK) {
    cache = D3D8_UNSET;
    return FALSE;
  }
  cache = handle;
  return TRUE;
}

}  // namespace

// Puts every call cache where no real request matches it, so the next Set call of each kind
// reaches the device. Run it whenever the device's bindings may differ from the caches.
void d3d8device_ResetCallCaches() {
  g.vertexShader = D3D8_UNSET;
  g.pixelShader = D3D8_UNSET;
  g.streamBuffer = unsetStream;
  g.streamStride = 0;
  g.indexBuffer = unsetIndices;
  g.baseVertexIndex = D3D8_UNSET;
  g.worldIsIdentity = 0;
}

// Clears the device's bindings but ignores each result and leaves the caches alone. The caches
// still name the old bindings until ResetCallCaches runs.
void d3d8device_UnbindAll() {
  for (DWORD stage = 0; stage < D3D8_TEXTURE_STAGES; ++stage) g.device->SetTexture(stage, nullptr);
  g.device->SetStreamSource(0, nullptr, 0);
  g.device->SetIndices(nullptr, 0);
}

int32_t d3d8device_SetVertexShader(DWORD handle) {
  return setShader(g.vertexShader, handle, &IDirect3DDevice8::SetVertexShader);
}

int32_t d3d8device_SetPixelShader(DWORD handle) {
  return setShader(g.pixelShader, handle, &IDirect3DDevice8::SetPixelShader);
}

int32_t d3d8device_SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
  // Only one buffer and stride are cached, whatever `stream` is. A refusal leaves the cache as it
  // was.
  if (buffer == g.streamBuffer && stride == g.streamStride) return TRUE;
  if (g.device->SetStreamSource(stream, buffer, stride) != D3D_OK) return FALSE;
  g.streamBuffer = buffer;
  g.streamStride = stride;
  return TRUE;
}

int32_t d3d8device_SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) {
  if (buffer == g.indexBuffer && baseVertexIndex == g.baseVertexIndex) return TRUE;
  if (g.device->SetIndices(buffer, baseVertexIndex) != D3D_OK) return FALSE;
  g.indexBuffer = buffer;
  g.baseVertexIndex = baseVertexIndex;
  return TRUE;
}

int32_t d3d8device_DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT vertexCount) {
  // Deferred render states must reach the device before the draw reads them.
  d3d8rendst_FlushStates();
  return g.device->DrawPrimitive(type, startVertex, primitiveCount(type, vertexCount, true)) == D3D_OK;
}

int32_t d3d8device_DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT startIndex,
                                        UINT indexCount) {
  d3d8rendst_FlushStates();
  return g.device->DrawIndexedPrimitive(type, minIndex, vertexCount, startIndex,
                                        primitiveCount(type, indexCount, false)) == D3D_OK;
}

int32_t d3d8device_DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT vertexCount, const void* vertices, UINT stride) {
  // Unbinding first sets the caches to nullptr, so a later SetStreamSource or SetIndices with a
  // real buffer is not skipped.
  unbindForUserMemory();
  d3d8rendst_FlushStates();
  return g.device->DrawPrimitiveUP(type, primitiveCount(type, vertexCount, false), vertices, stride) == D3D_OK;
}

int32_t d3d8device_DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT indexCount,
                                          const void* indices, const void* vertices, UINT stride) {
  unbindForUserMemory();
  d3d8rendst_FlushStates();
  // Index data in user memory is always read as 16-bit here.
  return g.device->DrawIndexedPrimitiveUP(type, minIndex, vertexCount, primitiveCount(type, indexCount, false),
                                          indices, D3DFMT_INDEX16, vertices, stride) == D3D_OK;
}

int32_t d3d8device_ValidateDevice(DWORD* passes) {
  DWORD count = 0;
  // With no device, nothing is flushed and *passes is left untouched.
  if (g.device == nullptr) return FALSE;
  // The device judges what it holds: the pending stage states go first.
  d3d8rendst_FlushStates();
  const bool valid = g.device->ValidateDevice(&count) == D3D_OK;
  // *passes gets 0 when the device rejects the current state.
  if (passes != nullptr) *passes = valid ? count : 0;
  return valid ? TRUE : FALSE;
}

IDirect3DDevice8* d3d8device_GetDeviceAndResetCache() {
  // The caller gets the raw device and may change it directly, so the call, transform, light and
  // material caches are all dropped first. The returned device may be null.
  d3d8device_ResetCallCaches();
  d3d8device_ResetTransformCache();
  d3d8device_FreeLightCache();
  d3d8device_ClearLastMaterial();
  return g.device;
}

IDirect3DSurface8* d3d8device_GetCurrentRenderTarget() {
  IDirect3DSurface8* target = nullptr;
  // GetRenderTarget adds a reference to the surface, which the caller must Release. A null device
  // or a failed call gives nullptr.
  if (g.device == nullptr || g.device->GetRenderTarget(&target) != D3D_OK) return nullptr;
  return target;
}
