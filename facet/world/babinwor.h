// The world chunk (0x0B): the struct, the material list, the sector tree as
// plane-sector (0x0A) and atomic-sector (0x09) chunks, and the world's
// extension; a world read is one allocation. Also the sector mesh and the
// right-to-render sub-chunks of worlds and sectors.
#pragma once

#include <cstdint>

#include "facet/core/batypes.h"
#include "facet/world/baworld.h"

struct Stream;

constexpr uint32_t CHUNK_WORLD = 0x0B;
constexpr uint32_t CHUNK_PLANESECTOR = 0x0A;
constexpr uint32_t CHUNK_ATOMICSECTOR = 0x09;
constexpr uint32_t WORLD_STRUCT_SIZE = 52;
constexpr uint32_t PLANESECTOR_STRUCT_SIZE = 24;
constexpr uint32_t ATOMICSECTOR_STRUCT_SIZE = 44;
// Format bit of worlds whose plane sectors carry their left and right values.
constexpr uint32_t WORLD_FORMAT_PLANEVALUES = 0x40000000;
// Sectors of library versions below this keep 4-byte triangles.
constexpr uint32_t WORLD_WIDETRIANGLES_VERSION = 0x30400;

// The world struct as the chunk holds it.
struct WorldChunkInfo {
  int32_t rootIsAtomicSector;
  V3d inverseOrigin;
  SurfaceProperties surfaceProps;
  int32_t numTriangles;
  int32_t numVertices;
  int32_t numPlaneSectors;
  int32_t numAtomicSectors;
  int32_t auxTreeBytes;  // each tree rounded up to 4
  uint32_t format;       // world flags, texture-coordinate sets in bits 16-23
};

struct PlaneSectorChunkInfo {
  int32_t type;
  float value;
  int32_t leftIsAtomicSector;
  int32_t rightIsAtomicSector;
  float leftValue;
  float rightValue;
};

struct AtomicSectorChunkInfo {
  int32_t matListWindowBase;
  int32_t numTriangles;
  int32_t numVertices;
  V3d inf;
  V3d sup;
  int32_t hasAuxTree;
  int32_t unused;
};

// Body bytes of the world chunk.
int32_t babinwor_StreamGetSize(const World* world);
// The whole chunk with its header; null when a write failed.
const World* babinwor_StreamWrite(const World* world, Stream* stream);
// After the world chunk's header, whose body is `length` bytes. Null with a report for
// anything that does not fit; the stream is then somewhere inside the chunk.
World* babinwor_StreamRead(Stream* stream, uint32_t length);

// The struct chunks alone: the next struct chunk is read into `out` (zero-filled
// past a shorter body, the rest skipped); *consumed is its length plus 12.
WorldChunkInfo* babinwor_WorldReadStruct(Stream* stream, WorldChunkInfo* out, uint32_t* consumed);
PlaneSectorChunkInfo* babinwor_PlaneSectorReadStruct(Stream* stream, PlaneSectorChunkInfo* out, uint32_t* consumed);
AtomicSectorChunkInfo* babinwor_AtomicSectorReadStruct(Stream* stream, AtomicSectorChunkInfo* out,
                                                       uint32_t* consumed);

// Bytes of an atomic sector's struct chunk body in a world of `format` with `numTexCoordSets` sets.
int32_t babinwor_AtomicSectorStructSize(const WorldSector* sector, uint32_t format, int32_t numTexCoordSets);
int32_t babinwor_PlaneSectorGetSize(const World* world, const PlaneSector* plane);

// Carves a world's records and arrays from its one block as they are read.
struct WorldBlockCursor {
  uint8_t* records;  // sector records, 8-byte aligned
  uint8_t* recordsEnd;
  uint8_t* arrays;  // vertex, triangle and auxiliary arrays, 4-byte aligned
  uint8_t* arraysEnd;
};

// An atomic sector's struct chunk from its arrays up (after the 44 bytes), into a
// sector whose counts are set, arrays carved from `cursor`. `version` is the
// sector chunk's library version (below 0x30400: 4-byte triangles).
WorldSector* babinwor_AtomicSectorReadArrays(Stream* stream, WorldSector* sector, const World* world,
                                             uint32_t version, WorldBlockCursor* cursor);

// The mesh sub-chunk (0x50E) on sectors: the owner is the sector's world.
Stream* baworobj_SectorMeshRead(Stream* stream, int32_t length, void* object, int32_t offset, int32_t size);
Stream* baworobj_SectorMeshWrite(Stream* stream, int32_t length, const void* object, int32_t offset, int32_t size);
int32_t baworobj_SectorMeshSize(const void* object, int32_t offset, int32_t size);

// The right-to-render sub-chunk (0x1F) of worlds and sectors: the pipeline's
// plugin id and data, when the object has a pipeline of a plugin.
Stream* babinwor_WorldRightsRead(Stream* stream, int32_t length, void* object, int32_t offset, int32_t size);
Stream* babinwor_WorldRightsWrite(Stream* stream, int32_t length, const void* object, int32_t offset, int32_t size);
int32_t babinwor_WorldRightsSize(const void* object, int32_t offset, int32_t size);
Stream* babinwor_SectorRightsRead(Stream* stream, int32_t length, void* object, int32_t offset, int32_t size);
Stream* babinwor_SectorRightsWrite(Stream* stream, int32_t length, const void* object, int32_t offset, int32_t size);
int32_t babinwor_SectorRightsSize(const void* object, int32_t offset, int32_t size);
