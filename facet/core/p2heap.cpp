/*
 * Manages the pipeline heap as a chain of super blocks, each laid out as a doubly linked list of
 * headed blocks between two zero-size sentinels. Free blocks are also listed in an unordered array
 * of free entries; a free header points back at its entry, and an allocated header's entry pointer
 * is null, which is how each function tells free from used. Allocation splits off any remainder of
 * 256 bytes or more, freeing merges with free neighbours, and reset lays every super block out
 * afresh without releasing memory.
 */
#include "facet/core/p2heap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"

namespace {

constexpr size_t HEADER = sizeof(HeapBlockHeader);
constexpr size_t SPLIT_MIN = 256;
constexpr uint32_t ENTRY_GROWTH = 8;

// Rounds up to a multiple of 32, so 33 becomes 64; with 32-byte headers this keeps block data
// 32-aligned.
size_t round32(size_t size) { return (size + 31) & ~size_t{31}; }

void* dataOf(HeapBlockHeader* header) { return header + 1; }
HeapBlockHeader* headerOf(void* data) { return static_cast<HeapBlockHeader*>(data) - 1; }

// Adds eight slots; on failure it records out-of-memory and leaves the heap unchanged.
bool growEntries(PipelineHeap* heap) {
  const uint32_t capacity = heap->entriesAlloced + ENTRY_GROWTH;
  auto* entries =
      static_cast<HeapFreeEntry*>(bamemory_Realloc(heap->freeEntries, capacity * sizeof(HeapFreeEntry)));
  if (entries == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
    return false;
  }
  heap->freeEntries = entries;
  heap->entriesAlloced = capacity;
  // The array may have moved: every free block points at its entry again.
  for (uint32_t i = 0; i < heap->entriesUsed; ++i) entries[i].header->freeEntry = &entries[i];
  return true;
}

bool addEntry(PipelineHeap* heap, HeapBlockHeader* header) {
  if (heap->entriesUsed == heap->entriesAlloced && !growEntries(heap)) return false;
  HeapFreeEntry* entry = &heap->freeEntries[heap->entriesUsed++];
  entry->size = header->size;
  entry->header = header;
  header->freeEntry = entry;
  return true;
}

// Removes in constant time by moving the last entry into the vacated slot, so entry order is not
// kept; the removed header is marked allocated.
void removeEntry(PipelineHeap* heap, HeapFreeEntry* entry) {
  HeapFreeEntry* last = &heap->freeEntries[heap->entriesUsed - 1];
  entry->header->freeEntry = nullptr;
  if (entry != last) {
    *entry = *last;
    entry->header->freeEntry = entry;
  }
  --heap->entriesUsed;
}

// Start sentinel, one free block, end sentinel; returns the free block.
HeapBlockHeader* layOut(HeapSuperBlock* block) {
  // Sentinels have size 0 and a null entry, so they look allocated and stop merging at super block
  // edges; the free block gets the size less three headers, so 1024 leaves 928.
  auto* start = static_cast<HeapBlockHeader*>(block->dataStart);
  auto* free = start + 1;
  auto* end = reinterpret_cast<HeapBlockHeader*>(reinterpret_cast<uint8_t*>(block->dataStart) + block->size - HEADER);
  *start = {nullptr, free, 0, nullptr};
  *free = {start, end, block->size - 3 * HEADER, nullptr};
  *end = {free, nullptr, 0, nullptr};
  return free;
}

HeapBlockHeader* startOf(HeapSuperBlock* block) { return static_cast<HeapBlockHeader*>(block->dataStart); }
HeapBlockHeader* endOf(HeapSuperBlock* block) {
  return reinterpret_cast<HeapBlockHeader*>(reinterpret_cast<uint8_t*>(block->dataStart) + block->size - HEADER);
}

// The 127 extra bytes let dataStart be rounded up to the next 128-byte boundary past the
// HeapSuperBlock record, which sits at the start of the allocation that Destroy frees.
HeapSuperBlock* newSuperBlock(size_t size) {
  void* memory = bamemory_Malloc(size + sizeof(HeapSuperBlock) + 127);
  if (memory == nullptr) return nullptr;
  auto* block = static_cast<HeapSuperBlock*>(memory);
  const uintptr_t data = (reinterpret_cast<uintptr_t>(block + 1) + 127) & ~uintptr_t{127};
  block->dataStart = reinterpret_cast<void*>(data);
  block->size = size;
  block->next = nullptr;
  return block;
}

// A leftover of 256 bytes or more becomes a free block right after the requested bytes and reuses
// the old entry slot: 928 asked for 64 keeps 64 and leaves 928 - 64 - 32 = 832 free. A smaller
// leftover stays inside the allocation and the entry is removed.
void* takeBlock(PipelineHeap* heap, HeapFreeEntry* entry, size_t request) {
  HeapBlockHeader* header = entry->header;
  if (header->size - request >= SPLIT_MIN) {
    auto* rest = reinterpret_cast<HeapBlockHeader*>(static_cast<uint8_t*>(dataOf(header)) + request);
    rest->prev = header;
    rest->next = header->next;
    header->next->prev = rest;
    header->next = rest;
    rest->size = header->size - request - HEADER;
    header->size = request;
    entry->header = rest;
    entry->size = rest->size;
    rest->freeEntry = entry;
    header->freeEntry = nullptr;
  } else {
    removeEntry(heap, entry);
  }
  // Cleared only by p2heap_Reset.
  heap->dirty = 1;
  return dataOf(header);
}

}  // namespace

