/*
 * Sends every engine allocation through the function table in the engine instance, which defaults
 * to the C runtime, and builds free lists on top of it. A free list carves blocks of aligned
 * entries, chains the blocks through their first word, and keeps free entries on a pointer stack
 * that grows by one block's worth for each new block. Every list also sits on a global ring, so
 * bamemory_FreeListPurgeAll can release blocks whose entries are all free. bamemory_Open must run
 * before any allocation.
 */
#include "facet/core/bamemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/badevice.h"

namespace {

// Sentinel of the global list of free lists.
FreeList globalLists = {nullptr, 0, 0, nullptr, 0, 0, 0, 0, &globalLists, &globalLists};

// A count times size that would pass SIZE_MAX returns null rather than a short block; a size of 0
// skips the check.
void* runtimeCalloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  void* block = std::malloc(count * size);
  if (block != nullptr) std::memset(block, 0, count * size);
  return block;
}

// Blocks link the next one through their first word; entries start after it.
void*& blockLink(void* block) { return *static_cast<void**>(block); }

// Entries start after the link word, rounded up to the alignment. With alignment 16 and 8-byte
// pointers, a block at 0x1000 has its first entry at 0x1010.
uintptr_t firstEntry(const FreeList* list, void* block) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(block) + sizeof(void*);
  return (start + list->alignMask) & ~static_cast<uintptr_t>(list->alignMask);
}

void unlinkGlobal(FreeList* list) {
  list->prev->next = list->next;
  list->next->prev = list->prev;
}

}  // namespace

void* bamemory_Malloc(size_t size) { return badevice_engineInstance->memoryFuncs.malloc(size); }
void bamemory_Free(void* block) { badevice_engineInstance->memoryFuncs.free(block); }
void* bamemory_Realloc(void* block, size_t size) { return badevice_engineInstance->memoryFuncs.realloc(block, size); }
void* bamemory_Calloc(size_t count, size_t size) { return badevice_engineInstance->memoryFuncs.calloc(count, size); }

// Empties the ring. A null table selects malloc, free, realloc and the overflow-checking calloc.
int32_t bamemory_Open(const MemoryFunctions* functions) {
  globalLists.next = globalLists.prev = &globalLists;
  if (functions != nullptr) {
    badevice_engineInstance->memoryFuncs = *functions;
  } else {
    badevice_engineInstance->memoryFuncs = {std::malloc, std::free, std::realloc, runtimeCalloc};
  }
  return 1;
}

void bamemory_Close() {}

// The mask arithmetic needs a power-of-two alignment; below 2 it becomes 1, and 0 entries per
// block becomes 1. A 20-byte entry at alignment 16 rounds up to 32 bytes. A block of 50 64-byte
// entries takes 50*64 + 15 + 8 = 3223 bytes with 8-byte pointers. The stack starts as a
// placeholder with capacity 0.
FreeList* bamemory_FreeListCreate(uint32_t entrySize, uint32_t entriesPerBlock, uint32_t alignment) {
  auto* list = static_cast<FreeList*>(bamemory_Malloc(sizeof(FreeList)));
  if (list == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
    return nullptr;
  }
  if (alignment < 2) alignment = 1;
  if (entriesPerBlock == 0) entriesPerBlock = 1;
  list->alignMask = alignment - 1;
  list->entrySize = (entrySize + list->alignMask) & ~list->alignMask;
  list->entriesPerBlock = entriesPerBlock;
  list->blockSize = list->entrySize * entriesPerBlock + list->alignMask + sizeof(void*);
  list->stack = static_cast<void**>(bamemory_Malloc(sizeof(void*)));
  if (list->stack == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
    bamemory_Free(list);
    return nullptr;
  }
  list->freeCount = 0;
  list->stackCapacity = 0;
  list->firstBlock = nullptr;
  list->next = globalLists.next;
  list->prev = &globalLists;
  globalLists.next->prev = list;
  globalLists.next = list;
  return list;
}

// Leaves the ring, then frees the stack, every block (entries still in use included) and the
// record.
int32_t bamemory_FreeListDestroy(FreeList* list) {
  bamemory_Free(list->stack);
  for (void* block = list->firstBlock; block != nullptr;) {
    void* next = blockLink(block);
    bamemory_Free(block);
    block = next;
  }
  unlinkGlobal(list);
  bamemory_Free(list);
  return 1;
}

