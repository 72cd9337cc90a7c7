// The pool of dynamic vertex buffers, kept across resets with each buffer's owner, the four
// rotating lock buffers that immediate mode and plugins append their vertices to, and index
// buffers.
#include "facet/core/bamemory.h"
#include "facet/driver/d3d8/d3d8_internal.h"

namespace {

// The pool, its free list and the lock buffers all live in the shared driver state.
D3D8Driver& g = d3d8driver;

constexpr DWORD dynamicUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;  // 0x208

// System-memory buffers survive a reset; default-pool ones do not.
D3DPOOL poolForBuffers() { return d3d8device_HasHardwareTnL() ? D3DPOOL_DEFAULT : D3DPOOL_SYSTEMMEM; }

// The owner's pointer is cleared too, so the owner sees null while the buffer is gone. The record
// keeps its format, size and owner so the buffer can be remade later.
void releaseBuffer(D3D8DynamicVertexBuffer* record) {
  if (record->buffer != nullptr) record->buffer->Release();
  record->buffer = nullptr;
  if (record->owner != nullptr) *record->owner = nullptr;
}

D3D8DynamicVertexBuffer* recordOf(const IDirect3DVertexBuffer8* buffer) {
  for (D3D8DynamicVertexBuffer* r = g.pool; r != nullptr; r = r->next) {
    if (r->buffer == buffer) return r;
  }
  return nullptr;
}

// The first buffer from `first` on, in index order but `skip`, with room for `bytes` past its
// next free offset rounded up to a whole vertex.
int32_t findRoom(UINT vertexSize, UINT bytes, int32_t skip, UINT* offset) {
  for (int32_t i = 0; i < D3D8_LOCK_BUFFERS; ++i) {
    if (i == skip) continue;
    const D3D8LockBuffer& lb = g.lockBuffers[i];
    // Rounds the next free offset up to a whole vertex. For example, offset 100 with 24-byte
    // vertices gives 120.
    const UINT at = (lb.offset + vertexSize - 1) / vertexSize * vertexSize;
    // Testing at <= size first keeps size - at from wrapping.
    if (lb.buffer != nullptr && at <= lb.size && bytes <= lb.size - at) {
      *offset = at;
      return i;
    }
  }
  return -1;
}

}  // namespace

// A free record of the same format and size with a live buffer is handed out as is. Otherwise the
// largest free record is reused with a new buffer. A new record is added only when every record is
// in use.
int32_t d3d8device_DynamicVertexBufferCreate(DWORD fvf, UINT size, IDirect3DVertexBuffer8** owner) {
  if (g.device == nullptr || g.poolFreeList == nullptr || owner == nullptr) return FALSE;
  D3D8DynamicVertexBuffer* largest = nullptr;
  for (D3D8DynamicVertexBuffer* r = g.pool; r != nullptr; r = r->next) {
    if (r->inUse) continue;
    if (r->fvf == fvf && r->size == size && r->buffer != nullptr) {
      r->inUse = 1;
      r->owner = owner;
      *owner = r->buffer;
      return TRUE;
    }
    if (largest == nullptr || r->size > largest->size) largest = r;
  }
  D3D8DynamicVertexBuffer* record = largest;
  if (record != nullptr) {
    // d3d8device_DynamicVertexBufferDestroy already cleared this record's owner, so only the
    // buffer is released here.
    releaseBuffer(record);
  } else {
    record = static_cast<D3D8DynamicVertexBuffer*>(badevice_FreeListAlloc(g.poolFreeList));
    if (record == nullptr) return FALSE;
    *record = {};
    record->next = g.pool;
    g.pool = record;
  }
  record->owner = nullptr;
  IDirect3DVertexBuffer8* buffer = nullptr;
  if (g.device->CreateVertexBuffer(size, dynamicUsage, fvf, poolForBuffers(), &buffer) != D3D_OK) {
    // On failure the record stays in the pool, not in use and without a buffer.
    record->inUse = 0;
    return FALSE;
  }
  *record = {fvf, size, 1, buffer, owner, record->next};
  *owner = buffer;
  return TRUE;
}

// The buffer is not released: the record is only marked free, so a later create of the same format
// and size gets it back.
int32_t d3d8device_DynamicVertexBufferDestroy(IDirect3DVertexBuffer8* buffer) {
  D3D8DynamicVertexBuffer* record = buffer != nullptr ? recordOf(buffer) : nullptr;
  if (record == nullptr) return FALSE;
  record->inUse = 0;
  record->owner = nullptr;
  return TRUE;
}

