/*
 * Plugin registries give each added plugin a padded block inside objects of one struct, placed at
 * the struct's current size, and run the plugins' construct and copy callbacks in registration
 * order and their destruct callbacks in reverse. batkreg_Open must run first, because every entry
 * comes from one shared free list; batkreg_Close frees the entries of every registry seen and
 * restores each registry's original size. The batkbin functions size, write, read and skip one
 * extension chunk that holds a sub-chunk for each plugin, keyed by plugin ID. A growable array of
 * fixed-size entries, balist, is also defined here.
 */
#include "facet/core/baplugin.h"

#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bastream.h"

namespace {

// Shared by all registries. It is null before batkreg_Open and after batkreg_Close, and
// batkreg_AddPlugin returns -1 while it is null.
FreeList* entryFreeList = nullptr;
// Every registry that holds entries, so that term can give them all back.
PluginRegistry** knownRegistries = nullptr;
int32_t numKnownRegistries = 0;

// Used when a plugin gives no constructor or destructor. Returning the object unchanged lets the
// non-null check in batkreg_InitObject pass.
void* defaultConstructor(void* object, int32_t, int32_t) { return object; }
void* defaultCopy(void* dst, const void*, int32_t, int32_t) { return dst; }

// Rounds size up to a multiple of PLUGIN_DATA_ALIGN by masking. With an alignment of 8, a size of
// 13 becomes (13 + 7) & ~7 = 16.
int32_t padded(int32_t size) { return (size + PLUGIN_DATA_ALIGN - 1) & ~(PLUGIN_DATA_ALIGN - 1); }

// A registry already listed costs nothing. A new one grows the array by exactly one slot, so
// batkreg_Close can later reach every registry holding entries.
bool rememberRegistry(PluginRegistry* reg) {
  for (int32_t i = 0; i < numKnownRegistries; ++i) {
    if (knownRegistries[i] == reg) return true;
  }
  auto* grown = static_cast<PluginRegistry**>(
      bamemory_Realloc(knownRegistries, sizeof(PluginRegistry*) * static_cast<size_t>(numKnownRegistries + 1)));
  if (grown == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
    return false;
  }
  knownRegistries = grown;
  knownRegistries[numKnownRegistries++] = reg;
  return true;
}

// Walks the list in registration order and returns the first entry whose ID matches, or null.
PluginEntry* findEntry(const PluginRegistry* reg, uint32_t pluginID) {
  for (PluginEntry* entry = reg->firstRegEntry; entry != nullptr; entry = entry->next) {
    if (entry->pluginID == pluginID) return entry;
  }
  return nullptr;
}

}  // namespace

int32_t batkreg_Open() {
  entryFreeList = bamemory_FreeListCreate(sizeof(PluginEntry), 20, alignof(PluginEntry));
  return entryFreeList != nullptr ? 1 : 0;
}

// Each registry's sizeOfStruct goes back to origSizeOfStruct, so plugins added after a later
// batkreg_Open are laid out from the original struct size again.
void batkreg_Close() {
  for (int32_t i = 0; i < numKnownRegistries; ++i) {
    PluginRegistry* reg = knownRegistries[i];
    for (PluginEntry* entry = reg->firstRegEntry; entry != nullptr;) {
      PluginEntry* next = entry->next;
      badevice_FreeListFree(entryFreeList, entry);
      entry = next;
    }
    reg->sizeOfStruct = reg->origSizeOfStruct;
    reg->firstRegEntry = reg->lastRegEntry = nullptr;
  }
  bamemory_Free(knownRegistries);
  knownRegistries = nullptr;
  numKnownRegistries = 0;
  if (entryFreeList != nullptr) bamemory_FreeListDestroy(entryFreeList);
  entryFreeList = nullptr;
}

