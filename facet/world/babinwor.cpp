/*
 * Serialises worlds, binary trees of plane sectors whose leaves are atomic sectors, to and from
 * the engine's chunked streams. It also supplies stream callbacks for sector meshes and
 * right-to-render data. Writing sizes every chunk ahead through the size functions, walks the tree
 * once to total the world struct's counts, then walks it again to emit plane and atomic sector
 * chunks. Reading decodes the world struct, checks that its counts form a tree and fit the chunk,
 * allocates one zeroed block for the world, every sector record and every array, then carves that
 * block through a WorldBlockCursor while recursing through the sector chunks. The totals actually
 * read must equal the struct's. Failures before the world's constructors run go through abandon,
 * and later ones through baworld_Destroy.
 */
#include "facet/world/babinwor.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/baresour.h"
#include "facet/core/bastream.h"
#include "facet/core/p2core.h"
#include "facet/world/baworld_internal.h"
#include "facet/world/baworobj.h"
#include "facet/world/readexact_internal.h"

namespace {

// The right-to-render word pair of the object whose extension is being read.
struct RightsRead {
  // Plugin id from the rights chunk; zero means no chunk was read.
  uint32_t pluginID;
  // Second word, set only when the rights chunk is exactly 8 bytes.
  uint32_t extraData;
};
// Shared file-wide. It is cleared just before each data-chunk read and checked right after, so a
// value from one object never reaches the next.
RightsRead rights = {};

// Joins four bytes least significant first. The top byte is cast before shifting so it never
// shifts into int's sign bit. Example: 01 00 00 80 gives 0x80000001.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
// Reinterprets the word's bits as a float, without any numeric conversion.
float leF32(const uint8_t* p) { return std::bit_cast<float>(le32(p)); }
V3d leV3d(const uint8_t* p) { return {leF32(p), leF32(p + 4), leF32(p + 8)}; }

void report(const char* why) { baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_READ, why); }

// Records the read error and returns a null of the caller's type, so each check ends in one
// return.
template <typename T>
T* refuse(const char* why) {
  report(why);
  return nullptr;
}

// Little-endian words into a stream.
class WordWriter {
 public:
  // Appends four bytes, least significant first. The 64-byte buffer holds 16 words; the largest
  // head here, the world's, uses 13.
  WordWriter& u32(uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_[n_++] = static_cast<uint8_t>(value >> (8 * i));
    return *this;
  }
  WordWriter& f32(float value) { return u32(std::bit_cast<uint32_t>(value)); }
  WordWriter& v3d(const V3d& v) { return f32(v.x).f32(v.y).f32(v.z); }
  // Writes every byte gathered so far in one call; a non-null return from bastream_Write counts as
  // success.
  bool write(Stream* stream) const { return bastream_Write(stream, bytes_, n_) != nullptr; }

 private:
  uint8_t bytes_[64];
  uint32_t n_ = 0;
};

// A count in bits 16 to 23 wins when it is nonzero; otherwise the older flags give 2, 1 or 0 sets.
// Example: 0x00030000 gives 3, and a format with only WORLD_TEXTURED gives 1.
int32_t texCoordSets(uint32_t format) {
  const int32_t sets = static_cast<int32_t>((format >> 16) & 0xFF);
  if (sets != 0) return sets;
  if (format & WORLD_TEXTURED2) return 2;
  return (format & WORLD_TEXTURED) ? 1 : 0;
}

// Clears the bits under GEOMETRY_TEXCOORDSETSMASK, puts the world's set count at bit 16 and always
// marks plane values present. A reader of this output therefore takes left and right values from
// each plane struct.
uint32_t storedFormat(const World* world) {
  return (world->flags & ~GEOMETRY_TEXCOORDSETSMASK) | WORLD_FORMAT_PLANEVALUES |
         (static_cast<uint32_t>(world->numTexCoordSets) << 16);
}

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
int32_t round4(int32_t bytes) { return (bytes + 3) & ~3; }

// Bytes of an atomic sector's arrays in the struct chunk.
int64_t arrayBytes(int64_t vertices, int64_t triangles, uint32_t format, int32_t sets) {
  // Native worlds store no arrays. Otherwise a vertex takes 12 bytes of position, 8 per tex-coord
  // set, 4 for a normal and 4 for a prelit colour, and a triangle takes 8. Example: 100 vertices,
  // normals, 2 sets and 50 triangles give 32 × 100 + 400 = 3600.
  if (format & WORLD_NATIVE) return 0;
  int64_t perVertex = 12 + 8 * static_cast<int64_t>(sets);
  if (format & WORLD_NORMALS) perVertex += 4;
  if (format & WORLD_PRELIT) perVertex += 4;
  return perVertex * vertices + 8 * triangles;
}

// Three chunk headers plus the struct body and the plugin data. writeAtomicSector takes one header
// off to get the chunk's body size.
int32_t atomicSectorChunkSize(const World* world, const WorldSector* sector) {
  return 3 * static_cast<int32_t>(CHUNK_HEADER_SIZE) +
         babinwor_AtomicSectorStructSize(sector, world->flags, world->numTexCoordSets) +
         batkbin_GetDataChunksSize(baworld_SectorRegistry(), sector);
}

// Smallest plane sector chunk, with no children counted; used only by leastChunkBytes.
constexpr int32_t PLANE_CHUNK_SIZE = 2 * CHUNK_HEADER_SIZE + PLANESECTOR_STRUCT_SIZE;

