// Worlds and their sector trees: the modules, create and destroy, the world
// list, the walks, the boxes and the plugin registries.
#include <cstddef>
#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/baresour.h"
#include "facet/core/bastream.h"
#include "facet/world/bamesh.h"
#include "facet/world/bapipew.h"
#include "facet/world/baworld.h"
#include "facet/world/baworld_internal.h"
#include "facet/world/baworobj.h"

namespace {

// One node per world on the module's list; size bounds the address range baworld_FindSectorWorld
// tests for one-block worlds.
struct WorldListNode {
  World* world;
  uint32_t size;  // bytes of the world's allocation
  LLLink link;
};

// The module's globals, placed at moduleOffset within the engine instance at each open.
struct WorldGlobals {
  FreeList* nodes;
  LLLink worldList;
};

constexpr uint32_t NODES_PER_BLOCK = 3;

// A block of a world's sector memory: this record, then the pieces carved from it.
struct SectorBlock {
  // Blocks chain from world->sectorMemory; the first is the one still being carved.
  SectorBlock* next;
  size_t size;  // bytes after the record
  // Bytes handed out so far, always a multiple of SECTOR_MEMORY_ALIGN since every piece is rounded
  // first.
  size_t used;
};
// A standard block's payload, so that record and payload come to about 64 KiB.
constexpr size_t SECTOR_BLOCK_BYTES = 64 * 1024 - sizeof(SectorBlock);
// Pieces are aligned for any fundamental type, given that each block starts as the allocator
// aligns it.
constexpr size_t SECTOR_MEMORY_ALIGN = alignof(std::max_align_t);

// Rounds up to the next multiple of the alignment, a power of two so the mask works: with 16, 20
// gives 32 and 32 stays 32.
size_t alignedSize(size_t bytes) { return (bytes + SECTOR_MEMORY_ALIGN - 1) & ~(SECTOR_MEMORY_ALIGN - 1); }

// The payload starts after the record rounded up, so the first piece is aligned too.
char* blockBytes(SectorBlock* block) { return reinterpret_cast<char*>(block) + alignedSize(sizeof(SectorBlock)); }

void freeSectorMemory(World* world) {
  for (auto* block = static_cast<SectorBlock*>(world->sectorMemory); block != nullptr;) {
    SectorBlock* next = block->next;
    bamemory_Free(block);
    block = next;
  }
  world->sectorMemory = nullptr;
}

// Where the module's globals lie in the engine instance; set by each open.
int32_t moduleOffset = -1;
int32_t worldOpenCount = 0;
int32_t sectorOpenCount = 0;
// Copied into each new world by baworld_Create and reset at each open.
SurfaceProperties defaultSurfaceProps = {0.0f, 0.0f, 0.0f};
// Starts at sizeof(World); baworld_Create allocates its sizeOfStruct, so the world plugins' data
// follows the record.
PluginRegistry worldRegistry = batkreg_Registry(sizeof(World));
PluginRegistry sectorRegistry = batkreg_Registry(sizeof(WorldSector));

// Valid only between baworld_Open and baworld_Close.
WorldGlobals* globals() { return badevice_Globals<WorldGlobals>(moduleOffset); }

WorldListNode* nodeOf(LLLink* link) { return lllist_Owner<WorldListNode>(link, offsetof(WorldListNode, link)); }

void freeArray(void* array) {
  if (array != nullptr) bamemory_Free(array);
}

// Everything a sector holds but its record; the record and arrays themselves only where they
// are allocations of their own (not in a one-block world, nor in the world's sector memory).
void releaseSector(WorldSector* sector, bool ownsArrays) {
  // The instanced form, the ties to atomics and lights, and the plugin data go first, while the
  // record is still allocated.
  if (sector->instanceData != nullptr) baresour_FreeEntry(sector->instanceData);
  baworobj_FreeSectorTies(sector);
  batkreg_DeInitObject(&sectorRegistry, sector);
  // Records and arrays in a one-block world or in sector memory stay; the world's allocation or
  // freeSectorMemory takes them later.
  if (!ownsArrays || (sector->privateFlags & SECTOR_WORLDMEMORY)) return;
  freeArray(sector->triangles);
  freeArray(sector->vertices);
  freeArray(sector->normals);
  freeArray(sector->preLitColors);
  freeArray(sector->auxTree);
  // Every slot is tried; unused ones are null and skipped.
  for (TexCoords* texCoords : sector->texCoords) freeArray(texCoords);
  bamemory_Free(sector);
}

// Every sector of the tree with its mesh header, the plane sectors freed as they are passed:
// one walk over sectors that may lie anywhere in memory.
void releaseTree(World* world) {
  const bool ownsArrays = (world->privateFlags & WORLD_SINGLEBLOCK) == 0;
  // Plane sectors are freed one by one only when neither the single block nor the sector memory
  // holds them.
  const bool ownsPlanes = ownsArrays && (world->privateFlags & WORLD_PLANEMEMORY) == 0;
  world::forEachSector(
      world->rootSector,
      [&](PlaneSector* plane) {
        if (ownsPlanes) bamemory_Free(plane);
        return true;
      },
      [&](Sector* sector) {
        if (sector->type == SECTOR_ATOMIC) {
          WorldSector* atomic = basector_Atomic(sector);
          // The mesh header goes before the record, which it is read from.
          bamesh_HeaderDestroy(atomic->meshHeader);
          atomic->meshHeader = nullptr;
          releaseSector(atomic, ownsArrays);
        } else if (ownsArrays) {
          bamemory_Free(sector);  // an empty placeholder
        }
        return true;
      });
  // Cleared so nothing walks the freed tree afterwards.
  world->rootSector = nullptr;
}

void initSector(WorldSector* sector, const BoundingBox* box) {
  // Only the WorldSector part is zeroed; the plugins' data after it is set up by
  // batkreg_InitObject in baworld_Create.
  std::memset(sector, 0, sizeof(WorldSector));
  sector->type = SECTOR_ATOMIC;
  lllist_Init(&sector->collAtomicTies);
  lllist_Init(&sector->atomicTies);
  lllist_Init(&sector->lightTies);
  sector->boundingBox = *box;
  // Both boxes start as the given box, since an empty sector has no vertices to tighten it.
  sector->tightBoundingBox = *box;
}

}  // namespace

