// The plugin's attach, its engine open and close, the atomic extension and
// the choice of skin pipeline.
#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rphanim.h"
#include "facet/plugin/rpskin/rpskin_internal.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"

namespace skin {

// The extension offsets are set once, by the attach; the rest lives from the first engine open to
// the last close, apart from the free list.
Module module;

bool pluginAttached(uint32_t pluginID) { return badevice_EngineGetPluginOffset(pluginID) >= 0; }

namespace {

// The 15 spare bytes let the start be rounded up to a 16-byte boundary and still leave room for
// SKIN_MAX_BONES matrices.
constexpr size_t MATRIX_BUFFER_BYTES = SKIN_MAX_BONES * sizeof(Matrix) + 15;

// The atomic entry is only ever read: its writer emits nothing and its size is 0, so saved atomics
// carry no skin entry.
Stream* writeNothing(Stream* stream, int32_t, const void*, int32_t, int32_t) { return stream; }
int32_t sizeNothing(const void*, int32_t, int32_t) { return 0; }
// A copied geometry has no skin: the constructor already cleared it.
void* copyNothing(void* dst, const void*, int32_t, int32_t) { return dst; }

// Types 2 and 3 need their plugins; without them the plain pipeline serves.
int32_t availableType(int32_t type) {
  // For example, asking for SKIN_TYPE_MATFX with no material-effects plugin attached yields
  // SKIN_TYPE_PLAIN.
  if (type == SKIN_TYPE_MATFX && !pluginAttached(MATFX_PLUGIN_ID)) return SKIN_TYPE_PLAIN;
  if (type == SKIN_TYPE_3 && !pluginAttached(TYPE3_OWNER_PLUGIN_ID)) return SKIN_TYPE_PLAIN;
  return type;
}

// The material-effects plugin's switch on the atomic, read through its registration.
bool atomicEffectsEnabled(const Atomic* atomic) {
  const int32_t offset = baclump_GetAtomicPluginOffset(MATFX_PLUGIN_ID);
  // A negative offset means that plugin registered no atomic extension, so the effects count as
  // off.
  if (offset < 0) return false;
  uint32_t enabled = 0;
  std::memcpy(&enabled, reinterpret_cast<const char*>(atomic) + offset, sizeof(enabled));
  return enabled != 0;
}

}  // namespace

}  // namespace skin

using skin::module;

// Registers in order: the engine plugin, the atomic extension and its three stream callbacks, then
// the geometry extension and its stream. The first negative result returns 0, and registrations
// already made stay in place.
int32_t rpskin_PluginAttach() {
  if (badevice_EngineRegisterPlugin(0, PLUGIN_ID_SKIN, rpskin_Open, rpskin_Close) < 0) return 0;
  // Each atomic gains one AnimHierarchy pointer; atomicHierarchy finds it through this offset.
  module.atomicOffset = baclump_RegisterAtomicPlugin(sizeof(AnimHierarchy*), PLUGIN_ID_SKIN,
                                                     rpskin_AtomicExtConstructor, rpskin_AtomicExtDestructor,
                                                     rpskin_AtomicExtCopy);
  if (module.atomicOffset < 0) return 0;
  if (baclump_RegisterAtomicPluginStream(PLUGIN_ID_SKIN, rpskin_AtomicStreamRead, skin::writeNothing,
                                         skin::sizeNothing) < 0 ||
      baclump_SetAtomicStreamAlwaysCallBack(PLUGIN_ID_SKIN, rpskin_AtomicStreamAlways) < 0 ||
      baclump_SetAtomicStreamRightsCallBack(PLUGIN_ID_SKIN, rpskin_AtomicStreamRights) < 0) {
    return 0;
  }
  module.geometryOffset = bageomet_RegisterPlugin(sizeof(Skin*), PLUGIN_ID_SKIN, rpskin_GeometryExtConstructor,
                                                  rpskin_GeometryExtDestructor, skin::copyNothing);
  if (module.geometryOffset < 0) return 0;
  if (bageomet_RegisterPluginStream(PLUGIN_ID_SKIN, rpskin_GeometryStreamRead, rpskin_GeometryStreamWrite,
                                    rpskin_GeometryStreamGetSize) < 0) {
    return 0;
  }
  return 1;
}

