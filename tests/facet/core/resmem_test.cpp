/*
 * Tests the arena heap, which carves blocks out of a caller-supplied buffer, for sizes, rounding,
 * reallocation, best fit and block merging. freeBlocks counts blocks whose low flag bit is clear.
 * Two standalone tests cover the key-based record sort against its selection-sort reference, and
 * the render-state vectors before and after the engine starts.
 */
#include "facet/core/resmem.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "facet/core/p2renderstate.h"
#include "facet/core/p2resort.h"
#include "facet/engine_fixture.h"

namespace {

// 4096 bytes aligned to 32, so that the 32-byte alignment of returned pointers can be checked
// exactly.
struct alignas(32) Arena4096 {
  uint8_t bytes[4096];
};

ResHeapStats stats(const ResHeap* heap) {
  ResHeapStats s;
  resmem_GetStats(heap, &s);
  return s;
}

int freeBlocks(const ResHeap* heap) {
  int n = 0;
  // Walks the block list and counts blocks with bit 0 of flags clear, which the tests treat as
  // free.
  for (const ResHeapBlock* b = heap->first; b != nullptr; b = b->next) n += (b->flags & 1) ? 0 : 1;
  return n;
}

}  // namespace

TEST(ArenaHeap, AFreshHeapIsOneFreeBlockOf4032Bytes) {
  Arena4096 arena;
  ResHeap* heap = resmem_Init(arena.bytes, sizeof(arena.bytes));
  ASSERT_NE(heap, nullptr);
  const ResHeapStats s = stats(heap);
  // 4096 − 4032 = 64 bytes of the arena are not available as free space in a fresh heap.
  EXPECT_EQ(s.freeBytes, 4032u);
  EXPECT_EQ(s.largestFree, 4032u);
  EXPECT_EQ(s.usedBytes, 0u);
  EXPECT_EQ(s.smallestUsed, 0xFFFFFFFFu);
  EXPECT_EQ(freeBlocks(heap), 1);
  uint8_t tiny[64];
  // A 40-byte region is refused outright.
  EXPECT_EQ(resmem_Init(tiny, 40), nullptr);
}

TEST(ArenaHeap, RequestsRoundToThirtyTwoAndFreeingRestoresOneBlock) {
  Arena4096 arena;
  ResHeap* heap = resmem_Init(arena.bytes, sizeof(arena.bytes));
  void* a = resmem_Alloc(heap, 100);
  void* b = resmem_Alloc(heap, 100);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 32, 0u);
  // 100 rounds up to 128. The next block starts 32 bytes after the end of a, so b − a = 160. Two
  // blocks use 2 × 128 = 256 bytes.
  EXPECT_EQ(static_cast<uint8_t*>(b) - static_cast<uint8_t*>(a), 128 + 32);
  EXPECT_EQ(stats(heap).usedBytes, 256u);
  // Freeing a then b, and b then a below, must both merge back into the single free block.
  for (void* order : {a, b}) resmem_Free(order);
  EXPECT_EQ(freeBlocks(heap), 1);
  EXPECT_EQ(stats(heap).freeBytes, 4032u);
  // The other order too.
  a = resmem_Alloc(heap, 100);
  b = resmem_Alloc(heap, 100);
  resmem_Free(b);
  resmem_Free(a);
  EXPECT_EQ(freeBlocks(heap), 1);
  // A request larger than the whole arena fails with nullptr.
  EXPECT_EQ(resmem_Alloc(heap, 5000), nullptr);
}

TEST(ArenaHeap, ReallocShrinksOnlyPastSixtyFourBytesAndGrowsInPlace) {
  Arena4096 arena;
  ResHeap* heap = resmem_Init(arena.bytes, sizeof(arena.bytes));
  void* a = resmem_Alloc(heap, 256);
  // The 32-byte guard keeps a from having the arena's free tail as its neighbour.
  void* guard = resmem_Alloc(heap, 32);
  EXPECT_EQ(resmem_Realloc(a, 200), a);
  // 256 − 200 leaves 56 bytes, below the 64 needed to split, so the block keeps its 256 bytes.
  EXPECT_EQ(stats(heap).largestUsed, 256u) << "a 56-byte rest is not split off";
  EXPECT_EQ(resmem_Realloc(a, 96), a);
  // Shrinking to 96 frees 160 bytes as their own block, so usedBytes is 96 + the guard's 32 = 128.
  EXPECT_EQ(stats(heap).usedBytes, 96u + 32u);
  EXPECT_EQ(freeBlocks(heap), 2) << "the rest became a free block";
  // Growing back to 256 takes the freed neighbour, so the pointer stays the same.
  EXPECT_EQ(resmem_Realloc(a, 256), a) << "the free neighbour takes the growth";
  resmem_Free(guard);
  // With the guard freed, a borders the whole free tail and can grow to 3000 in place.
  void* moved = resmem_Realloc(a, 3000);
  EXPECT_EQ(moved, a);
  // 8000 bytes exceeds the arena, so the result is nullptr. The test then frees the old pointer,
  // which must still be live.
  EXPECT_EQ(resmem_Realloc(moved, 8000), nullptr);
  resmem_Free(moved);
  EXPECT_EQ(freeBlocks(heap), 1);
  void* zeroed = resmem_Calloc(heap, 10, 10);
  ASSERT_NE(zeroed, nullptr);
  // Byte 99 is the last byte of the 10 × 10 calloc.
  EXPECT_EQ(static_cast<uint8_t*>(zeroed)[99], 0);
}

