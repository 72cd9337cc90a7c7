// Engine memory functions and free lists: fixed-size entries taken in blocks.
#pragma once

#include <cstddef>
#include <cstdint>

struct MemoryFunctions {
  void* (*malloc)(size_t size);
  void (*free)(void* block);
  void* (*realloc)(void* block, size_t size);
  void* (*calloc)(size_t count, size_t size);
};

// A block allocator of one entry size. Free entries sit on a stack; blocks are
// chained by their first word. Every free list is on one global list so that a
// lost device can give back wholly free blocks.
struct FreeList {
  void** stack;          // free entries, the top at stack[freeCount - 1]
  uint32_t freeCount;
  uint32_t stackCapacity;  // entries in all current blocks
  void* firstBlock;
  uint32_t blockSize;
  uint32_t entrySize;
  uint32_t alignMask;
  uint32_t entriesPerBlock;
  FreeList* next;
  FreeList* prev;
};

// Empties the global list of free lists and installs the caller's four
// functions, or the runtime library's when null. Returns 1.
int32_t bamemory_Open(const MemoryFunctions* functions);
void bamemory_Close();

FreeList* bamemory_FreeListCreate(uint32_t entrySize, uint32_t entriesPerBlock, uint32_t alignment);
int32_t bamemory_FreeListDestroy(FreeList* freeList);
void* bamemory_FreeListAlloc(FreeList* freeList);
FreeList* bamemory_FreeListFree(FreeList* freeList, void* entry);
// Bytes of wholly free blocks given back.
int32_t bamemory_FreeListPurge(FreeList* freeList);
int32_t bamemory_FreeListPurgeAll();
FreeList* bamemory_FreeListForAllUsed(FreeList* freeList, void (*callback)(void* entry, void* data), void* data);

// Engine allocation through the instance's memory functions.
void* bamemory_Malloc(size_t size);
void bamemory_Free(void* block);
void* bamemory_Realloc(void* block, size_t size);
void* bamemory_Calloc(size_t count, size_t size);

// Makes room for entry `index` of an array read from a stream whose count is only
// claimed: the array grows by doubling, from 256 entries, never past `count`, so a
// hostile count costs no more memory than the entries really read. False when
// memory runs out; the array is then as it was.
template <typename T>
bool bamemory_GrowForIndex(T** array, int32_t* capacity, int32_t index, int32_t count) {
  if (index < *capacity) return true;
  const int64_t doubled = *capacity == 0 ? 256 : int64_t{*capacity} * 2;
  const int32_t grown = static_cast<int32_t>(doubled < count ? doubled : count);
  void* block = bamemory_Realloc(*array, static_cast<size_t>(grown) * sizeof(T));
  if (block == nullptr) return false;
  *array = static_cast<T*>(block);
  *capacity = grown;
  return true;
}
