// Objects in worlds: the object-tie module, its extensions on cameras,
// atomics, clumps and lights, adding and removing them, and the ties that
// atomics and positioned lights rebuild at every frame sync.
#include "facet/world/baworobj.h"

#include <cstddef>
#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamatrix.h"
#include "facet/core/bamemory.h"
#include "facet/core/baresour.h"
#include "facet/world/babinwor.h"
#include "facet/world/baworld_internal.h"
#include "facet/world/native.h"

namespace {

// Per-engine globals, kept in the engine's global block at moduleOffset. They hold the two free
// lists that every atomic tie and every light tie comes from. baworobj_Open creates both lists,
// and baworobj_Close destroys them and nulls them.
struct ObjectGlobals {
  FreeList* atomicTies;
  FreeList* lightTies;
};

// Where ObjectGlobals sits inside the engine globals. baworobj_Open stores it from the offset the
// engine passes in, and it is -1 until the first open.
int32_t moduleOffset = -1;
// Number of opens not yet matched by a close. The tie-list accessors and baworobj_GetAtomicWorld
// test it, so after the last close, freeing an object's ties only resets its list head.
int32_t openCount = 0;
// Byte offsets of this module's extensions inside cameras, atomics, clumps and lights. They are
// read at each open and are not reset at close, so destructors that run later still reach their
// extension.
int32_t cameraOffset = -1;
int32_t atomicOffset = -1;
int32_t clumpOffset = -1;
int32_t lightOffset = -1;

// Typed view of this module's block of engine globals; it is valid only after an open has set
// moduleOffset.
ObjectGlobals* globals() { return badevice_Globals<ObjectGlobals>(moduleOffset); }
// Null once the module has closed: the ties went with their free lists.
FreeList* atomicTieList() { return openCount > 0 ? globals()->atomicTies : nullptr; }
// Same rule as atomicTieList, for the light tie free list.
FreeList* lightTieList() { return openCount > 0 ? globals()->lightTies : nullptr; }

// Finds an extension by adding a registered byte offset to the object's address. Constness is cast
// away so that the const accessors can hand back writable extensions.
template <typename T>
T* extAt(const void* object, int32_t offset) {
  return reinterpret_cast<T*>(const_cast<char*>(static_cast<const char*>(object)) + offset);
}

// Recovers the Tie that holds a link, from either its object-side or its sector-side link, by
// subtracting that member's offset.
Tie* tieOfObjectLink(LLLink* link) { return lllist_Owner<Tie>(link, offsetof(Tie, objectLink)); }
Tie* tieOfSectorLink(LLLink* link) { return lllist_Owner<Tie>(link, offsetof(Tie, sectorLink)); }

// Unlinks every tie of an object's list from its sector and gives it back.
void freeObjectTies(LLLink* head, FreeList* list) {
  // With no free list the ties cannot be given back, so the head is only reset and the object's
  // list reads as empty.
  if (list == nullptr) {
    lllist_Init(head);
    return;
  }
  // The next link is saved before the tie is freed, because freeing hands the node's memory back
  // to the list.
  for (LLLink* link = head->next; link != head;) {
    LLLink* next = link->next;
    Tie* tie = tieOfObjectLink(link);
    // Only the sector side is unlinked one tie at a time. The object side is dropped all at once
    // by the lllist_Init at the end.
    lllist_Remove(&tie->sectorLink);
    badevice_FreeListFree(list, tie);
    link = next;
  }
  lllist_Init(head);
}

// The same from a sector's list.
void freeSectorList(LLLink* head, FreeList* list) {
  // Unlike freeObjectTies, this unlinks each tie from both of its lists, because the object
  // outlives the sector it is being untied from.
  for (LLLink* link = head->next; link != head;) {
    LLLink* next = link->next;
    Tie* tie = tieOfSectorLink(link);
    // Ties with a null object are placeholders that the sector walks leave in the list; they are
    // stepped over and stay linked. With no free list, nothing is unlinked at all.
    if (tie->object != nullptr && list != nullptr) {
      lllist_Remove(&tie->objectLink);
      lllist_Remove(&tie->sectorLink);
      badevice_FreeListFree(list, tie);
    }
    link = next;
  }
}

// Ties `object` to every atomic sector that `box` reaches. `sectorList` picks the
// sector's list. A tie that cannot be had skips its sector, with a report.
template <typename SectorList>
void tieToSectors(World* world, const BoundingBox& box, void* object, LLLink* objectList, FreeList* list,
                  SectorList sectorList) {
  // With no free list (module closed), nothing is tied. Otherwise the BSP tree is walked without
  // recursion, and each atomic sector reached gets one new tie, added at the front of both lists.
  if (list == nullptr) return;
  // Holds the right-hand subtrees still to visit when the box straddles a plane. A failed push
  // ends the walk, keeping the ties made so far.
  world::TreeStack<Sector*> stack;
  Sector* sector = world->rootSector;
  while (sector != nullptr) {
    if (basector_IsAtomic(sector)) {
      WorldSector* atomicSector = basector_Atomic(sector);
      // On allocation failure, an out-of-memory error sized for one Tie is recorded and the walk
      // moves on, so the object is tied to fewer sectors than its box reaches.
      auto* tie = static_cast<Tie*>(badevice_FreeListAlloc(list));
      if (tie == nullptr) {
        baerr_Record(PLUGIN_ID_WORLD, baerr_ErrorCode(BAERR_NOMEM, sizeof(Tie)));
      } else {
        tie->object = object;
        tie->sector = atomicSector;
        lllist_AddFront(sectorList(atomicSector), &tie->sectorLink);
        lllist_AddFront(objectList, &tie->objectLink);
      }
      // After a leaf, the walk resumes from the most recently deferred right subtree; an empty
      // stack ends it.
      if (!stack.pop(&sector)) return;
      continue;
    }
    const PlaneSector* plane = basector_Plane(sector);
    // The box goes left when its inf coordinate on the plane's axis is below leftValue, and right
    // when its sup coordinate is above rightValue. For example, with leftValue 10, rightValue 8
    // and a box spanning 7 to 9, both tests hold: the right child is pushed and the left is
    // visited first.
    const bool left = basector_Axis(box.inf, plane->type) < plane->leftValue;
    const bool right = basector_Axis(box.sup, plane->type) > plane->rightValue;
    if (left && right && !stack.push(plane->right)) return;
    if (left) {
      sector = plane->left;
    } else if (right) {
      sector = plane->right;
    } else if (!stack.pop(&sector)) {
      return;  // the box lies between the two values: nothing below
    }
  }
}

// Corners of the axis-aligned box around a sphere. For centre (1,2,3) and radius 2, they are
// (3,4,5) then (-1,0,1).
BoundingBox boxAround(const V3d& centre, float radius) {
  return {{centre.x + radius, centre.y + radius, centre.z + radius},
          {centre.x - radius, centre.y - radius, centre.z - radius}};
}

// Subtypes at or after LIGHT_POINT are treated as positioned. They get sector ties and join the
// local list; all other lights join the directional list.
bool isLocal(const Light* light) { return light->object.subType >= LIGHT_POINT; }

// Camera hooks.
RenderCamera* beginUpdateHook(RenderCamera* camera) { return baworobj_CameraBeginUpdate(camera); }
// Installed in place of the camera's endUpdate by cameraConstruct; baworobj_CameraEndUpdate then
// calls the saved original.
RenderCamera* endUpdateHook(RenderCamera* camera) { return baworobj_CameraEndUpdate(camera); }
// Passes a null result from baworobj_CameraSync on as null, and otherwise returns the camera's
// embedded object.
ObjectHasFrame* cameraSyncHook(ObjectHasFrame* object) {
  RenderCamera* camera = baworobj_CameraSync(reinterpret_cast<RenderCamera*>(object));
  return camera != nullptr ? &camera->object : nullptr;
}
ObjectHasFrame* atomicSyncHook(ObjectHasFrame* object) {
  Atomic* atomic = baworobj_AtomicSync(reinterpret_cast<Atomic*>(object));
  return atomic != nullptr ? &atomic->object : nullptr;
}
// There is no null check here, since baworobj_LightSync returns the light on every path.
ObjectHasFrame* lightSyncHook(ObjectHasFrame* object) {
  return &baworobj_LightSync(reinterpret_cast<Light*>(object))->object;
}

// Saves the camera's own begin-update, end-update and sync callbacks in the zeroed extension, then
// installs the module's hooks. cameraDestruct puts the saved callbacks back.
void* cameraConstruct(void* object, int32_t, int32_t) {
  auto* camera = static_cast<RenderCamera*>(object);
  CameraWorldExt* ext = baworobj_CameraExt(camera);
  *ext = {};
  ext->beginUpdate = camera->beginUpdate;
  ext->endUpdate = camera->endUpdate;
  ext->sync = camera->object.sync;
  camera->beginUpdate = beginUpdateHook;
  camera->endUpdate = endUpdateHook;
  camera->object.sync = cameraSyncHook;
  return object;
}

// Frees the visible-sector array and restores the callbacks saved at construction.
void* cameraDestruct(void* object, int32_t, int32_t) {
  auto* camera = static_cast<RenderCamera*>(object);
  CameraWorldExt* ext = baworobj_CameraExt(camera);
  if (ext->visibleSectors != nullptr) bamemory_Free(ext->visibleSectors);
  ext->visibleSectors = nullptr;
  camera->beginUpdate = ext->beginUpdate;
  camera->endUpdate = ext->endUpdate;
  camera->object.sync = ext->sync;
  return object;
}

// The copy gets no visible-sector array of its own rather than the source's pointer, which
// cameraDestruct would otherwise free for both cameras. If the source is in a world, the copy
// joins it with its frame marked dirty.
void* cameraCopy(void* dst, const void* src, int32_t, int32_t) {
  auto* camera = static_cast<RenderCamera*>(dst);
  CameraWorldExt* ext = baworobj_CameraExt(camera);
  ext->visibleSectors = nullptr;
  ext->visibleCapacity = 0;
  ext->numVisible = 0;
  World* world = baworobj_CameraExt(static_cast<const RenderCamera*>(src))->world;
  if (world != nullptr) {
    if (camera->object.frame != nullptr) baframe_MarkDirty(camera->object.frame);
    ext->world = world;
  }
  return dst;
}

// Starts outside any world, with the render-frame stamp one behind the engine counter (a counter
// of 5 gives a stamp of 4); the cast wraps at 16 bits. The original sync is chained behind
// atomicSyncHook.
void* atomicConstruct(void* object, int32_t, int32_t) {
  auto* atomic = static_cast<Atomic*>(object);
  AtomicWorldExt* ext = baworobj_AtomicExt(atomic);
  ext->world = nullptr;
  atomic->renderFrame = static_cast<uint16_t>(badevice_engineInstance->renderFrameCounter - 1);
  ext->sync = atomic->object.sync;
  atomic->object.sync = atomicSyncHook;
  return object;
}

// Unlinks and frees the atomic's ties before restoring the original frame sync.
void* atomicDestruct(void* object, int32_t, int32_t) {
  auto* atomic = static_cast<Atomic*>(object);
  freeObjectTies(&atomic->llWorldSectorsInAtomic, atomicTieList());
  atomic->object.sync = baworobj_AtomicExt(atomic)->sync;
  return object;
}

// Nothing is copied from the source atomic's extension.
void* atomicCopy(void* dst, const void*, int32_t, int32_t) { return dst; }

// A new clump names no world; baworobj_AddClump refuses a clump whose world is already set.
void* clumpConstruct(void* object, int32_t, int32_t) {
  baworobj_ClumpExt(static_cast<Clump*>(object))->world = nullptr;
  return object;
}

// A clump destroyed while in a world leaves it first, so that the world's list never names it.
void* clumpDestruct(void* object, int32_t, int32_t) {
  auto* clump = static_cast<Clump*>(object);
  World* world = baworobj_ClumpExt(clump)->world;
  if (world != nullptr) baworobj_RemoveClump(world, clump);
  return object;
}

// The copy's world is cleared first, since baworobj_AddClump refuses a clump that names a world.
// The copy then joins the source's world along with its atomics, lights and cameras.
void* clumpCopy(void* dst, const void* src, int32_t, int32_t) {
  auto* clump = static_cast<Clump*>(dst);
  baworobj_ClumpExt(clump)->world = nullptr;
  World* world = baworobj_ClumpExt(static_cast<const Clump*>(src))->world;
  if (world != nullptr) baworobj_AddClump(world, clump);
  return dst;
}

// Like an atomic, a light has its original frame sync chained behind lightSyncHook.
void* lightConstruct(void* object, int32_t, int32_t) {
  auto* light = static_cast<Light*>(object);
  LightWorldExt* ext = baworobj_LightExt(light);
  ext->world = nullptr;
  ext->sync = light->object.sync;
  light->object.sync = lightSyncHook;
  return object;
}

// A light destroyed while in a world leaves its light list too.
void* lightDestruct(void* object, int32_t, int32_t) {
  auto* light = static_cast<Light*>(object);
  LightWorldExt* ext = baworobj_LightExt(light);
  // Removal from the world already frees the ties. The second call only matters for a light that
  // has ties but no world; on an emptied list it just resets the head.
  if (ext->world != nullptr) baworobj_RemoveLight(ext->world, light);
  freeObjectTies(&light->WorldSectorsInLight, lightTieList());
  light->object.sync = ext->sync;
  return object;
}

// The world field is cleared so that baworobj_AddLight does not remove the copy from a world it
// never joined; the copy then joins the source's world.
void* lightCopy(void* dst, const void* src, int32_t, int32_t) {
  auto* light = static_cast<Light*>(dst);
  baworobj_LightExt(light)->world = nullptr;
  World* world = baworobj_LightExt(static_cast<const Light*>(src))->world;
  if (world != nullptr) baworobj_AddLight(world, light);
  return dst;
}

// What the clump's members go through as it enters or leaves a world.
Atomic* addClumpAtomic(Atomic* atomic, void* data) {
  // The atomic only records the world and dirties its frame; its ties are built later by
  // baworobj_AtomicSync.
  baworobj_AtomicExt(atomic)->world = static_cast<World*>(data);
  if (atomic->object.frame != nullptr) baframe_MarkDirty(atomic->object.frame);
  return atomic;
}
// Lights and cameras go through the public add calls, so a light also enters its world's local or
// directional list.
Light* addClumpLight(Light* light, void* data) {
  baworobj_AddLight(static_cast<World*>(data), light);
  return light;
}
RenderCamera* addClumpCamera(RenderCamera* camera, void* data) {
  baworobj_AddCamera(static_cast<World*>(data), camera);
  return camera;
}
// A member leaves only if it still names this world; one already moved elsewhere is left alone.
Atomic* removeClumpAtomic(Atomic* atomic, void* data) {
  if (baworobj_AtomicExt(atomic)->world == data) baworobj_RemoveAtomic(static_cast<World*>(data), atomic);
  return atomic;
}
Light* removeClumpLight(Light* light, void* data) {
  if (baworobj_LightExt(light)->world == data) baworobj_RemoveLight(static_cast<World*>(data), light);
  return light;
}
RenderCamera* removeClumpCamera(RenderCamera* camera, void* data) {
  if (baworobj_CameraExt(camera)->world == data) baworobj_RemoveCamera(static_cast<World*>(data), camera);
  return camera;
}

}  // namespace

