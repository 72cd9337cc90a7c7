/*
 * Supplies the import's shared helpers for build sectors, plane nodes and finished world sectors.
 * Each build sector sits behind a SectorSlot that records its pool. takeSlot and giveBackSlot
 * recycle slots through a free list, and the destroy path finds the right pool from the sector
 * pointer alone. Plane nodes come from world memory while a world is being built, and from the
 * heap otherwise. The build tree is torn down by reading each node's leading type. World sector
 * arrays are sized, carved and allocated through one walk, placeArrays, so all three keep the same
 * order.
 */
#include <sanitizer/asan_interface.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/tool/rtimport/nhsbuild.h"

namespace {

// A build sector with the pool it came from in front (null: engine memory of its own).
struct SectorSlot {
  // Pool the slot goes back to; null sends it to bamemory_Free. While the slot sits on the free
  // list, its first pointer holds the next free slot instead.
  BuildMemory* pool;
  BuildSector sector;
};
// slotOf subtracts this offset from a sector pointer, so the sector must lie, aligned, at this
// fixed place inside the slot.
static_assert(offsetof(SectorSlot, sector) % alignof(BuildSector) == 0);

// Blocks start small for a small import and double up to this.
constexpr int32_t firstBlockSlots = 32;
// Block sizes run 32, 64, 128 and so on up to 1024 slots, and every later block has 1024.
constexpr int32_t mostBlockSlots = 1024;
// A block starts with the next block and its own size, then its slots.
constexpr size_t blockHeader = 2 * sizeof(void*);
// Keeps the first slot after the two header words aligned.
static_assert(blockHeader % alignof(SectorSlot) == 0);

// Reads or writes the pointer held in the first bytes at at: a block's next-block word or a free
// slot's next-free word.
void*& link(void* at) { return *static_cast<void**>(at); }

// Valid only for sectors made by nhsutil_CreateBuildSector, which always sit inside a SectorSlot.
SectorSlot* slotOf(BuildSector* sector) {
  return reinterpret_cast<SectorSlot*>(reinterpret_cast<char*>(sector) - offsetof(SectorSlot, sector));
}

// Reuses a freed slot first; otherwise it takes the next slot from the newest block, adding a
// block when that one is used up. Returns null only when a new block cannot be allocated, and the
// pool is then left as it was.
SectorSlot* takeSlot(BuildMemory& m) {
  if (m.freeSectors != nullptr) {
    void* slot = m.freeSectors;
    // Free slots are kept poisoned, so the slot must be unpoisoned before its link word is read.
    ASAN_UNPOISON_MEMORY_REGION(slot, sizeof(SectorSlot));
    m.freeSectors = link(slot);
    return static_cast<SectorSlot*>(slot);
  }
  if (m.slotsLeft == 0) {
    // The first block gets 32 slots; each later block takes the size the previous one stored.
    const int32_t slots = m.nextBlockSlots > 0 ? m.nextBlockSlots : firstBlockSlots;
    const size_t bytes = blockHeader + sizeof(SectorSlot) * static_cast<size_t>(slots);
    void* block = nhs_Malloc(bytes);
    if (block == nullptr) return nullptr;
    link(block) = m.sectorBlocks;
    // The second header word holds the block's byte count; for example, 32 slots give blockHeader
    // plus 32 times sizeof(SectorSlot).
    static_cast<size_t*>(block)[1] = bytes;
    m.sectorBlocks = block;
    // Slots not yet handed out stay poisoned, so AddressSanitizer reports any touch before
    // takeSlot returns them.
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + blockHeader, bytes - blockHeader);
    m.slotsLeft = slots;
    // Doubles up to the cap: after a 512-slot block the next one has 1024, and after 1024 it stays
    // at 1024.
    m.nextBlockSlots = slots < mostBlockSlots ? 2 * slots : mostBlockSlots;
  }
  // The newest block's slots are handed out from its end.
  auto* slots = reinterpret_cast<SectorSlot*>(static_cast<char*>(m.sectorBlocks) + blockHeader);
  // With 32 fresh slots, the first call returns index 31 and leaves slotsLeft at 31; index 0 goes
  // last. Older blocks are never carved again and are reached only through the free list.
  SectorSlot* slot = slots + --m.slotsLeft;
  ASAN_UNPOISON_MEMORY_REGION(slot, sizeof(SectorSlot));
  return slot;
}

