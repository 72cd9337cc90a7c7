// A geometry's interpolator array and its callback.
#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/plugin/rpmorph/rpmorph_internal.h"

Geometry* rpmorph_GeometryCreateInterpolators(Geometry* geometry, int32_t count) {
  morph::GeometryExt* ext = morph::geometryExt(geometry);
  // The old array is freed before the count is checked, so every failure below leaves the geometry
  // with no interpolators rather than with the old ones.
  rpmorph_GeometryExtDestructor(geometry, 0, 0);
  if (count < 0) {
    baerr_Record(PLUGIN_ID_MORPH, BAERR_INVALIDPARAM);
    return nullptr;
  }
  if (count == 0) return geometry;
  auto* entries = static_cast<MorphInterpolator*>(bamemory_Calloc(static_cast<size_t>(count), sizeof(MorphInterpolator)));
  if (entries == nullptr) {
    // The error code carries the count that could not be allocated.
    baerr_Record(PLUGIN_ID_MORPH, baerr_ErrorCode(BAERR_NOMEM, count));
    return nullptr;
  }
  ext->interpolators = entries;
  ext->numInterpolators = count;
  return geometry;
}

// A time of 0 or less (or not a number) would keep the add-time loop going for ever.
Geometry* rpmorph_GeometrySetInterpolator(Geometry* geometry, int32_t index, int32_t start, int32_t end,
                                          float time) {
  MorphInterpolator* entry = rpmorph_GeometryGetInterpolator(geometry, index);
  if (entry == nullptr || !(time > 0.0f)) {
    baerr_Record(PLUGIN_ID_MORPH, BAERR_INVALIDPARAM);
    return nullptr;
  }
  // Each entry links to the one after it and the last links back to 0. With 3 entries, index 0
  // links to 1, 1 to 2, and 2 to 0, so setting every index forms the cycle the default callback
  // follows.
  const int32_t last = morph::geometryExt(geometry)->numInterpolators - 1;
  *entry = {0, static_cast<uint16_t>(start), static_cast<uint16_t>(end), time, 1.0f / time,
            index == last ? 0 : index + 1};
  return geometry;
}

Geometry* rpmorph_GeometrySetCallBack(Geometry* geometry, MorphCallBack callBack) {
  // Null falls back to the default, so a constructed geometry's getter never hands the add-time
  // loop a null callback.
  morph::geometryExt(geometry)->callBack = callBack != nullptr ? callBack : rpmorph_DefaultCallBack;
  return geometry;
}

MorphCallBack rpmorph_GeometryGetCallBack(const Geometry* geometry) { return morph::geometryExt(geometry)->callBack; }

MorphInterpolator* rpmorph_GeometryGetInterpolator(Geometry* geometry, int32_t index) {
  morph::GeometryExt* ext = morph::geometryExt(geometry);
  // A negative index and an index equal to the count both give null. Every atomic and setter call
  // relies on this check.
  return index >= 0 && index < ext->numInterpolators ? &ext->interpolators[index] : nullptr;
}