// Registers the module globals, the four object extensions, and the zero-size plugins that carry
// stream callbacks only. Every registration is attempted, even after an earlier one fails.
int32_t baworobj_PluginAttach() {
  const int32_t module = badevice_EngineRegisterPlugin(sizeof(ObjectGlobals), PLUGIN_ID_WORLDOBJ, baworobj_Open,
                                                       baworobj_Close);
  const int32_t results[] = {
      module,
      bacamera_RegisterPlugin(sizeof(CameraWorldExt), PLUGIN_ID_WORLDOBJ, cameraConstruct, cameraDestruct,
                              cameraCopy),
      baclump_RegisterAtomicPlugin(sizeof(AtomicWorldExt), PLUGIN_ID_WORLDOBJ, atomicConstruct, atomicDestruct,
                                   atomicCopy),
      baclump_RegisterClumpPlugin(sizeof(ClumpWorldExt), PLUGIN_ID_WORLDOBJ, clumpConstruct, clumpDestruct,
                                  clumpCopy),
      balight_RegisterPlugin(sizeof(LightWorldExt), PLUGIN_ID_WORLDOBJ, lightConstruct, lightDestruct, lightCopy),
      bageomet_RegisterPlugin(0, PLUGIN_ID_MESHEXT, nullptr, nullptr, nullptr),
      bageomet_RegisterPluginStream(PLUGIN_ID_MESHEXT, baworobj_GeometryMeshRead, baworobj_GeometryMeshWrite,
                                    baworobj_GeometryMeshSize),
      basector_RegisterPlugin(0, PLUGIN_ID_MESHEXT, nullptr, nullptr, nullptr),
      basector_RegisterPluginStream(PLUGIN_ID_MESHEXT, baworobj_SectorMeshRead, baworobj_SectorMeshWrite,
                                    baworobj_SectorMeshSize),
      bageomet_RegisterPlugin(0, PLUGIN_ID_NATIVEDATA, nullptr, nullptr, nullptr),
      bageomet_RegisterPluginStream(PLUGIN_ID_NATIVEDATA, baworobj_GeometryNativeRead, baworobj_GeometryNativeWrite,
                                    baworobj_GeometryNativeSize),
      basector_RegisterPlugin(0, PLUGIN_ID_NATIVEDATA, nullptr, nullptr, nullptr),
      basector_RegisterPluginStream(PLUGIN_ID_NATIVEDATA, baworobj_SectorNativeRead, baworobj_SectorNativeWrite,
                                    baworobj_SectorNativeSize),
      baclump_RegisterAtomicPlugin(0, PLUGIN_ID_RIGHTS, nullptr, nullptr, nullptr),
      baclump_RegisterAtomicPluginStream(PLUGIN_ID_RIGHTS, baclump_RightsStreamRead, baclump_RightsStreamWrite,
                                         baclump_RightsStreamGetSize),
      baworld_RegisterPlugin(0, PLUGIN_ID_RIGHTS, nullptr, nullptr, nullptr),
      baworld_RegisterPluginStream(PLUGIN_ID_RIGHTS, babinwor_WorldRightsRead, babinwor_WorldRightsWrite,
                                   babinwor_WorldRightsSize),
      basector_RegisterPlugin(0, PLUGIN_ID_RIGHTS, nullptr, nullptr, nullptr),
      basector_RegisterPluginStream(PLUGIN_ID_RIGHTS, babinwor_SectorRightsRead, babinwor_SectorRightsWrite,
                                    babinwor_SectorRightsSize),
  };
  // A single negative result makes the attach report 0.
  for (int32_t result : results) {
    if (result < 0) return 0;
  }
  return 1;
}