namespace world {

void reportTooDeep() {
  baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_INVALIDPARAM, "World sector tree is deeper than 64 levels.");
}

}  // namespace world

// The bytes the engine reserves for WorldGlobals at moduleOffset.
const int32_t baworld_GlobalsSize = sizeof(WorldGlobals);

void* baworld_Open(void* instance, int32_t offset, int32_t) {
  // The offset is stored first, as globals() reads it.
  moduleOffset = offset;
  defaultSurfaceProps = {0.0f, 0.0f, 0.0f};
  WorldGlobals* g = globals();
  if (!bapipew_OpenPipelines()) return nullptr;
  g->nodes = bamemory_FreeListCreate(sizeof(WorldListNode), NODES_PER_BLOCK, alignof(WorldListNode));
  if (g->nodes == nullptr) {
    // A failed free list closes the pipelines again, so a failed open leaves nothing open and the
    // count unchanged.
    bapipew_ClosePipelines();
    return nullptr;
  }
  lllist_Init(&g->worldList);
  ++worldOpenCount;
  return instance;
}

void* baworld_Close(void* instance, int32_t, int32_t) {
  WorldGlobals* g = globals();
  // A missing free list is tolerated, and the pointer is cleared so nothing uses it after close.
  if (g->nodes != nullptr) bamemory_FreeListDestroy(g->nodes);
  g->nodes = nullptr;
  bapipew_ClosePipelines();
  --worldOpenCount;
  return instance;
}

void* basector_Open(void* instance, int32_t, int32_t) {
  ++sectorOpenCount;
  return instance;
}

void* basector_Close(void* instance, int32_t, int32_t) {
  --sectorOpenCount;
  return instance;
}

int32_t baworld_GetOpenCount() { return worldOpenCount; }
int32_t basector_GetOpenCount() { return sectorOpenCount; }

World* baworld_AddToWorldList(World* world, uint32_t size) {
  auto* node = static_cast<WorldListNode*>(badevice_FreeListAlloc(globals()->nodes));
  if (node == nullptr) return world;  // the world stays off the list
  node->world = world;
  node->size = size;
  // New worlds go to the front, so the list runs newest first.
  lllist_AddFront(&globals()->worldList, &node->link);
  return world;
}

World* baworld_RemoveFromWorldList(World* world) {
  LLLink* head = &globals()->worldList;
  for (LLLink* link = head->next; link != head; link = link->next) {
    WorldListNode* node = nodeOf(link);
    // Only the first node naming the world is removed; a world not on the list leaves it
    // unchanged.
    if (node->world == world) {
      lllist_Remove(link);
      badevice_FreeListFree(globals()->nodes, node);
      break;
    }
  }
  return world;
}