// Returns the offset of the plugin's block within each object of this registry, or -1. Adding is
// refused once any engine is open. A duplicate ID records an error but still returns the existing
// offset. A nonzero maxSizeOfStruct caps growth. Example: sizeOfStruct 64, size 13 and alignment 8
// give offset 64 and a new sizeOfStruct of 80.
int32_t batkreg_AddPlugin(PluginRegistry* reg, int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                          PluginObjectDestructor destructCB, PluginObjectCopy copyCB) {
  if (entryFreeList == nullptr) return -1;
  if (badevice_EngineGetOpenCount() != 0) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_PLUGINLATE);
    return -1;
  }
  if (size < 0) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
    return -1;
  }
  if (PluginEntry* existing = findEntry(reg, pluginID)) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_PLUGINLATE);
    return existing->offset;
  }
  if (reg->maxSizeOfStruct != 0 && reg->sizeOfStruct + padded(size) > reg->maxSizeOfStruct) return -1;
  // The registry is recorded before the entry is taken, so a successful add is always reachable
  // from batkreg_Close.
  if (!rememberRegistry(reg)) return -1;
  auto* entry = static_cast<PluginEntry*>(badevice_FreeListAlloc(entryFreeList));
  if (entry == nullptr) return -1;
  std::memset(entry, 0, sizeof(*entry));
  entry->offset = reg->sizeOfStruct;
  entry->size = size;
  entry->pluginID = pluginID;
  // Null callbacks are replaced here, so the object walks below can call each entry's callback
  // without a null check.
  entry->constructCB = constructCB != nullptr ? constructCB : defaultConstructor;
  entry->destructCB = destructCB != nullptr ? destructCB : defaultConstructor;
  entry->copyCB = copyCB != nullptr ? copyCB : defaultCopy;
  entry->parentRegistry = reg;
  entry->prev = reg->lastRegEntry;
  if (reg->lastRegEntry != nullptr) {
    reg->lastRegEntry->next = entry;
  } else {
    reg->firstRegEntry = entry;
  }
  reg->lastRegEntry = entry;
  reg->sizeOfStruct += padded(size);
  return entry->offset;
}

int32_t batkreg_GetPluginOffset(const PluginRegistry* reg, uint32_t pluginID) {
  const PluginEntry* entry = findEntry(reg, pluginID);
  return entry != nullptr ? entry->offset : -1;
}

// Works only while no plugin has been added, that is while sizeOfStruct still equals
// origSizeOfStruct; otherwise it returns 0. If a cap already exists and size is at least that cap,
// staticAlloc is set and the cap is left as it is. Otherwise the cap becomes the current size plus
// size.
int32_t batkreg_ReserveSpace(PluginRegistry* reg, int32_t size) {
  if (reg->sizeOfStruct != reg->origSizeOfStruct) return 0;
  if (reg->maxSizeOfStruct != 0 && size >= reg->maxSizeOfStruct) {
    reg->staticAlloc = 1;
  } else {
    reg->maxSizeOfStruct = reg->sizeOfStruct + size;
  }
  return 1;
}

// Constructors run in registration order. If one returns null, only the entries before it are
// destructed, newest first, and null is returned. The failing entry is not destructed.
const PluginRegistry* batkreg_InitObject(const PluginRegistry* reg, void* object) {
  for (PluginEntry* entry = reg->firstRegEntry; entry != nullptr; entry = entry->next) {
    if (entry->constructCB(object, entry->offset, entry->size) == nullptr) {
      for (PluginEntry* undo = entry->prev; undo != nullptr; undo = undo->prev) {
        undo->destructCB(object, undo->offset, undo->size);
      }
      return nullptr;
    }
  }
  return reg;
}

// Runs destructors in the reverse of construction order.
const PluginRegistry* batkreg_DeInitObject(const PluginRegistry* reg, void* object) {
  for (PluginEntry* entry = reg->lastRegEntry; entry != nullptr; entry = entry->prev) {
    entry->destructCB(object, entry->offset, entry->size);
  }
  return reg;
}

const PluginRegistry* batkreg_CopyObject(const PluginRegistry* reg, void* dst, const void* src) {
  for (PluginEntry* entry = reg->firstRegEntry; entry != nullptr; entry = entry->next) {
    entry->copyCB(dst, src, entry->offset, entry->size);
  }
  return reg;
}