// The offset is stored before globals() is first read. If the second list cannot be made, the
// first is destroyed, so a failed open holds no list and does not raise openCount.
void* baworobj_Open(void* instance, int32_t offset, int32_t) {
  moduleOffset = offset;
  ObjectGlobals* g = globals();
  g->atomicTies = bamemory_FreeListCreate(sizeof(Tie), WORLDOBJ_ATOMICTIES_PER_BLOCK, alignof(Tie));
  if (g->atomicTies == nullptr) return nullptr;
  g->lightTies = bamemory_FreeListCreate(sizeof(Tie), WORLDOBJ_LIGHTTIES_PER_BLOCK, alignof(Tie));
  if (g->lightTies == nullptr) {
    bamemory_FreeListDestroy(g->atomicTies);
    g->atomicTies = nullptr;
    return nullptr;
  }
  // The render frame counter restarts at 1 on each successful open; baworobj_CameraBeginUpdate
  // raises it once per camera update.
  badevice_engineInstance->renderFrameCounter = 1;
  // The extensions' places in this session; they stay for the objects the later closes destroy.
  cameraOffset = bacamera_GetPluginOffset(PLUGIN_ID_WORLDOBJ);
  atomicOffset = baclump_GetAtomicPluginOffset(PLUGIN_ID_WORLDOBJ);
  clumpOffset = baclump_GetClumpPluginOffset(PLUGIN_ID_WORLDOBJ);
  lightOffset = balight_GetPluginOffset(PLUGIN_ID_WORLDOBJ);
  // Raised only after both lists exist, so the tie accessors never hand out a list from a
  // half-finished open.
  ++openCount;
  return instance;
}