// Bytes of a sector's chunk with its header.
int32_t sectorChunkSize(const World* world, Sector* sector) {
  // For a plane, babinwor_PlaneSectorGetSize recurses back here, so the result covers its whole
  // subtree.
  if (basector_IsAtomic(sector)) return atomicSectorChunkSize(world, basector_Atomic(sector));
  return static_cast<int32_t>(CHUNK_HEADER_SIZE) + babinwor_PlaneSectorGetSize(world, basector_Plane(sector));
}

bool writeStructHeader(Stream* stream, uint32_t size) {
  return babinary_WriteChunkHeader(stream, CHUNK_STRUCT, size, LIBRARY_VERSION, LIBRARY_BUILD) != nullptr;
}

// Writes in the order babinwor_AtomicSectorReadArrays reads: positions, normals, prelit colours,
// each tex-coord set, then triangles.
bool writeArrays(Stream* stream, const WorldSector* sector, uint32_t format, int32_t sets) {
  const uint32_t v = sector->numVertices;
  if (v > 0 && babinary_StreamWriteReals(stream, &sector->vertices[0].x, 12 * v) == nullptr) return false;
  if ((format & WORLD_NORMALS) && v > 0) {
    // Each normal goes out as four bytes, the low byte of each component, then pad.
    std::vector<uint8_t> bytes(4 * v);
    for (uint32_t i = 0; i < v; ++i) {
      const PackedNormal& n = sector->normals[i];
      bytes[4 * i] = static_cast<uint8_t>(n.x);
      bytes[4 * i + 1] = static_cast<uint8_t>(n.y);
      bytes[4 * i + 2] = static_cast<uint8_t>(n.z);
      bytes[4 * i + 3] = n.pad;
    }
    if (bastream_Write(stream, bytes.data(), 4 * v) == nullptr) return false;
  }
  if ((format & WORLD_PRELIT) && v > 0) {
    std::vector<uint8_t> bytes(4 * v);
    for (uint32_t i = 0; i < v; ++i) {
      const RGBA& c = sector->preLitColors[i];
      bytes[4 * i] = c.red;
      bytes[4 * i + 1] = c.green;
      bytes[4 * i + 2] = c.blue;
      bytes[4 * i + 3] = c.alpha;
    }
    if (bastream_Write(stream, bytes.data(), 4 * v) == nullptr) return false;
  }
  for (int32_t set = 0; set < sets; ++set) {
    if (v > 0 && babinary_StreamWriteReals(stream, &sector->texCoords[set][0].u, 8 * v) == nullptr) return false;
  }
  // Each triangle is four 16-bit words, the material then three vertex indices, which gives the 8
  // bytes arrayBytes counts.
  std::vector<int16_t> words(4 * static_cast<size_t>(sector->numTriangles));
  for (uint32_t t = 0; t < sector->numTriangles; ++t) {
    const SectorTriangle& triangle = sector->triangles[t];
    words[4 * t] = static_cast<int16_t>(triangle.materialIndex);
    for (int k = 0; k < 3; ++k) words[4 * t + 1 + k] = static_cast<int16_t>(triangle.vertIndex[k]);
  }
  // With no triangles nothing is written and the step succeeds.
  return words.empty() ||
         babinary_StreamWriteInt16(stream, words.data(), static_cast<uint32_t>(2 * words.size())) != nullptr;
}

bool writeAtomicSector(Stream* stream, const World* world, const WorldSector* sector) {
  const int32_t structSize = babinwor_AtomicSectorStructSize(sector, world->flags, world->numTexCoordSets);
  // The chunk header's size excludes that header itself, so one header is taken off.
  const int32_t size = atomicSectorChunkSize(world, sector) - static_cast<int32_t>(CHUNK_HEADER_SIZE);
  WordWriter head;
  // These 44 bytes are read back by decodeAtomic: window base, two counts, two box corners,
  // aux-tree flag and a zero word.
  head.u32(sector->matListWindowBase)
      .u32(sector->numTriangles)
      .u32(sector->numVertices)
      .v3d(sector->tightBoundingBox.inf)
      .v3d(sector->tightBoundingBox.sup)
      .u32(sector->auxTree != nullptr ? 1 : 0)
      .u32(0);
  if (babinary_WriteChunkHeader(stream, CHUNK_ATOMICSECTOR, static_cast<uint32_t>(size), LIBRARY_VERSION,
                                LIBRARY_BUILD) == nullptr ||
      !writeStructHeader(stream, static_cast<uint32_t>(structSize)) || !head.write(stream)) {
    return false;
  }
  const uint32_t format = storedFormat(world);
  // Arrays are written only for non-native formats, in step with arrayBytes, which counts none for
  // native worlds.
  if (!(format & WORLD_NATIVE) && !writeArrays(stream, sector, format, world->numTexCoordSets)) return false;
  if (sector->auxTree != nullptr) {
    // The aux tree always goes out as a full fixed-size block, zero past its used bytes, so a
    // reader takes WORLD_AUXTREE_BYTES without knowing the size first.
    uint8_t block[WORLD_AUXTREE_BYTES] = {};
    const int32_t used = baworld_GetAuxTreeSize(sector->auxTree);
    if (used < 0) {
      report("World sector's auxiliary tree leaves its block.");
      return false;
    }
    std::memcpy(block, sector->auxTree, static_cast<size_t>(used));
    if (bastream_Write(stream, block, sizeof(block)) == nullptr) return false;
  }
  return batkbin_WriteDataChunks(baworld_SectorRegistry(), stream, sector) != nullptr;
}

