// The vertex-buffer manager: per format a list of free ranges (first fit, shrinking from the
// front) and a list of the buffers it owns.
#include "facet/driver/d3d8/d3d8vbmanager.h"

#include "facet/core/baerr.h"
#include "facet/driver/d3d8/d3d8_internal.h"

namespace {

// offset counts vertices but size counts bytes. Every comparison converts offset to bytes by
// multiplying by the vertex size. The links run both ways so a range can be unlinked without a
// search.
struct FreeRange {
  UINT offset;  // first free vertex
  UINT size;    // free bytes
  IDirect3DVertexBuffer8* buffer;
  FreeRange* next;
  FreeRange* prev;
};

// Membership in this list is what d3d8vbmanager's Destroy checks before accepting a slot back.
struct BufferRecord {
  IDirect3DVertexBuffer8* buffer;  // one reference, the manager's
  BufferRecord* next;
};

// Made by the first Create call for its format code and freed only at Close.
struct FormatEntry {
  DWORD vertexFormat;
  FreeRange* freeRanges;
  BufferRecord* buffers;
  FormatEntry* next;
};

// All pools are null while the manager is closed. Create and Destroy test formatPool for that
// state.
struct Manager {
  FreeList* formatPool;
  FreeList* rangePool;
  FreeList* bufferPool;
  FormatEntry* formats;
};

Manager manager = {};

// Records BAERR_NOMEM when the pool has no record to give.
template <typename T>
T* take(FreeList* pool) {
  T* record = static_cast<T*>(badevice_FreeListAlloc(pool));
  if (record == nullptr) baerr_Record(PLUGIN_ID_WORLD, BAERR_NOMEM);
  return record;
}

FormatEntry* findFormat(DWORD vertexFormat) {
  for (FormatEntry* entry = manager.formats; entry != nullptr; entry = entry->next) {
    if (entry->vertexFormat == vertexFormat) return entry;
  }
  return nullptr;
}

// Inserts at the head, which is why D3D8VertexBufferManager_FreeRanges reports the newest range
// first.
void pushRange(FormatEntry* entry, FreeRange* range) {
  range->prev = nullptr;
  range->next = entry->freeRanges;
  if (entry->freeRanges != nullptr) entry->freeRanges->prev = range;
  entry->freeRanges = range;
}

// The removed range's own links are left as they are; every caller frees it right after.
void unlinkRange(FormatEntry* entry, FreeRange* range) {
  if (range->prev != nullptr) range->prev->next = range->next;
  else entry->freeRanges = range->next;
  if (range->next != nullptr) range->next->prev = range->prev;
}

bool holds(const FormatEntry* entry, const IDirect3DVertexBuffer8* buffer) {
  for (const BufferRecord* record = entry->buffers; record != nullptr; record = record->next) {
    if (record->buffer == buffer) return true;
  }
  return false;
}

// A free range of the same buffer that ends where [begin, end) begins or begins where it ends
// (byte offsets); `skip` is never answered.
FreeRange* touching(FormatEntry* entry, const IDirect3DVertexBuffer8* buffer, uint64_t begin, uint64_t end,
                    UINT vertexSize, const FreeRange* skip) {
  for (FreeRange* range = entry->freeRanges; range != nullptr; range = range->next) {
    if (range == skip || range->buffer != buffer) continue;
    // The 64-bit product keeps a large vertex offset from wrapping. For example, with 32-byte
    // vertices, a range at offset 0 of 320 bytes spans bytes [0, 320), so a slot beginning at byte
    // 320 touches it.
    const uint64_t rangeBegin = static_cast<uint64_t>(range->offset) * vertexSize;
    if (rangeBegin + range->size == begin || end == rangeBegin) return range;
  }
  return nullptr;
}

// Grows `range` by [begin, begin + size) lying just before or just after it.
void absorb(FreeRange* range, uint64_t begin, UINT size, UINT vertexSize) {
  // The offset moves only when the new piece lies before the range. For example, with 32-byte
  // vertices, a range at offset 10 (byte 320) of 64 bytes absorbing begin 256 and size 64 becomes
  // offset 8 with 128 bytes.
  if (begin < static_cast<uint64_t>(range->offset) * vertexSize) range->offset = static_cast<UINT>(begin / vertexSize);
  range->size += size;
}

// The buffer release drops the reference taken when Create made the buffer.
void freeFormat(FormatEntry* entry) {
  while (FreeRange* range = entry->freeRanges) {
    entry->freeRanges = range->next;
    badevice_FreeListFree(manager.rangePool, range);
  }
  while (BufferRecord* record = entry->buffers) {
    entry->buffers = record->next;
    if (record->buffer != nullptr) record->buffer->Release();
    badevice_FreeListFree(manager.bufferPool, record);
  }
  badevice_FreeListFree(manager.formatPool, entry);
}

}  // namespace

