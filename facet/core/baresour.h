// The resource arena: a fixed-size pool for data that can be rebuilt at any
// time. When it is full the oldest entries are evicted: their owners are
// notified and their references cleared, so they rebuild when next needed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "facet/core/batypes.h"

struct ResEntry;
using ResEntryDestroyNotify = void (*)(ResEntry* entry);

// Followed by the entry's data.
struct ResEntry {
  LLLink link;
  size_t size;
  void* owner;
  ResEntry** ownerRef;
  ResEntryDestroyNotify destroyNotify;
};

inline void* baresour_EntryData(ResEntry* entry) { return entry + 1; }

ResEntry* baresour_AllocateEntry(void* owner, ResEntry** ownerRef, size_t size, ResEntryDestroyNotify destroyNotify);
int32_t baresour_FreeEntry(ResEntry* entry);
// Marks an entry used this frame: it goes to the head of the in-use list, last in line for eviction.
ResEntry* baresour_UseEntry(ResEntry* entry);
void baresour_NewFrame();
int32_t baresour_EmptyArena();
int32_t baresour_SetArenaSize(uint32_t size);
uint32_t baresour_GetArenaSize();
uint32_t baresour_GetArenaUsage();

// Resource arena module (0x40B).
void* baresour_ModuleOpen(void* instance, int32_t offset, int32_t size);
void* baresour_ModuleClose(void* instance, int32_t offset, int32_t size);
extern const int32_t baresour_GlobalsSize;