World* baworld_FindSectorWorld(const WorldSector* sector) {
  LLLink* head = &globals()->worldList;
  for (LLLink* link = head->next; link != head; link = link->next) {
    WorldListNode* node = nodeOf(link);
    World* world = node->world;
    // A one-block world holds its sectors inside its allocation, so an address test suffices: a
    // world at 0x1000 of 0x400 bytes holds 0x1200 but not 0x1400.
    if (world->privateFlags & WORLD_SINGLEBLOCK) {
      const auto* at = reinterpret_cast<const char*>(sector);
      const auto* start = reinterpret_cast<const char*>(world);
      if (at >= start && at < start + node->size) return world;
      continue;
    }
    bool found = false;
    world::forEachAtomicSector(world->rootSector, [&](WorldSector* s) {
      // The walk stops at the match; a world off the list is never found.
      found = s == sector;
      return !found;
    });
    if (found) return world;
  }
  return nullptr;
}

World* baworld_Create(const BoundingBox* box) {
  const size_t worldSize = static_cast<size_t>(worldRegistry.sizeOfStruct);
  auto* world = static_cast<World*>(bamemory_Malloc(worldSize));
  if (world == nullptr) {
    baerr_Record(PLUGIN_ID_WORLD, baerr_ErrorCode(BAERR_NOMEM, worldSize));
    return nullptr;
  }
  // Only the World part is zeroed; plugin data is set up by batkreg_InitObject below.
  std::memset(world, 0, sizeof(World));
  world->type = WORLD_OBJECT_TYPE;
  bamatlst_Initialize(&world->matList);
  world->renderOrder = WORLD_RENDERBACKTOFRONT;

  const size_t sectorSize = static_cast<size_t>(sectorRegistry.sizeOfStruct);
  auto* sector = static_cast<WorldSector*>(bamemory_Malloc(sectorSize));
  if (sector == nullptr) {
    baerr_Record(PLUGIN_ID_WORLD, baerr_ErrorCode(BAERR_NOMEM, sectorSize));
    bamemory_Free(world);
    return nullptr;
  }
  initSector(sector, box);

  world->rootSector = reinterpret_cast<Sector*>(sector);
  world->boundingBox = *box;
  lllist_Init(&world->clumpList);
  // The visit of clumps starts at the head of the still empty list.
  world->currentClumpLink = &world->clumpList;
  world->surfaceProps = defaultSurfaceProps;
  world->renderCallBack = baworld_DefaultSectorRender;
  lllist_Init(&world->localLightList);
  lllist_Init(&world->directionalLightList);

  // A world the list could not take stays usable; baworld_FindSectorWorld just cannot find its
  // sector.
  baworld_AddToWorldList(world, static_cast<uint32_t>(worldSize));
  batkreg_InitObject(&worldRegistry, world);
  batkreg_InitObject(&sectorRegistry, sector);
  // The single empty sector gets the shared empty header here.
  if (baworld_BuildSectorMeshes(world) == nullptr) {
    baworld_Destroy(world);
    return nullptr;
  }
  return world;
}

int32_t baworld_Destroy(World* world) {
  // The order matters: the tree walk reads sector records that may lie in sector memory or the
  // world's own block, so it runs before freeSectorMemory and the final free.
  baworld_RemoveFromWorldList(world);
  bamatlst_Deinitialize(&world->matList);
  releaseTree(world);
  freeSectorMemory(world);
  batkreg_DeInitObject(&worldRegistry, world);
  bamemory_Free(world);  // a one-block world's sectors and arrays with it
  return 1;
}

void* baworld_SectorMemory(World* world, size_t bytes) {
  // A zero-byte request still takes one aligned unit; with an alignment of 16, 100 bytes take 112.
  bytes = alignedSize(bytes != 0 ? bytes : 1);
  auto* head = static_cast<SectorBlock*>(world->sectorMemory);
  if (head == nullptr || head->size - head->used < bytes) {
    // A piece larger than a block gets one of its own, behind the block still being carved.
    const size_t size = bytes > SECTOR_BLOCK_BYTES ? bytes : SECTOR_BLOCK_BYTES;
    const size_t total = alignedSize(sizeof(SectorBlock)) + size;
    auto* block = static_cast<SectorBlock*>(bamemory_Malloc(total));
    if (block == nullptr) {
      baerr_Record(PLUGIN_ID_WORLD, baerr_ErrorCode(BAERR_NOMEM, total));
      return nullptr;
    }
    *block = {nullptr, size, 0};
    // An oversized block goes behind the head, so the head's remaining room is still used: with
    // 1000 bytes left, a 200000-byte piece gets its own block and the next small request is carved
    // from the head.
    if (head != nullptr && size > SECTOR_BLOCK_BYTES) {
      block->next = head->next;
      head->next = block;
    } else {
      // A standard block replaces the head; the room left in the old one is not used again.
      block->next = head;
      world->sectorMemory = block;
    }
    head = block;
  }
  void* piece = blockBytes(head) + head->used;
  head->used += bytes;
  return piece;
}

