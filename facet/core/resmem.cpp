/*
 * Runs a heap over a memory region supplied by the caller. A ResHeap sits at the region's start,
 * and the rest is a chain of blocks in address order, each a 32-byte header followed by data sized
 * in multiples of 32. Allocation takes the smallest free block that fits, searching from freeHint,
 * and splits off any excess. Freeing merges the block with free neighbours. Realloc shrinks in
 * place, grows into a free successor, or moves the data. Each header records its heap, so Free and
 * Realloc need only the data pointer.
 */
#include "facet/core/resmem.h"

#include <cstring>

namespace {

constexpr size_t HEADER = sizeof(ResHeapBlock);
// A block is split only when more than 64 bytes would be left over. Sizes are multiples of 32, so
// the new block then has at least 64 data bytes: a 256-byte block asked for 160 splits into 160
// and 64, but asked for 192 it is handed over whole.
constexpr uint32_t SPLIT_MIN = 64;
constexpr uint32_t IN_USE = 1;

uintptr_t roundUp(uintptr_t v) { return (v + 31) & ~uintptr_t{31}; }

ResHeapBlock* headerOf(void* data) { return reinterpret_cast<ResHeapBlock*>(static_cast<uint8_t*>(data) - HEADER); }
void* dataOf(ResHeapBlock* block) { return reinterpret_cast<uint8_t*>(block) + HEADER; }
bool isFree(const ResHeapBlock* block) { return block != nullptr && !(block->flags & IN_USE); }

ResHeapBlock* nextFree(ResHeapBlock* from) {
  for (ResHeapBlock* b = from; b != nullptr; b = b->next) {
    if (isFree(b)) return b;
  }
  return nullptr;
}

void lowerHint(ResHeap* heap, ResHeapBlock* block) {
  if (heap->freeHint == nullptr || block < heap->freeHint) heap->freeHint = block;
}

// The following block joins `block`.
void absorbNext(ResHeapBlock* block) {
  ResHeapBlock* next = block->next;
  // When the absorbed block was the hint, the merged block now starts the lowest free space.
  if (block->heap->freeHint == next) block->heap->freeHint = block;
  block->size += next->size + static_cast<uint32_t>(HEADER);
  block->next = next->next;
  if (next->next != nullptr) next->next->prev = block;
}

// Cuts the data of `block` to `keep` bytes; the rest becomes a free block,
// which takes in a free block behind it.
ResHeapBlock* splitOff(ResHeapBlock* block, uint32_t keep) {
  auto* rest = reinterpret_cast<ResHeapBlock*>(static_cast<uint8_t*>(dataOf(block)) + keep);
  rest->heap = block->heap;
  rest->size = block->size - keep - static_cast<uint32_t>(HEADER);
  rest->flags = 0;
  rest->prev = block;
  rest->next = block->next;
  if (block->next != nullptr) block->next->prev = rest;
  block->next = rest;
  block->size = keep;
  if (isFree(rest->next)) absorbNext(rest);
  return rest;
}

bool roundedSize(size_t size, uint32_t* out) {
  // The cap keeps the rounded size within 32 bits; a size of 0 still takes one 32-byte unit.
  if (size > 0xFFFFFF00u) return false;
  *out = static_cast<uint32_t>(roundUp(size == 0 ? 1 : size));
  return true;
}

}  // namespace

ResHeap* resmem_Init(void* block, size_t size) {
  if (block == nullptr) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t first = roundUp(start + sizeof(ResHeap));
  const uintptr_t end = (start + size) & ~uintptr_t{31};
  // Needs room for one header and 32 data bytes. For example, 0x1000 bytes at 0x1000 with a
  // 16-byte ResHeap put the first block at 0x1020 and the end at 0x2000, which leaves 0xFC0 data
  // bytes.
  if (end < first + HEADER + 32) return nullptr;
  auto* heap = static_cast<ResHeap*>(block);
  auto* only = reinterpret_cast<ResHeapBlock*>(first);
  only->heap = heap;
  only->next = nullptr;
  only->prev = nullptr;
  only->size = static_cast<uint32_t>(end - first - HEADER);
  only->flags = 0;
  heap->first = only;
  heap->freeHint = only;
  return heap;
}

int32_t resmem_Close(ResHeap*) { return 1; }

