// The pipeline heap: a scratch allocator for cluster memory, reset (not
// freed) between executions; it only ever grows.
#pragma once

#include <cstddef>
#include <cstdint>

struct HeapBlockHeader;

struct HeapFreeEntry {
  size_t size;
  HeapBlockHeader* header;
};

struct HeapBlockHeader {
  HeapBlockHeader* prev;
  HeapBlockHeader* next;
  size_t size;
  HeapFreeEntry* freeEntry;  // null while allocated
};
static_assert(sizeof(HeapBlockHeader) == 32);

struct HeapSuperBlock {
  void* dataStart;
  size_t size;
  HeapSuperBlock* next;
};

struct PipelineHeap {
  size_t superBlockSize;
  HeapSuperBlock* head;
  HeapBlockHeader* firstBlock;
  HeapFreeEntry* freeEntries;
  uint32_t entriesAlloced;
  uint32_t entriesUsed;
  int32_t dirty;
};

PipelineHeap* p2heap_Create(size_t size);
void p2heap_Destroy(PipelineHeap* heap);
void* p2heap_Alloc(PipelineHeap* heap, size_t size);
void p2heap_Free(PipelineHeap* heap, void* data);
void* p2heap_Realloc(PipelineHeap* heap, void* data, size_t size);
void p2heap_Reset(PipelineHeap* heap);
// Total of all super block sizes.
size_t p2heap_TotalSize(const PipelineHeap* heap);