// Writes only the plane's header, struct header and 24-byte head. The size in the header counts
// both subtrees, so the child chunks written after it form its body.
bool writePlaneSector(Stream* stream, const World* world, PlaneSector* plane) {
  WordWriter head;
  head.u32(static_cast<uint32_t>(plane->type))
      .f32(plane->value)
      .u32(basector_IsAtomic(plane->left) ? 1 : 0)
      .u32(basector_IsAtomic(plane->right) ? 1 : 0)
      .f32(plane->leftValue)
      .f32(plane->rightValue);
  return babinary_WriteChunkHeader(stream, CHUNK_PLANESECTOR,
                                   static_cast<uint32_t>(babinwor_PlaneSectorGetSize(world, plane)), LIBRARY_VERSION,
                                   LIBRARY_BUILD) != nullptr &&
         writeStructHeader(stream, PLANESECTOR_STRUCT_SIZE) && head.write(stream);
}

// Reads the next struct chunk's first `size` bytes (zero past a shorter body) and skips the rest.
bool readStructBytes(Stream* stream, uint8_t* bytes, uint32_t size, uint32_t* length) {
  // Example: with size 24, a 16-byte body leaves the last 8 bytes zero, and a 30-byte body reads
  // 24 and skips 6.
  if (!babinary_FindChunk(stream, CHUNK_STRUCT, length, nullptr)) return false;
  std::memset(bytes, 0, size);
  const uint32_t take = *length < size ? *length : size;
  return world::readExact(stream, bytes, take) &&
         (*length == take || bastream_Skip(stream, *length - take) != nullptr);
}

// Offsets follow the head written by babinwor_StreamWrite: root flag, negated origin, three
// surface values, four totals, aux bytes and format, 52 bytes in all.
WorldChunkInfo decodeWorld(const uint8_t* b) {
  WorldChunkInfo info;
  info.rootIsAtomicSector = static_cast<int32_t>(le32(b));
  info.inverseOrigin = leV3d(b + 4);
  info.surfaceProps = {leF32(b + 16), leF32(b + 20), leF32(b + 24)};
  info.numTriangles = static_cast<int32_t>(le32(b + 28));
  info.numVertices = static_cast<int32_t>(le32(b + 32));
  info.numPlaneSectors = static_cast<int32_t>(le32(b + 36));
  info.numAtomicSectors = static_cast<int32_t>(le32(b + 40));
  info.auxTreeBytes = static_cast<int32_t>(le32(b + 44));
  info.format = le32(b + 48);
  return info;
}

PlaneSectorChunkInfo decodePlane(const uint8_t* b) {
  return {static_cast<int32_t>(le32(b)), leF32(b + 4),  static_cast<int32_t>(le32(b + 8)),
          static_cast<int32_t>(le32(b + 12)), leF32(b + 16), leF32(b + 20)};
}

AtomicSectorChunkInfo decodeAtomic(const uint8_t* b) {
  return {static_cast<int32_t>(le32(b)),      static_cast<int32_t>(le32(b + 4)), static_cast<int32_t>(le32(b + 8)),
          leV3d(b + 12),                      leV3d(b + 24),                     static_cast<int32_t>(le32(b + 36)),
          static_cast<int32_t>(le32(b + 40))};
}

// Bump allocation over the world block: returns the next bytes and advances *at, or returns null
// with *at unchanged when too few remain. Example: asking for 48 with 40 left gives null.
uint8_t* carve(uint8_t** at, uint8_t* end, size_t bytes) {
  if (static_cast<size_t>(end - *at) < bytes) return nullptr;
  uint8_t* block = *at;
  *at += bytes;
  return block;
}

// Carves `count` entries and reads them, as floats or as bytes; none leaves the array null.
// The caller has checked that the arrays fit.
template <typename T>
bool readArray(Stream* stream, WorldBlockCursor* cursor, T** into, uint32_t count, bool reals) {
  if (count == 0) return true;
  // Counts stay below 65536 and elements are small, so the byte count fits 32 bits.
  const uint32_t bytes = static_cast<uint32_t>(sizeof(T)) * count;
  *into = reinterpret_cast<T*>(carve(&cursor->arrays, cursor->arraysEnd, bytes));
  return reals ? world::readReals(stream, reinterpret_cast<float*>(*into), bytes)
               : world::readExact(stream, *into, bytes);
}

// A world being read: its block, what was counted, and the sectors made so far.
struct WorldReader {
  // The single block, whose first record is the world.
  World* world = nullptr;
  WorldBlockCursor cursor = {};
  // The struct's format word, consulted for the plane-values flag.
  uint32_t format = 0;
  // Totals counted while reading, compared with the struct's once the whole tree is in.
  int32_t planes = 0;
  int32_t atomics = 0;
  int64_t triangles = 0;
  int64_t vertices = 0;
  int64_t auxBytes = 0;
  std::vector<WorldSector*> constructed;  // plugin constructors run
};

size_t recordSize(const PluginRegistry* registry) { return static_cast<size_t>(registry->sizeOfStruct); }

Sector* readSector(Stream* stream, WorldReader* reader, bool atomic, int32_t depth);