// With no free entry, a new block is linked at the head and the stack is replaced by one larger by
// a block's worth. Nothing needs copying, because the old stack was empty. If either allocation
// fails, nothing changes and null is returned.
void* bamemory_FreeListAlloc(FreeList* list) {
  if (list->freeCount == 0) {
    void* block = bamemory_Malloc(list->blockSize);
    if (block == nullptr) {
      baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
      return nullptr;
    }
    const uint32_t capacity = list->stackCapacity + list->entriesPerBlock;
    auto* stack = static_cast<void**>(bamemory_Malloc(capacity * sizeof(void*)));
    if (stack == nullptr) {
      baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
      bamemory_Free(block);
      return nullptr;
    }
    bamemory_Free(list->stack);
    list->stack = stack;
    list->stackCapacity = capacity;
    blockLink(block) = list->firstBlock;
    list->firstBlock = block;
    // Push the highest entry first so that the lowest address ends on top.
    const uintptr_t first = firstEntry(list, block);
    // Entries are pushed in reverse: for 3 entries of size e from F, the stack holds F+2e, F+e, F,
    // and F is handed out first.
    for (uint32_t i = 0; i < list->entriesPerBlock; ++i) {
      list->stack[i] = reinterpret_cast<void*>(first + (list->entriesPerBlock - 1 - i) * uintptr_t{list->entrySize});
    }
    list->freeCount = list->entriesPerBlock;
  }
  return list->stack[--list->freeCount];
}

// Pushes without checks; there is room because each block added capacity for all of its entries.
FreeList* bamemory_FreeListFree(FreeList* list, void* entry) {
  list->stack[list->freeCount++] = entry;
  return list;
}

// Returns the bytes released, 0 when nothing is free. The free pointers are sorted by address, and
// then a bubble sort puts the block chain in address order too.
int32_t bamemory_FreeListPurge(FreeList* list) {
  if (list->freeCount == 0) return 0;
  std::sort(list->stack, list->stack + list->freeCount,
            [](void* a, void* b) { return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b); });
  // Sort the blocks by address too, so one walk of both finds the free blocks.
  bool swapped = true;
  while (swapped) {
    swapped = false;
    void** link = &list->firstBlock;
    while (*link != nullptr && blockLink(*link) != nullptr) {
      void* a = *link;
      void* b = blockLink(a);
      if (reinterpret_cast<uintptr_t>(b) < reinterpret_cast<uintptr_t>(a)) {
        blockLink(a) = blockLink(b);
        blockLink(b) = a;
        *link = b;
        swapped = true;
      }
      link = &blockLink(*link);
    }
  }
  int32_t freed = 0;
  uint32_t cursor = 0;
  const uint32_t perBlock = list->entriesPerBlock;
  void** link = &list->firstBlock;
  while (*link != nullptr) {
    void* block = *link;
    const uintptr_t first = firstEntry(list, block);
    const uintptr_t last = first + (perBlock - 1) * uintptr_t{list->entrySize};
    while (cursor < list->freeCount && reinterpret_cast<uintptr_t>(list->stack[cursor]) < first) ++cursor;
    // After the lower pointers are skipped, a block is wholly free when the next perBlock sorted
    // pointers run from its first entry to its last. Its entries then leave the stack, and the
    // capacity shrinks by one block. `continue` keeps the link in place, since it now holds the
    // next block.
    if (cursor + perBlock - 1 < list->freeCount && reinterpret_cast<uintptr_t>(list->stack[cursor]) == first &&
        reinterpret_cast<uintptr_t>(list->stack[cursor + perBlock - 1]) == last) {
      *link = blockLink(block);
      bamemory_Free(block);
      freed += static_cast<int32_t>(list->blockSize);
      std::memmove(list->stack + cursor, list->stack + cursor + perBlock,
                   (list->freeCount - cursor - perBlock) * sizeof(void*));
      list->freeCount -= perBlock;
      list->stackCapacity -= perBlock;
      continue;
    }
    link = &blockLink(block);
  }
  return freed;
}

// Purges each list on the ring and adds up the bytes released.
int32_t bamemory_FreeListPurgeAll() {
  int32_t total = 0;
  for (FreeList* list = globalLists.next; list != &globalLists; list = list->next) total += bamemory_FreeListPurge(list);
  return total;
}

// Calls back for each entry that is not on the free stack. The stack is searched once per entry,
// so the cost is the entry count times the free count.
FreeList* bamemory_FreeListForAllUsed(FreeList* list, void (*callback)(void* entry, void* data), void* data) {
  for (void* block = list->firstBlock; block != nullptr; block = blockLink(block)) {
    const uintptr_t first = firstEntry(list, block);
    for (uint32_t i = 0; i < list->entriesPerBlock; ++i) {
      void* entry = reinterpret_cast<void*>(first + i * uintptr_t{list->entrySize});
      if (std::find(list->stack, list->stack + list->freeCount, entry) == list->stack + list->freeCount) {
        callback(entry, data);
      }
    }
  }
  return list;
}