// The slot goes to the front of the free list, so it is the next one takeSlot hands out.
void giveBackSlot(BuildMemory& m, SectorSlot* slot) {
  link(slot) = m.freeSectors;
  m.freeSectors = slot;
  // Poisoned only after the link is written, because that write lands inside the slot.
  ASAN_POISON_MEMORY_REGION(slot, sizeof(SectorSlot));
}

}  // namespace

// Makes an empty sector whose only nonzero field is its type. It draws from the toolkit's pool
// when one is set and from the heap otherwise, and returns null when memory runs out.
BuildSector* nhsutil_CreateBuildSector() {
  BuildMemory* pool = nhs_Toolkit().memory;
  auto* slot = pool != nullptr ? takeSlot(*pool) : static_cast<SectorSlot*>(nhs_Malloc(sizeof(SectorSlot)));
  if (slot == nullptr) return nullptr;
  // Recording the pool lets destruction return the slot to the pool it came from, even if the
  // toolkit's pool changes in the meantime.
  slot->pool = pool;
  std::memset(&slot->sector, 0, sizeof(slot->sector));
  slot->sector.type = BUILDSECTOR_TYPE;
  return &slot->sector;
}

// Releases a sector's vertex and boundary arrays, then its slot. User data is destroyed only when
// the matching callback is given; without it the pointers are dropped. A null sector does nothing.
void nhsutil_DestroyBuildSector(BuildSector* sector, const WorldImportUserDataCallBacks* callbacks) {
  if (sector == nullptr) return;
  if (sector->vertices != nullptr) {
    if (callbacks != nullptr && callbacks->destroyVertexUserData != nullptr) {
      for (int32_t i = 0; i < sector->numVertices; ++i) {
        if (sector->vertices[i].userData != nullptr) callbacks->destroyVertexUserData(&sector->vertices[i].userData);
      }
    }
    bamemory_Free(sector->vertices);
  }
  if (sector->boundaries != nullptr) {
    if (callbacks != nullptr && callbacks->destroyPolygonUserData != nullptr) {
      for (int32_t i = 0; i < sector->numBoundaries; ++i) {
        BoundaryEntry& e = sector->boundaries[i];
        // Polygon user data lives on each polygon's terminating entry, the one with no vertex.
        if (e.vertex == nullptr && e.userData != nullptr) callbacks->destroyPolygonUserData(&e.userData);
      }
    }
    bamemory_Free(sector->boundaries);
  }
  // Must come after both arrays are freed, because returning the slot poisons or frees the
  // sector's memory.
  SectorSlot* slot = slotOf(sector);
  if (slot->pool != nullptr) {
    giveBackSlot(*slot->pool, slot);
  } else {
    bamemory_Free(slot);
  }
}

// Returns a node with null links and zero floats besides its type and value, or null when memory
// fails.
BuildPlaneSector* nhsutil_CreatePlaneNode(int32_t type, float value) {
  // In the world build a node is the world's plane sector from the start: tens of thousands of
  // them cost a few large blocks, freed with the world, instead of an allocation each.
  BuildPlaneSector* node = nullptr;
  if (World* world = nhs_Toolkit().planeMemory; world != nullptr) {
    node = static_cast<BuildPlaneSector*>(baworld_SectorMemory(world, sizeof(BuildPlaneSector)));
    // Failure is recorded here only on the world-memory path.
    if (node == nullptr) nhs_RecordError(BAERR_NOMEM);
  } else {
    node = static_cast<BuildPlaneSector*>(nhs_Malloc(sizeof(BuildPlaneSector)));
  }
  if (node != nullptr) *node = {type, value, nullptr, nullptr, 0.0f, 0.0f};
  return node;
}