void* rpskin_Open(void* instance, int32_t, int32_t) {
  // Only the first open builds the shared state; nested opens just count.
  if (module.openCount == 0) {
    // The plain pipeline is always asked for, and bits 0x2 and 0x4 follow the attached plugins.
    uint32_t typeMask = 0x1;
    if (skin::pluginAttached(skin::MATFX_PLUGIN_ID)) typeMask |= 0x2;
    if (skin::pluginAttached(skin::TYPE3_OWNER_PLUGIN_ID)) typeMask |= 0x4;
    // A pipeline that cannot be made stays empty; the open goes on.
    skind3d8_CreatePipelines(typeMask);
    // A free list kept from an earlier session, because skins outlived its close, is reused rather
    // than made again.
    if (module.skinFreeList == nullptr) module.skinFreeList = bamemory_FreeListCreate(sizeof(Skin), 20, alignof(Skin));
    module.matrixBlock = bamemory_Calloc(1, skin::MATRIX_BUFFER_BYTES);
    // Undoes the partial open. openCount is still 0, so releaseFreeListIfIdle drops the free list
    // only when no skin lives, and the next open retries from the start.
    if (module.skinFreeList == nullptr || module.matrixBlock == nullptr) {
      skind3d8_DestroyPipelines();
      skin::releaseFreeListIfIdle();
      bamemory_Free(module.matrixBlock);
      module.matrixBlock = nullptr;
      baerr_Record(PLUGIN_ID_SKIN, BAERR_NOMEM);
      return nullptr;
    }
    // Rounds up to 16 bytes: a block at 0x1008 gives 0x1017 after adding 15, and masking gives
    // 0x1010.
    module.matrices = reinterpret_cast<Matrix*>((reinterpret_cast<uintptr_t>(module.matrixBlock) + 15) &
                                                ~static_cast<uintptr_t>(15));
    // Clears the cache key so that no matrices counted as cached are reused from a fresh buffer.
    skin::forgetCachedMatrices();
  }
  ++module.openCount;
  return instance;
}

void* rpskin_Close(void* instance, int32_t, int32_t) {
  // A close with no matching open is ignored, so openCount never goes below 0.
  if (module.openCount == 0) return instance;
  if (--module.openCount == 0) {
    skind3d8_DestroyPipelines();
    // The free list goes only when no skins live; otherwise the last rpskin_SkinDestroy releases
    // it.
    skin::releaseFreeListIfIdle();
    bamemory_Free(module.matrixBlock);
    module.matrixBlock = nullptr;
    module.matrices = nullptr;
    skin::forgetCachedMatrices();
  }
  return instance;
}

void* rpskin_AtomicExtConstructor(void* object, int32_t, int32_t) {
  // The extension only points at a hierarchy and never owns one, so the constructor and destructor
  // just clear it, and a copy shares the same hierarchy.
  skin::atomicHierarchy(static_cast<Atomic*>(object)) = nullptr;
  return object;
}

void* rpskin_AtomicExtDestructor(void* object, int32_t, int32_t) {
  skin::atomicHierarchy(static_cast<Atomic*>(object)) = nullptr;
  return object;
}

void* rpskin_AtomicExtCopy(void* dst, const void* src, int32_t, int32_t) {
  skin::atomicHierarchy(static_cast<Atomic*>(dst)) = skin::atomicHierarchy(static_cast<const Atomic*>(src));
  return dst;
}

Atomic* rpskin_AtomicSetHierarchy(Atomic* atomic, AnimHierarchy* hierarchy) {
  // The skin-matrix buffer holds one matrix per node at most.
  if (hierarchy != nullptr && hierarchy->numNodes > SKIN_MAX_BONES) {
    baerr_RecordMessage(PLUGIN_ID_SKIN, SKIN_ERR_HIERARCHYSIZE, "A skin hierarchy has more than 256 nodes.");
    return nullptr;
  }
  // A null hierarchy is accepted and clears the link.
  skin::atomicHierarchy(atomic) = hierarchy;
  return atomic;
}

AnimHierarchy* rpskin_AtomicGetHierarchy(const Atomic* atomic) { return skin::atomicHierarchy(atomic); }

Atomic* rpskin_AtomicSetType(Atomic* atomic, int32_t type) {
  return skind3d8_AtomicSetPipeline(atomic, skin::availableType(type));
}

int32_t rpskin_AtomicGetType(const Atomic* atomic) {
  const Pipeline* pipeline = atomic->pipeline;
  // Returns 0 for an atomic with no pipeline or one made by another plugin; otherwise it returns
  // the type that createSkinPipeline stored.
  if (pipeline == nullptr || pipeline->pluginId != PLUGIN_ID_SKIN) return 0;
  return static_cast<int32_t>(pipeline->pluginData);
}

void* rpskin_AtomicStreamAlways(void* object, int32_t, int32_t) {
  auto* atomic = static_cast<Atomic*>(object);
  // Only atomics whose geometry has a skin are switched. The effects pipeline is chosen when the
  // material-effects plugin is attached and its word on the atomic is nonzero.
  if (atomic->geometry == nullptr || rpskin_GeometryGetSkin(atomic->geometry) == nullptr) return object;
  const bool effects = skin::pluginAttached(skin::MATFX_PLUGIN_ID) && skin::atomicEffectsEnabled(atomic);
  rpskin_AtomicSetType(atomic, effects ? SKIN_TYPE_MATFX : SKIN_TYPE_PLAIN);
  return object;
}

void* rpskin_AtomicStreamRights(void* object, int32_t, int32_t, uint32_t extraData) {
  auto* atomic = static_cast<Atomic*>(object);
  if (atomic->geometry == nullptr || rpskin_GeometryGetSkin(atomic->geometry) == nullptr) return object;
  // The recorded word is taken as the type; availableType falls back to plain when the plugin it
  // needs is missing.
  rpskin_AtomicSetType(atomic, static_cast<int32_t>(extraData));
  return object;
}
