/*
 * Allocates, copies, renders and frees atomics and clumps, and ties lights and cameras to clumps.
 * Atomics and clumps come from two free lists that baclump_Open creates and baclump_Close empties,
 * and each passes through a plugin registry on create, clone and destroy. A clump holds its
 * atomics through their own link, but holds lights and cameras through a ClumpTie plugin placed
 * inside each light and camera. baclump_Open reads where that plugin sits, so baclump_RegisterTies
 * has to run before it. An atomic's world bounding sphere is rebuilt lazily from its frame and
 * morph targets when dirty flags say so.
 */
#include "facet/world/baclump.h"

#include <cstring>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/baresour.h"
#include "facet/core/bavector.h"
#include "facet/core/p2core.h"
#include "facet/world/bageomet.h"
#include "facet/world/balight.h"
#include "facet/world/bapipew.h"
#include "facet/world/baworobj.h"

namespace {

// Set on a geometry while an atomic's render instances it for good.
constexpr uint32_t GEOMETRY_NATIVEINSTANCE = 0x02000000;

// Module state, reached through the device globals at the offset baclump_Open receives.
struct ClumpGlobals {
  // Free list for atomics, sized by the registry so plugin data fits after each Atomic.
  FreeList* atomics;
  FreeList* clumps;
  // Where the clump tie sits in lights and cameras; -1 when it was not registered.
  int32_t lightTieOffset;
  // A negative offset makes tieAt yield null, so the light and camera calls that need a tie return
  // null or do nothing.
  int32_t cameraTieOffset;
};

// Set by baclump_Open; globals() depends on it, so no other call may run before Open.
int32_t moduleOffset = -1;
PluginRegistry atomicRegistry = batkreg_Registry(sizeof(Atomic));
PluginRegistry clumpRegistry = batkreg_Registry(sizeof(Clump));

ClumpGlobals* globals() { return badevice_Globals<ClumpGlobals>(moduleOffset); }

Atomic* atomicOfLink(LLLink* link) { return lllist_Owner<Atomic>(link, offsetof(Atomic, inClumpLink)); }

// Finds the ClumpTie inside a light or camera, or null when the plugin is absent.
ClumpTie* tieAt(void* object, int32_t offset) {
  return offset < 0 ? nullptr : reinterpret_cast<ClumpTie*>(static_cast<char*>(object) + offset);
}
ClumpTie* lightTie(const Light* light) { return tieAt(const_cast<Light*>(light), globals()->lightTieOffset); }
ClumpTie* cameraTie(const RenderCamera* camera) {
  return tieAt(const_cast<RenderCamera*>(camera), globals()->cameraTieOffset);
}
// Goes from a list link back to its owning object: subtract the link's place in the tie, then the
// tie's place in the object.
template <typename T>
T* ownerOfTie(LLLink* link, int32_t offset) {
  return reinterpret_cast<T*>(reinterpret_cast<char*>(link) - offsetof(ClumpTie, link) - offset);
}

// A new light or camera starts in no clump.
void* tieConstruct(void* object, int32_t offset, int32_t) {
  *tieAt(object, offset) = {};
  return object;
}

// An object destroyed while still in a clump leaves the clump's list, so that no list names it.
void* tieDestruct(void* object, int32_t offset, int32_t) {
  ClumpTie* tie = tieAt(object, offset);
  // Only a tie with a clump is linked, so a blank tie is never unlinked.
  if (tie->clump != nullptr) lllist_Remove(&tie->link);
  *tie = {};
  return object;
}

// A copied light or camera starts outside any clump rather than sharing the source's list link.
void* tieCopy(void* dst, const void*, int32_t offset, int32_t) {
  *tieAt(dst, offset) = {};
  return dst;
}

// Default clump callback; baclump_GetCallBack reports it as null.
Clump* identityCallBack(Clump* clump, void*) { return clump; }

// Adapts baclump_AtomicSync to the generic frame-object sync hook.
ObjectHasFrame* atomicSyncThunk(ObjectHasFrame* object) {
  return &baclump_AtomicSync(reinterpret_cast<Atomic*>(object))->object;
}

// An atomic in a world is tied again at its next frame sync.
void frameChanged(Atomic* atomic) {
  // Atomics with no frame, or not in a world, need no retying.
  if (atomic->object.frame != nullptr && baworobj_GetAtomicWorld(atomic) != nullptr) {
    baframe_SetDirty(atomic->object.frame);
  }
}

// The model-space sphere from the morph targets the interpolator names.
void interpolateSphere(Atomic* atomic) {
  const Geometry* geometry = atomic->geometry;
  if (geometry == nullptr || geometry->numMorphTargets <= 0) return;
  const int32_t n = geometry->numMorphTargets;
  const int32_t s = atomic->interpolator.startMorphTarget;
  const int32_t e = atomic->interpolator.endMorphTarget;
  const bool bothValid = s >= 0 && s < n && e >= 0 && e < n;
  if (bothValid && s != e) {
    const Sphere& a = geometry->morphTarget[s].boundingSphere;
    const Sphere& b = geometry->morphTarget[e].boundingSphere;
    const float t = atomic->interpolator.position * atomic->interpolator.recipTime;
    atomic->boundingSphere.center = v3d_Add(a.center, v3d_Scale(v3d_Sub(b.center, a.center), t));
    atomic->boundingSphere.radius = a.radius + (b.radius - a.radius) * t;
  } else {
    atomic->boundingSphere = geometry->morphTarget[bothValid ? s : 0].boundingSphere;
  }
  // Clearing the sphere flag and setting the world-bound flag makes the next world-sphere query
  // transform the new sphere.
  atomic->interpolator.flags &= ~INTERPOLATOR_DIRTYSPHERE;
  atomic->object.privateFlags |= ATOMIC_WORLDBOUNDDIRTY;
}

void destroyAliveClump(void* entry, void*) { baclump_Destroy(static_cast<Clump*>(entry)); }
void destroyAliveAtomic(void* entry, void*) { baclump_DestroyAtomic(static_cast<Atomic*>(entry)); }

// Walks the light or camera list, turning each link into its owner through the tie offset. The
// next link is saved first, so the callback may remove or destroy the current entry. The walk
// stops at the first null the callback returns.
template <typename T, typename F>
Clump* forAllTied(Clump* clump, LLLink* head, int32_t offset, F callBack, void* data) {
  for (LLLink* link = head->next; link != head;) {
    LLLink* next = link->next;
    if (callBack(ownerOfTie<T>(link, offset), data) == nullptr) break;
    link = next;
  }
  return clump;
}

int32_t count(const LLLink* head) {
  int32_t n = 0;
  for (const LLLink* link = head->next; link != head; link = link->next) ++n;
  return n;
}

}  // namespace