void* resmem_Alloc(ResHeap* heap, size_t size) {
  uint32_t request = 0;
  if (heap == nullptr || !roundedSize(size, &request)) return nullptr;
  ResHeapBlock* best = nullptr;
  // No free block lies below freeHint, so the scan starts there; the strict comparison keeps the
  // first of equally small blocks.
  for (ResHeapBlock* b = heap->freeHint; b != nullptr; b = b->next) {
    if (isFree(b) && b->size >= request && (best == nullptr || b->size < best->size)) best = b;
  }
  if (best == nullptr) return nullptr;
  if (best->size - request > SPLIT_MIN) splitOff(best, request);
  best->flags |= IN_USE;
  // The hint moves on only when the taken block was the hint, and a remainder split off above it
  // is found by nextFree.
  if (heap->freeHint == best) heap->freeHint = nextFree(best->next);
  return dataOf(best);
}

void* resmem_Calloc(ResHeap* heap, size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  void* data = resmem_Alloc(heap, count * size);
  if (data != nullptr) std::memset(data, 0, count * size);
  return data;
}

void resmem_Free(void* data) {
  if (data == nullptr) return;
  ResHeapBlock* block = headerOf(data);
  ResHeap* heap = block->heap;
  block->flags &= ~IN_USE;
  // The hint is lowered before merging, so absorbNext can carry it back to the previous block when
  // that block absorbs this one.
  lowerHint(heap, block);
  if (isFree(block->prev)) {
    block = block->prev;
    absorbNext(block);
  }
  if (isFree(block->next)) absorbNext(block);
}

void* resmem_Realloc(void* data, size_t size) {
  uint32_t request = 0;
  if (data == nullptr || !roundedSize(size, &request)) return nullptr;
  ResHeapBlock* block = headerOf(data);
  ResHeap* heap = block->heap;
  if (request <= block->size) {
    if (block->size - request > SPLIT_MIN) lowerHint(heap, splitOff(block, request));
    return data;
  }
  const uint32_t growth = request - block->size;
  ResHeapBlock* next = block->next;
  // The free neighbour, header included, must cover the growth. Example: 64 data bytes followed by
  // a 256-byte free block, grown to 128, give growth 64 and a leftover of 64 + 256 + 32 - 128 =
  // 224, so the neighbour's header moves 64 bytes on and keeps 192 data bytes.
  if (isFree(next) && next->size + HEADER >= growth) {
    const bool wasHint = heap->freeHint == next;
    if (block->size + next->size + HEADER - request > SPLIT_MIN) {
      // The free neighbour shrinks into a block behind the new end.
      const ResHeapBlock moved = *next;
      auto* rest = reinterpret_cast<ResHeapBlock*>(static_cast<uint8_t*>(data) + request);
      *rest = moved;
      rest->size = moved.size - growth;
      block->next = rest;
      if (rest->next != nullptr) rest->next->prev = rest;
      block->size = request;
      if (wasHint) heap->freeHint = rest;
    } else {
      // Too little would be left to split, so the neighbour is absorbed whole and the hint moves
      // past it.
      if (wasHint) heap->freeHint = nextFree(next->next);
      block->size += next->size + static_cast<uint32_t>(HEADER);
      block->next = next->next;
      if (next->next != nullptr) next->next->prev = block;
    }
    return data;
  }
  // The copy is block->size bytes, which is all of the old data. When no block fits, null is
  // returned and the old block stays allocated.
  void* moved = resmem_Alloc(heap, request);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, data, block->size);
  resmem_Free(data);
  return moved;
}

int32_t resmem_GetStats(const ResHeap* heap, ResHeapStats* stats) {
  *stats = {0, 0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF};
  for (const ResHeapBlock* b = heap->first; b != nullptr; b = b->next) {
    if (b->flags & IN_USE) {
      stats->usedBytes += b->size;
      if (b->size > stats->largestUsed) stats->largestUsed = b->size;
      if (b->size < stats->smallestUsed) stats->smallestUsed = b->size;
    } else {
      stats->freeBytes += b->size;
      if (b->size > stats->largestFree) stats->largestFree = b->size;
      if (b->size < stats->smallestFree) stats->smallestFree = b->size;
    }
  }
  return 1;
}
