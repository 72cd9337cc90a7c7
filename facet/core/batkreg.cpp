// Plugin registries: the extension entries of each object type and the offsets of their data.
#include "facet/core/baplugin.h"

#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bastream.h"

namespace {

// Storage for every PluginEntry. batkreg_Open creates it and batkreg_Close destroys it; while it
// is null, AddPlugin refuses.
FreeList* entryFreeList = nullptr;
// Every registry that holds entries, so that term can give them all back.
PluginRegistry** knownRegistries = nullptr;
// The number of valid slots in knownRegistries. The array is grown by exactly one slot for each
// new registry.
int32_t numKnownRegistries = 0;

// Also serves as the default destructor. It returns the object unchanged, so it never makes
// InitObject fail.
void* defaultConstructor(void* object, int32_t, int32_t) { return object; }
void* defaultCopy(void* dst, const void*, int32_t, int32_t) { return dst; }

// Rounds up to a multiple of PLUGIN_DATA_ALIGN; the mask only works if that is a power of two.
// With an alignment of 4, a size of 5 becomes 8 and a size of 0 stays 0.
int32_t padded(int32_t size) { return (size + PLUGIN_DATA_ALIGN - 1) & ~(PLUGIN_DATA_ALIGN - 1); }

// A registry already in the list is not added twice. A failed grow records no-memory, and the
// caller then adds no plugin.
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

}  // namespace

// Linear search in registration order that returns the first entry with the ID; the registry must
// not be null.
PluginEntry* batkreg_FindEntry(const PluginRegistry* reg, uint32_t pluginID) {
  for (PluginEntry* entry = reg->firstRegEntry; entry != nullptr; entry = entry->next) {
    if (entry->pluginID == pluginID) return entry;
  }
  return nullptr;
}

int32_t batkreg_Open() {
  entryFreeList = bamemory_FreeListCreate(sizeof(PluginEntry), 20, alignof(PluginEntry));
  return entryFreeList != nullptr ? 1 : 0;
}

// Gives every entry back and restores each registry's size to the size of the bare struct, so
// plugins can be added again after the next Open. maxSizeOfStruct and staticAlloc are left
// unchanged.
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

int32_t batkreg_AddPlugin(PluginRegistry* reg, int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                          PluginObjectDestructor destructCB, PluginObjectCopy copyCB) {
  if (entryFreeList == nullptr) return -1;
  // Plugins can only be added while the engine has no open instances, because objects already made
  // were sized without the new data.
  if (badevice_EngineGetOpenCount() != 0) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_PLUGINLATE);
    return -1;
  }
  if (size < 0) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
    return -1;
  }
  // A duplicate ID records an error but still returns the existing entry's offset, not -1.
  if (PluginEntry* existing = batkreg_FindEntry(reg, pluginID)) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_PLUGINLATE);
    return existing->offset;
  }
  // The cap set by ReserveSpace applies here. For example, with sizeOfStruct 40 and a cap of 48, a
  // request whose padded size is 12 gets -1.
  if (reg->maxSizeOfStruct != 0 && reg->sizeOfStruct + padded(size) > reg->maxSizeOfStruct) return -1;
  // The registry is remembered before the entry is allocated. If that allocation fails, the
  // registry stays in the list and Close simply finds no entries in it.
  if (!rememberRegistry(reg)) return -1;
  auto* entry = static_cast<PluginEntry*>(badevice_FreeListAlloc(entryFreeList));
  if (entry == nullptr) return -1;
  std::memset(entry, 0, sizeof(*entry));
  entry->offset = reg->sizeOfStruct;
  entry->size = size;
  entry->pluginID = pluginID;
  // The defaults mean the later loops can call every callback without checking for null.
  entry->constructCB = constructCB != nullptr ? constructCB : defaultConstructor;
  entry->destructCB = destructCB != nullptr ? destructCB : defaultConstructor;
  entry->copyCB = copyCB != nullptr ? copyCB : defaultCopy;
  entry->parentRegistry = reg;
  // New entries go on the tail, so list order is registration order and offsets grow along the
  // list.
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
  const PluginEntry* entry = batkreg_FindEntry(reg, pluginID);
  return entry != nullptr ? entry->offset : -1;
}

// Only takes effect before any plugin is added; otherwise returns 0. With no cap, the cap becomes
// the current size plus `size` (struct 40 and 24 reserved give 64). When a cap already exists and
// `size` is at least that cap, the registry is marked static instead.
int32_t batkreg_ReserveSpace(PluginRegistry* reg, int32_t size) {
  if (reg->sizeOfStruct != reg->origSizeOfStruct) return 0;
  if (reg->maxSizeOfStruct != 0 && size >= reg->maxSizeOfStruct) {
    reg->staticAlloc = 1;
  } else {
    reg->maxSizeOfStruct = reg->sizeOfStruct + size;
  }
  return 1;
}

// Runs the constructors in registration order. If one fails, the earlier entries are destructed in
// reverse order and the failing entry is not.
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

const PluginRegistry* batkreg_DeInitObject(const PluginRegistry* reg, void* object) {
  // Runs the destructors in reverse registration order and ignores their results.
  for (PluginEntry* entry = reg->lastRegEntry; entry != nullptr; entry = entry->prev) {
    entry->destructCB(object, entry->offset, entry->size);
  }
  return reg;
}

const PluginRegistry* batkreg_CopyObject(const PluginRegistry* reg, void* dst, const void* src) {
  for (PluginEntry* entry = reg->firstRegEntry; entry != nullptr; entry = entry->next) {
    // Copies each plugin's data in registration order; copy results are ignored.
    entry->copyCB(dst, src, entry->offset, entry->size);
  }
  return reg;
}
