// Small helpers the lake's file readers and writers, and its engine users, share.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/tbarray.h"

struct Material;
struct Texture;

// Whether the engine has started, so that its objects may be made.
bool EngineStarted();

// The engine's image path pointed at a folder of textures while models read theirs (a model read
// without its pictures draws plain white), the caller's path put back at the end. Nothing is done
// while the engine is not started.
class ScopedTexturePath {
 public:
  explicit ScopedTexturePath(const std::string& textureFolder);
  ~ScopedTexturePath();
  ScopedTexturePath(const ScopedTexturePath&) = delete;
  ScopedTexturePath& operator=(const ScopedTexturePath&) = delete;

 private:
  std::string saved_;
  bool set_ = false;
};

// Makes every missing folder on the file's path, one level at a time.
void MakeFolders(const char* fileName);

// Reads each named texture (from the engine's image path) into a material of its own, appended to
// both lists with the given filtering and addressing; `who` names the caller in the report of a
// texture that does not load. Returns the materials' count.
int32_t LoadTexturedMaterials(const char* const* names, const char* who, uint32_t filterAddressing,
                              TBArray<Texture*>& textures, TBArray<Material*>& materials);

// The entry of a block cache loaded first (the first on ties); the cache is not empty.
template <typename Entry>
int32_t OldestCacheEntry(const TBArray<Entry>& cache) {
  int32_t at = 0;
  for (int32_t i = 1; i < cache.count; ++i)
    if (cache.data[i].stamp < cache.data[at].stamp) at = i;
  return at;
}

// The slot of a block cache that takes a newly loaded block: a new one while the cache has room,
// else the oldest load, whose block is deleted.
template <typename Entry>
int32_t TakeCacheSlot(TBArray<Entry>& cache, int32_t capacity) {
  if (cache.count < capacity || cache.count == 0) {
    cache.Append(Entry{});
    return cache.count - 1;
  }
  const int32_t at = OldestCacheEntry(cache);
  delete cache.data[at].block;
  return at;
}

// Drops the oldest loads, deleting their blocks, until the cache holds at most `capacity`.
template <typename Entry>
void ShrinkCache(TBArray<Entry>& cache, int32_t capacity) {
  while (cache.count > capacity) {
    const int32_t at = OldestCacheEntry(cache);
    delete cache.data[at].block;
    cache.Remove(at);
  }
}
