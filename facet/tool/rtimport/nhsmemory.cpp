// The world build's own memory: its scope and the scratch blocks of the per-sector temporaries
// (the build sectors' slots are nhsutil.cpp's). Under the address sanitizer what is not handed
// out is poisoned, so a use past a scratch block's asked-for size or after it was given back
// is still caught.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/tool/rtimport/nhsbuild.h"

namespace {

// A block of build sectors starts with the next block and its own size (nhsutil.cpp's slots).
void*& link(void* at) { return *static_cast<void**>(at); }

ScratchBlock* scratchOf(Scratch kind) {
  BuildMemory* m = nhs_Toolkit().memory;
  return m != nullptr ? &m->scratch[static_cast<int32_t>(kind)] : nullptr;
}

// Hands out the block's first `bytes`; only they are open to the sanitizer.
void* lend(ScratchBlock& s, size_t bytes) {
  s.lent = true;
  s.lentBytes = bytes;
  ASAN_POISON_MEMORY_REGION(s.block, s.room);
  ASAN_UNPOISON_MEMORY_REGION(s.block, bytes);
  return s.block;
}

}  // namespace

BuildMemoryScope::BuildMemoryScope() : previous_(nhs_Toolkit().memory) { nhs_Toolkit().memory = &memory_; }

BuildMemoryScope::~BuildMemoryScope() {
  ImportToolkit& t = nhs_Toolkit();
  // Keys an enumeration left in the scratch go with it.
  if (t.quantile.keys != nullptr && nhs_IsScratch(Scratch::quantileKeys, t.quantile.keys)) t.quantile = {};
  t.memory = previous_;
  for (ScratchBlock& s : memory_.scratch) {
    ASAN_UNPOISON_MEMORY_REGION(s.block, s.room);
    bamemory_Free(s.block);
  }
  for (void* block = memory_.sectorBlocks; block != nullptr;) {
    void* next = link(block);
    ASAN_UNPOISON_MEMORY_REGION(block, static_cast<size_t*>(block)[1]);
    bamemory_Free(block);
    block = next;
  }
}

void* nhs_ScratchTake(Scratch kind, size_t bytes) {
  ScratchBlock* s = scratchOf(kind);
  if (s == nullptr || s->lent) return nhs_Malloc(bytes);
  if (bytes > s->room || s->block == nullptr) {
    const size_t room = bytes > 2 * s->room ? bytes : 2 * s->room;
    ASAN_UNPOISON_MEMORY_REGION(s->block, s->room);
    bamemory_Free(s->block);
    s->room = 0;
    s->block = nhs_Malloc(room);
    if (s->block == nullptr) return nullptr;
    s->room = room;
  }
  return lend(*s, bytes);
}

void* nhs_ScratchGrow(Scratch kind, void* block, size_t bytes) {
  if (block == nullptr) return nhs_ScratchTake(kind, bytes);
  if (!nhs_IsScratch(kind, block)) {
    void* grown = bamemory_Realloc(block, bytes != 0 ? bytes : 1);
    if (grown == nullptr) nhs_RecordError(BAERR_NOMEM);
    return grown;
  }
  ScratchBlock* s = scratchOf(kind);
  if (bytes > s->room) {
    const size_t room = bytes > 2 * s->room ? bytes : 2 * s->room;
    ASAN_UNPOISON_MEMORY_REGION(s->block, s->room);
    void* grown = bamemory_Realloc(s->block, room);
    if (grown == nullptr) {
      lend(*s, s->lentBytes);  // the taker keeps what it had
      nhs_RecordError(BAERR_NOMEM);
      return nullptr;
    }
    s->block = grown;
    s->room = room;
  }
  return lend(*s, bytes);
}

void nhs_ScratchGiveBack(Scratch kind, void* block) {
  if (block == nullptr) return;
  if (!nhs_IsScratch(kind, block)) {
    bamemory_Free(block);
    return;
  }
  ScratchBlock* s = scratchOf(kind);
  s->lent = false;
  ASAN_POISON_MEMORY_REGION(s->block, s->room);
}

bool nhs_IsScratch(Scratch kind, const void* block) {
  const ScratchBlock* s = scratchOf(kind);
  return s != nullptr && s->lent && block != nullptr && block == s->block;
}
