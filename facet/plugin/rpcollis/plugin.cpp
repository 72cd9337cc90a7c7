// The collision plugin's attach, its extensions on sectors, geometries and
// atomics, the data's stream and the data built at run time.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rpcollis.h"
#include "facet/plugin/rpcollis/rpcollis_internal.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/baworld.h"

namespace {

// Offsets of this plugin's extension in the engine, sector, geometry and atomic objects.
// rpcollis_PluginAttach sets them; they are -1 before that.
int32_t engineOffset = -1;
int32_t sectorOffset = -1;
int32_t geometryOffset = -1;
int32_t atomicOffset = -1;
int32_t openCount = 0;

constexpr size_t roundUp(size_t size, size_t alignment) { return (size + alignment - 1) / alignment * alignment; }

// The CollisionData pointer stored at offset inside an object; the const overload only reads it.
CollisionData*& slot(void* object, int32_t offset) {
  return *reinterpret_cast<CollisionData**>(static_cast<char*>(object) + offset);
}
CollisionData* slot(const void* object, int32_t offset) {
  return *reinterpret_cast<CollisionData* const*>(static_cast<const char*>(object) + offset);
}

void* openModule(void* instance, int32_t offset, int32_t) {
  *reinterpret_cast<int32_t*>(static_cast<char*>(instance) + offset) = 0;
  // Counts open engine instances; closeModule decrements it.
  ++openCount;
  return instance;
}

void* closeModule(void* instance, int32_t, int32_t) {
  --openCount;
  return instance;
}

// Objects come from the engine allocator unzeroed: the slot starts empty.
void* constructData(void* object, int32_t offset, int32_t) {
  slot(object, offset) = nullptr;
  return object;
}

void* destructData(void* object, int32_t offset, int32_t) {
  // The slot is emptied after destroying, so a later destruct or set cannot free the data twice.
  rpcollis_DestroyData(slot(object, offset));
  slot(object, offset) = nullptr;
  return object;
}

void* constructAtomic(void* object, int32_t offset, int32_t) {
  *reinterpret_cast<int32_t*>(static_cast<char*>(object) + offset) = 0;
  return object;
}

int32_t dataStreamSize(const CollisionData* data) {
  // Must match writeData and the length readData expects. For example, 3 leaves and 10 triangles
  // give COUNTS_STREAM_SIZE + 2 * NODE_STREAM_SIZE + 3 * LEAF_STREAM_SIZE + 10 *
  // MAP_ENTRY_STREAM_SIZE.
  return collision::COUNTS_STREAM_SIZE + ctbsp_TreeStreamGetSize(data->tree) +
         collision::MAP_ENTRY_STREAM_SIZE * data->numTriangles;
}

Stream* writeData(Stream* stream, const CollisionData* data) {
  // The leaf count and triangle count come first, then the tree, then each map entry widened to
  // one 32-bit word.
  const int32_t counts[2] = {data->tree->numLeaves, data->numTriangles};
  if (babinary_StreamWriteInt32(stream, counts, sizeof(counts)) == nullptr ||
      ctbsp_TreeStreamWrite(data->tree, stream) == nullptr) {
    return nullptr;
  }
  for (int32_t i = 0; i < data->numTriangles; ++i) {
    const int32_t entry = data->triangleMap[i];
    if (babinary_StreamWriteInt32(stream, &entry, sizeof(entry)) == nullptr) return nullptr;
  }
  return stream;
}

bool refuse(const char* why) {
  baerr_RecordMessage(PLUGIN_ID_COLLISION, BAERR_INVALIDPARAM, why);
  return false;
}

// Every position in exactly one leaf run, every triangle at exactly one position.
bool coversTriangles(const CollisionData* data) {
  const int32_t t = data->numTriangles;
  // The first t marks track positions and the next t track triangles; the extra byte keeps the
  // request nonzero when t is 0.
  auto* marks = static_cast<uint8_t*>(bamemory_Calloc(2 * static_cast<size_t>(t) + 1, 1));
  if (marks == nullptr) {
    baerr_Record(PLUGIN_ID_COLLISION, baerr_ErrorCode(BAERR_NOMEM, 2 * t + 1));
    return false;
  }
  uint8_t* positionSeen = marks;
  uint8_t* triangleSeen = marks + t;
  bool ok = true;
  int32_t covered = 0;
  for (int32_t i = 0; ok && i < data->tree->numLeaves; ++i) {
    const CollisionTreeLeaf& leaf = data->tree->leaves[i];
    // Checked before the inner loop, so p never runs past the marks.
    if (leaf.firstTriangle + leaf.numTriangles > t) {
      ok = refuse("Collision leaf runs past the triangles.");
      break;
    }
    for (int32_t p = leaf.firstTriangle; p < leaf.firstTriangle + leaf.numTriangles; ++p) {
      if (positionSeen[p]++ != 0) {
        ok = refuse("Collision leaf runs overlap.");
        break;
      }
      ++covered;
    }
  }
  // If every run is in range, none overlap and t positions are covered, then each position is in
  // exactly one run.
  if (ok && covered != t) ok = refuse("Collision leaf runs leave triangles out.");
  for (int32_t i = 0; ok && i < t; ++i) {
    const uint16_t entry = data->triangleMap[i];
    // The map must be a permutation of 0 to t - 1. For t 3, {2, 0, 1} passes and {2, 2, 1} is
    // refused.
    if (entry >= t || triangleSeen[entry]++ != 0) ok = refuse("Collision triangle map is not one entry per triangle.");
  }
  bamemory_Free(marks);
  return ok;
}

// The sub-chunk over an object of numTriangles triangles; null (nothing kept)
// when it is short or does not form one tree over those triangles.
CollisionData* readData(Stream* stream, int32_t length, int32_t numTriangles) {
  uint32_t counts[2];
  // A sub-chunk shorter than the counts is refused before anything is read.
  if (length < collision::COUNTS_STREAM_SIZE) {
    refuse("Collision data is shorter than its counts.");
    return nullptr;
  }
  if (bastream_Read(stream, counts, sizeof(counts)) != sizeof(counts)) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
    return nullptr;
  }
  babinary_FromLittleEndian32(counts, sizeof(counts));
  const uint32_t n = counts[0];
  const uint32_t t = counts[1];
  // n = 0 would give the tree -1 nodes.
  if (n == 0 || ctbsp_TreeSize(static_cast<int32_t>(std::min<uint32_t>(n, 0x7FFFFFFF))) == 0) {
    refuse("Collision tree has no leaves or more than it can number.");
    return nullptr;
  }
  // The data must match the triangle count of the object it is read into.
  if (t != static_cast<uint32_t>(numTriangles) || t > COLLISION_MAX_TRIANGLES) {
    refuse("Collision data does not cover its object's triangles.");
    return nullptr;
  }
  // These are 64-bit sums of counts already checked. An exact match means the reads below stay
  // inside the sub-chunk.
  const int64_t expected = collision::COUNTS_STREAM_SIZE + int64_t{collision::NODE_STREAM_SIZE} * (n - 1) +
                           int64_t{collision::LEAF_STREAM_SIZE} * n + int64_t{collision::MAP_ENTRY_STREAM_SIZE} * t;
  if (expected != length) {
    refuse("Collision data's length does not match its counts.");
    return nullptr;
  }
  // Everything goes in one block: the record, then the map, then the tree at the next
  // CollisionTree alignment. COLLISION_DATA_INPLACE makes rpcollis_DestroyData free the tree along
  // with the record.
  const size_t treeAt = roundUp(sizeof(CollisionData) + sizeof(uint16_t) * t, alignof(CollisionTree));
  const size_t size = treeAt + static_cast<size_t>(ctbsp_TreeSize(static_cast<int32_t>(n)));
  auto* block = static_cast<char*>(bamemory_Malloc(size));
  if (block == nullptr) {
    baerr_Record(PLUGIN_ID_COLLISION, baerr_ErrorCode(BAERR_NOMEM, size));
    return nullptr;
  }
  auto* data = reinterpret_cast<CollisionData*>(block);
  data->flags = COLLISION_DATA_INPLACE;
  data->numTriangles = static_cast<int32_t>(t);
  data->triangleMap = reinterpret_cast<uint16_t*>(block + sizeof(CollisionData));
  data->tree = ctbsp_TreeInitialize(block + treeAt, static_cast<int32_t>(n));
  bool ok = ctbsp_TreeStreamRead(data->tree, stream) != nullptr;
  for (uint32_t i = 0; ok && i < t; ++i) {
    uint32_t entry;
    ok = bastream_Read(stream, &entry, sizeof(entry)) == sizeof(entry);
    if (!ok) {
      baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
      break;
    }
    babinary_FromLittleEndian32(&entry, sizeof(entry));
    // Entries are kept as 16 bits; coversTriangles then checks each one against t.
    data->triangleMap[i] = static_cast<uint16_t>(entry);
  }
  // On failure the whole block is freed and the object keeps its old data; bytes already read are
  // not put back.
  if (!ok || !coversTriangles(data)) {
    bamemory_Free(block);
    return nullptr;
  }
  return data;
}