// Reads one atomic sector chunk into a record carved from the block, then its arrays, its aux
// tree, its plugin data and any rights callback.
WorldSector* readAtomicSector(Stream* stream, WorldReader* reader) {
  uint32_t version = 0;
  uint32_t length = 0;
  // The sector chunk's version decides the triangle width in babinwor_AtomicSectorReadArrays.
  if (!babinary_FindChunk(stream, CHUNK_ATOMICSECTOR, nullptr, &version) ||
      !babinary_FindChunk(stream, CHUNK_STRUCT, &length, nullptr)) {
    return nullptr;
  }
  uint8_t bytes[ATOMICSECTOR_STRUCT_SIZE];
  if (length < ATOMICSECTOR_STRUCT_SIZE) return refuse<WorldSector>("World sector struct is short.");
  if (!world::readExact(stream, bytes, ATOMICSECTOR_STRUCT_SIZE)) return nullptr;
  const AtomicSectorChunkInfo info = decodeAtomic(bytes);
  // The sector stores these in 16-bit fields, so larger or negative values are refused before the
  // casts below.
  if (info.numTriangles < 0 || info.numTriangles > 0xFFFF || info.numVertices < 0 || info.numVertices > 0xFFFF ||
      info.matListWindowBase < 0 || info.matListWindowBase > 0xFFFF) {
    return refuse<WorldSector>("World sector counts do not fit 16 bits.");
  }
  const World* world = reader->world;
  auto* sector = reinterpret_cast<WorldSector*>(
      carve(&reader->cursor.records, reader->cursor.recordsEnd, recordSize(baworld_SectorRegistry())));
  if (sector == nullptr) return refuse<WorldSector>("World holds more sectors than its struct says.");
  // Only WorldSector's own bytes are cleared; the record's plugin part keeps the block's zero
  // fill.
  std::memset(sector, 0, sizeof(WorldSector));
  sector->type = SECTOR_ATOMIC;
  lllist_Init(&sector->collAtomicTies);
  lllist_Init(&sector->atomicTies);
  lllist_Init(&sector->lightTies);
  sector->matListWindowBase = static_cast<uint16_t>(info.matListWindowBase);
  sector->numTriangles = static_cast<uint16_t>(info.numTriangles);
  sector->numVertices = static_cast<uint16_t>(info.numVertices);
  sector->tightBoundingBox = {info.sup, info.inf};
  ++reader->atomics;
  reader->triangles += info.numTriangles;
  reader->vertices += info.numVertices;

  // Sized from the world's flags, the same way the block's array space was sized, so the struct
  // must hold at least these bytes plus any aux block.
  const int64_t arrays = arrayBytes(info.numVertices, info.numTriangles, world->flags, world->numTexCoordSets);
  const int64_t rest = static_cast<int64_t>(length) - ATOMICSECTOR_STRUCT_SIZE;
  // Example: a struct 3644 bytes long with a 44-byte head, 3600 array bytes and no aux tree leaves
  // rest 3600, which passes with nothing to skip.
  if (rest < arrays + (info.hasAuxTree == 1 ? WORLD_AUXTREE_BYTES : 0)) {
    return refuse<WorldSector>("World sector struct is shorter than its arrays.");
  }
  if (babinwor_AtomicSectorReadArrays(stream, sector, world, version, &reader->cursor) == nullptr) return nullptr;
  if (info.hasAuxTree == 1) {
    uint8_t block[WORLD_AUXTREE_BYTES];
    if (!world::readExact(stream, block, sizeof(block))) return nullptr;
    const int32_t used = baworld_GetAuxTreeSize(block);
    if (used < 0) return refuse<WorldSector>("World sector's auxiliary tree leaves its block.");
    // Only the used bytes, rounded to 4, are kept in the block, which matches the rounded aux
    // totals the writer stores.
    sector->auxTree = carve(&reader->cursor.arrays, reader->cursor.arraysEnd, static_cast<size_t>(round4(used)));
    if (sector->auxTree == nullptr) return refuse<WorldSector>("World sectors' arrays exceed the world's totals.");
    std::memcpy(sector->auxTree, block, static_cast<size_t>(used));
    reader->auxBytes += round4(used);
  }
  // Bytes beyond the arrays and aux block are skipped, so longer structs still read.
  const int64_t skip = rest - arrays - (info.hasAuxTree == 1 ? WORLD_AUXTREE_BYTES : 0);
  if (skip > 0 && bastream_Skip(stream, static_cast<uint32_t>(skip)) == nullptr) return nullptr;

  // Plugin constructors run only now. Recording the sector in constructed lets abandon undo them.
  batkreg_InitObject(baworld_SectorRegistry(), sector);
  reader->constructed.push_back(sector);
  // Cleared first, so only a rights chunk of this sector triggers the callback.
  rights = {};
  if (batkbin_ReadDataChunks(baworld_SectorRegistry(), stream, sector) == nullptr) return nullptr;
  if (rights.pluginID != 0) {
    batkbin_InvokeRightsCallBack(baworld_SectorRegistry(), rights.pluginID, sector, rights.extraData);
  }
  return sector;
}