// Destroys both free lists and nulls them. openCount drops by one, which makes the accessors
// report null once every open is matched.
void* baworobj_Close(void* instance, int32_t, int32_t) {
  ObjectGlobals* g = globals();
  if (g->lightTies != nullptr) bamemory_FreeListDestroy(g->lightTies);
  if (g->atomicTies != nullptr) bamemory_FreeListDestroy(g->atomicTies);
  g->lightTies = g->atomicTies = nullptr;
  --openCount;
  return instance;
}

// Each accessor adds the offset captured at open to the object's address.
CameraWorldExt* baworobj_CameraExt(const RenderCamera* camera) { return extAt<CameraWorldExt>(camera, cameraOffset); }
AtomicWorldExt* baworobj_AtomicExt(const Atomic* atomic) { return extAt<AtomicWorldExt>(atomic, atomicOffset); }
ClumpWorldExt* baworobj_ClumpExt(const Clump* clump) { return extAt<ClumpWorldExt>(clump, clumpOffset); }
LightWorldExt* baworobj_LightExt(const Light* light) { return extAt<LightWorldExt>(light, lightOffset); }

// The camera only records its world and dirties its frame; it is put in no world list, so adding
// it again just overwrites the field.
World* baworobj_AddCamera(World* world, RenderCamera* camera) {
  if (camera->object.frame != nullptr) baframe_MarkDirty(camera->object.frame);
  baworobj_CameraExt(camera)->world = world;
  return world;
}