// The position table is indexed by the D3DFVF_POSITION_MASK bits, so D3DFVF_XYZ gives 12 bytes.
// Each texture set has 2 size bits starting at bit 16, where 0, 1, 2 and 3 stand for 2, 3, 4 and 1
// floats. For example, XYZ | NORMAL | TEX1 gives 12 + 12 + 8 = 32.
UINT D3D8VertexBufferManager_VertexSize(DWORD vertexFormat) {
  static constexpr UINT positionBytes[8] = {0, 12, 16, 16, 20, 24, 28, 32};
  static constexpr UINT texCoordBytes[4] = {8, 12, 16, 4};
  UINT size = positionBytes[(vertexFormat & D3DFVF_POSITION_MASK) >> 1];
  if (vertexFormat & D3DFVF_NORMAL) size += 12;
  if (vertexFormat & D3DFVF_PSIZE) size += 4;
  if (vertexFormat & D3DFVF_DIFFUSE) size += 4;
  if (vertexFormat & D3DFVF_SPECULAR) size += 4;
  const DWORD sets = (vertexFormat & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  for (DWORD k = 0; k < sets; ++k) size += texCoordBytes[(vertexFormat >> (16 + 2 * k)) & 3];
  return size;
}

// Closing first drops any earlier buffers when Open is called again. If any pool fails, all of
// them are torn down.
int32_t D3D8VertexBufferManager_Open() {
  D3D8VertexBufferManager_Close();
  manager.formatPool = bamemory_FreeListCreate(sizeof(FormatEntry), 16, alignof(FormatEntry));
  manager.rangePool = bamemory_FreeListCreate(sizeof(FreeRange), 100, alignof(FreeRange));
  manager.bufferPool = bamemory_FreeListCreate(sizeof(BufferRecord), 100, alignof(BufferRecord));
  if (manager.formatPool == nullptr || manager.rangePool == nullptr || manager.bufferPool == nullptr) {
    D3D8VertexBufferManager_Close();
    return FALSE;
  }
  return TRUE;
}

// Works even when the manager was never opened, because each destroy is guarded and the final
// assignment nulls every pool.
void D3D8VertexBufferManager_Close() {
  while (FormatEntry* entry = manager.formats) {
    manager.formats = entry->next;
    freeFormat(entry);
  }
  if (manager.formatPool != nullptr) bamemory_FreeListDestroy(manager.formatPool);
  if (manager.rangePool != nullptr) bamemory_FreeListDestroy(manager.rangePool);
  if (manager.bufferPool != nullptr) bamemory_FreeListDestroy(manager.bufferPool);
  manager = {};
}

// Ranges are searched first fit in list order, and a new buffer is made only when none fits. size
// is in bytes, and the slot is cut from the front of the range.
int32_t D3D8VertexBufferManager_Create(DWORD vertexFormat, UINT size, IDirect3DVertexBuffer8** buffer,
                                       UINT* baseIndex) {
  const UINT vertexSize = D3D8VertexBufferManager_VertexSize(vertexFormat);
  if (manager.formatPool == nullptr || d3d8driver.device == nullptr || vertexSize == 0 || buffer == nullptr ||
      baseIndex == nullptr) {
    baerr_Record(PLUGIN_ID_WORLD, BAERR_INVALIDPARAM);
    return FALSE;
  }
  FormatEntry* entry = findFormat(vertexFormat);
  if (entry == nullptr) {
    entry = take<FormatEntry>(manager.formatPool);
    if (entry == nullptr) return FALSE;
    *entry = {vertexFormat, nullptr, nullptr, manager.formats};
    manager.formats = entry;
  }
  FreeRange* range = entry->freeRanges;
  while (range != nullptr && range->size < size) range = range->next;
  if (range == nullptr) {
    // For example, with 24-byte vertices, 131072 / 24 = 5461 vertices gives 131064 bytes. A
    // request of 200000 bytes gets a buffer of exactly 200000.
    const UINT wholeVertices = D3D8_MANAGED_BUFFER_SIZE / vertexSize * vertexSize;
    const UINT length = size > wholeVertices ? size : wholeVertices;
    range = take<FreeRange>(manager.rangePool);
    // The buffer record is taken only when a range record was taken, and the failure path returns
    // whichever records were taken.
    BufferRecord* record = range != nullptr ? take<BufferRecord>(manager.bufferPool) : nullptr;
    IDirect3DVertexBuffer8* made = nullptr;
    if (record == nullptr || d3d8driver.device->CreateVertexBuffer(length, D3DUSAGE_WRITEONLY, vertexFormat,
                                                                   D3DPOOL_MANAGED, &made) != D3D_OK) {
      if (record != nullptr) {
        baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_NOMEM, "Unable to create a managed vertex buffer.");
        badevice_FreeListFree(manager.bufferPool, record);
      }
      if (range != nullptr) badevice_FreeListFree(manager.rangePool, range);
      return FALSE;
    }
    *range = {0, length, made, nullptr, nullptr};
    pushRange(entry, range);
    *record = {made, entry->buffers};
    entry->buffers = record;
  }
  *buffer = range->buffer;
  *baseIndex = range->offset;
  // For example, with 32-byte vertices, a range at offset 0 of 131072 bytes serving 3200 bytes
  // returns base index 0 and is left at offset 100 with 127872 bytes.
  range->offset += size / vertexSize;
  range->size -= size;
  // A used-up range is removed, so first fit never hands out an empty range.
  if (range->size == 0) {
    unlinkRange(entry, range);
    badevice_FreeListFree(manager.rangePool, range);
  }
  return TRUE;
}

