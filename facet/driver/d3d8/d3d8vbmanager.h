// The vertex-buffer manager: static vertex data of many objects shares a few large write-only
// managed vertex buffers, one family per vertex format. Callers take vertex ranges ("slots") and
// give them back; free neighbours merge again. Managed buffers survive a device reset, so the
// manager keeps them from open to close.
#pragma once

#include <cstdint>

#include "platform/d3d8.h"

// Bytes of a new buffer: this, cut down to whole vertices, or the request when that is larger.
constexpr UINT D3D8_MANAGED_BUFFER_SIZE = 0x20000;

// Drops any earlier state, then makes the record pools. TRUE, or FALSE when memory runs out.
int32_t D3D8VertexBufferManager_Open();
// Frees every record and releases every buffer.
void D3D8VertexBufferManager_Close();

// A slot of `size` bytes of `vertexFormat` vertices: its buffer and the index of its first vertex.
// FALSE, with the error recorded, when the manager is closed, the format has no size, or a
// buffer or record cannot be made.
int32_t D3D8VertexBufferManager_Create(DWORD vertexFormat, UINT size, IDirect3DVertexBuffer8** buffer,
                                       UINT* baseIndex);
// Gives a slot back. A slot of a buffer the manager does not hold is ignored.
void D3D8VertexBufferManager_Destroy(DWORD vertexFormat, UINT size, IDirect3DVertexBuffer8* buffer, UINT baseIndex);

// Bytes per vertex of a flexible vertex format code.
UINT D3D8VertexBufferManager_VertexSize(DWORD vertexFormat);

// ---------------------------------------------------------------------------------------------
// For tests: the free ranges of a format in list order (newest first), at most `capacity` of
// them written; returns how many there are.
struct D3D8FreeRange {
  IDirect3DVertexBuffer8* buffer;
  UINT offset;  // first free vertex
  UINT size;    // free bytes
};
uint32_t D3D8VertexBufferManager_FreeRanges(DWORD vertexFormat, D3D8FreeRange* ranges, uint32_t capacity);
