/*
 * Runs a pipeline heap through a long, seeded random mix of allocations, frees and reallocations.
 * After every step it checks that no two live blocks overlap and that each block still holds the
 * byte it was filled with. Live records each block, and expectDisjointAndIntact compares every
 * pair of blocks and every byte. The heap starts at 4096 bytes, and the test expects its total
 * size to have grown past that.
 */
#include "facet/core/p2heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "facet/engine_fixture.h"

namespace {

// One outstanding block: where it starts, how many bytes were asked for, and the byte every one of
// them was set to.
struct Live {
  uint8_t* data;
  size_t size;
  uint8_t fill;
};

// Every live block keeps its own bytes and no two of them share an address.
void expectDisjointAndIntact(const std::vector<Live>& live, int step) {
  for (size_t i = 0; i < live.size(); ++i) {
    const Live& a = live[i];
    for (size_t j = i + 1; j < live.size(); ++j) {
      const Live& b = live[j];
      // Ranges are half-open, [data, data + size), so two blocks where one ends exactly where the
      // other starts count as apart.
      const bool apart = a.data + a.size <= b.data || b.data + b.size <= a.data;
      ASSERT_TRUE(apart) << "step " << step << ": blocks " << i << " and " << j << " overlap";
    }
    for (size_t k = 0; k < a.size; ++k) {
      ASSERT_EQ(a.data[k], a.fill) << "step " << step << ": block " << i << " byte " << k;
    }
  }
}

}  // namespace

using PipelineHeapTest = EngineTest;

// Allocations, frees and reallocations in a mixed order, sizes across the split threshold,
// in a heap small enough to grow.
TEST_F(PipelineHeapTest, SplittingAndCoalescingNeverHandsOutOverlappingBlocks) {
  PipelineHeap* heap = p2heap_Create(4096);
  ASSERT_NE(heap, nullptr);
  std::mt19937 random(20240611);
  std::uniform_int_distribution<size_t> sizes(1, 1500);
  std::vector<Live> live;
  uint8_t nextFill = 1;
  for (int step = 0; step < 1500; ++step) {
    // Out of ten, 0-4 allocate, 5-7 free and 8-9 reallocate. An empty list always allocates, so
    // free and realloc never pick from nothing.
    const unsigned action = random() % 10;
    if (action < 5 || live.empty()) {
      const size_t size = sizes(random);
      auto* data = static_cast<uint8_t*>(p2heap_Alloc(heap, size));
      ASSERT_NE(data, nullptr) << "step " << step;
      std::memset(data, nextFill, size);
      live.push_back({data, size, nextFill});
    } else if (action < 8) {
      const size_t index = random() % live.size();
      p2heap_Free(heap, live[index].data);
      live.erase(live.begin() + static_cast<ptrdiff_t>(index));
    } else {
      Live& block = live[random() % live.size()];
      const size_t size = sizes(random);
      auto* data = static_cast<uint8_t*>(p2heap_Realloc(heap, block.data, size));
      ASSERT_NE(data, nullptr) << "step " << step;
      // Only the shorter of the old and new lengths has to survive the reallocation.
      for (size_t k = 0; k < std::min(size, block.size); ++k) {
        ASSERT_EQ(data[k], block.fill) << "step " << step << ": reallocation lost byte " << k;
      }
      std::memset(data, nextFill, size);
      block = {data, size, nextFill};
    }
    // Fills run from 1 to 250 and wrap (250 % 250 + 1 gives 1), so zero never marks a block.
    nextFill = static_cast<uint8_t>(nextFill % 250 + 1);
    expectDisjointAndIntact(live, step);
    // An ASSERT inside the helper only returns from the helper, so this check is what stops the
    // loop after it fails.
    if (HasFatalFailure()) break;
  }
  EXPECT_GT(p2heap_TotalSize(heap), 4096u) << "the heap grew on the way";
  for (const Live& block : live) p2heap_Free(heap, block.data);
  p2heap_Destroy(heap);
}