// Nothing happens when the manager is closed, the format is unknown or the buffer is not one the
// manager holds.
void D3D8VertexBufferManager_Destroy(DWORD vertexFormat, UINT size, IDirect3DVertexBuffer8* buffer, UINT baseIndex) {
  if (manager.formatPool == nullptr || buffer == nullptr) return;
  FormatEntry* entry = findFormat(vertexFormat);
  if (entry == nullptr || !holds(entry, buffer)) return;
  const UINT vertexSize = D3D8VertexBufferManager_VertexSize(vertexFormat);
  const uint64_t begin = static_cast<uint64_t>(baseIndex) * vertexSize;
  // A freed slot that touches an existing range grows that range. Otherwise it becomes a new range
  // of its own.
  FreeRange* merged = touching(entry, buffer, begin, begin + size, vertexSize, nullptr);
  if (merged == nullptr) {
    FreeRange* range = take<FreeRange>(manager.rangePool);
    // Without a record the slot stays out of use until close; nothing is corrupted.
    if (range == nullptr) return;
    *range = {baseIndex, size, buffer, nullptr, nullptr};
    pushRange(entry, range);
    return;
  }
  absorb(merged, begin, size, vertexSize);
  // The grown range may now close the gap to another one: fold it into that one.
  for (;;) {
    const uint64_t mergedBegin = static_cast<uint64_t>(merged->offset) * vertexSize;
    FreeRange* other = touching(entry, buffer, mergedBegin, mergedBegin + merged->size, vertexSize, merged);
    if (other == nullptr) break;
    absorb(other, mergedBegin, merged->size, vertexSize);
    unlinkRange(entry, merged);
    badevice_FreeListFree(manager.rangePool, merged);
    merged = other;
  }
}

// The full count is returned even when it exceeds capacity, so a call with capacity 0 (and no
// array written) reports how many ranges there are.
uint32_t D3D8VertexBufferManager_FreeRanges(DWORD vertexFormat, D3D8FreeRange* ranges, uint32_t capacity) {
  const FormatEntry* entry = manager.formatPool != nullptr ? findFormat(vertexFormat) : nullptr;
  uint32_t count = 0;
  for (const FreeRange* range = entry != nullptr ? entry->freeRanges : nullptr; range != nullptr;
       range = range->next) {
    if (count < capacity) ranges[count] = {range->buffer, range->offset, range->size};
    ++count;
  }
  return count;
}
