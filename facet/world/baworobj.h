// Objects in worlds: cameras, atomics, lights and clumps placed in a World.
// Every atomic and positioned light keeps "ties" to the atomic sectors its box
// reaches, rebuilt whenever its frame is synchronised; every camera keeps the
// sectors its frustum reaches, collected at its frame sync, in render order.
#pragma once

#include <cstdint>

#include "facet/core/bacamera.h"
#include "facet/core/batypes.h"
#include "facet/world/baclump.h"
#include "facet/world/balight.h"
#include "facet/world/baworld.h"

// The object-tie module (engine plugin 0x509) and its extensions' plugin id.
constexpr uint32_t PLUGIN_ID_WORLDOBJ = 0x509;
// The world library's 0-byte plugins that carry stream data only.
constexpr uint32_t PLUGIN_ID_NATIVEDATA = 0x510;
constexpr uint32_t PLUGIN_ID_RIGHTS = 0x1F;

// The module's own error codes (plugin id 2).
constexpr int32_t WORLDOBJ_ERR_CLUMPINWORLD = 3;
constexpr int32_t WORLDOBJ_ERR_CLUMPNOTINWORLD = 4;

// The device's standard function that hints front-to-back drawing.
constexpr int32_t STD_HINTRENDERFRONT2BACK = 22;

// An object's place in one sector: in the sector's list and in the object's.
struct Tie {
  LLLink sectorLink;
  void* object;  // the atomic or light; null in the walks' placeholders
  LLLink objectLink;
  WorldSector* sector;
};

// Atomic and light tie free lists: blocks of this many ties.
constexpr uint32_t WORLDOBJ_ATOMICTIES_PER_BLOCK = 100;
constexpr uint32_t WORLDOBJ_LIGHTTIES_PER_BLOCK = 20;
// Visible-sector arrays grow by this many entries.
constexpr int32_t WORLDOBJ_VISIBLE_STEP = 50;

// The camera's extension: the sectors its frustum reached at its last frame sync.
struct CameraWorldExt {
  WorldSector** visibleSectors;
  int32_t visibleCapacity;
  int32_t numVisible;
  World* world;
  CameraCallBack beginUpdate;  // the camera's own, chained
  CameraCallBack endUpdate;
  ObjectHasFrame* (*sync)(ObjectHasFrame* object);
  uint16_t visitStamp;  // the render frame of the camera's last clump visit
};

struct AtomicWorldExt {
  World* world;
  ObjectHasFrame* (*sync)(ObjectHasFrame* object);
};

struct ClumpWorldExt {
  World* world;
};

struct LightWorldExt {
  World* world;
  ObjectHasFrame* (*sync)(ObjectHasFrame* object);
};

// Registers module 0x509, the extensions on cameras, atomics, clumps and lights,
// and the mesh (0x50E), native-data (0x510) and rights (0x1F) stream callbacks on geometries,
// sectors, atomics and worlds. Before the engine opens; 0 when a registration failed.
int32_t baworobj_PluginAttach();
void* baworobj_Open(void* instance, int32_t offset, int32_t size);
void* baworobj_Close(void* instance, int32_t offset, int32_t size);

// The extensions of an object (the module attached).
CameraWorldExt* baworobj_CameraExt(const RenderCamera* camera);
AtomicWorldExt* baworobj_AtomicExt(const Atomic* atomic);
ClumpWorldExt* baworobj_ClumpExt(const Clump* clump);
LightWorldExt* baworobj_LightExt(const Light* light);

// A camera added collects its visible sectors at its next frame sync.
World* baworobj_AddCamera(World* world, RenderCamera* camera);
// Null when the camera is in no world.
World* baworobj_RemoveCamera(World* world, RenderCamera* camera);
World* baworobj_GetCameraWorld(const RenderCamera* camera);
// An atomic added is tied at its next frame sync.
World* baworobj_AddAtomic(World* world, Atomic* atomic);
World* baworobj_RemoveAtomic(World* world, Atomic* atomic);
// Null also while the module is not open: nothing is in a world then.
World* baworobj_GetAtomicWorld(const Atomic* atomic);
World* baworobj_AddLight(World* world, Light* light);
World* baworobj_RemoveLight(World* world, Light* light);
World* baworobj_GetLightWorld(const Light* light);
// Null with {2, 3} when the clump is in a world already.
World* baworobj_AddClump(World* world, Clump* clump);
// Null with {2, 4} when the clump is in no world.
World* baworobj_RemoveClump(World* world, Clump* clump);
World* baworobj_GetClumpWorld(const Clump* clump);

// The sync callbacks this module installs.
RenderCamera* baworobj_CameraBeginUpdate(RenderCamera* camera);
RenderCamera* baworobj_CameraEndUpdate(RenderCamera* camera);
// The visible-sector collection.
RenderCamera* baworobj_CameraSync(RenderCamera* camera);
// Ties rebuilt.
Atomic* baworobj_AtomicSync(Atomic* atomic);
Light* baworobj_LightSync(Light* light);

// The camera's visible sectors in order, until the callback returns null.
RenderCamera* baworobj_ForAllSectorsInFrustum(RenderCamera* camera, WorldSectorCallBack callback, void* data);
// Each clump with an atomic in the frustum once, through the clump's callback; a
// null result ends the visit.
RenderCamera* baworobj_ForAllClumpsInFrustum(RenderCamera* camera, void* data);
// At most `maximum` clumps not visited in the frustum, going on round-robin where
// the last call stopped.
RenderCamera* baworobj_ForAllClumpsNotInFrustum(RenderCamera* camera, int32_t maximum, void* data);
Atomic* baworobj_ForAllAtomicSectors(Atomic* atomic, WorldSectorCallBack callback, void* data);
// Positioned lights: their tied sectors; other lights: every sector of their world
// (null when that walk was stopped).
Light* baworobj_ForAllLightSectors(Light* light, WorldSectorCallBack callback, void* data);
// The three below may remove or re-tie the object they are given.
WorldSector* baworobj_ForAllSectorAtomics(WorldSector* sector, AtomicCallBack callback, void* data);
WorldSector* baworobj_ForAllSectorCollisionAtomics(WorldSector* sector, AtomicCallBack callback, void* data);
WorldSector* baworobj_ForAllSectorLightsAndDirectionals(WorldSector* sector, LightCallBack callback, void* data);

// Frees every tie of a sector (the world is being destroyed).
void baworobj_FreeSectorTies(WorldSector* sector);
