// Engine memory over the runtime library's that counts the blocks alive and can fail the n-th
// allocation from now: failIn = n lets n allocations (malloc, realloc or calloc) succeed and
// fails the next one; -1 fails none.
#pragma once

#include <cstdint>

#include "facet/core/bamemory.h"

extern int64_t liveBlocks;
extern int failIn;
extern const MemoryFunctions countedMemory;
