// What the list builder and the strip generators share: the material sort of a
// builder's triangles and its grouping.
#pragma once

#include <cstddef>
#include <cstdint>

#include "facet/core/bamemory.h"
#include "facet/world/bamesh.h"

namespace meshop {

// An array from the engine allocator, freed at scope end.
template <typename T>
class Scratch {
 public:
  explicit Scratch(size_t count) : data_(static_cast<T*>(bamemory_Malloc(sizeof(T) * (count > 0 ? count : 1)))) {}
  ~Scratch() {
    if (data_ != nullptr) bamemory_Free(data_);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  explicit operator bool() const { return data_ != nullptr; }
  T* get() const { return data_; }
  T& operator[](size_t i) const { return data_[i]; }

 private:
  T* data_;
};

// The builder's entries sorted by material (bameshop_CompareMaterials); null
// (error 0x80000013 recorded) when the array cannot be had.
MeshBuilderEntry** sortedEntries(const MeshBuilder* builder);

struct Group {
  uint32_t first;  // position in the sorted array
  uint32_t count;
  Material* material;
};

// Runs of equal material pointers in a sorted array.
uint32_t countGroups(MeshBuilderEntry* const* sorted, uint32_t count);
void fillGroups(MeshBuilderEntry* const* sorted, uint32_t count, Group* groups);

}  // namespace meshop