namespace {

int32_t openCount = 0;

}  // namespace

const int32_t baclump_GlobalsSize = sizeof(ClumpGlobals);

void* baclump_Open(void* instance, int32_t offset, int32_t) {
  // The offset must be stored before globals() is used on the next line.
  moduleOffset = offset;
  ClumpGlobals* g = globals();
  // These are -1 when baclump_RegisterTies has not run, which leaves clumps without lights and
  // cameras.
  g->lightTieOffset = balight_GetPluginOffset(PLUGIN_ID_CLUMPTIE);
  g->cameraTieOffset = bacamera_GetPluginOffset(PLUGIN_ID_CLUMPTIE);
  g->atomics = bamemory_FreeListCreate(static_cast<uint32_t>(atomicRegistry.sizeOfStruct), 20, alignof(Atomic));
  if (g->atomics == nullptr) return nullptr;
  g->clumps = bamemory_FreeListCreate(static_cast<uint32_t>(clumpRegistry.sizeOfStruct), 10, alignof(Clump));
  // If the second list fails, the first is freed so a failed Open leaves nothing allocated, and
  // openCount is not raised.
  if (g->clumps == nullptr) {
    bamemory_FreeListDestroy(g->atomics);
    g->atomics = nullptr;
    return nullptr;
  }
  ++openCount;
  return instance;
}