World* baworld_SetSectorRenderCallBack(World* world, WorldSectorCallBackRender callback) {
  // A null callback puts back baworld_DefaultSectorRender, so basector_Render has one to call.
  world->renderCallBack = callback != nullptr ? callback : baworld_DefaultSectorRender;
  return world;
}

WorldSectorCallBackRender baworld_GetSectorRenderCallBack(const World* world) { return world->renderCallBack; }

World* baworld_SetSurfaceProperties(World* world, const SurfaceProperties* props) {
  world->surfaceProps = *props;
  return world;
}

const SurfaceProperties* baworld_GetSurfaceProperties(const World* world) { return &world->surfaceProps; }

World* baworld_ForAllSectors(World* world, WorldSectorCallBack callback, void* data) {
  // Stops when the callback returns null; the world is returned either way, and placeholders are
  // never passed to the callback.
  world::forEachAtomicSector(world->rootSector,
                             [&](WorldSector* sector) { return callback(sector, data) != nullptr; });
  return world;
}

World* baworld_ForAllClumps(World* world, ClumpCallBackWorld callback, void* data) {
  for (LLLink* link = world->clumpList.next; link != &world->clumpList;) {
    // The next link is read first, so the callback may take the clump out of the world.
    LLLink* next = link->next;
    if (callback(lllist_Owner<Clump>(link, offsetof(Clump, inWorldLink)), data) == nullptr) break;
    link = next;
  }
  return world;
}

World* baworld_ForAllMaterials(World* world, MaterialCallBackWorld callback, void* data) {
  for (int32_t i = 0; i < world->matList.numMaterials; ++i) {
    // In list order, stopping at the first null return.
    if (callback(world->matList.materials[i], data) == nullptr) break;
  }
  return world;
}

World* baworld_ForAllLights(World* world, LightCallBackWorld callback, void* data) {
  auto visit = [&](Light* light) { return callback(light, data) != nullptr; };
  // Local lights are visited only when no callback stopped the directional ones.
  if (world::forEachListLight(&world->directionalLightList, visit)) {
    world::forEachListLight(&world->localLightList, visit);
  }
  return world;
}

int32_t baworld_ForAllDirectionalLights(LightCallBackWorld callback, void* data) {
  // The engine's current world, not a parameter; with none, nothing is visited and 1 is still
  // returned.
  auto* world = static_cast<World*>(badevice_engineInstance->currentWorld);
  if (world != nullptr) {
    world::forEachListLight(&world->directionalLightList, [&](Light* light) { return callback(light, data) != nullptr; });
  }
  return 1;
}

WorldSector* baworld_ForAllSectorLights(WorldSector* sector, LightCallBackWorld callback, void* data) {
  for (LLLink* link = sector->lightTies.next; link != &sector->lightTies;) {
    LLLink* next = link->next;
    Tie* tie = lllist_Owner<Tie>(link, offsetof(Tie, sectorLink));
    // Ties without a light are skipped; a null return ends the walk.
    if (tie->object != nullptr && callback(static_cast<Light*>(tie->object), data) == nullptr) break;
    link = next;
  }
  return sector;
}

int32_t baworld_ComputeBoundingBox(const World* world, BoundingBox* box) {
  bool first = true;
  world::forEachAtomicSector(world->rootSector, [&](WorldSector* sector) {
    // The first sector seeds the box, so a world without atomic sectors leaves it untouched; tight
    // boxes (0,0,0)-(1,1,1) and (2,-1,0)-(3,0,1) give (0,-1,0)-(3,1,1).
    if (first) babbox_Initialize(box, &sector->tightBoundingBox.inf);
    first = false;
    babbox_AddPoint(box, &sector->tightBoundingBox.inf);
    babbox_AddPoint(box, &sector->tightBoundingBox.sup);
    return true;
  });
  return 1;
}

