// The arena heap: a best-fit allocator with 32-byte headers over a memory
// block given to it; the resource arena runs over one.
#pragma once

#include <cstddef>
#include <cstdint>

struct ResHeapBlock;

// Placed at the start of the memory it manages.
struct ResHeap {
  ResHeapBlock* first;
  ResHeapBlock* freeHint;  // lowest free block, null when none
};

struct ResHeapBlock {
  ResHeap* heap;
  ResHeapBlock* next;
  ResHeapBlock* prev;
  uint32_t size;   // data bytes after the header
  uint32_t flags;  // bit 0: in use
};
static_assert(sizeof(ResHeapBlock) == 32);

struct ResHeapStats {
  uint32_t usedBytes;
  uint32_t freeBytes;
  uint32_t largestUsed;
  uint32_t largestFree;
  uint32_t smallestUsed;
  uint32_t smallestFree;
};

// The heap over [block, block + size), or null when less than 32 bytes of data remain.
ResHeap* resmem_Init(void* block, size_t size);
int32_t resmem_Close(ResHeap* heap);
void* resmem_Alloc(ResHeap* heap, size_t size);
void* resmem_Calloc(ResHeap* heap, size_t count, size_t size);
void* resmem_Realloc(void* data, size_t size);
void resmem_Free(void* data);
int32_t resmem_GetStats(const ResHeap* heap, ResHeapStats* stats);