// Returns null for a camera in no world; the world argument is not compared with the camera's. The
// array is freed and the counts zeroed, so a later add starts collecting from nothing.
World* baworobj_RemoveCamera(World* world, RenderCamera* camera) {
  CameraWorldExt* ext = baworobj_CameraExt(camera);
  if (ext->world == nullptr) return nullptr;
  if (ext->visibleSectors != nullptr) bamemory_Free(ext->visibleSectors);
  ext->visibleSectors = nullptr;
  ext->visibleCapacity = 0;
  ext->numVisible = 0;
  ext->world = nullptr;
  return world;
}

World* baworobj_GetCameraWorld(const RenderCamera* camera) { return baworobj_CameraExt(camera)->world; }

// As with cameras, the atomic joins no world list here; its ties come from baworobj_AtomicSync at
// a later frame sync.
World* baworobj_AddAtomic(World* world, Atomic* atomic) {
  if (atomic->object.frame != nullptr) baframe_MarkDirty(atomic->object.frame);
  baworobj_AtomicExt(atomic)->world = world;
  return world;
}

// Releases the atomic's resource entry and its ties, whatever world the atomic names.
World* baworobj_RemoveAtomic(World* world, Atomic* atomic) {
  if (atomic->repEntry != nullptr) baresour_FreeEntry(atomic->repEntry);
  freeObjectTies(&atomic->llWorldSectorsInAtomic, atomicTieList());
  baworobj_AtomicExt(atomic)->world = nullptr;
  return world;
}

