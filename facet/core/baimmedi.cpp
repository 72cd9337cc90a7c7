// Immediate-mode 2D: the screen depth range and the render-state and draw calls, passed to the
// device through its block.
#include "facet/core/badevice.h"

#include "facet/core/baerr.h"

// The near and far screen depths are read straight from the device block, so they are whatever the
// driver stored there; no camera is needed.
float baimmedi_GetNearScreenZ() { return badevice_engineInstance->deviceBlock.zBufferNear; }

float baimmedi_GetFarScreenZ() { return badevice_engineInstance->deviceBlock.zBufferFar; }

// Setting a render state needs a current camera: without one it records BAERR_NOCAMERA and returns
// 0 before the device is asked. Otherwise, like every call in this file, it returns the device
// hook's result, or 0 when the device block has no such hook.
int32_t baimmedi_RenderStateSet(int32_t state, void* value) {
  if (badevice_engineInstance->currentCamera == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOCAMERA);
    return 0;
  }
  const auto hook = badevice_engineInstance->deviceBlock.renderStateSet;
  return hook != nullptr ? hook(state, value) : 0;
}

// Unlike the setter, reading a state does not check for a camera.
int32_t baimmedi_RenderStateGet(int32_t state, void* value) {
  const auto hook = badevice_engineInstance->deviceBlock.renderStateGet;
  return hook != nullptr ? hook(state, value) : 0;
}

// The vertex buffer, its count and the indices are handed to the device as given; any range checks
// are left to the hook.
int32_t baimmedi_RenderLine(void* vertices, int32_t numVertices, int32_t vert1, int32_t vert2) {
  const auto hook = badevice_engineInstance->deviceBlock.im2DRenderLine;
  return hook != nullptr ? hook(vertices, numVertices, vert1, vert2) : 0;
}

int32_t baimmedi_RenderTriangle(void* vertices, int32_t numVertices, int32_t vert1, int32_t vert2, int32_t vert3) {
  const auto hook = badevice_engineInstance->deviceBlock.im2DRenderTriangle;
  return hook != nullptr ? hook(vertices, numVertices, vert1, vert2, vert3) : 0;
}

int32_t baimmedi_RenderPrimitive(int32_t primType, void* vertices, int32_t numVertices) {
  const auto hook = badevice_engineInstance->deviceBlock.im2DRenderPrimitive;
  return hook != nullptr ? hook(primType, vertices, numVertices) : 0;
}

int32_t baimmedi_RenderIndexedPrimitive(int32_t primType, void* vertices, int32_t numVertices, uint16_t* indices,
                                        int32_t numIndices) {
  const auto hook = badevice_engineInstance->deviceBlock.im2DRenderIndexedPrimitive;
  return hook != nullptr ? hook(primType, vertices, numVertices, indices, numIndices) : 0;
}