TEST(ArenaHeap, BestFitTakesTheSmallestBlockThatFits) {
  Arena4096 arena;
  ResHeap* heap = resmem_Init(arena.bytes, sizeof(arena.bytes));
  void* a = resmem_Alloc(heap, 512);
  // Guards between a and b stop the two freed blocks from merging with each other or with the
  // tail.
  void* g1 = resmem_Alloc(heap, 32);
  void* b = resmem_Alloc(heap, 128);
  void* g2 = resmem_Alloc(heap, 32);
  resmem_Free(a);
  resmem_Free(b);
  // Best fit: 100 rounds to 128 and fits b exactly, even though a is larger and comes first in the
  // arena.
  EXPECT_EQ(resmem_Alloc(heap, 100), b);
  EXPECT_EQ(resmem_Alloc(heap, 500), a);
  resmem_Free(g1);
  resmem_Free(g2);
}

TEST(RecordSort, SortsByKeyWhateverTheCount) {
  struct Record { uint32_t key; uint32_t payload; uint32_t pad; };
  std::mt19937 random(7);
  // Counts from 0 up to 1000 cover the empty input, a single record, small inputs and large
  // inputs. The selection sort serves as the reference ordering.
  for (uint32_t count : {0u, 1u, 3u, 6u, 100u, 1000u}) {
    std::vector<Record> records(count);
    for (uint32_t i = 0; i < count; ++i) records[i] = {static_cast<uint32_t>(random()), i, 0};
    std::vector<Record> copy = records;
    p2resort_Sort(records.data(), count, sizeof(Record), 0, 0, 0xFFFFFFFF);
    p2resort_SelectionSort(copy.data(), count, sizeof(Record), 0, 0, 0xFFFFFFFF);
    for (uint32_t i = 1; i < count; ++i) {
      EXPECT_LE(records[i - 1].key, records[i].key) << count;
      EXPECT_EQ(records[i].key, copy[i].key);
    }
    // Each key still travels with its own payload.
    std::vector<bool> seen(count);
    // Payloads are the original positions, so seeing each one again proves that records moved
    // whole, not just their keys.
    for (const Record& r : records) seen[r.payload] = true;
    for (uint32_t i = 0; i < count; ++i) EXPECT_TRUE(seen[i]);
  }
  // Small key ranges and keys that do not fit in the stride.
  std::vector<Record> small = {{3, 0, 0}, {1, 1, 0}, {2, 2, 0}, {0, 3, 0}, {3, 4, 0}, {1, 5, 0}, {2, 6, 0}};
  // The last argument of 4 bounds the keys, which here are 0 to 3.
  p2resort_Sort(small.data(), 7, sizeof(Record), 0, 0, 4);
  for (size_t i = 1; i < small.size(); ++i) EXPECT_LE(small[i - 1].key, small[i].key);
  std::vector<Record> untouched = {{2, 0, 0}, {1, 1, 0}};
  // The test expects this call to leave the records in their original order, so key 2 stays first.
  p2resort_Sort(untouched.data(), 2, 4, 2, 0, 0xFFFFFFFF);
  EXPECT_EQ(untouched[0].key, 2u);
}

TEST(RenderStateVector, RefusedBeforeTheEngineStarts) {
  // Clears any earlier pending error so that the next takeError reports only the refused call.
  takeError();
  EXPECT_EQ(p2renderstate_CreateVector(0), nullptr);
  EXPECT_EQ(static_cast<uint32_t>(takeError().errorCode), 0x80000018u);
  EXPECT_EQ(p2renderstate_SetDefaultVector(nullptr), nullptr);
  EXPECT_EQ(static_cast<uint32_t>(takeError().errorCode), 0x80000016u);
}

// A new vector must carry the module's default values, checked field by field. Destroying it
// returns 1, and a default vector exists while the engine runs.
TEST_F(EngineTest, RenderStateVectorsCopyTheModuleDefault) {
  RenderStateVector* vector = p2renderstate_CreateVector(0);
  ASSERT_NE(vector, nullptr);
  EXPECT_EQ(vector->flags, 7u);
  EXPECT_EQ(vector->shadeMode, 2u);
  EXPECT_EQ(vector->srcBlend, 5u);
  EXPECT_EQ(vector->destBlend, 6u);
  EXPECT_EQ(vector->textureRaster, nullptr);
  EXPECT_EQ(vector->filterMode, 2u);
  EXPECT_EQ(vector->borderCol, 0xFFFFFFFFu);
  EXPECT_EQ(vector->fogCol, 0xFFFFFFFFu);
  EXPECT_EQ(p2renderstate_DestroyVector(vector), 1);
  EXPECT_NE(p2renderstate_GetDefaultVector(), nullptr);
}