World* baworobj_GetAtomicWorld(const Atomic* atomic) {
  // After the last close, this reports null without reading the extension.
  return openCount > 0 ? baworobj_AtomicExt(atomic)->world : nullptr;
}

// A light can be in only one world, so it first leaves the one it names. Positioned lights get
// their frame dirtied so that a later sync ties them; directional lights have no ties.
World* baworobj_AddLight(World* world, Light* light) {
  LightWorldExt* ext = baworobj_LightExt(light);
  // A light is in one world's list at a time.
  if (ext->world != nullptr) baworobj_RemoveLight(ext->world, light);
  ext->world = world;
  if (isLocal(light)) {
    if (light->object.frame != nullptr) baframe_MarkDirty(light->object.frame);
    lllist_AddFront(&world->localLightList, &light->inWorld);
  } else {
    lllist_AddFront(&world->directionalLightList, &light->inWorld);
  }
  return world;
}

World* baworobj_RemoveLight(World* world, Light* light) {
  LightWorldExt* ext = baworobj_LightExt(light);
  // A light in no world gives back the world unchanged, unlike baworobj_RemoveCamera. The single
  // inWorld link serves either list, so the unlink needs no list choice.
  if (ext->world == nullptr) return world;
  ext->world = nullptr;
  freeObjectTies(&light->WorldSectorsInLight, lightTieList());
  lllist_Remove(&light->inWorld);
  return world;
}

World* baworobj_GetLightWorld(const Light* light) { return baworobj_LightExt(light)->world; }

// The clump is linked and counted first, then each of its atomics, lights and cameras joins
// through the addClump callbacks. Last, the clump frame's matrix is optimised and the frame is
// marked dirty.
World* baworobj_AddClump(World* world, Clump* clump) {
  ClumpWorldExt* ext = baworobj_ClumpExt(clump);
  if (ext->world != nullptr) {
    baerr_Record(PLUGIN_ID_WORLD, WORLDOBJ_ERR_CLUMPINWORLD);
    return nullptr;
  }
  lllist_AddFront(&world->clumpList, &clump->inWorldLink);
  ++world->numClumps;
  ext->world = world;
  baclump_ForAllAtomics(clump, addClumpAtomic, world);
  baclump_ForAllLights(clump, addClumpLight, world);
  baclump_ForAllCameras(clump, addClumpCamera, world);
  if (Frame* frame = baclump_GetFrame(clump)) {
    bamatrix_Optimize(&frame->modelling, nullptr);
    baframe_MarkDirty(frame);
  }
  return world;
}