PlaneSector* readPlaneSector(Stream* stream, WorldReader* reader, int32_t depth) {
  // The root's plane is depth 1, and each plane level adds one. Deeper trees are refused before
  // any further recursion, which bounds the stack.
  if (depth > WORLD_MAX_DEPTH) return refuse<PlaneSector>("World sector tree is deeper than 64 levels.");
  uint32_t length = 0;
  uint8_t bytes[PLANESECTOR_STRUCT_SIZE];
  if (!babinary_FindChunk(stream, CHUNK_PLANESECTOR, nullptr, nullptr) ||
      !readStructBytes(stream, bytes, PLANESECTOR_STRUCT_SIZE, &length)) {
    return nullptr;
  }
  const PlaneSectorChunkInfo info = decodePlane(bytes);
  // Only types 0, 4 and 8 are accepted.
  if (info.type != 0 && info.type != 4 && info.type != 8) {
    return refuse<PlaneSector>("World plane sector cuts no axis.");
  }
  auto* plane =
      reinterpret_cast<PlaneSector*>(carve(&reader->cursor.records, reader->cursor.recordsEnd, sizeof(PlaneSector)));
  if (plane == nullptr) return refuse<PlaneSector>("World holds more sectors than its struct says.");
  ++reader->planes;
  plane->type = info.type;
  plane->value = info.value;
  // Files without WORLD_FORMAT_PLANEVALUES use the plane value for both sides.
  const bool values = (reader->format & WORLD_FORMAT_PLANEVALUES) != 0;
  plane->leftValue = values ? info.leftValue : info.value;
  plane->rightValue = values ? info.rightValue : info.value;
  plane->left = plane->right = nullptr;
  // The left subtree is read completely before the right one, matching the order of the chunks.
  plane->left = readSector(stream, reader, info.leftIsAtomicSector != 0, depth);
  if (plane->left == nullptr) return nullptr;
  plane->right = readSector(stream, reader, info.rightIsAtomicSector != 0, depth);
  return plane->right != nullptr ? plane : nullptr;
}

Sector* readSector(Stream* stream, WorldReader* reader, bool atomic, int32_t depth) {
  // Only plane sectors add a level to depth.
  if (atomic) return reinterpret_cast<Sector*>(readAtomicSector(stream, reader));
  return reinterpret_cast<Sector*>(readPlaneSector(stream, reader, depth + 1));
}

// Undoes a read that failed before the world's own constructors ran.
World* abandon(WorldReader* reader) {
  // For each sector whose constructors ran, frees its mesh and instance data and undoes its plugin
  // data. Then it releases the materials, the world-list entry and the single block that holds
  // every record and array.
  World* world = reader->world;
  for (WorldSector* sector : reader->constructed) {
    bamesh_HeaderDestroy(sector->meshHeader);
    if (sector->instanceData != nullptr) baresour_FreeEntry(sector->instanceData);
    batkreg_DeInitObject(baworld_SectorRegistry(), sector);
  }
  bamatlst_Deinitialize(&world->matList);
  baworld_RemoveFromWorldList(world);
  bamemory_Free(world);
  return nullptr;
}

// The smallest bytes a chunk of these totals takes (triangles of the oldest form), so
// that totals beyond the chunk are refused before the block is allocated.
int64_t leastChunkBytes(const WorldChunkInfo& info, int32_t sets) {
  // Each atomic sector needs at least three headers and its struct, and each plane at least
  // PLANE_CHUNK_SIZE. Triangles count 4 bytes, the narrow form, since sector versions are not
  // known yet.
  const int64_t perAtomic = 3 * CHUNK_HEADER_SIZE + ATOMICSECTOR_STRUCT_SIZE;
  int64_t least = perAtomic * info.numAtomicSectors + PLANE_CHUNK_SIZE * static_cast<int64_t>(info.numPlaneSectors);
  if (!(info.format & WORLD_NATIVE)) least += arrayBytes(info.numVertices, 0, info.format, sets) + 4 * static_cast<int64_t>(info.numTriangles);
  return least + info.auxTreeBytes;
}

Stream* readRights(Stream* stream, int32_t length) {
  // Takes 8 bytes when there are at least 8, otherwise 4, and skips the rest. extraData is kept
  // only for a chunk of exactly 8 bytes. Example: length 12 reads 8, skips 4 and leaves extraData
  // 0.
  if (length < 4) return refuse<Stream>("Right-to-render data is short.");
  uint8_t bytes[8] = {};
  const uint32_t take = length >= 8 ? 8 : 4;
  if (!world::readExact(stream, bytes, take)) return nullptr;
  if (static_cast<uint32_t>(length) > take && bastream_Skip(stream, static_cast<uint32_t>(length) - take) == nullptr) {
    return nullptr;
  }
  rights.pluginID = le32(bytes);
  if (length == 8) rights.extraData = le32(bytes + 4);
  return stream;
}

Stream* writeRights(Stream* stream, const Pipeline* pipeline) {
  WordWriter words;
  // Always 8 bytes, the size rightsSize reports for a pipeline with a plugin id.
  words.u32(pipeline->pluginId).u32(pipeline->pluginData);
  return words.write(stream) ? stream : nullptr;
}

// Zero when there is no pipeline or its plugin id is 0.
int32_t rightsSize(const Pipeline* pipeline) { return pipeline != nullptr && pipeline->pluginId != 0 ? 8 : 0; }

}  // namespace

int32_t babinwor_AtomicSectorStructSize(const WorldSector* sector, uint32_t format, int32_t numTexCoordSets) {
  // Sector struct body: head, arrays for the given format, and the fixed aux block when the sector
  // has a tree.
  return ATOMICSECTOR_STRUCT_SIZE +
         static_cast<int32_t>(arrayBytes(sector->numVertices, sector->numTriangles, format, numTexCoordSets)) +
         (sector->auxTree != nullptr ? WORLD_AUXTREE_BYTES : 0);
}

int32_t babinwor_PlaneSectorGetSize(const World* world, const PlaneSector* plane) {
  // Header and struct of the plane, plus the full chunks of both subtrees.
  return static_cast<int32_t>(CHUNK_HEADER_SIZE) + PLANESECTOR_STRUCT_SIZE + sectorChunkSize(world, plane->left) +
         sectorChunkSize(world, plane->right);
}