World* baworld_SetSectorBoxes(World* world) {
  // Only the cells change; tight boxes stay. A world spanning x 0 to 100 with an x plane whose
  // leftValue is 60 and rightValue 40 gives cells 0 to 60 and 40 to 100.
  world::forEachSectorCell(world, [](WorldSector* sector, const BoundingBox& cell) {
    sector->boundingBox = cell;
    return true;
  });
  return world;
}

World* baworld_SetSectorBoxesAndBuildMeshes(World* world) {
  const bool built = world::forEachSectorCell(world, [world](WorldSector* sector, const BoundingBox& cell) {
    sector->boundingBox = cell;
    // Each sector's cell is set before its header is tried; the first failure ends the walk,
    // leaving later sectors untouched.
    return sector->type != SECTOR_ATOMIC || world::buildSectorMeshHeader(world, sector);
  });
  return built ? world : nullptr;
}

int32_t baworld_GetAuxTreeSize(const uint8_t* tree) {
  if (tree == nullptr) return 0;
  // Nodes are 3 bytes and numbered from 1 in heap order, so 384 bytes hold node indices up to 127.
  constexpr int32_t lastNode = WORLD_AUXTREE_BYTES / 3 - 1;
  world::TreeStack<int32_t> stack;
  int32_t largest = 1;
  int32_t node = 1;
  for (;;) {
    // The index is checked before its byte is read, so every read stays inside the 384 bytes.
    if (node > lastNode) return -1;
    if (node > largest) largest = node;
    // A negative first byte marks an inner node with children 2n and 2n+1; the left is walked
    // first, the right pushed.
    if (static_cast<int8_t>(tree[3 * node]) < 0) {
      if (!stack.push(2 * node + 1)) return -1;
      node = 2 * node;
    } else if (!stack.pop(&node)) {
      break;
    }
  }
  // Slot 0 counts too: a root with two leaves has largest node 3 and takes 12 bytes.
  return (largest + 1) * 3;
}

int32_t baworld_VerifyPlugins() { return 1; }
int32_t basector_VerifyPlugins() { return 1; }

int32_t baworld_RegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                               PluginObjectDestructor destructCB, PluginObjectCopy copyCB) {
  // World plugins join worldRegistry, which sizes and initializes every world baworld_Create makes
  // afterwards.
  return batkreg_AddPlugin(&worldRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

int32_t baworld_RegisterPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                     PluginDataChunkWriteCallBack writeCB, PluginDataChunkGetSizeCallBack getSizeCB) {
  // Stream callbacks for a world plugin, kept in the same registry.
  return batkbin_RegisterPluginStream(&worldRegistry, pluginID, readCB, writeCB, getSizeCB);
}

int32_t baworld_SetStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB) {
  return batkbin_SetStreamAlwaysCallBack(&worldRegistry, pluginID, alwaysCB);
}

int32_t baworld_SetStreamRightsCallBack(uint32_t pluginID, PluginDataChunkRightsCallBack rightsCB) {
  return batkbin_SetStreamRightsCallBack(&worldRegistry, pluginID, rightsCB);
}

int32_t baworld_GetPluginOffset(uint32_t pluginID) { return batkreg_GetPluginOffset(&worldRegistry, pluginID); }

int32_t basector_RegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                                PluginObjectDestructor destructCB, PluginObjectCopy copyCB) {
  // Sector plugins join sectorRegistry, which sizes the sector baworld_Create allocates.
  return batkreg_AddPlugin(&sectorRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

int32_t basector_RegisterPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                      PluginDataChunkWriteCallBack writeCB, PluginDataChunkGetSizeCallBack getSizeCB) {
  return batkbin_RegisterPluginStream(&sectorRegistry, pluginID, readCB, writeCB, getSizeCB);
}

int32_t basector_SetStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB) {
  return batkbin_SetStreamAlwaysCallBack(&sectorRegistry, pluginID, alwaysCB);
}

int32_t basector_SetStreamRightsCallBack(uint32_t pluginID, PluginDataChunkRightsCallBack rightsCB) {
  return batkbin_SetStreamRightsCallBack(&sectorRegistry, pluginID, rightsCB);
}

int32_t basector_GetPluginOffset(uint32_t pluginID) { return batkreg_GetPluginOffset(&sectorRegistry, pluginID); }

const PluginRegistry* baworld_WorldRegistry() { return &worldRegistry; }
const PluginRegistry* baworld_SectorRegistry() { return &sectorRegistry; }
