// What the files of the morph plugin share and nobody else uses.
#pragma once

#include <cstdint>

#include "facet/plugin/rpmorph.h"
#include "facet/world/baclump.h"

namespace morph {

// The geometry extension: the interpolator array it owns.
struct GeometryExt {
  int32_t numInterpolators;
  MorphCallBack callBack;
  MorphInterpolator* interpolators;
};

// The atomic extension. The current interpolator is an index into the
// geometry's array, checked against the array at every use, so that an
// array replaced under the atomic is never read through a stale pointer.
struct AtomicExt {
  int32_t current;  // -1: none
  float position;   // seconds into the current interpolator
  const Geometry* geometry;  // the geometry whose array `current` indexes
};

// Set by the attach.
extern int32_t geometryOffset;
extern int32_t atomicOffset;

inline GeometryExt* geometryExt(Geometry* geometry) {
  return reinterpret_cast<GeometryExt*>(reinterpret_cast<char*>(geometry) + geometryOffset);
}
inline const GeometryExt* geometryExt(const Geometry* geometry) {
  return reinterpret_cast<const GeometryExt*>(reinterpret_cast<const char*>(geometry) + geometryOffset);
}
inline AtomicExt* atomicExt(Atomic* atomic) {
  return reinterpret_cast<AtomicExt*>(reinterpret_cast<char*>(atomic) + atomicOffset);
}
inline const AtomicExt* atomicExt(const Atomic* atomic) {
  return reinterpret_cast<const AtomicExt*>(reinterpret_cast<const char*>(atomic) + atomicOffset);
}

// The atomic's current entry, null when its extension holds none of its
// geometry's interpolators.
const MorphInterpolator* currentEntry(const Atomic* atomic);

// Writes the entry and the position into the atomic's own interpolator.
void writeInterpolator(Atomic* atomic, const MorphInterpolator& entry, float position);

}  // namespace morph