// Stream callbacks attach only to a plugin already added. Without one, -1 is returned and nothing
// changes.
int32_t batkbin_RegisterPluginStream(PluginRegistry* reg, uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                     PluginDataChunkWriteCallBack writeCB, PluginDataChunkGetSizeCallBack getSizeCB) {
  PluginEntry* entry = findEntry(reg, pluginID);
  if (entry == nullptr) return -1;
  entry->readCB = readCB;
  entry->writeCB = writeCB;
  entry->getSizeCB = getSizeCB;
  return entry->offset;
}

int32_t batkbin_SetStreamAlwaysCallBack(PluginRegistry* reg, uint32_t pluginID,
                                        PluginDataChunkAlwaysCallBack alwaysCB) {
  PluginEntry* entry = findEntry(reg, pluginID);
  if (entry == nullptr) return -1;
  entry->alwaysCB = alwaysCB;
  return entry->offset;
}

int32_t batkbin_SetStreamRightsCallBack(PluginRegistry* reg, uint32_t pluginID,
                                        PluginDataChunkRightsCallBack rightsCB) {
  PluginEntry* entry = findEntry(reg, pluginID);
  if (entry == nullptr) return -1;
  entry->rightsCB = rightsCB;
  return entry->offset;
}

// remaining starts as the extension chunk's payload length. Each sub-chunk uses up one header plus
// its length, and a header or length larger than what is left is a read error. Sub-chunks with an
// unknown type, or with no reader, are skipped. Afterwards every alwaysCB runs, even for plugins
// that had no sub-chunk.
const PluginRegistry* batkbin_ReadDataChunks(const PluginRegistry* reg, Stream* stream, void* object) {
  uint32_t remaining = 0;
  if (!babinary_FindChunk(stream, CHUNK_EXTENSION, &remaining, nullptr)) return nullptr;
  while (remaining > 0) {
    uint32_t type = 0;
    uint32_t length = 0;
    // A sub-chunk must fit in what is left of the extension chunk.
    if (remaining < CHUNK_HEADER_SIZE) {
      baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
      return nullptr;
    }
    if (!babinary_ReadChunkHeader(stream, &type, &length, nullptr, nullptr)) return nullptr;
    remaining -= CHUNK_HEADER_SIZE;
    if (length > remaining) {
      baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
      return nullptr;
    }
    const PluginEntry* entry = findEntry(reg, type);
    if (entry != nullptr && entry->readCB != nullptr) {
      if (entry->readCB(stream, static_cast<int32_t>(length), object, entry->offset, entry->size) == nullptr) {
        return nullptr;
      }
    } else if (bastream_Skip(stream, length) == nullptr) {
      return nullptr;
    }
    // Deducted after the reader runs, so each reader is trusted to consume exactly length bytes.
    remaining -= length;
  }
  for (PluginEntry* entry = reg->firstRegEntry; entry != nullptr; entry = entry->next) {
    if (entry->alwaysCB != nullptr && entry->alwaysCB(object, entry->offset, entry->size) == nullptr) return nullptr;
  }
  return reg;
}

// Only plugins that can write count: a size without a writer would announce
// bytes that never come.
int32_t batkbin_GetDataChunksSize(const PluginRegistry* reg, const void* object) {
  int32_t total = 0;
  for (PluginEntry* entry = reg->firstRegEntry; entry != nullptr; entry = entry->next) {
    if (entry->getSizeCB == nullptr || entry->writeCB == nullptr) continue;
    const int32_t size = entry->getSizeCB(object, entry->offset, entry->size);
    if (size > 0) total += size + static_cast<int32_t>(CHUNK_HEADER_SIZE);
  }
  return total;
}

