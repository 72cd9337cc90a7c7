// Worlds: the static scene as a tree of plane sectors (axis-aligned splitting
// planes) whose leaves are atomic sectors holding the triangles and vertices
// of one region with their meshes. Cameras, atomics and lights are placed in
// a world (baworobj.h); rendering a world renders what the current camera
// sees. Also the world and sector modules and plugin registries.
#pragma once

#include <cstdint>

#include "facet/core/baimage.h"
#include "facet/core/baplugin.h"
#include "facet/core/batypes.h"
#include "facet/world/bamateri.h"
#include "facet/world/bamesh.h"
#include "facet/world/bageomet.h"

struct Light;
struct Clump;
struct Pipeline;
struct ResEntry;

constexpr uint8_t WORLD_OBJECT_TYPE = 7;

// The world's and the sector's engine modules.
constexpr uint32_t PLUGIN_ID_WORLDMODULE = 0x507;
constexpr uint32_t PLUGIN_ID_SECTORMODULE = 0x50A;

// World flags.
enum : uint32_t {
  WORLD_TRISTRIP = 0x01,                // sector meshes are strips
  WORLD_TEXTURED = 0x04,                // one texture-coordinate set
  WORLD_PRELIT = 0x08,                  // sectors carry prelit colours
  WORLD_NORMALS = 0x10,                 // sectors carry normals
  WORLD_LIGHT = 0x20,                   // sectors are lit
  WORLD_MODULATEMATERIALCOLOR = 0x40,   // prelit colours times the material colour
  WORLD_TEXTURED2 = 0x80,               // two texture-coordinate sets
  WORLD_NATIVE = 0x01000000,            // sectors are pre-instanced: no vertex or triangle arrays
  WORLD_NATIVEINSTANCE = 0x02000000,    // baworld_Instance is running
};

// privateFlags: the world, its sectors and their arrays are one allocation (read from a stream).
constexpr uint8_t WORLD_SINGLEBLOCK = 0x01;
// privateFlags: every plane sector of the tree lies in the world's sector memory
// (baworld_SectorMemory) and goes with it; none is freed by itself.
constexpr uint8_t WORLD_PLANEMEMORY = 0x02;
// A sector's privateFlags: its record and arrays lie in its world's sector memory
// (baworld_SectorMemory), which goes with the world; none of them is freed by itself.
constexpr uint16_t SECTOR_WORLDMEMORY = 0x01;

// What renderOrder 2 (the default) means: visible sectors back to front.
constexpr uint32_t WORLD_RENDERBACKTOFRONT = 2;
// renderOrder 1: front to back, with the device's front-to-back hint on.
constexpr uint32_t WORLD_RENDERFRONTTOBACK = 1;

// Sector types: a plane sector's type is the byte offset (0, 4, 8) of the x, y
// or z component its plane cuts; an atomic sector's is -1.
constexpr int32_t SECTOR_ATOMIC = -1;
constexpr int32_t SECTOR_PLACEHOLDER = -2;  // an empty sector that is only freed

// What a sector's tree walk can hold: a tree is at most this many plane sectors deep.
constexpr int32_t WORLD_MAX_DEPTH = 64;
// Bytes of an auxiliary tree's block at most.
constexpr int32_t WORLD_AUXTREE_BYTES = 384;

// The head every sector starts with.
struct Sector {
  int32_t type;
};

// A plain record: the left child holds the lower side. An object lies in the left
// subtree when its minimum is below leftValue, in the right one when its
// maximum is above rightValue (the two cells may overlap).
struct PlaneSector {
  int32_t type;  // 0, 4 or 8
  float value;
  Sector* left;
  Sector* right;
  float leftValue;   // the largest coordinate the left subtree reaches
  float rightValue;  // the smallest coordinate the right subtree reaches
};

struct SectorTriangle {
  uint16_t materialIndex;  // plus the sector's matListWindowBase: the world's material list
  uint16_t vertIndex[3];
};
static_assert(sizeof(SectorTriangle) == 8);

struct PackedNormal {
  int8_t x, y, z;
  uint8_t pad;
};