void* baclump_Close(void* instance, int32_t, int32_t) {
  ClumpGlobals* g = globals();
  // Clumps go first because destroying a clump also destroys its atomics. The atomic pass then
  // frees only atomics that were in no clump.
  if (g->clumps != nullptr) {
    bamemory_FreeListForAllUsed(g->clumps, destroyAliveClump, nullptr);
    bamemory_FreeListDestroy(g->clumps);
  }
  if (g->atomics != nullptr) {
    bamemory_FreeListForAllUsed(g->atomics, destroyAliveAtomic, nullptr);
    bamemory_FreeListDestroy(g->atomics);
  }
  g->clumps = g->atomics = nullptr;
  --openCount;
  return instance;
}

int32_t baclump_GetOpenCount() { return openCount; }

// Both registrations must succeed for 1. Because they run in sequence, one plugin can be
// registered even when the result is 0.
int32_t baclump_RegisterTies() {
  const int32_t camera = bacamera_RegisterPlugin(sizeof(ClumpTie), PLUGIN_ID_CLUMPTIE, tieConstruct, tieDestruct, tieCopy);
  const int32_t light = balight_RegisterPlugin(sizeof(ClumpTie), PLUGIN_ID_CLUMPTIE, tieConstruct, tieDestruct, tieCopy);
  return camera >= 0 && light >= 0 ? 1 : 0;
}

Atomic* baclump_CreateAtomic() {
  // The block is zeroed so every field not set below starts as null or zero.
  auto* atomic = static_cast<Atomic*>(badevice_FreeListAlloc(globals()->atomics));
  if (atomic == nullptr) return nullptr;
  std::memset(atomic, 0, sizeof(Atomic));
  atomic->object.type = ATOMIC_OBJECT_TYPE;
  // A new atomic is rendered and collision-tested by default.
  atomic->object.flags = ATOMIC_COLLISIONTEST | ATOMIC_RENDER;
  atomic->object.privateFlags = ATOMIC_WORLDBOUNDDIRTY;
  atomic->object.sync = atomicSyncThunk;
  atomic->renderCallBack = baclump_AtomicDefaultRender;
  // Both dirty flags are set, so the first bound query interpolates the sphere.
  atomic->interpolator = {INTERPOLATOR_DIRTYINSTANCE | INTERPOLATOR_DIRTYSPHERE, 0, 0, 1.0f, 1.0f, 0.0f};
  lllist_Init(&atomic->llWorldSectorsInAtomic);
  // If a plugin constructor fails, the block goes back to the free list and null is returned.
  if (batkreg_InitObject(&atomicRegistry, atomic) == nullptr) {
    badevice_FreeListFree(globals()->atomics, atomic);
    return nullptr;
  }
  return atomic;
}

int32_t baclump_DestroyAtomic(Atomic* atomic) {
  // Plugin destructors run first, while the geometry and frame are still attached.
  batkreg_DeInitObject(&atomicRegistry, atomic);
  if (atomic->repEntry != nullptr) baresour_FreeEntry(atomic->repEntry);
  if (atomic->geometry != nullptr) {
    // This drops the atomic's reference; the geometry survives if others share it.
    bageomet_Destroy(atomic->geometry);
    atomic->geometry = nullptr;
    frameChanged(atomic);
  }
  batypehf_RemoveFrame(&atomic->object);
  badevice_FreeListFree(globals()->atomics, atomic);
  return 1;
}

// The clone shares the geometry through an added reference and copies the pipeline and
// interpolator. It gets no frame and no clump, and its world bound is marked dirty so it is
// recomputed for wherever it is placed.
Atomic* baclump_CloneAtomic(Atomic* atomic) {
  Atomic* copy = baclump_CreateAtomic();
  if (copy == nullptr) return nullptr;
  copy->object.type = atomic->object.type;
  copy->object.subType = atomic->object.subType;
  copy->object.flags = atomic->object.flags;
  copy->object.privateFlags = atomic->object.privateFlags | ATOMIC_WORLDBOUNDDIRTY;
  if (atomic->geometry != nullptr) {
    bageomet_AddRef(atomic->geometry);
    copy->geometry = atomic->geometry;
  }
  copy->boundingSphere = atomic->boundingSphere;
  copy->renderCallBack = atomic->renderCallBack;
  copy->pipeline = atomic->pipeline;
  copy->interpolator = atomic->interpolator;
  // Plugin data is copied last, onto a clone whose core fields are already set.
  batkreg_CopyObject(&atomicRegistry, copy, atomic);
  return copy;
}