Stream* readInto(Stream* stream, int32_t length, void* object, int32_t offset, int32_t numTriangles) {
  // An empty sub-chunk changes nothing.
  if (length == 0) return stream;
  CollisionData* data = readData(stream, length, numTriangles);
  if (data == nullptr) return nullptr;
  // A second sub-chunk replaces the first.
  rpcollis_DestroyData(slot(object, offset));
  slot(object, offset) = data;
  return stream;
}

Stream* readGeometry(Stream* stream, int32_t length, void* object, int32_t offset, int32_t) {
  // Each stream reader passes its own object's triangle count.
  return readInto(stream, length, object, offset, static_cast<Geometry*>(object)->numTriangles);
}

Stream* readSector(Stream* stream, int32_t length, void* object, int32_t offset, int32_t) {
  return readInto(stream, length, object, offset, static_cast<WorldSector*>(object)->numTriangles);
}

Stream* writeObject(Stream* stream, int32_t, const void* object, int32_t offset, int32_t) {
  const CollisionData* data = slot(object, offset);
  // An object with no data writes nothing, matching the 0 that objectStreamSize reports.
  return data == nullptr ? stream : writeData(stream, data);
}

int32_t objectStreamSize(const void* object, int32_t offset, int32_t) {
  const CollisionData* data = slot(object, offset);
  return data == nullptr ? 0 : dataStreamSize(data);
}

}  // namespace

