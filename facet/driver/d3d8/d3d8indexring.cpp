/*
 * Create makes the 16-bit index buffer and rewinds the offset, Append copies a draw's indices at
 * the running offset and reports where they start, and Release drops the buffer. Append fails
 * until Create has succeeded.
 */
#include "facet/driver/d3d8/d3d8indexring.h"

#include <cstring>

#include "facet/driver/d3d8/d3d8_internal.h"

bool d3d8indexring_Create(D3D8IndexRing* ring) {
  ring->offset = 0;
  if (ring->buffer != nullptr) return true;
  IDirect3DDevice8* device = d3d8driver.device;
  if (device == nullptr) return false;
  const D3DPOOL pool = d3d8device_HasHardwareTnL() ? D3DPOOL_DEFAULT : D3DPOOL_SYSTEMMEM;
  if (device->CreateIndexBuffer(ring->capacity * sizeof(uint16_t), ring->usage, D3DFMT_INDEX16, pool, &ring->buffer) !=
      D3D_OK) {
    ring->buffer = nullptr;
    return false;
  }
  return true;
}

void d3d8indexring_Release(D3D8IndexRing* ring) {
  if (ring->buffer != nullptr) ring->buffer->Release();
  ring->buffer = nullptr;
  ring->offset = 0;
}

bool d3d8indexring_Append(D3D8IndexRing* ring, const uint16_t* indices, UINT count, UINT* start) {
  if (ring->buffer == nullptr || count > ring->capacity) return false;
  DWORD flags = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
  // The ring wraps when the indices would run past the end. With capacity 1000, offset 900 and
  // count 200, the indices go to 0 under a discard, start is 0 and offset becomes 200.
  if (ring->offset + count > ring->capacity) {
    ring->offset = 0;
    flags = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
  }
  BYTE* data = nullptr;
  const UINT bytes = count * sizeof(uint16_t);
  if (ring->buffer->Lock(ring->offset * sizeof(uint16_t), bytes, &data, flags) != D3D_OK) return false;
  std::memcpy(data, indices, bytes);
  ring->buffer->Unlock();
  *start = ring->offset;
  ring->offset += count;
  return true;
}