Atomic* baclump_SetAtomicGeometry(Atomic* atomic, Geometry* geometry, uint32_t flags) {
  // Setting the same geometry changes nothing, not even the bounding sphere.
  if (geometry == atomic->geometry) return atomic;
  // The new geometry is referenced before the old one is released.
  if (geometry != nullptr) bageomet_AddRef(geometry);
  if (atomic->geometry != nullptr) bageomet_Destroy(atomic->geometry);
  atomic->geometry = geometry;
  // Flag bit 0x01 keeps the current bounding sphere and skips retying; otherwise the sphere comes
  // from morph target 0 when there is one.
  if ((flags & 0x01) == 0) {
    if (geometry != nullptr && geometry->numMorphTargets > 0) atomic->boundingSphere = geometry->morphTarget[0].boundingSphere;
    frameChanged(atomic);
  }
  return atomic;
}

Atomic* baclump_SetAtomicFrame(Atomic* atomic, Frame* frame) {
  batypehf_SetFrame(&atomic->object, frame);
  atomic->object.privateFlags |= ATOMIC_WORLDBOUNDDIRTY;
  return atomic;
}

// Returns a cached sphere unless the interpolator or the frame says it is stale. An atomic with no
// frame gets its stored world sphere back unchanged.
const Sphere* baclump_GetAtomicWorldBoundingSphere(Atomic* atomic) {
  if (atomic->interpolator.flags & INTERPOLATOR_DIRTYSPHERE) interpolateSphere(atomic);
  Frame* frame = atomic->object.frame;
  if (frame == nullptr) return &atomic->worldBoundingSphere;
  if (baframe_IsDirty(frame) == 0 && (atomic->object.privateFlags & ATOMIC_WORLDBOUNDDIRTY) == 0) {
    return &atomic->worldBoundingSphere;
  }
  const Matrix* ltm = baframe_GetLTM(frame);
  bavector_TransformPoints(&atomic->worldBoundingSphere.center, &atomic->boundingSphere.center, 1, ltm);
  // A normal orthogonal matrix keeps lengths, so the radius carries over.
  if ((ltm->flags & (MATRIX_NORMAL | MATRIX_ORTHOGONAL)) == (MATRIX_NORMAL | MATRIX_ORTHOGONAL)) {
    atomic->worldBoundingSphere.radius = atomic->boundingSphere.radius;
  } else {
    // Otherwise the radius scales by the longest axis: for axes scaled by 2, 1 and 3, the squared
    // lengths 4, 1 and 9 give sqrt(9) = 3, so radius 1 becomes 3.
    float largest = v3d_Dot(ltm->right, ltm->right);
    const float up = v3d_Dot(ltm->up, ltm->up);
    const float at = v3d_Dot(ltm->at, ltm->at);
    if (up > largest) largest = up;
    if (at > largest) largest = at;
    atomic->worldBoundingSphere.radius = atomic->boundingSphere.radius * bavector_SqrtF(largest);
  }
  atomic->object.privateFlags &= static_cast<uint8_t>(~ATOMIC_WORLDBOUNDDIRTY);
  return &atomic->worldBoundingSphere;
}

// Called through the frame sync hook; it only marks the world sphere stale, leaving the transform
// to the next bound query.
Atomic* baclump_AtomicSync(Atomic* atomic) {
  if (atomic->interpolator.flags & INTERPOLATOR_DIRTYSPHERE) interpolateSphere(atomic);
  atomic->object.privateFlags |= ATOMIC_WORLDBOUNDDIRTY;
  return atomic;
}

Atomic* baclump_AtomicDefaultRender(Atomic* atomic) {
  // Uses the atomic's own pipeline, or the default atomic pipeline; it returns null when neither
  // exists or execution fails.
  Pipeline* pipeline = atomic->pipeline != nullptr ? atomic->pipeline : bapipew_GetDefaultAtomicPipeline();
  if (pipeline == nullptr) return nullptr;
  return p2core_PipelineExecute(pipeline, atomic, 1) != nullptr ? atomic : nullptr;
}