// An atomic sector; the sector plugins' data follows.
struct WorldSector {
  int32_t type;  // SECTOR_ATOMIC
  SectorTriangle* triangles;
  V3d* vertices;
  PackedNormal* normals;                               // with WORLD_NORMALS
  TexCoords* texCoords[GEOMETRY_MAX_TEXCOORDSETS];   // the first numTexCoordSets used
  RGBA* preLitColors;                                  // with WORLD_PRELIT
  ResEntry* instanceData;                              // the pipeline's instanced form, or null
  LLLink collAtomicTies;  // ties of atomics with the collision flag (0x01)
  LLLink atomicTies;      // ties of the other atomics
  LLLink lightTies;
  BoundingBox boundingBox;       // the sector's cell, from the tree (baworld_SetSectorBoxes)
  BoundingBox tightBoundingBox;  // the box of its own vertices
  uint8_t* auxTree;              // 3-byte nodes in heap order, at most 384 bytes; or null
  MeshHeader* meshHeader;
  Pipeline* pipeline;  // null: the world's, else the default world-sector pipeline
  uint16_t matListWindowBase;
  uint16_t numVertices;
  uint16_t numTriangles;
  uint16_t privateFlags;  // SECTOR_WORLDMEMORY
};

inline bool basector_IsAtomic(const Sector* sector) { return sector->type < 0; }
inline WorldSector* basector_Atomic(Sector* sector) { return reinterpret_cast<WorldSector*>(sector); }
inline PlaneSector* basector_Plane(Sector* sector) { return reinterpret_cast<PlaneSector*>(sector); }
// A plane sector's axis component of a point or box corner.
inline float basector_Axis(const V3d& v, int32_t planeType) {
  return *reinterpret_cast<const float*>(reinterpret_cast<const char*>(&v) + planeType);
}
inline float& basector_Axis(V3d& v, int32_t planeType) {
  return *reinterpret_cast<float*>(reinterpret_cast<char*>(&v) + planeType);
}

using WorldSectorCallBackRender = WorldSector* (*)(WorldSector* sector);
using WorldSectorCallBack = WorldSector* (*)(WorldSector* sector, void* data);

// The world record; the world plugins' data follows.
struct World {
  uint8_t type;  // WORLD_OBJECT_TYPE
  uint8_t subType;
  uint8_t objectFlags;
  uint8_t privateFlags;  // WORLD_SINGLEBLOCK, WORLD_PLANEMEMORY
  void* parent;
  uint32_t flags;
  uint32_t renderOrder;  // WORLD_RENDERBACKTOFRONT unless set
  MaterialList matList;
  Sector* rootSector;
  int32_t numTexCoordSets;
  int32_t numClumps;
  LLLink* currentClumpLink;  // where the visit of clumps outside the frustum goes on
  LLLink clumpList;          // through each clump's inWorldLink
  LLLink localLightList;     // lights of type 0x80 and above, through inWorld
  LLLink directionalLightList;
  V3d origin;
  BoundingBox boundingBox;
  SurfaceProperties surfaceProps;
  WorldSectorCallBackRender renderCallBack;
  Pipeline* pipeline;  // null: the default world-sector pipeline
  void* sectorMemory;  // the blocks of baworld_SectorMemory, freed with the world
};

using ClumpCallBackWorld = Clump* (*)(Clump* clump, void* data);
using MaterialCallBackWorld = Material* (*)(Material* material, void* data);
using LightCallBackWorld = Light* (*)(Light* light, void* data);

// World module (0x507): the default pipelines, the world list and its node free list, the
// default surface properties (0, 0, 0 at every open). Open fails when a pipeline cannot be built.
void* baworld_Open(void* instance, int32_t offset, int32_t size);
void* baworld_Close(void* instance, int32_t offset, int32_t size);
int32_t baworld_GetOpenCount();
extern const int32_t baworld_GlobalsSize;
// Sector module (0x50A): counts its opens.
void* basector_Open(void* instance, int32_t offset, int32_t size);
void* basector_Close(void* instance, int32_t offset, int32_t size);
int32_t basector_GetOpenCount();

