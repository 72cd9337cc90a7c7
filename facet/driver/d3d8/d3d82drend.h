// Immediate-mode 2D drawing on the device: the device block's four Im2D hooks, which draw
// pre-transformed ScrSpace2DVertex vertices through the dynamic vertex buffers, shifted by the
// target raster's sub-raster offset. The shared index buffer lives from device start (or a
// reset) to device stop (or the release before a reset).
#pragma once

#include <cstdint>

#include "platform/d3d8.h"

// The shared index buffer's size in indices.
constexpr int32_t D3D8_IM2D_INDICES = 10000;

int32_t d3d82drend_RenderLine(void* vertices, int32_t numVertices, int32_t vert1, int32_t vert2);
int32_t d3d82drend_RenderTriangle(void* vertices, int32_t numVertices, int32_t vert1, int32_t vert2,
                                  int32_t vert3);
// An engine PrimitiveType over every vertex.
int32_t d3d82drend_RenderPrimitive(int32_t primType, void* vertices, int32_t numVertices);
int32_t d3d82drend_RenderIndexedPrimitive(int32_t primType, void* vertices, int32_t numVertices, uint16_t* indices,
                                          int32_t numIndices);

int32_t d3d82drend_Open();
void d3d82drend_Close();
// The shared index buffer and its next free index (for tests).
IDirect3DIndexBuffer8* d3d82drend_IndexBuffer();
int32_t d3d82drend_IndexOffset();