// Instancing is done only for a geometry this atomic holds alone; shared or missing geometry gives
// 0. Already-native geometry gives 1 without rendering.
int32_t baclump_InstanceAtomic(Atomic* atomic) {
  Geometry* geometry = atomic->geometry;
  if (geometry == nullptr || geometry->refCount != 1) return 0;
  if (geometry->flags & GEOMETRY_NATIVE) return 1;
  if (geometry->repEntry != nullptr) baresour_FreeEntry(geometry->repEntry);
  // The flag is set only for the duration of this one render callback, so the pipeline can tell it
  // is building a lasting native instance. Afterwards the geometry is marked native.
  geometry->flags |= GEOMETRY_NATIVEINSTANCE;
  atomic->renderCallBack(atomic);
  geometry->flags &= ~GEOMETRY_NATIVEINSTANCE;
  geometry->flags |= GEOMETRY_NATIVE;
  return 1;
}

int32_t baclump_RegisterAtomicPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                                     PluginObjectDestructor destructCB, PluginObjectCopy copyCB) {
  return batkreg_AddPlugin(&atomicRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

int32_t baclump_RegisterAtomicPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                           PluginDataChunkWriteCallBack writeCB,
                                           PluginDataChunkGetSizeCallBack getSizeCB) {
  return batkbin_RegisterPluginStream(&atomicRegistry, pluginID, readCB, writeCB, getSizeCB);
}

int32_t baclump_SetAtomicStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB) {
  return batkbin_SetStreamAlwaysCallBack(&atomicRegistry, pluginID, alwaysCB);
}

int32_t baclump_SetAtomicStreamRightsCallBack(uint32_t pluginID, PluginDataChunkRightsCallBack rightsCB) {
  return batkbin_SetStreamRightsCallBack(&atomicRegistry, pluginID, rightsCB);
}

int32_t baclump_GetAtomicPluginOffset(uint32_t pluginID) { return batkreg_GetPluginOffset(&atomicRegistry, pluginID); }

const PluginRegistry* baclump_AtomicRegistry() { return &atomicRegistry; }
const PluginRegistry* baclump_ClumpRegistry() { return &clumpRegistry; }

// Like atomics: a zeroed block, empty lists and the identity callback. It returns null if a plugin
// constructor fails.
Clump* baclump_Create() {
  auto* clump = static_cast<Clump*>(badevice_FreeListAlloc(globals()->clumps));
  if (clump == nullptr) return nullptr;
  std::memset(clump, 0, sizeof(Clump));
  clump->type = CLUMP_OBJECT_TYPE;
  lllist_Init(&clump->atomicList);
  lllist_Init(&clump->lightList);
  lllist_Init(&clump->cameraList);
  clump->callback = identityCallBack;
  if (batkreg_InitObject(&clumpRegistry, clump) == nullptr) {
    badevice_FreeListFree(globals()->clumps, clump);
    return nullptr;
  }
  return clump;
}

int32_t baclump_Destroy(Clump* clump) {
  batkreg_DeInitObject(&clumpRegistry, clump);
  // The next link is saved before each atomic is destroyed.
  for (LLLink* link = clump->atomicList.next; link != &clump->atomicList;) {
    LLLink* next = link->next;
    baclump_DestroyAtomic(atomicOfLink(link));
    link = next;
  }
  const int32_t lightOffset = globals()->lightTieOffset;
  for (LLLink* link = clump->lightList.next; link != &clump->lightList;) {
    LLLink* next = link->next;
    Light* light = ownerOfTie<Light>(link, lightOffset);
    *lightTie(light) = {};
    balight_Destroy(light);
    link = next;
  }
  const int32_t cameraOffset = globals()->cameraTieOffset;
  for (LLLink* link = clump->cameraList.next; link != &clump->cameraList;) {
    LLLink* next = link->next;
    RenderCamera* camera = ownerOfTie<RenderCamera>(link, cameraOffset);
    *cameraTie(camera) = {};
    bacamera_Destroy(camera);
    link = next;
  }
  // The clump's frame hierarchy goes with it, including frames its atomics used.
  if (clump->parent != nullptr) baframe_DestroyHierarchy(clump->parent);
  badevice_FreeListFree(globals()->clumps, clump);
  return 1;
}