int32_t babinwor_StreamGetSize(const World* world) {
  // World chunk body: the struct with its header, the material list with its header, the sector
  // tree, and the plugin data with a header.
  return static_cast<int32_t>(CHUNK_HEADER_SIZE) + WORLD_STRUCT_SIZE + static_cast<int32_t>(CHUNK_HEADER_SIZE) +
         static_cast<int32_t>(bamatlst_StreamGetSize(&world->matList)) + sectorChunkSize(world, world->rootSector) +
         static_cast<int32_t>(CHUNK_HEADER_SIZE) + batkbin_GetDataChunksSize(baworld_WorldRegistry(), world);
}

const World* babinwor_StreamWrite(const World* world, Stream* stream) {
  int32_t triangles = 0, vertices = 0, planes = 0, atomics = 0, auxBytes = 0;
  // First pass totals triangles, vertices, sectors and aux bytes for the world struct. A bad aux
  // tree stops it, and a false result is refused.
  const bool whole = world::forEachSector(
      world->rootSector,
      [&](PlaneSector*) {
        ++planes;
        return true;
      },
      [&](Sector* sector) {
        const WorldSector* atomic = basector_Atomic(sector);
        ++atomics;
        triangles += atomic->numTriangles;
        vertices += atomic->numVertices;
        const int32_t aux = baworld_GetAuxTreeSize(atomic->auxTree);
        if (aux < 0) return false;
        // Rounded to 4, matching what the reader carves and sums.
        auxBytes += round4(aux);
        return true;
      });
  if (!whole) return refuse<const World>("World cannot be written: its tree is too deep or an auxiliary tree is bad.");

  WordWriter head;
  // The origin is stored negated, and the reader negates it back.
  head.u32(basector_IsAtomic(world->rootSector) ? 1 : 0)
      .v3d({-world->origin.x, -world->origin.y, -world->origin.z})
      .f32(world->surfaceProps.ambient)
      .f32(world->surfaceProps.specular)
      .f32(world->surfaceProps.diffuse)
      .u32(static_cast<uint32_t>(triangles))
      .u32(static_cast<uint32_t>(vertices))
      .u32(static_cast<uint32_t>(planes))
      .u32(static_cast<uint32_t>(atomics))
      .u32(static_cast<uint32_t>(auxBytes))
      .u32(storedFormat(world));
  if (babinary_WriteChunkHeader(stream, CHUNK_WORLD, static_cast<uint32_t>(babinwor_StreamGetSize(world)),
                                LIBRARY_VERSION, LIBRARY_BUILD) == nullptr ||
      !writeStructHeader(stream, WORLD_STRUCT_SIZE) || !head.write(stream) ||
      bamatlst_StreamWrite(&world->matList, stream) == nullptr) {
    return nullptr;
  }
  // Second pass writes the sector chunks; the first false result stops it.
  const bool written = world::forEachSector(
      world->rootSector, [&](PlaneSector* plane) { return writePlaneSector(stream, world, plane); },
      [&](Sector* sector) { return writeAtomicSector(stream, world, basector_Atomic(sector)); });
  if (!written || batkbin_WriteDataChunks(baworld_WorldRegistry(), stream, world) == nullptr) return nullptr;
  return world;
}

WorldSector* babinwor_AtomicSectorReadArrays(Stream* stream, WorldSector* sector, const World* world,
                                             uint32_t version, WorldBlockCursor* cursor) {
  // Native worlds store no arrays. Otherwise the room for the whole set is checked once, then
  // positions, normals, prelit colours, tex coords and triangles are filled in the writer's order.
  const uint32_t format = world->flags;
  if (format & WORLD_NATIVE) return sector;
  const uint32_t v = sector->numVertices;
  const uint32_t n = sector->numTriangles;
  const size_t wanted = static_cast<size_t>(arrayBytes(v, n, format, world->numTexCoordSets));
  if (static_cast<size_t>(cursor->arraysEnd - cursor->arrays) < wanted) {
    return refuse<WorldSector>("World sectors' arrays exceed the world's totals.");
  }
  if (!readArray(stream, cursor, &sector->vertices, v, true)) return nullptr;
  if ((format & WORLD_NORMALS) && !readArray(stream, cursor, &sector->normals, v, false)) return nullptr;
  if ((format & WORLD_PRELIT) && !readArray(stream, cursor, &sector->preLitColors, v, false)) return nullptr;
  for (int32_t set = 0; set < world->numTexCoordSets; ++set) {
    if (!readArray(stream, cursor, &sector->texCoords[set], v, true)) return nullptr;
  }
  if (n == 0) return sector;
  // In memory each triangle always takes 8 bytes, whichever form the file uses.
  sector->triangles = reinterpret_cast<SectorTriangle*>(carve(&cursor->arrays, cursor->arraysEnd, 8 * n));
  // Chunks older than WORLD_WIDETRIANGLES_VERSION use one byte each for material and indices, 4 a
  // triangle; later ones use little-endian 16-bit values, 8 a triangle. Example: narrow bytes 02
  // 00 01 03 give material 2 and vertices 0, 1 and 3.
  const bool narrow = version < WORLD_WIDETRIANGLES_VERSION;
  const uint32_t each = narrow ? 4 : 8;
  std::vector<uint8_t> bytes(each * n);
  if (!world::readExact(stream, bytes.data(), each * n)) return nullptr;
  for (uint32_t t = 0; t < n; ++t) {
    const uint8_t* b = bytes.data() + each * t;
    SectorTriangle& triangle = sector->triangles[t];
    triangle.materialIndex = narrow ? b[0] : static_cast<uint16_t>(b[0] | b[1] << 8);
    for (int k = 0; k < 3; ++k) {
      triangle.vertIndex[k] = narrow ? b[1 + k] : static_cast<uint16_t>(b[2 + 2 * k] | b[3 + 2 * k] << 8);
      // Each index must name an existing vertex of this sector.
      if (triangle.vertIndex[k] >= v) return refuse<WorldSector>("World sector triangle names a missing vertex.");
    }
  }
  return sector;
}

