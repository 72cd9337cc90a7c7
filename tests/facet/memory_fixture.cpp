/*
 * Wraps the runtime allocators so that each new block raises liveBlocks and each non-null free
 * lowers it, while failIn counts down to one refused allocation.
 */
#include "facet/memory_fixture.h"

#include <cstdlib>

int64_t liveBlocks = 0;
int failIn = -1;

namespace {

// Short-circuit keeps a negative failIn unchanged; from 0 this call fails and failIn drops to -1,
// so every later call succeeds.
bool mayAllocate() { return failIn < 0 || failIn-- != 0; }

void* countedMalloc(size_t size) {
  void* p = mayAllocate() ? std::malloc(size) : nullptr;
  if (p != nullptr) ++liveBlocks;
  return p;
}

void countedFree(void* p) {
  if (p != nullptr) --liveBlocks;
  std::free(p);
}

void* countedRealloc(void* p, size_t size) {
  if (!mayAllocate()) return nullptr;
  void* q = std::realloc(p, size);
  // Resizing keeps the count; only a realloc from null makes a new block.
  if (p == nullptr && q != nullptr) ++liveBlocks;
  return q;
}

void* countedCalloc(size_t n, size_t size) {
  void* p = mayAllocate() ? std::calloc(n, size) : nullptr;
  if (p != nullptr) ++liveBlocks;
  return p;
}

}  // namespace

const MemoryFunctions countedMemory = {countedMalloc, countedFree, countedRealloc, countedCalloc};