// With hardware TnL, the current lock buffer is tried first, then the others, then the next one in
// rotation from its start. Without hardware TnL, buffer 0 is always used. A request over
// 0x7FFFFFFF bytes is refused.
int32_t d3d8device_DynamicVertexBufferLock(UINT vertexSize, UINT vertexCount, IDirect3DVertexBuffer8** bufferOut,
                                           void** data, UINT* baseVertexIndex) {
  if (vertexSize == 0 || data == nullptr || g.device == nullptr) return FALSE;
  const uint64_t wanted = static_cast<uint64_t>(vertexSize) * vertexCount;
  if (wanted > 0x7FFFFFFF) return FALSE;
  const UINT bytes = static_cast<UINT>(wanted);
  UINT offset = 0;
  if (d3d8device_HasHardwareTnL()) {
    int32_t chosen = -1;
    const D3D8LockBuffer& current = g.lockBuffers[g.currentLockBuffer];
    const UINT at = (current.offset + vertexSize - 1) / vertexSize * vertexSize;
    if (current.buffer != nullptr && at <= current.size && bytes <= current.size - at) {
      chosen = g.currentLockBuffer;
      offset = at;
    } else {
      chosen = findRoom(vertexSize, bytes, g.currentLockBuffer, &offset);
    }
    // When no buffer has room, the next buffer is started from offset 0, and a discard lock at 0
    // lets the device hand out fresh memory.
    if (chosen < 0) {
      chosen = (g.currentLockBuffer + 1) % D3D8_LOCK_BUFFERS;
      offset = 0;
    }
    g.currentLockBuffer = chosen;
  } else {
    g.currentLockBuffer = 0;
  }
  D3D8LockBuffer& lb = g.lockBuffers[g.currentLockBuffer];
  if (bytes > lb.size || lb.buffer == nullptr) {
    // Only a buffer used from its start can be too small: grow it.
    if (lb.buffer != nullptr) d3d8device_DynamicVertexBufferDestroy(lb.buffer);
    lb.buffer = nullptr;
    // The buffer grows to the request when the request is larger, and keeps its old size
    // otherwise.
    const UINT size = bytes > lb.size ? bytes : lb.size;
    if (!d3d8device_DynamicVertexBufferCreate(0, size, &lb.buffer)) {
      lb.size = 0;
      lb.offset = 0;
      return FALSE;
    }
    lb.size = size;
    offset = 0;
  }
  BYTE* bits = nullptr;
  // Appending uses NOOVERWRITE, so vertices already written for earlier draws in the same buffer
  // stay intact.
  const DWORD flags = offset == 0 ? D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK : D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
  const HRESULT hr = lb.buffer->Lock(offset, bytes, &bits, flags);
  lb.offset = offset + bytes;
  // offset is a multiple of vertexSize here. For example, offset 120 with 24-byte vertices gives
  // base vertex 5.
  if (baseVertexIndex != nullptr) *baseVertexIndex = offset / vertexSize;
  if (bufferOut != nullptr) *bufferOut = lb.buffer;
  *data = bits;
  return hr == D3D_OK;
}

int32_t d3d8device_DynamicVertexBufferUnlock(IDirect3DVertexBuffer8* buffer) {
  return buffer != nullptr && buffer->Unlock() == D3D_OK;
}

// Each 16-bit index takes 2 bytes.
int32_t d3d8device_IndexBufferCreate(UINT indexCount, IDirect3DIndexBuffer8** buffer) {
  if (g.device == nullptr || buffer == nullptr) return FALSE;
  return g.device->CreateIndexBuffer(indexCount * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, buffer) ==
         D3D_OK;
}

// Without hardware TnL only buffer 0 is made. The others stay empty, matching the lock path, which
// then uses buffer 0 alone.
int32_t d3d8device_CreateLockBuffers() {
  g.currentLockBuffer = 0;
  const int32_t wanted = d3d8device_HasHardwareTnL() ? D3D8_LOCK_BUFFERS : 1;
  for (int32_t i = 0; i < D3D8_LOCK_BUFFERS; ++i) {
    D3D8LockBuffer& lb = g.lockBuffers[i];
    lb.offset = 0;
    lb.size = 0;
    lb.buffer = nullptr;
    if (i >= wanted) continue;
    if (!d3d8device_DynamicVertexBufferCreate(0, D3D8_LOCK_BUFFER_SIZE, &lb.buffer)) return FALSE;
    lb.size = D3D8_LOCK_BUFFER_SIZE;
  }
  return TRUE;
}

// The buffers go back to the pool as free records rather than being released.
void d3d8device_ResetLockBuffers() {
  g.currentLockBuffer = 0;
  for (D3D8LockBuffer& lb : g.lockBuffers) {
    lb.offset = 0;
    lb.size = 0;
    if (lb.buffer != nullptr) d3d8device_DynamicVertexBufferDestroy(lb.buffer);
    lb.buffer = nullptr;
  }
}

// Only default-pool buffers, which exist with hardware TnL, need releasing before a device reset.
// The records are kept for d3d8device_RestoreDynamicVertexBuffers.
void d3d8device_ReleaseDynamicVertexBuffers() {
  if (!d3d8device_HasHardwareTnL()) return;
  for (D3D8DynamicVertexBuffer* r = g.pool; r != nullptr; r = r->next) releaseBuffer(r);
}

// Remakes each missing buffer at its recorded size and format and writes it back through its
// owner. It stops at the first failure.
int32_t d3d8device_RestoreDynamicVertexBuffers() {
  if (!d3d8device_HasHardwareTnL()) return TRUE;
  for (D3D8DynamicVertexBuffer* r = g.pool; r != nullptr; r = r->next) {
    if (r->buffer != nullptr) continue;
    if (g.device->CreateVertexBuffer(r->size, dynamicUsage, r->fvf, D3DPOOL_DEFAULT, &r->buffer) != D3D_OK) {
      r->buffer = nullptr;
      return FALSE;
    }
    if (r->owner != nullptr) *r->owner = r->buffer;
  }
  return TRUE;
}

void d3d8device_DestroyDynamicVertexBuffers() {
  while (D3D8DynamicVertexBuffer* r = g.pool) {
    releaseBuffer(r);
    g.pool = r->next;
    badevice_FreeListFree(g.poolFreeList, r);
  }
  if (g.poolFreeList != nullptr) bamemory_FreeListDestroy(g.poolFreeList);
  g.poolFreeList = nullptr;
}