// Frees only heap nodes, since world-memory nodes go with their world. The toolkit must therefore
// be in the same plane-memory state as when the node was made. Always returns 1.
int32_t nhsutil_FreePlaneNode(BuildPlaneSector* node) {
  if (nhs_Toolkit().planeMemory == nullptr) bamemory_Free(node);
  return 1;
}

// Frees a whole tree depth first, telling nodes apart by the int32 at their start, so every node
// type must begin with its type field. A plane node frees both subtrees before itself, and a node
// of any other type is left alone. Recursion goes as deep as the tree.
void nhsutil_DestroyBuildTree(void* node, const WorldImportUserDataCallBacks* callbacks) {
  if (node == nullptr) return;
  const int32_t type = *static_cast<int32_t*>(node);
  if (type == BUILDSECTOR_TYPE) {
    nhsutil_DestroyBuildSector(static_cast<BuildSector*>(node), callbacks);
  } else if (type == ATOMICSECTOR_TYPE) {
    nhsutil_FreeWorldSector(static_cast<WorldSector*>(node));  // an empty leaf made a sector
  } else if (type == 0 || type == 4 || type == 8) {
    auto* plane = static_cast<BuildPlaneSector*>(node);
    nhsutil_DestroyBuildTree(plane->left, callbacks);
    nhsutil_DestroyBuildTree(plane->right, callbacks);
    nhsutil_FreePlaneNode(plane);
  }
}

// Builds the box over the vertices the boundaries actually use, not over the whole vertex array.
// When the sector has no vertices, or no boundary names one, the stored boundingBox is copied
// instead.
void nhsutil_BoundingBoxOfVertices(const BuildSector* sector, BoundingBox* box) {
  bool started = false;
  if (sector->numVertices > 0) {
    for (int32_t i = 0; i < sector->numBoundaries; ++i) {
      const WorldImportVertex* v = sector->boundaries[i].vertex;
      if (v == nullptr) continue;
      if (!started) {
        babbox_Initialize(box, &v->position);
        started = true;
      } else {
        nhs_AddToBox(*box, v->position);
      }
    }
  }
  if (!started) *box = sector->boundingBox;
}

// Counts the triangles a fan of each polygon gives: corners minus two. A polygon's corner run ends
// at an entry with no vertex. A trailing run without that terminator, or a run with fewer than
// three corners, adds nothing. Example: a quad then a triangle, entries v v v v 0 v v v 0, give 2
// + 1 = 3.
int32_t nhsutil_TriangleCount(const BuildSector* sector) {
  int32_t triangles = 0;
  int32_t corners = 0;
  for (int32_t i = 0; i < sector->numBoundaries; ++i) {
    if (sector->boundaries[i].vertex != nullptr) {
      ++corners;
    } else {
      if (corners > 2) triangles += corners - 2;
      corners = 0;
    }
  }
  return triangles;
}

// Area of the box face lying across the type's axis, taken from the two remaining axes: axis 0
// uses 1 and 2, axis 1 uses 0 and 2, and axis 2 uses 0 and 1.
float nhsutil_AxisFaceArea(const BoundingBox* box, int32_t type) {
  const int32_t axis = nhs_AxisIndex(type);
  const int32_t a = axis == 0 ? 1 : 0;
  const int32_t b = axis == 2 ? 1 : 2;
  return nhs_Extent(*box, a) * nhs_Extent(*box, b);
}

float nhsutil_LongestAxisFaceArea(const BoundingBox* box) {
  const float x = nhs_Extent(*box, 0), y = nhs_Extent(*box, 1), z = nhs_Extent(*box, 2);
  // z or y is chosen only when strictly largest, so ties favour x: extents 2, 3, 3 pick axis 0.
  const int32_t axis = (z > x && z > y) ? 2 : (y > x && y > z) ? 1 : 0;
  return nhsutil_AxisFaceArea(box, axis * 4);
}