// Counts data areas only, not the HeapSuperBlock records or alignment padding.
size_t p2heap_TotalSize(const PipelineHeap* heap) {
  size_t total = 0;
  for (const HeapSuperBlock* b = heap->head; b != nullptr; b = b->next) total += b->size;
  return total;
}

PipelineHeap* p2heap_Create(size_t size) {
  if (size < 1024) size = 1024;
  auto* heap = static_cast<PipelineHeap*>(bamemory_Malloc(sizeof(PipelineHeap)));
  if (heap == nullptr) return nullptr;
  std::memset(heap, 0, sizeof(*heap));
  heap->superBlockSize = round32(size);
  heap->head = newSuperBlock(heap->superBlockSize);
  if (heap->head == nullptr) {
    bamemory_Free(heap);
    return nullptr;
  }
  heap->firstBlock = startOf(heap->head);
  if (!addEntry(heap, layOut(heap->head))) {
    bamemory_Free(heap->head);
    bamemory_Free(heap);
    return nullptr;
  }
  return heap;
}

// The super blocks go with it, so every pointer the heap handed out becomes invalid.
void p2heap_Destroy(PipelineHeap* heap) {
  if (heap == nullptr) return;
  bamemory_Free(heap->freeEntries);
  for (HeapSuperBlock* b = heap->head; b != nullptr;) {
    HeapSuperBlock* next = b->next;
    bamemory_Free(b);
    b = next;
  }
  bamemory_Free(heap);
}

void* p2heap_Alloc(PipelineHeap* heap, size_t size) {
  // A zero size is treated as one byte and still gets a 32-byte block.
  const size_t request = round32(size == 0 ? 1 : size);
  // Scans the newest entries first and takes the first that fits, not the smallest.
  for (uint32_t i = heap->entriesUsed; i-- > 0;) {
    if (heap->freeEntries[i].size >= request) return takeBlock(heap, &heap->freeEntries[i], request);
  }
  const size_t before = p2heap_TotalSize(heap);
  // The configured size, or the request plus the three headers when that is bigger.
  const size_t grown = request + 3 * HEADER > heap->superBlockSize ? request + 3 * HEADER : heap->superBlockSize;
  HeapSuperBlock* block = newSuperBlock(grown);
  if (block == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
    return nullptr;
  }
  HeapBlockHeader* free = layOut(block);
  if (!addEntry(heap, free)) {
    bamemory_Free(block);
    return nullptr;
  }
  // The new super block's blocks follow the previous head's.
  HeapBlockHeader* previousEnd = endOf(heap->head);
  previousEnd->next = startOf(block);
  startOf(block)->prev = previousEnd;
  // The new block becomes the head of the super block list.
  block->next = heap->head;
  heap->head = block;
  char diagnostic[64];
  // Printed only when a debug environment variable is set.
  std::snprintf(diagnostic, sizeof(diagnostic), "Heap resized from %zu to %zu bytes", before, before + grown);
  if (std::getenv("TIDEWAKE_DEBUG") != nullptr) std::fprintf(stderr, "%s\n", diagnostic);
  return takeBlock(heap, free->freeEntry, request);
}