World* babinwor_StreamRead(Stream* outer, uint32_t chunkLength) {
  world::ChunkBody body(outer, chunkLength);
  Stream* stream = body.stream();
  if (stream == nullptr) return nullptr;
  uint8_t bytes[WORLD_STRUCT_SIZE];
  uint32_t length = 0;
  uint32_t version = 0;
  if (!babinary_FindChunk(stream, CHUNK_STRUCT, &length, &version)) return nullptr;
  std::memset(bytes, 0, sizeof(bytes));
  // A shorter struct leaves the missing tail zero, and a longer one has its excess skipped.
  const uint32_t take = length < WORLD_STRUCT_SIZE ? length : WORLD_STRUCT_SIZE;
  if (!world::readExact(stream, bytes, take) || (length > take && bastream_Skip(stream, length - take) == nullptr)) {
    return nullptr;
  }
  const WorldChunkInfo info = decodeWorld(bytes);
  const int32_t sets = texCoordSets(info.format);
  // A binary tree with n leaves has n − 1 inner nodes, and its root is a leaf exactly when there
  // are no planes. Example: 4 atomic sectors need 3 planes and a plane at the root.
  if (info.numTriangles < 0 || info.numVertices < 0 || info.numPlaneSectors < 0 || info.numAtomicSectors < 1 ||
      info.auxTreeBytes < 0 || info.numPlaneSectors != info.numAtomicSectors - 1 ||
      (info.rootIsAtomicSector != 0) != (info.numPlaneSectors == 0)) {
    return refuse<World>("World struct's sector counts do not make a tree.");
  }
  if (sets > GEOMETRY_MAX_TEXCOORDSETS) return refuse<World>("World has more than 8 texture-coordinate sets.");
  // Totals needing more bytes than the chunk holds are refused before allocating, so a small chunk
  // cannot demand a huge block.
  if (leastChunkBytes(info, sets) > static_cast<int64_t>(chunkLength)) {
    return refuse<World>("World struct's totals do not fit its chunk.");
  }

  const size_t worldSize = recordSize(baworld_WorldRegistry());
  // Block layout: the world record, every sector record and plane, then the arrays and aux trees.
  const size_t records = worldSize + recordSize(baworld_SectorRegistry()) * static_cast<size_t>(info.numAtomicSectors) +
                         sizeof(PlaneSector) * static_cast<size_t>(info.numPlaneSectors);
  const size_t arrays =
      (info.format & WORLD_NATIVE ? 0
                                  : static_cast<size_t>(arrayBytes(info.numVertices, info.numTriangles, info.format, sets))) +
      static_cast<size_t>(info.auxTreeBytes);
  auto* block = static_cast<uint8_t*>(bamemory_Malloc(records + arrays));
  if (block == nullptr) {
    baerr_Record(PLUGIN_ID_WORLD, baerr_ErrorCode(BAERR_NOMEM, records + arrays));
    return nullptr;
  }
  std::memset(block, 0, records + arrays);

  auto* world = reinterpret_cast<World*>(block);
  world->type = WORLD_OBJECT_TYPE;
  world->privateFlags = WORLD_SINGLEBLOCK;
  // Registered before anything can fail, which is why abandon removes it.
  baworld_AddToWorldList(world, static_cast<uint32_t>(records + arrays));
  world->flags = info.format;
  world->renderOrder = WORLD_RENDERBACKTOFRONT;
  world->surfaceProps = info.surfaceProps;
  world->origin = {-info.inverseOrigin.x, -info.inverseOrigin.y, -info.inverseOrigin.z};
  world->numTexCoordSets = sets;
  bamatlst_Initialize(&world->matList);
  WorldReader reader;
  reader.world = world;
  // Records run from just after the world to the end of the records; arrays run from there to the
  // end of the block.
  reader.cursor = {block + worldSize, block + records, block + records, block + records + arrays};
  reader.format = info.format;

  if (!babinary_FindChunk(stream, CHUNK_MATLIST, nullptr, nullptr) ||
      bamatlst_StreamRead(stream, &world->matList) == nullptr) {
    return abandon(&reader);
  }
  // A failure anywhere in the tree goes to abandon, which undoes the sectors constructed so far.
  world->rootSector = readSector(stream, &reader, info.rootIsAtomicSector != 0, 0);
  if (world->rootSector == nullptr) return abandon(&reader);
  // Each sector's own counts must add up to the struct's totals, or the world is dropped.
  if (reader.planes != info.numPlaneSectors || reader.atomics != info.numAtomicSectors ||
      reader.triangles != info.numTriangles || reader.vertices != info.numVertices ||
      reader.auxBytes != info.auxTreeBytes) {
    report("World sectors disagree with the world's totals.");
    return abandon(&reader);
  }

  lllist_Init(&world->clumpList);
  world->currentClumpLink = &world->clumpList;
  lllist_Init(&world->localLightList);
  lllist_Init(&world->directionalLightList);
  world->numClumps = 0;
  baworld_ComputeBoundingBox(world, &world->boundingBox);
  baworld_SetSectorBoxes(world);
  world->renderCallBack = baworld_DefaultSectorRender;
  for (int32_t i = 0; i < world->matList.numMaterials; ++i) {
    Material* material = world->matList.materials[i];
    if (material->texture != nullptr) bamateri_SetTexture(material, material->texture);
  }

  // World constructors run only here, so from this point a failure needs baworld_Destroy rather
  // than abandon.
  batkreg_InitObject(baworld_WorldRegistry(), world);
  rights = {};
  if (batkbin_ReadDataChunks(baworld_WorldRegistry(), stream, world) == nullptr) {
    baworld_Destroy(world);
    return nullptr;
  }
  if (rights.pluginID != 0) batkbin_InvokeRightsCallBack(baworld_WorldRegistry(), rights.pluginID, world, rights.extraData);
  if (baworld_BuildSectorMeshes(world) == nullptr) {
    baworld_Destroy(world);
    return nullptr;
  }
  return world;
}