// The clone copies the frame hierarchy, clones and adds every atomic, then copies plugin data.
// Lights and cameras are not copied. Any failure destroys the partial copy and returns null.
Clump* baclump_Clone(Clump* clump) {
  Clump* copy = baclump_Create();
  if (copy == nullptr) return nullptr;
  if (clump->parent != nullptr) {
    copy->parent = baframe_CloneHierarchy(clump->parent);
    if (copy->parent == nullptr) {
      baclump_Destroy(copy);
      return nullptr;
    }
  }
  bool failed = false;
  for (LLLink* link = clump->atomicList.next; link != &clump->atomicList && !failed; link = link->next) {
    Atomic* source = atomicOfLink(link);
    Atomic* atomic = baclump_CloneAtomic(source);
    if (atomic == nullptr) {
      failed = true;
    } else if (source->object.frame == nullptr || copy->parent == nullptr) {
      // The clone would have no place in the new hierarchy.
      baclump_DestroyAtomic(atomic);
      // Error 5 is recorded for an atomic with no frame, or a clump with no hierarchy.
      baerr_Record(PLUGIN_ID_WORLD, 5);
      failed = true;
    } else {
      // The hierarchy clone left each source frame's copy in its root field.
      baclump_SetAtomicFrame(atomic, source->object.frame->root);
      baclump_AddAtomic(copy, atomic);
    }
  }
  // Source roots are restored whether or not the clone succeeded, because the hierarchy clone had
  // overwritten them.
  if (clump->parent != nullptr) baframe_RecomputeRoot(clump->parent);
  if (failed) {
    baclump_Destroy(copy);
    return nullptr;
  }
  batkreg_CopyObject(&clumpRegistry, copy, clump);
  return copy;
}

// No check is made that the atomic is in no other clump.
Clump* baclump_AddAtomic(Clump* clump, Atomic* atomic) {
  lllist_AddFront(&clump->atomicList, &atomic->inClumpLink);
  atomic->clump = clump;
  return clump;
}

Clump* baclump_RemoveAtomic(Clump* clump, Atomic* atomic) {
  lllist_Remove(&atomic->inClumpLink);
  atomic->clump = nullptr;
  return clump;
}

// A light already in a clump is moved out of its old list first, so it sits in one list at most.
Clump* baclump_AddLight(Clump* clump, Light* light) {
  ClumpTie* tie = lightTie(light);
  if (tie == nullptr) return nullptr;
  if (tie->clump != nullptr) lllist_Remove(&tie->link);
  lllist_AddFront(&clump->lightList, &tie->link);
  tie->clump = clump;
  return clump;
}

Clump* baclump_RemoveLight(Clump* clump, Light* light) {
  ClumpTie* tie = lightTie(light);
  // This returns null when the tie plugin is missing or the light is in no clump.
  if (tie == nullptr || tie->clump == nullptr) return nullptr;
  lllist_Remove(&tie->link);
  *tie = {};
  return clump;
}

Clump* baclump_AddCamera(Clump* clump, RenderCamera* camera) {
  ClumpTie* tie = cameraTie(camera);
  if (tie == nullptr) return nullptr;
  if (tie->clump != nullptr) lllist_Remove(&tie->link);
  lllist_AddFront(&clump->cameraList, &tie->link);
  tie->clump = clump;
  return clump;
}

Clump* baclump_RemoveCamera(Clump* clump, RenderCamera* camera) {
  ClumpTie* tie = cameraTie(camera);
  if (tie == nullptr || tie->clump == nullptr) return nullptr;
  lllist_Remove(&tie->link);
  *tie = {};
  return clump;
}

Clump* baclump_GetLightClump(const Light* light) {
  const ClumpTie* tie = lightTie(light);
  return tie != nullptr ? tie->clump : nullptr;
}

Clump* baclump_GetCameraClump(const RenderCamera* camera) {
  const ClumpTie* tie = cameraTie(camera);
  return tie != nullptr ? tie->clump : nullptr;
}