// Merges with free neighbours: both free fold into the previous block and drop the next one's
// entry; only the next free hands its entry to this header; only the previous free just grows it;
// otherwise a new entry is added. Each merge adds the absorbed headers' 32 bytes.
void p2heap_Free(PipelineHeap* heap, void* data) {
  if (data == nullptr) return;
  HeapBlockHeader* header = headerOf(data);
  HeapBlockHeader* prev = header->prev;
  HeapBlockHeader* next = header->next;
  const bool prevFree = prev != nullptr && prev->freeEntry != nullptr;
  const bool nextFree = next != nullptr && next->freeEntry != nullptr;
  if (prevFree && nextFree) {
    prev->size += header->size + next->size + 2 * HEADER;
    prev->next = next->next;
    if (next->next != nullptr) next->next->prev = prev;
    removeEntry(heap, next->freeEntry);
    prev->freeEntry->size = prev->size;
  } else if (nextFree) {
    header->size += next->size + HEADER;
    header->next = next->next;
    if (next->next != nullptr) next->next->prev = header;
    HeapFreeEntry* entry = next->freeEntry;
    entry->header = header;
    entry->size = header->size;
    header->freeEntry = entry;
  } else if (prevFree) {
    prev->size += header->size + HEADER;
    prev->next = next;
    if (next != nullptr) next->prev = prev;
    prev->freeEntry->size = prev->size;
  } else {
    addEntry(heap, header);
  }
}

void* p2heap_Realloc(PipelineHeap* heap, void* data, size_t size) {
  if (data == nullptr) return p2heap_Alloc(heap, size);
  const size_t request = round32(size == 0 ? 1 : size);
  HeapBlockHeader* header = headerOf(data);
  const size_t old = header->size;
  if (request <= old) {
    // Shrinking by less than 256 bytes keeps the block as it is.
    if (old - request < SPLIT_MIN) return data;
    // Carve the tail off as a free block of its own.
    if (heap->entriesUsed == heap->entriesAlloced && !growEntries(heap)) return data;
    auto* rest = reinterpret_cast<HeapBlockHeader*>(static_cast<uint8_t*>(data) + request);
    rest->prev = header;
    rest->next = header->next;
    header->next->prev = rest;
    header->next = rest;
    rest->size = old - request - HEADER;
    // A null entry makes the tail look allocated, so p2heap_Free can merge it with a free
    // successor.
    rest->freeEntry = nullptr;
    header->size = request;
    p2heap_Free(heap, dataOf(rest));
    return data;
  }
  const size_t delta = request - old;
  HeapBlockHeader* next = header->next;
  // Grows in place when the next block is free and its bytes plus its header cover the extra size.
  if (next != nullptr && next->freeEntry != nullptr && next->size + HEADER >= delta) {
    if (old + next->size + HEADER - request >= SPLIT_MIN) {
      // The header is copied out first because its new place can overlap the old. With old 64,
      // request 128 and a free 832 next, the free header moves to data + 128 with size 768.
      const HeapBlockHeader moved = *next;
      auto* rest = reinterpret_cast<HeapBlockHeader*>(static_cast<uint8_t*>(data) + request);
      *rest = moved;
      rest->size = moved.size - delta;
      rest->freeEntry->header = rest;
      rest->freeEntry->size = rest->size;
      if (rest->next != nullptr) rest->next->prev = rest;
      header->next = rest;
    } else {
      // A leftover under 256 bytes is absorbed whole.
      removeEntry(heap, next->freeEntry);
      header->size += next->size + HEADER;
      header->next = next->next;
      if (next->next != nullptr) next->next->prev = header;
      return data;
    }
    header->size = request;
    return data;
  }
  // On failure this returns null and the original block stays valid.
  void* moved = p2heap_Alloc(heap, request);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, data, old);
  p2heap_Free(heap, data);
  return moved;
}

// Every earlier allocation becomes invalid; each super block is again one free block, and end
// sentinels are linked to the next start in list order.
void p2heap_Reset(PipelineHeap* heap) {
  heap->entriesUsed = 0;
  HeapBlockHeader* previousEnd = nullptr;
  for (HeapSuperBlock* b = heap->head; b != nullptr; b = b->next) {
    HeapBlockHeader* free = layOut(b);
    free->freeEntry = nullptr;
    addEntry(heap, free);
    if (previousEnd != nullptr) {
      previousEnd->next = startOf(b);
      startOf(b)->prev = previousEnd;
    }
    previousEnd = endOf(b);
  }
  heap->firstBlock = startOf(heap->head);
  heap->dirty = 0;
}