// Reads and decodes the next struct chunk and reports its header plus body as the bytes consumed.
WorldChunkInfo* babinwor_WorldReadStruct(Stream* stream, WorldChunkInfo* out, uint32_t* consumed) {
  uint8_t bytes[WORLD_STRUCT_SIZE];
  uint32_t length = 0;
  if (!readStructBytes(stream, bytes, WORLD_STRUCT_SIZE, &length)) return nullptr;
  *out = decodeWorld(bytes);
  *consumed = length + CHUNK_HEADER_SIZE;
  return out;
}

PlaneSectorChunkInfo* babinwor_PlaneSectorReadStruct(Stream* stream, PlaneSectorChunkInfo* out, uint32_t* consumed) {
  uint8_t bytes[PLANESECTOR_STRUCT_SIZE];
  uint32_t length = 0;
  if (!readStructBytes(stream, bytes, PLANESECTOR_STRUCT_SIZE, &length)) return nullptr;
  *out = decodePlane(bytes);
  *consumed = length + CHUNK_HEADER_SIZE;
  return out;
}

AtomicSectorChunkInfo* babinwor_AtomicSectorReadStruct(Stream* stream, AtomicSectorChunkInfo* out,
                                                       uint32_t* consumed) {
  uint8_t bytes[ATOMICSECTOR_STRUCT_SIZE];
  uint32_t length = 0;
  if (!readStructBytes(stream, bytes, ATOMICSECTOR_STRUCT_SIZE, &length)) return nullptr;
  *out = decodeAtomic(bytes);
  *consumed = length + CHUNK_HEADER_SIZE;
  return out;
}

Stream* baworobj_SectorMeshRead(Stream* stream, int32_t length, void* object, int32_t, int32_t) {
  auto* sector = static_cast<WorldSector*>(object);
  const World* world = baworld_FindSectorWorld(sector);
  if (world == nullptr) return refuse<Stream>("World sector's mesh has no world.");
  uint32_t largest = 0;
  MeshHeader* header = bamesh_StreamReadLargest(stream, world, &world->matList, static_cast<uint32_t>(length), &largest);
  if (header == nullptr) return nullptr;
  // Unless the world is native or the mesh is empty, a mesh whose largest index is not below the
  // sector's vertex count is refused.
  if (!(world->flags & WORLD_NATIVE) && header->totalIndicesInMesh > 0 && largest >= sector->numVertices) {
    bamesh_HeaderDestroy(header);
    return refuse<Stream>("World sector's mesh names a missing vertex.");
  }
  // Any mesh already on the sector is destroyed and replaced by the new one.
  bamesh_HeaderDestroy(sector->meshHeader);
  sector->meshHeader = header;
  return stream;
}

Stream* baworobj_SectorMeshWrite(Stream* stream, int32_t, const void* object, int32_t, int32_t) {
  const auto* sector = static_cast<const WorldSector*>(object);
  const World* world = baworld_FindSectorWorld(sector);
  if (world == nullptr) return nullptr;
  return bamesh_StreamWrite(sector->meshHeader, stream, world, &world->matList);
}

int32_t baworobj_SectorMeshSize(const void* object, int32_t, int32_t) {
  const auto* sector = static_cast<const WorldSector*>(object);
  // A sector without a mesh, or without a world, contributes no bytes.
  if (sector->meshHeader == nullptr) return 0;
  const World* world = baworld_FindSectorWorld(sector);
  return world != nullptr ? bamesh_StreamGetSize(sector->meshHeader, world) : 0;
}

Stream* babinwor_WorldRightsRead(Stream* stream, int32_t length, void*, int32_t, int32_t) {
  // World and sector rights callbacks share readRights and writeRights and differ only in which
  // pipeline they use.
  return readRights(stream, length);
}
Stream* babinwor_WorldRightsWrite(Stream* stream, int32_t, const void* object, int32_t, int32_t) {
  return writeRights(stream, static_cast<const World*>(object)->pipeline);
}
int32_t babinwor_WorldRightsSize(const void* object, int32_t, int32_t) {
  return rightsSize(static_cast<const World*>(object)->pipeline);
}
Stream* babinwor_SectorRightsRead(Stream* stream, int32_t length, void*, int32_t, int32_t) {
  return readRights(stream, length);
}
Stream* babinwor_SectorRightsWrite(Stream* stream, int32_t, const void* object, int32_t, int32_t) {
  return writeRights(stream, static_cast<const WorldSector*>(object)->pipeline);
}
int32_t babinwor_SectorRightsSize(const void* object, int32_t, int32_t) {
  return rightsSize(static_cast<const WorldSector*>(object)->pipeline);
}