// Length of the box's main diagonal, from inf to sup.
float nhsutil_BoxDiagonal(const BoundingBox* box) {
  const V3d d = {box->sup.x - box->inf.x, box->sup.y - box->inf.y, box->sup.z - box->inf.z};
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Zero whenever the box is flat along any axis.
float nhsutil_BoxVolume(const BoundingBox* box) {
  return nhs_Extent(*box, 0) * nhs_Extent(*box, 1) * nhs_Extent(*box, 2);
}

namespace {

// The polygon's triangles: (0, k-2, k-1) first, then alternately one from the front
// and one from the back until the two ends meet.
int32_t writeFan(BoundaryEntry* out, const BoundaryEntry* polygon, int32_t k, const BoundaryEntry& terminator,
                 int32_t room, const WorldImportUserDataCallBacks* callbacks) {
  // Each triangle takes four entries: three corners and a copy of the polygon's terminator.
  // Triangles beyond room are silently dropped and not counted.
  int32_t written = 0;
  auto emit = [&](int32_t a, int32_t b, int32_t c) {
    if (written >= room) return;
    BoundaryEntry* t = out + 4 * written;
    t[0] = polygon[a];
    t[1] = polygon[b];
    t[2] = polygon[c];
    t[3] = terminator;
    // With a split callback, every triangle gets its own copy of the polygon's data; without one,
    // each triangle's terminator shares the polygon's pointer.
    if (callbacks != nullptr && callbacks->splitPolygonUserData != nullptr) {
      t[3].userData = nullptr;
      if (terminator.userData != nullptr) {
        callbacks->splitPolygonUserData(&t[3].userData, &const_cast<BoundaryEntry&>(terminator).userData);
      }
    }
    ++written;
  };
  // Example, k = 5: first (0,3,4), then (3,0,1) from the front, then (1,2,3) from the back; these
  // k - 2 = 3 triangles cover the pentagon.
  emit(0, k - 2, k - 1);
  int32_t front = 0;
  int32_t back = k - 2;
  bool fromFront = true;
  // Runs k - 3 more times, so together with the first triangle the fan has k - 2.
  for (int32_t n = 1; n < k - 2; ++n) {
    if (fromFront) {
      emit(back, front, front + 1);
      ++front;
    } else {
      emit(front, back - 1, back);
      --back;
    }
    fromFront = !fromFront;
  }
  return written;
}

}  // namespace

// Builds a new sector that holds every polygon of the source cut into triangles, up to
// numTriangles of them, a capacity the caller sizes, for example with nhsutil_TriangleCount.
// Vertices are copied at the same indices so the boundary entries can be rebased. Returns null on
// memory failure, after destroying the partial copy.
BuildSector* nhsutil_TriangulatedCopy(const BuildSector* sector, int32_t numTriangles,
                                      const WorldImportUserDataCallBacks* callbacks) {
  BuildSector* copy = nhsutil_CreateBuildSector();
  if (copy == nullptr) return nullptr;
  // A negative capacity is treated as zero, which gives a sector with no boundaries.
  if (numTriangles < 0) numTriangles = 0;
  if (sector->numVertices > 0) {
    copy->vertices =
        static_cast<WorldImportVertex*>(nhs_Malloc(sizeof(WorldImportVertex) * static_cast<size_t>(sector->numVertices)));
    if (copy->vertices == nullptr) {
      nhsutil_DestroyBuildSector(copy, nullptr);
      return nullptr;
    }
    std::memcpy(copy->vertices, sector->vertices, sizeof(WorldImportVertex) * static_cast<size_t>(sector->numVertices));
    copy->numVertices = sector->numVertices;
    // Without a clone callback, the copied vertices share the source's user-data pointers.
    if (callbacks != nullptr && callbacks->cloneVertexUserData != nullptr) {
      for (int32_t i = 0; i < copy->numVertices; ++i) {
        copy->vertices[i].userData = nullptr;
        callbacks->cloneVertexUserData(&copy->vertices[i].userData, &sector->vertices[i].userData);
      }
    }
  }
  if (numTriangles > 0) {
    copy->boundaries =
        static_cast<BoundaryEntry*>(nhs_Malloc(sizeof(BoundaryEntry) * 4 * static_cast<size_t>(numTriangles)));
    if (copy->boundaries == nullptr) {
      // Callbacks are passed here so that vertex data cloned above is destroyed along with the
      // copy.
      nhsutil_DestroyBuildSector(copy, callbacks);
      return nullptr;
    }
  }
  int32_t written = 0;
  int32_t start = 0;
  for (int32_t i = 0; i < sector->numBoundaries; ++i) {
    if (sector->boundaries[i].vertex != nullptr) continue;
    // k is the polygon's corner count: the entries from start up to the terminator at i.
    const int32_t k = i - start;
    if (k >= 3) {
      written += writeFan(copy->boundaries + 4 * written, sector->boundaries + start, k, sector->boundaries[i],
                          numTriangles - written, callbacks);
    }
    start = i + 1;
  }
  // Entries point into the copy's own vertices, at the same indices.
  for (int32_t i = 0; i < 4 * written; ++i) {
    BoundaryEntry& e = copy->boundaries[i];
    // Relies on every boundary vertex pointing into the source's vertex array; terminators stay
    // null.
    if (e.vertex != nullptr) e.vertex = copy->vertices + (e.vertex - sector->vertices);
  }
  // Each triangle counts as one polygon of four entries.
  copy->numPolygons = written;
  copy->numBoundaries = 4 * written;
  copy->boundingBox = sector->boundingBox;
  copy->overlap = sector->overlap;
  copy->maxNumMaterials = sector->maxNumMaterials;
  return copy;
}

namespace {

// An array's bytes in a block of carved arrays: every array starts on 8 bytes.
size_t carvedBytes(size_t bytes) { return (bytes + 7) & ~size_t{7}; }

// Hands each array of a sector of these counts in the world's format to place(array, count),
// in the order they lie in a carved block; false when a placing fails.
template <typename Place>
bool placeArrays(WorldSector* sector, const World* world, int32_t numPolygons, int32_t numVertices, Place place) {
  // Texture coordinate sets beyond GEOMETRY_MAX_TEXCOORDSETS get no array.
  const int32_t sets = world->numTexCoordSets < GEOMETRY_MAX_TEXCOORDSETS ? world->numTexCoordSets
                                                                           : GEOMETRY_MAX_TEXCOORDSETS;
  // This order is the carved block's layout. Sizing and carving both run through it, so adding an
  // array here changes both together.
  bool ok = place(sector->vertices, numVertices);
  if (ok && (world->flags & WORLD_NORMALS)) ok = place(sector->normals, numVertices);
  if (ok && (world->flags & WORLD_PRELIT)) ok = place(sector->preLitColors, numVertices);
  for (int32_t k = 0; ok && k < sets; ++k) ok = place(sector->texCoords[k], numVertices);
  if (ok) ok = place(sector->triangles, numPolygons);
  return ok;
}

// A sector with no triangles or no vertices gets no arrays at all.
bool hasArrays(int32_t numPolygons, int32_t numVertices) { return numPolygons > 0 && numVertices > 0; }

// Frees every array pointer whether set or not, so any pointer not allocated must be null, as the
// memset in nhsutil_InitWorldSector leaves it.
void freeArrays(WorldSector* sector) {
  for (int32_t k = GEOMETRY_MAX_TEXCOORDSETS - 1; k >= 0; --k) bamemory_Free(sector->texCoords[k]);
  bamemory_Free(sector->preLitColors);
  bamemory_Free(sector->normals);
  bamemory_Free(sector->vertices);
  bamemory_Free(sector->triangles);
}

}  // namespace

// Bytes one carved block needs for a sector's arrays, each rounded up to 8 (an array of 36 bytes
// takes 40). Zero when there are no arrays.
size_t nhsutil_WorldSectorArrayBytes(const World* world, int32_t numPolygons, int32_t numVertices) {
  if (!hasArrays(numPolygons, numVertices)) return 0;
  // The zeroed sector only gives the lambda typed pointers to take sizeof from; nothing is
  // allocated.
  WorldSector sizes = {};
  size_t bytes = 0;
  placeArrays(&sizes, world, numPolygons, numVertices, [&bytes](auto*& array, int32_t count) {
    bytes += carvedBytes(sizeof(*array) * static_cast<size_t>(count));
    return true;
  });
  return bytes;
}

// Sets up a sector in place with the box, empty tie lists and arrays for the given counts. When
// arrays is non-null, they are carved from it in placeArrays order, which needs at least
// nhsutil_WorldSectorArrayBytes bytes; otherwise each array is allocated separately. Returns null
// for counts above the sector limits or on allocation failure, freeing the arrays it allocated but
// not the sector.
WorldSector* nhsutil_InitWorldSector(WorldSector* sector, const World* world, const BoundingBox* box,
                                     int32_t numPolygons, int32_t numVertices, void* arrays) {
  std::memset(sector, 0, sizeof(WorldSector));
  sector->type = SECTOR_ATOMIC;
  sector->boundingBox = *box;
  sector->tightBoundingBox = *box;
  lllist_Init(&sector->collAtomicTies);
  lllist_Init(&sector->atomicTies);
  lllist_Init(&sector->lightTies);
  // With no arrays and zero counts, the sector is still valid and is returned.
  if (!hasArrays(numPolygons, numVertices)) return sector;
  // The counts are 16-bit: a larger leaf would keep only part of its triangles.
  if (numPolygons > SECTOR_MAX_TRIANGLES || numVertices > SECTOR_MAX_VERTICES) {
    nhs_RecordError(BAERR_INVALIDPARAM);
    return nullptr;
  }
  sector->numVertices = static_cast<uint16_t>(numVertices);
  sector->numTriangles = static_cast<uint16_t>(numPolygons);
  if (arrays != nullptr) {
    auto* at = static_cast<char*>(arrays);
    placeArrays(sector, world, numPolygons, numVertices, [&at](auto*& array, int32_t count) {
      // Each array starts where the previous one's rounded size ended.
      array = reinterpret_cast<std::remove_reference_t<decltype(array)>>(at);
      at += carvedBytes(sizeof(*array) * static_cast<size_t>(count));
      return true;
    });
    return sector;
  }
  const bool ok = placeArrays(sector, world, numPolygons, numVertices, [](auto*& array, int32_t count) {
    array = static_cast<std::remove_reference_t<decltype(array)>>(nhs_Malloc(sizeof(*array) * static_cast<size_t>(count)));
    return array != nullptr;
  });
  // Arrays already allocated are freed here; the others are still null from the memset.
  if (!ok) {
    freeArrays(sector);
    return nullptr;
  }
  return sector;
}

// Reports done as a percentage of the toolkit's polygon total: 250 of 1000 gives 25. With no total
// it reports 100, and the share is not capped.
void nhs_ReportPolygonShare(int32_t stage, int32_t done) {
  const int32_t total = nhs_Toolkit().totalPolygons;
  rtimport_Progress(stage, total > 0 ? 100.0f * static_cast<float>(done) / static_cast<float>(total) : 100.0f);
}

// Checks that every triangle index names a vertex in the sector. The first bad index records
// IMPORTERR_BADVERTEXINDEX and returns 0; otherwise the result is 1.
int32_t nhsutil_CheckWorldSectorIndices(const WorldSector* sector) {
  for (int32_t i = 0; i < sector->numTriangles; ++i) {
    for (uint16_t index : sector->triangles[i].vertIndex) {
      if (index >= sector->numVertices) {
        nhs_RecordError(IMPORTERR_BADVERTEXINDEX);
        return 0;
      }
    }
  }
  return 1;
}

// Deregisters the sector before anything else. A sector in world memory keeps its arrays and
// storage, which are released with the world.
void nhsutil_FreeWorldSector(WorldSector* sector) {
  batkreg_DeInitObject(baworld_SectorRegistry(), sector);
  if (sector->privateFlags & SECTOR_WORLDMEMORY) return;  // it goes with its world
  freeArrays(sector);
  bamemory_Free(sector);
}