// One empty atomic sector with both boxes = `box`; null with 0x80000013 recorded.
World* baworld_Create(const BoundingBox* box);
// `bytes` (aligned as the engine's allocator aligns) that live as long as the world: a builder
// that makes many sectors at once carves their records and arrays from a few large blocks
// instead of one allocation each, and marks those sectors SECTOR_WORLDMEMORY. Null, with
// 0x80000013 recorded, when memory runs out.
void* baworld_SectorMemory(World* world, size_t bytes);
// The caller removes clumps, lights and cameras first.
int32_t baworld_Destroy(World* world);
// The current camera's visible sectors, then their atomics, each once per camera update.
World* baworld_Render(World* world);
World* baworld_SetSectorRenderCallBack(World* world, WorldSectorCallBackRender callback);
WorldSectorCallBackRender baworld_GetSectorRenderCallBack(const World* world);
World* baworld_SetSurfaceProperties(World* world, const SurfaceProperties* props);
const SurfaceProperties* baworld_GetSurfaceProperties(const World* world);

// Atomic sectors depth-first, left before right, until the callback returns null.
World* baworld_ForAllSectors(World* world, WorldSectorCallBack callback, void* data);
World* baworld_ForAllClumps(World* world, ClumpCallBackWorld callback, void* data);
World* baworld_ForAllMaterials(World* world, MaterialCallBackWorld callback, void* data);
// Directional lights, then local ones.
World* baworld_ForAllLights(World* world, LightCallBackWorld callback, void* data);
// The directional lights of the world whose camera is being updated.
int32_t baworld_ForAllDirectionalLights(LightCallBackWorld callback, void* data);
WorldSector* baworld_ForAllSectorLights(WorldSector* sector, LightCallBackWorld callback, void* data);

// Renders every sector once through its pipeline, which instances it; the world becomes native.
int32_t baworld_Instance(World* world);
// Mesh headers for the sectors without one; null when one could not be built (with a
// report), the sectors done before keeping theirs.
World* baworld_BuildSectorMeshes(World* world);
World* baworld_DestroySectorMeshes(World* world);
// The union of the atomic sectors' tight boxes.
int32_t baworld_ComputeBoundingBox(const World* world, BoundingBox* box);
// Each atomic sector's cell, from the world's box and the planes' values.
World* baworld_SetSectorBoxes(World* world);
// Both in one walk: each sector's cell, and a mesh header for each sector without one; null
// when a header could not be built (with a report), as baworld_BuildSectorMeshes.
World* baworld_SetSectorBoxesAndBuildMeshes(World* world);
// Bytes an auxiliary tree's nodes take, 0 for none; -1 when its walk leaves its 384 bytes.
int32_t baworld_GetAuxTreeSize(const uint8_t* tree);

// Module list bookkeeping: a world is on it from creation to destruction, with the
// size of its allocation.
World* baworld_AddToWorldList(World* world, uint32_t size);
World* baworld_RemoveFromWorldList(World* world);
// The world that holds an atomic sector, or null.
World* baworld_FindSectorWorld(const WorldSector* sector);

int32_t baworld_VerifyPlugins();
int32_t basector_VerifyPlugins();

int32_t baworld_RegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                               PluginObjectDestructor destructCB, PluginObjectCopy copyCB);
int32_t baworld_RegisterPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                     PluginDataChunkWriteCallBack writeCB, PluginDataChunkGetSizeCallBack getSizeCB);
int32_t baworld_SetStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB);
int32_t baworld_SetStreamRightsCallBack(uint32_t pluginID, PluginDataChunkRightsCallBack rightsCB);
int32_t baworld_GetPluginOffset(uint32_t pluginID);
int32_t basector_RegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                                PluginObjectDestructor destructCB, PluginObjectCopy copyCB);
int32_t basector_RegisterPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                      PluginDataChunkWriteCallBack writeCB, PluginDataChunkGetSizeCallBack getSizeCB);
int32_t basector_SetStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB);
int32_t basector_SetStreamRightsCallBack(uint32_t pluginID, PluginDataChunkRightsCallBack rightsCB);
int32_t basector_GetPluginOffset(uint32_t pluginID);
// The registries, for the stream and the object layers.
const PluginRegistry* baworld_WorldRegistry();
const PluginRegistry* baworld_SectorRegistry();

inline int32_t basector_GetNumTriangles(const WorldSector* sector) { return sector->numTriangles; }
// The current world's render callback on the sector.
WorldSector* basector_Render(WorldSector* sector);
WorldSector* basector_ForAllMeshes(WorldSector* sector, MeshCallBack callback, void* data);
// Runs the sector's pipeline, else the world's, else the default one; a sector
// without triangles returns at once.
WorldSector* baworld_DefaultSectorRender(WorldSector* sector);