World* baworobj_RemoveClump(World* world, Clump* clump) {
  ClumpWorldExt* ext = baworobj_ClumpExt(clump);
  if (ext->world == nullptr) {
    baerr_Record(PLUGIN_ID_WORLD, WORLDOBJ_ERR_CLUMPNOTINWORLD);
    return nullptr;
  }
  --world->numClumps;
  // If a walk over the clump list currently stands on this clump, it is moved on to the next link
  // before the unlink, so the walk never resumes from a removed node.
  if (world->currentClumpLink == &clump->inWorldLink) world->currentClumpLink = clump->inWorldLink.next;
  lllist_Remove(&clump->inWorldLink);
  baclump_ForAllAtomics(clump, removeClumpAtomic, world);
  baclump_ForAllLights(clump, removeClumpLight, world);
  baclump_ForAllCameras(clump, removeClumpCamera, world);
  ext->world = nullptr;
  return world;
}

World* baworobj_GetClumpWorld(const Clump* clump) { return baworobj_ClumpExt(clump)->world; }

// Sets the engine's current world for the duration of the update and raises the render frame
// counter, then returns whatever the camera's own beginUpdate returns.
RenderCamera* baworobj_CameraBeginUpdate(RenderCamera* camera) {
  CameraWorldExt* ext = baworobj_CameraExt(camera);
  badevice_engineInstance->currentWorld = ext->world;
  ++badevice_engineInstance->renderFrameCounter;
  return ext->beginUpdate(camera);
}

RenderCamera* baworobj_CameraEndUpdate(RenderCamera* camera) {
  // The current world is cleared before the saved endUpdate is chained.
  badevice_engineInstance->currentWorld = nullptr;
  return baworobj_CameraExt(camera)->endUpdate(camera);
}

Atomic* baworobj_AtomicSync(Atomic* atomic) {
  AtomicWorldExt* ext = baworobj_AtomicExt(atomic);
  // The original sync runs first; if it fails, the atomic is not re-tied and null is returned. An
  // atomic in no world stops after that sync.
  if (ext->sync != nullptr && ext->sync(&atomic->object) == nullptr) return nullptr;
  if (ext->world == nullptr) return atomic;
  FreeList* list = atomicTieList();
  freeObjectTies(&atomic->llWorldSectorsInAtomic, list);
  const Sphere* sphere = baclump_GetAtomicWorldBoundingSphere(atomic);
  // Atomics flagged for collision tests are tied into the sector's collision list, and all others
  // into the plain atomic list.
  const bool collision = (atomic->object.flags & ATOMIC_COLLISIONTEST) != 0;
  // Old ties are dropped and rebuilt from the box around the atomic's world bounding sphere.
  tieToSectors(ext->world, boxAround(sphere->center, sphere->radius), atomic, &atomic->llWorldSectorsInAtomic, list,
               [collision](WorldSector* sector) { return collision ? &sector->collAtomicTies : &sector->atomicTies; });
  return atomic;
}

Light* baworobj_LightSync(Light* light) {
  LightWorldExt* ext = baworobj_LightExt(light);
  // A failed original sync is recorded as an invalid parameter, yet the light is still returned.
  if (ext->sync != nullptr && ext->sync(&light->object) == nullptr) {
    baerr_Record(PLUGIN_ID_WORLD, BAERR_INVALIDPARAM);
    return light;
  }
  // Only positioned lights in a world with a frame are re-tied, around their frame's LTM position
  // with the light's radius.
  if (!isLocal(light) || ext->world == nullptr || light->object.frame == nullptr) return light;
  FreeList* list = lightTieList();
  freeObjectTies(&light->WorldSectorsInLight, list);
  const V3d centre = baframe_GetLTM(light->object.frame)->pos;
  tieToSectors(ext->world, boxAround(centre, light->radius), light, &light->WorldSectorsInLight, list,
               [](WorldSector* sector) { return &sector->lightTies; });
  return light;
}

// Empties all three of the sector's tie lists: the two atomic lists into the atomic free list and
// the light list into the light one. Placeholders stay linked.
void baworobj_FreeSectorTies(WorldSector* sector) {
  freeSectorList(&sector->collAtomicTies, atomicTieList());
  freeSectorList(&sector->atomicTies, atomicTieList());
  freeSectorList(&sector->lightTies, lightTieList());
}
