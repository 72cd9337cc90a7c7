// Vertex and pixel shaders with the records that let a reset create them again into the
// caller's handle.
#include "facet/core/bamemory.h"
#include "facet/driver/d3d8/d3d8_internal.h"

namespace {

D3D8Driver& g = d3d8driver;

// The free list is created on first use with perBlock records per block. A failed create or alloc
// returns false and leaves head unchanged; new records go to the front.
template <typename Record>
bool pushRecord(FreeList*& list, Record*& head, uint32_t perBlock, const Record& value) {
  if (list == nullptr) list = bamemory_FreeListCreate(sizeof(Record), perBlock, alignof(Record));
  if (list == nullptr) return false;
  auto* record = static_cast<Record*>(badevice_FreeListAlloc(list));
  if (record == nullptr) return false;
  *record = value;
  record->next = head;
  head = record;
  return true;
}

// Unlinks and frees the record whose handle variable holds `handle`.
template <typename Record>
void dropRecord(FreeList* list, Record*& head, DWORD handle) {
  // link points at the pointer that holds r, so unlinking the head or a later record is the same
  // single store. Records without a handle pointer are skipped, and only the first match is
  // removed.
  for (Record** link = &head; *link != nullptr; link = &(*link)->next) {
    Record* r = *link;
    if (r->handle != nullptr && *r->handle == handle) {
      *link = r->next;
      badevice_FreeListFree(list, r);
      return;
    }
  }
}

// Deletes every recorded shader the device holds and zeroes its handle; the records stay.
template <typename Record, typename Delete>
void releaseRecords(Record* head, Delete deleteShader) {
  // The records stay, with their handles reading 0, which is what the Restore functions look for
  // to create each shader again.
  for (Record* r = head; r != nullptr; r = r->next) {
    if (*r->handle != 0) deleteShader(*r->handle);
    *r->handle = 0;
  }
}

// The device's answer to a delete; the record goes and the cache forgets the handle.
template <typename Record>
int32_t forget(HRESULT deleted, FreeList* list, Record*& head, DWORD& cache, DWORD handle) {
  // The record is dropped and the cache forgets the handle even when the device refused the
  // delete; only the return value reports the refusal.
  dropRecord(list, head, handle);
  if (cache == handle) cache = D3D8_UNSET;
  return deleted == D3D_OK;
}

// With a device, the shaders are deleted first; without one, the handles are only zeroed. Every
// record is freed and the free list destroyed, so the next create builds a new list.
template <typename Record, typename Delete>
void destroyRecords(FreeList*& list, Record*& head, Delete deleteShader) {
  if (g.device != nullptr) releaseRecords(head, deleteShader);
  while (Record* r = head) {
    *r->handle = 0;
    head = r->next;
    badevice_FreeListFree(list, r);
  }
  if (list != nullptr) bamemory_FreeListDestroy(list);
  list = nullptr;
}

}  // namespace

// The record keeps the caller's declaration, function and handle pointers as given, so after a
// reset the shader is created from the same data into the same variable.
int32_t d3d8device_CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage) {
  if (handle == nullptr || g.device->CreateVertexShader(declaration, function, handle, usage) != D3D_OK) return FALSE;
  g.vertexShader = D3D8_UNSET;
  // Vertex-shader records are allocated 50 per free-list block.
  if (!pushRecord(g.vertexShaderFreeList, g.vertexShaders, 50,
                  D3D8VertexShaderRecord{declaration, function, handle, usage, nullptr})) {
    // A shader no record keeps could not come back after a reset.
    g.device->DeleteVertexShader(*handle);
    *handle = 0;
    return FALSE;
  }
  return TRUE;
}

int32_t d3d8device_DeleteVertexShader(DWORD handle) {
  return forget(g.device->DeleteVertexShader(handle), g.vertexShaderFreeList, g.vertexShaders, g.vertexShader,
                handle);
}

int32_t d3d8device_SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) {
  return g.device->SetVertexShaderConstant(reg, data, count) == D3D_OK;
}

// Pixel shaders follow the vertex path, with records allocated 40 per block.
int32_t d3d8device_CreatePixelShader(const DWORD* function, DWORD* handle) {
  if (handle == nullptr || g.device->CreatePixelShader(function, handle) != D3D_OK) return FALSE;
  if (!pushRecord(g.pixelShaderFreeList, g.pixelShaders, 40, D3D8PixelShaderRecord{function, handle, nullptr})) {
    g.device->DeletePixelShader(*handle);
    *handle = 0;
    return FALSE;
  }
  return TRUE;
}

int32_t d3d8device_DeletePixelShader(DWORD handle) {
  return forget(g.device->DeletePixelShader(handle), g.pixelShaderFreeList, g.pixelShaders, g.pixelShader, handle);
}

int32_t d3d8device_SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) {
  return g.device->SetPixelShaderConstant(reg, data, count) == D3D_OK;
}

void d3d8device_ReleaseVertexShaders() {
  releaseRecords(g.vertexShaders, [](DWORD h) { g.device->DeleteVertexShader(h); });
}

void d3d8device_ReleasePixelShaders() {
  releaseRecords(g.pixelShaders, [](DWORD h) { g.device->DeletePixelShader(h); });
}

// Only records whose handle is 0 are created again; the first failure returns FALSE and leaves the
// remaining handles at 0.
int32_t d3d8device_RestoreVertexShaders() {
  for (D3D8VertexShaderRecord* r = g.vertexShaders; r != nullptr; r = r->next) {
    if (*r->handle != 0) continue;
    if (g.device->CreateVertexShader(r->declaration, r->function, r->handle, r->usage) != D3D_OK) return FALSE;
  }
  return TRUE;
}

int32_t d3d8device_RestorePixelShaders() {
  for (D3D8PixelShaderRecord* r = g.pixelShaders; r != nullptr; r = r->next) {
    if (*r->handle != 0) continue;
    if (g.device->CreatePixelShader(r->function, r->handle) != D3D_OK) return FALSE;
  }
  return TRUE;
}

void d3d8device_DestroyVertexShaders() {
  destroyRecords(g.vertexShaderFreeList, g.vertexShaders, [](DWORD h) { g.device->DeleteVertexShader(h); });
}

void d3d8device_DestroyPixelShaders() {
  destroyRecords(g.pixelShaderFreeList, g.pixelShaders, [](DWORD h) { g.device->DeletePixelShader(h); });
}