int32_t baclump_CountAtomics(const Clump* clump) { return count(&clump->atomicList); }
int32_t baclump_CountLights(const Clump* clump) { return count(&clump->lightList); }
int32_t baclump_CountCameras(const Clump* clump) { return count(&clump->cameraList); }

// The next link is saved so the callback may remove or destroy the current atomic. The loop stops
// at the first null.
Clump* baclump_ForAllAtomics(Clump* clump, AtomicCallBack callBack, void* data) {
  for (LLLink* link = clump->atomicList.next; link != &clump->atomicList;) {
    LLLink* next = link->next;
    if (callBack(atomicOfLink(link), data) == nullptr) break;
    link = next;
  }
  return clump;
}

Clump* baclump_ForAllLights(Clump* clump, LightCallBack callBack, void* data) {
  return forAllTied<Light>(clump, &clump->lightList, globals()->lightTieOffset, callBack, data);
}

Clump* baclump_ForAllCameras(Clump* clump, CameraCallBackClump callBack, void* data) {
  return forAllTied<RenderCamera>(clump, &clump->cameraList, globals()->cameraTieOffset, callBack, data);
}

// Atomics without the render flag are skipped. The frame's LTM is brought up to date before each
// render callback. Every atomic is tried; a single failure makes the result null.
Clump* baclump_Render(Clump* clump) {
  Clump* result = clump;
  for (LLLink* link = clump->atomicList.next; link != &clump->atomicList; link = link->next) {
    Atomic* atomic = atomicOfLink(link);
    if ((atomic->object.flags & ATOMIC_RENDER) == 0) continue;
    if (atomic->object.frame != nullptr) baframe_GetLTM(atomic->object.frame);
    if (atomic->renderCallBack(atomic) == nullptr) result = nullptr;
  }
  return result;
}

Clump* baclump_SetCallBack(Clump* clump, ClumpCallBack callBack) {
  // Passing null restores the identity callback, so the field is never null.
  clump->callback = callBack != nullptr ? callBack : identityCallBack;
  return clump;
}

ClumpCallBack baclump_GetCallBack(const Clump* clump) {
  return clump->callback == identityCallBack ? nullptr : clump->callback;
}

// Builds a clump whose single atomic has an empty geometry of the given radius, at `position`. The
// clump and the atomic share one frame. Any failed allocation unwinds everything made so far and
// returns null.
Clump* baclump_CreateSpaceClump(const V3d* position, float radius) {
  Clump* clump = baclump_Create();
  if (clump == nullptr) return nullptr;
  Frame* frame = baframe_Create();
  Atomic* atomic = frame != nullptr ? baclump_CreateAtomic() : nullptr;
  Geometry* geometry = atomic != nullptr ? bageomet_CreateEmpty(radius) : nullptr;
  if (geometry == nullptr) {
    if (atomic != nullptr) baclump_DestroyAtomic(atomic);
    if (frame != nullptr) baframe_Destroy(frame);
    baclump_Destroy(clump);
    return nullptr;
  }
  baframe_Translate(frame, position, COMBINE_REPLACE);
  baclump_SetFrame(clump, frame);
  baclump_SetAtomicGeometry(atomic, geometry, 0);
  // Releasing the creation reference leaves the atomic's reference as the only one.
  bageomet_Destroy(geometry);  // the atomic holds it now
  baclump_SetAtomicFrame(atomic, frame);
  baclump_AddAtomic(clump, atomic);
  return clump;
}

int32_t baclump_RegisterClumpPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                                    PluginObjectDestructor destructCB, PluginObjectCopy copyCB) {
  return batkreg_AddPlugin(&clumpRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

int32_t baclump_RegisterClumpPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                          PluginDataChunkWriteCallBack writeCB,
                                          PluginDataChunkGetSizeCallBack getSizeCB) {
  return batkbin_RegisterPluginStream(&clumpRegistry, pluginID, readCB, writeCB, getSizeCB);
}

int32_t baclump_SetClumpStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB) {
  return batkbin_SetStreamAlwaysCallBack(&clumpRegistry, pluginID, alwaysCB);
}

int32_t baclump_GetClumpPluginOffset(uint32_t pluginID) { return batkreg_GetPluginOffset(&clumpRegistry, pluginID); }