// The total is computed first so the extension header states the exact payload. The loop below
// uses the same filters as batkbin_GetDataChunksSize so the two agree. getSizeCB is called twice
// for each plugin and must return the same value both times.
const PluginRegistry* batkbin_WriteDataChunks(const PluginRegistry* reg, Stream* stream, const void* object) {
  const int32_t total = batkbin_GetDataChunksSize(reg, object);
  if (babinary_WriteChunkHeader(stream, CHUNK_EXTENSION, static_cast<uint32_t>(total), LIBRARY_VERSION,
                                LIBRARY_BUILD) == nullptr) {
    return nullptr;
  }
  for (PluginEntry* entry = reg->firstRegEntry; entry != nullptr; entry = entry->next) {
    if (entry->getSizeCB == nullptr || entry->writeCB == nullptr) continue;
    const int32_t size = entry->getSizeCB(object, entry->offset, entry->size);
    if (size <= 0) continue;
    if (babinary_WriteChunkHeader(stream, entry->pluginID, static_cast<uint32_t>(size), LIBRARY_VERSION,
                                  LIBRARY_BUILD) == nullptr ||
        entry->writeCB(stream, size, object, entry->offset, entry->size) == nullptr) {
      return nullptr;
    }
  }
  return reg;
}

// Performs the same bounds walk as batkbin_ReadDataChunks but ignores the sub-chunk types and runs
// no alwaysCB.
const PluginRegistry* batkbin_SkipDataChunks(const PluginRegistry* reg, Stream* stream) {
  uint32_t remaining = 0;
  if (!babinary_FindChunk(stream, CHUNK_EXTENSION, &remaining, nullptr)) return nullptr;
  while (remaining > 0) {
    uint32_t length = 0;
    if (remaining < CHUNK_HEADER_SIZE || !babinary_ReadChunkHeader(stream, nullptr, &length, nullptr, nullptr)) {
      return nullptr;
    }
    remaining -= CHUNK_HEADER_SIZE;
    if (length > remaining) {
      baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
      return nullptr;
    }
    if (bastream_Skip(stream, length) == nullptr) return nullptr;
    remaining -= length;
  }
  return reg;
}

// Returns null when the plugin is missing, has no rights callback, or its callback fails.
const PluginRegistry* batkbin_InvokeRightsCallBack(const PluginRegistry* reg, uint32_t pluginID, void* object,
                                                   uint32_t extraData) {
  const PluginEntry* entry = findEntry(reg, pluginID);
  if (entry == nullptr || entry->rightsCB == nullptr) return nullptr;
  return entry->rightsCB(object, entry->offset, entry->size, extraData) != nullptr ? reg : nullptr;
}

// Every list starts with room for 20 entries.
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

// A full list grows by a quarter of its capacity, for example 20 to 25 to 31. Pointers from
// earlier calls become invalid if realloc moves the buffer.
void* balist_AddEntry(ListArray* list) {
  if (list->numEntries >= list->numAllocated &&
      !balistGrow(list, list->numAllocated + list->numAllocated / 4)) {
    return nullptr;
  }
  return balist_GetEntry(list, list->numEntries++);
}

// Grows as soon as the new total reaches the capacity, adding a quarter plus count. Example: 18
// entries with capacity 20 and count 2 gives 20 >= 20, so capacity becomes 20 + 5 + 2 = 27.
// Returns the first of the new entries.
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

// The memmove shifts every later entry down one slot, keeping their order. Capacity is not
// reduced.
ListArray* balist_RemoveEntry(ListArray* list, int32_t index) {
  if (index < 0 || index >= list->numEntries) return nullptr;
  auto* data = static_cast<char*>(list->data);
  std::memmove(data + static_cast<size_t>(index) * list->entrySize,
               data + static_cast<size_t>(index + 1) * list->entrySize,
               static_cast<size_t>(list->numEntries - index - 1) * list->entrySize);
  --list->numEntries;
  return list;
}

// Returns null for an empty list even though its buffer still exists.
void* balist_GetData(const ListArray* list) { return list->numEntries != 0 ? list->data : nullptr; }

// Keeps the buffer and its capacity for reuse.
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

// Frees only the list header and hands the buffer to the caller, who frees it with
// balist_FreeData. For an empty list the buffer is freed here and null is returned.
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