int32_t rpcollis_PluginAttach() {
  // The sector and geometry extensions each hold one CollisionData pointer.
  constexpr int32_t dataSize = sizeof(CollisionData*);
  // Registers the engine, the sector and its stream, the atomic, then the geometry and its stream.
  // It stops at the first failure without undoing earlier registrations.
  engineOffset = badevice_EngineRegisterPlugin(sizeof(int32_t), PLUGIN_ID_COLLISION, openModule, closeModule);
  if (engineOffset < 0) return 0;
  sectorOffset = basector_RegisterPlugin(dataSize, PLUGIN_ID_COLLISION, constructData, destructData, nullptr);
  if (sectorOffset < 0 ||
      basector_RegisterPluginStream(PLUGIN_ID_COLLISION, readSector, writeObject, objectStreamSize) < 0) {
    return 0;
  }
  atomicOffset = baclump_RegisterAtomicPlugin(sizeof(int32_t), PLUGIN_ID_COLLISION, constructAtomic, nullptr, nullptr);
  if (atomicOffset < 0) return 0;
  geometryOffset = bageomet_RegisterPlugin(dataSize, PLUGIN_ID_COLLISION, constructData, destructData, nullptr);
  if (geometryOffset < 0 ||
      bageomet_RegisterPluginStream(PLUGIN_ID_COLLISION, readGeometry, writeObject, objectStreamSize) < 0) {
    return 0;
  }
  return 1;
}

CollisionData* rpcollis_BuildData(int32_t numVertices, const V3d* vertices, int32_t numTriangles,
                                  const Triangle* triangles) {
  // All checks come before any allocation, so a refusal leaves nothing to free.
  if (numVertices < 0 || numTriangles < 0 || numTriangles > COLLISION_MAX_TRIANGLES) {
    refuse("Collision data holds from 0 to 65535 triangles.");
    return nullptr;
  }
  for (int32_t i = 0; i < numVertices; ++i) {
    // The build sorts and compares coordinates, which needs finite values to order consistently.
    if (!std::isfinite(vertices[i].x) || !std::isfinite(vertices[i].y) || !std::isfinite(vertices[i].z)) {
      refuse("Collision data needs finite vertices.");
      return nullptr;
    }
  }
  for (int32_t i = 0; i < numTriangles; ++i) {
    for (uint16_t index : triangles[i].vertIndex) {
      // The build indexes its vertex array with these indices without checking them.
      if (index >= numVertices) {
        refuse("Collision triangle names a vertex that does not exist.");
        return nullptr;
      }
    }
  }
  // The record and map share this block, while the build allocates the tree separately. So flags
  // stay 0, and rpcollis_DestroyData frees the tree as well. With 0 triangles the map is empty and
  // the tree is one leaf with no triangles.
  const size_t size = sizeof(CollisionData) + sizeof(uint16_t) * static_cast<size_t>(numTriangles);
  auto* data = static_cast<CollisionData*>(bamemory_Malloc(size));
  if (data == nullptr) {
    baerr_Record(PLUGIN_ID_COLLISION, baerr_ErrorCode(BAERR_NOMEM, size));
    return nullptr;
  }
  data->flags = 0;
  data->numTriangles = numTriangles;
  data->triangleMap = reinterpret_cast<uint16_t*>(data + 1);
  data->tree = ctbuild_BuildTree(numVertices, vertices, numTriangles, triangles, data->triangleMap);
  if (data->tree == nullptr) {
    bamemory_Free(data);
    return nullptr;
  }
  return data;
}

void rpcollis_DestroyData(CollisionData* data) {
  if (data == nullptr) return;
  // An in-place tree lives in the record's block and is freed with it.
  if ((data->flags & COLLISION_DATA_INPLACE) == 0) ctbsp_TreeDestroy(data->tree);
  bamemory_Free(data);
}

CollisionData* rpcollis_GeometryGetData(const Geometry* geometry) { return slot(geometry, geometryOffset); }

Geometry* rpcollis_GeometrySetData(Geometry* geometry, CollisionData* data) {
  // The old data is destroyed first; the object then owns data.
  destructData(geometry, geometryOffset, 0);
  slot(geometry, geometryOffset) = data;
  return geometry;
}

CollisionData* rpcollis_WorldSectorGetData(const WorldSector* sector) { return slot(sector, sectorOffset); }

WorldSector* rpcollis_WorldSectorSetData(WorldSector* sector, CollisionData* data) {
  destructData(sector, sectorOffset, 0);
  slot(sector, sectorOffset) = data;
  return sector;
}
