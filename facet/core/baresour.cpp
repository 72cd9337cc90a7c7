#include "facet/core/baresour.h"

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/resmem.h"

namespace {

struct ArenaGlobals {
  uint32_t arenaSize;
  size_t bytesInUse;
  size_t evictedFromCurrent;
  ResHeap* heap;
  void* block;
  LLLink listA;
  LLLink listB;
  LLLink* older;
  LLLink* current;
};

int32_t moduleOffset = -1;
bool arenaOpen = false;

ArenaGlobals* globals() { return badevice_Globals<ArenaGlobals>(moduleOffset); }

ResEntry* entryOf(LLLink* link) { return lllist_Owner<ResEntry>(link, offsetof(ResEntry, link)); }

void evict(ResEntry* entry) {
  if (entry->destroyNotify != nullptr) entry->destroyNotify(entry);
  if (entry->ownerRef != nullptr) *entry->ownerRef = nullptr;
  lllist_Remove(&entry->link);
  globals()->bytesInUse -= entry->size;
  resmem_Free(entry);
}

void evictAll(LLLink* list) {
  while (!lllist_Empty(list)) evict(entryOf(list->next));
}

// A block of `size` bytes with a heap over it, or nothing (size 0, failures).
bool buildHeap(ArenaGlobals* g, uint32_t size) {
  g->heap = nullptr;
  g->block = nullptr;
  if (size == 0) return true;
  g->block = bamemory_Malloc(size);
  if (g->block == nullptr) {
    g->arenaSize = 0;
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
    return false;
  }
  g->heap = resmem_Init(g->block, size);
  if (g->heap == nullptr) {
    bamemory_Free(g->block);
    g->block = nullptr;
    baerr_Record(PLUGIN_ID_CORE, BAERR_ARENAFULL);
    return false;
  }
  return true;
}

void releaseHeap(ArenaGlobals* g) {
  if (g->heap != nullptr) resmem_Close(g->heap);
  bamemory_Free(g->block);
  g->heap = nullptr;
  g->block = nullptr;
}

}  // namespace

const int32_t baresour_GlobalsSize = sizeof(ArenaGlobals);

void* baresour_ModuleOpen(void* instance, int32_t offset, int32_t) {
  moduleOffset = offset;
  ArenaGlobals* g = globals();
  g->arenaSize = badevice_engineInstance->resArenaSize;
  g->bytesInUse = 0;
  g->evictedFromCurrent = 0;
  lllist_Init(&g->listA);
  lllist_Init(&g->listB);
  g->current = &g->listA;
  g->older = &g->listB;
  if (!buildHeap(g, g->arenaSize)) return nullptr;
  arenaOpen = true;
  return instance;
}

void* baresour_ModuleClose(void* instance, int32_t, int32_t) {
  baresour_EmptyArena();
  releaseHeap(globals());
  arenaOpen = false;
  return instance;
}

ResEntry* baresour_AllocateEntry(void* owner, ResEntry** ownerRef, size_t size, ResEntryDestroyNotify destroyNotify) {
  ArenaGlobals* g = globals();
  for (;;) {
    void* memory = g->heap != nullptr ? resmem_Alloc(g->heap, sizeof(ResEntry) + size) : nullptr;
    if (memory != nullptr) {
      auto* entry = static_cast<ResEntry*>(memory);
      entry->size = size;
      entry->owner = owner;
      entry->ownerRef = ownerRef;
      entry->destroyNotify = destroyNotify;
      lllist_AddFront(g->current, &entry->link);
      g->bytesInUse += size;
      if (ownerRef != nullptr) *ownerRef = entry;
      return entry;
    }
    ResEntry* victim = nullptr;
    if (!lllist_Empty(g->older)) {
      victim = entryOf(g->older->prev);
    } else if (!lllist_Empty(g->current)) {
      victim = entryOf(g->current->prev);
      g->evictedFromCurrent += victim->size;
    } else {
      baerr_Record(PLUGIN_ID_CORE, BAERR_ARENAFULL);
      if (ownerRef != nullptr) *ownerRef = nullptr;
      return nullptr;
    }
    evict(victim);
  }
}

int32_t baresour_FreeEntry(ResEntry* entry) {
  if (entry->link.next == nullptr) {
    // Not made in the arena.
    if (entry->destroyNotify != nullptr) entry->destroyNotify(entry);
    if (entry->ownerRef != nullptr) *entry->ownerRef = nullptr;
    bamemory_Free(entry);
    return 1;
  }
  evict(entry);
  return 1;
}

ResEntry* baresour_UseEntry(ResEntry* entry) {
  if (entry->link.next == nullptr) return entry;  // not made in the arena
  lllist_Remove(&entry->link);
  lllist_AddFront(globals()->current, &entry->link);
  return entry;
}

void baresour_NewFrame() {
  ArenaGlobals* g = globals();
  // The older entries go behind this frame's; that list becomes the older one.
  LLLink* older = g->older;
  LLLink* current = g->current;
  if (!lllist_Empty(older)) {
    older->next->prev = current->prev;
    current->prev->next = older->next;
    older->prev->next = current;
    current->prev = older->prev;
    lllist_Init(older);
  }
  g->older = current;
  g->current = older;
  g->evictedFromCurrent = 0;
}

int32_t baresour_EmptyArena() {
  ArenaGlobals* g = globals();
  evictAll(g->older);
  evictAll(g->current);
  g->evictedFromCurrent = 0;
  return 1;
}

int32_t baresour_SetArenaSize(uint32_t size) {
  if (!arenaOpen) {
    badevice_engineInstance->resArenaSize = size;
    return 1;
  }
  ArenaGlobals* g = globals();
  g->arenaSize = size;
  baresour_EmptyArena();
  releaseHeap(g);
  return buildHeap(g, size) ? 1 : 0;
}

uint32_t baresour_GetArenaSize() { return arenaOpen ? globals()->arenaSize : badevice_engineInstance->resArenaSize; }

uint32_t baresour_GetArenaUsage() {
  ArenaGlobals* g = globals();
  size_t usage = g->evictedFromCurrent;
  for (LLLink* link = g->current->next; link != g->current; link = link->next) usage += entryOf(link)->size;
  return static_cast<uint32_t>(usage);
}
