// The plugin's attach, its engine open and close, and the extensions' life
// cycles on atomics and geometries.
#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rpmorph/rpmorph_internal.h"
#include "facet/world/bageomet.h"

namespace morph {

// Each is -1 until the attach stores it. The extension accessors add these offsets to the atomic
// or geometry address.
int32_t geometryOffset = -1;
int32_t atomicOffset = -1;

namespace {

// Open adds one and Close takes one off, never going below 0.
int32_t openCount = 0;

}  // namespace

}  // namespace morph

int32_t rpmorph_PluginAttach() {
  // Registration runs in this order: engine module, atomic extension, geometry extension, stream
  // entry. The first failure returns 0.
  if (badevice_EngineRegisterPlugin(0, PLUGIN_ID_MORPH, rpmorph_Open, rpmorph_Close) < 0) return 0;
  // The init callback is registered as both constructor and destructor, because the atomic
  // extension owns no memory and resetting it is enough.
  morph::atomicOffset = baclump_RegisterAtomicPlugin(sizeof(morph::AtomicExt), PLUGIN_ID_MORPH, rpmorph_AtomicExtInit,
                                                     rpmorph_AtomicExtInit, rpmorph_AtomicExtCopy);
  if (morph::atomicOffset < 0) return 0;
  morph::geometryOffset =
      bageomet_RegisterPlugin(sizeof(morph::GeometryExt), PLUGIN_ID_MORPH, rpmorph_GeometryExtConstructor,
                              rpmorph_GeometryExtDestructor, rpmorph_GeometryExtCopy);
  if (morph::geometryOffset < 0) return 0;
  if (bageomet_RegisterPluginStream(PLUGIN_ID_MORPH, rpmorph_GeometryStreamRead, rpmorph_GeometryStreamWrite,
                                    rpmorph_GeometryStreamGetSize) < 0) {
    return 0;
  }
  return 1;
}

void* rpmorph_Open(void* instance, int32_t, int32_t) {
  ++morph::openCount;
  return instance;
}

void* rpmorph_Close(void* instance, int32_t, int32_t) {
  if (morph::openCount > 0) --morph::openCount;
  return instance;
}

void* rpmorph_AtomicExtInit(void* atomic, int32_t, int32_t) {
  *morph::atomicExt(static_cast<Atomic*>(atomic)) = {-1, 0.0f, nullptr};
  return atomic;
}

void* rpmorph_AtomicExtCopy(void* dst, const void* src, int32_t, int32_t) {
  auto* to = static_cast<Atomic*>(dst);
  const auto* from = static_cast<const Atomic*>(src);
  const morph::AtomicExt* source = morph::atomicExt(from);
  // A source whose extension indexes no array of its own geometry gives the copy a reset
  // extension.
  if (source->geometry == nullptr || source->geometry != from->geometry) {
    rpmorph_AtomicExtInit(to, 0, 0);
    return dst;
  }
  *morph::atomicExt(to) = *source;
  if (const MorphInterpolator* entry = morph::currentEntry(from)) morph::writeInterpolator(to, *entry, source->position);
  return dst;
}

void* rpmorph_GeometryExtConstructor(void* geometry, int32_t, int32_t) {
  *morph::geometryExt(static_cast<Geometry*>(geometry)) = {0, rpmorph_DefaultCallBack, nullptr};
  return geometry;
}

void* rpmorph_GeometryExtDestructor(void* geometry, int32_t, int32_t) {
  morph::GeometryExt* ext = morph::geometryExt(static_cast<Geometry*>(geometry));
  // The fields are cleared after the free, so this can run again safely. CreateInterpolators and
  // the stream reader call it before installing a new array.
  if (ext->interpolators != nullptr) bamemory_Free(ext->interpolators);
  ext->interpolators = nullptr;
  ext->numInterpolators = 0;
  return geometry;
}

// Links are indices, so the copied entries link within the copy's own array.
void* rpmorph_GeometryExtCopy(void* dst, const void* src, int32_t, int32_t) {
  const morph::GeometryExt* from = morph::geometryExt(static_cast<const Geometry*>(src));
  // Only the array is copied. The destination keeps the callback its constructor gave it.
  if (from->numInterpolators <= 0) return dst;
  auto* geometry = static_cast<Geometry*>(dst);
  // A failed allocation makes the whole copy fail with null.
  if (rpmorph_GeometryCreateInterpolators(geometry, from->numInterpolators) == nullptr) return nullptr;
  std::memcpy(morph::geometryExt(geometry)->interpolators, from->interpolators,
              static_cast<size_t>(from->numInterpolators) * sizeof(MorphInterpolator));
  return dst;
}
