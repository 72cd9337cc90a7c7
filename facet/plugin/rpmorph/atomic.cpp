// An atomic's run through its geometry's interpolators: the current one, its
// position, time set and added, and the atomic's own interpolator written
// from them.
#include <cmath>

#include "facet/core/baerr.h"
#include "facet/core/baframe.h"
#include "facet/plugin/rpmorph/rpmorph_internal.h"

namespace morph {

const MorphInterpolator* currentEntry(const Atomic* atomic) {
  const AtomicExt* ext = atomicExt(atomic);
  if (atomic->geometry == nullptr || ext->geometry != atomic->geometry) return nullptr;
  const GeometryExt* geometry = geometryExt(atomic->geometry);
  return ext->current >= 0 && ext->current < geometry->numInterpolators ? &geometry->interpolators[ext->current]
                                                                         : nullptr;
}

// The pipelines refresh the instance data and the sphere from the flags; the
// frame is marked so that the world sees the new sphere.
void writeInterpolator(Atomic* atomic, const MorphInterpolator& entry, float position) {
  Interpolator& out = atomic->interpolator;
  out.startMorphTarget = static_cast<int16_t>(entry.startMorphTarget);
  out.endMorphTarget = static_cast<int16_t>(entry.endMorphTarget);
  out.position = position;
  out.time = entry.time;
  out.recipTime = entry.recipTime;
  out.flags |= INTERPOLATOR_DIRTYINSTANCE | INTERPOLATOR_DIRTYSPHERE;
  if (!(out.flags & INTERPOLATOR_NOTALLOWED) && atomic->object.frame != nullptr) {
    baframe_MarkDirty(atomic->object.frame);
  }
}

}  // namespace morph

namespace {

bool hasGeometry(const Atomic* atomic) {
  if (atomic->geometry != nullptr) return true;
  baerr_Record(PLUGIN_ID_MORPH, MORPH_ERR_NOGEOMETRY);
  return false;
}

// The current entry, taking the geometry's first when the atomic holds none
// of its geometry's; null when the geometry has no interpolators.
const MorphInterpolator* entryInHand(Atomic* atomic) {
  if (const MorphInterpolator* entry = morph::currentEntry(atomic)) return entry;
  morph::AtomicExt* ext = morph::atomicExt(atomic);
  ext->geometry = atomic->geometry;
  ext->current = 0;
  return morph::currentEntry(atomic);
}

}  // namespace

MorphInterpolator* rpmorph_AtomicGetInterpolator(Atomic* atomic, int32_t index) {
  return hasGeometry(atomic) ? rpmorph_GeometryGetInterpolator(atomic->geometry, index) : nullptr;
}

Atomic* rpmorph_AtomicSetCurrentInterpolator(Atomic* atomic, int32_t index) {
  if (!hasGeometry(atomic)) return nullptr;
  const MorphInterpolator* entry = rpmorph_GeometryGetInterpolator(atomic->geometry, index);
  if (entry == nullptr) {
    baerr_Record(PLUGIN_ID_MORPH, BAERR_INVALIDPARAM);
    return nullptr;
  }
  morph::AtomicExt* ext = morph::atomicExt(atomic);
  ext->geometry = atomic->geometry;
  ext->current = index;
  morph::writeInterpolator(atomic, *entry, 0.0f);
  return atomic;
}

int32_t rpmorph_AtomicGetCurrentInterpolator(Atomic* atomic) {
  if (!hasGeometry(atomic)) return -1;
  return morph::currentEntry(atomic) != nullptr ? morph::atomicExt(atomic)->current : -1;
}

Atomic* rpmorph_AtomicSetTime(Atomic* atomic, float time) {
  if (!hasGeometry(atomic)) return nullptr;
  const MorphInterpolator* entry = entryInHand(atomic);
  if (entry == nullptr) return atomic;
  morph::atomicExt(atomic)->position = time;
  morph::writeInterpolator(atomic, *entry, time);
  return atomic;
}

// The loop stops at an entry that was never set (time 0): its callback would
// move the position on by nothing, for ever. Times too small to take anything
// off the position do the same: after a whole round of the chain without the
// position falling, the atomic stops at the end of the interpolator it is in.
Atomic* rpmorph_AtomicAddTime(Atomic* atomic, float delta) {
  if (!hasGeometry(atomic)) return nullptr;
  const MorphInterpolator* entry = entryInHand(atomic);
  if (entry == nullptr) return atomic;
  morph::AtomicExt* ext = morph::atomicExt(atomic);
  float position = ext->position + delta;
  const MorphCallBack callBack = rpmorph_GeometryGetCallBack(atomic->geometry);
  int32_t stalled = 0;
  while (entry != nullptr && entry->time > 0.0f && position > entry->time) {
    const float next = callBack(atomic, position);
    entry = morph::currentEntry(atomic);
    stalled = next < position ? 0 : stalled + 1;
    position = next;
    if (entry != nullptr && stalled > morph::geometryExt(atomic->geometry)->numInterpolators) {
      position = std::fmin(position, entry->time);
      break;
    }
  }
  ext->position = position;
  if (entry != nullptr) morph::writeInterpolator(atomic, *entry, position);
  return atomic;
}

float rpmorph_DefaultCallBack(Atomic* atomic, float position) {
  const MorphInterpolator* entry = morph::currentEntry(atomic);
  if (entry == nullptr) return position;
  morph::atomicExt(atomic)->current = entry->next;
  const float left = position - entry->time;
  return left < 0.0f ? 0.0f : left;
}
