// ListArray: a growable array of fixed-size entries in engine memory.
#include "facet/core/baplugin.h"

#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"

// Starts with room for 20 entries. If either allocation fails, BAERR_NOMEM is recorded and no
// partial list is left behind.
ListArray* balist_Create(int32_t entrySize) {
  auto* list = static_cast<ListArray*>(bamemory_Malloc(sizeof(ListArray)));
  if (list == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
    return nullptr;
  }
  list->data = bamemory_Malloc(static_cast<size_t>(entrySize) * 20);
  if (list->data == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
    bamemory_Free(list);
    return nullptr;
  }
  list->numEntries = 0;
  list->numAllocated = 20;
  list->entrySize = entrySize;
  return list;
}

// Reallocates to `capacity` entries. On failure the old data and count stay as they were and
// BAERR_NOMEM is recorded.
static bool balistGrow(ListArray* list, int32_t capacity) {
  void* grown = bamemory_Realloc(list->data, static_cast<size_t>(list->entrySize) * static_cast<size_t>(capacity));
  if (grown == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
    return false;
  }
  list->data = grown;
  list->numAllocated = capacity;
  return true;
}

// When full, the list grows by a quarter, so 20 entries become 25, then 31. The returned address
// can move when a later growth reallocates the data.
void* balist_AddEntry(ListArray* list) {
  if (list->numEntries >= list->numAllocated &&
      !balistGrow(list, list->numAllocated + list->numAllocated / 4)) {
    return nullptr;
  }
  return balist_GetEntry(list, list->numEntries++);
}

// Grows when the new count would reach capacity, by a quarter plus `count`. For example, 18
// entries in room for 20, adding 2, reach 20 and so grow the room to 27. Returns the first new
// entry; a count of zero or less returns null.
void* balist_AddEntries(ListArray* list, int32_t count) {
  if (count <= 0) return nullptr;
  if (list->numEntries + count >= list->numAllocated &&
      !balistGrow(list, list->numAllocated + list->numAllocated / 4 + count)) {
    return nullptr;
  }
  void* first = balist_GetEntry(list, list->numEntries);
  list->numEntries += count;
  return first;
}

// Shifts the later entries down one place, so the order is kept. An index out of range returns
// null and changes nothing.
ListArray* balist_RemoveEntry(ListArray* list, int32_t index) {
  if (index < 0 || index >= list->numEntries) return nullptr;
  auto* data = static_cast<char*>(list->data);
  std::memmove(data + static_cast<size_t>(index) * list->entrySize,
               data + static_cast<size_t>(index + 1) * list->entrySize,
               static_cast<size_t>(list->numEntries - index - 1) * list->entrySize);
  --list->numEntries;
  return list;
}

// An empty list gives null even though its buffer is still allocated.
void* balist_GetData(const ListArray* list) { return list->numEntries != 0 ? list->data : nullptr; }

// Keeps the allocation; only the count goes back to zero.
ListArray* balist_Empty(ListArray* list) {
  list->numEntries = 0;
  return list;
}

int32_t balist_GetCount(const ListArray* list) { return list->numEntries; }

void* balist_GetEntry(const ListArray* list, int32_t index) {
  return static_cast<char*>(list->data) + static_cast<size_t>(index) * list->entrySize;
}

int32_t balist_Destroy(ListArray* list) {
  bamemory_Free(list->data);
  bamemory_Free(list);
  return 1;
}

// Frees the list record and hands the buffer to the caller, who releases it with balist_FreeData.
// An empty list frees the buffer too and returns null.
void* balist_DetachData(ListArray* list) {
  void* data = list->data;
  const bool empty = list->numEntries == 0;
  bamemory_Free(list);
  if (empty) {
    bamemory_Free(data);
    return nullptr;
  }
  return data;
}

void balist_FreeData(void* data) { bamemory_Free(data); }
