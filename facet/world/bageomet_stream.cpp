// The geometry chunk (0x0F): a struct chunk with the header, the vertex arrays,
// the triangles and the morph targets; the material list; the plugins' data.
// Also the mesh sub-chunk (0x50E) on geometries.
#include <algorithm>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/world/bageomet.h"
#include "facet/world/bageomet_internal.h"
#include "facet/world/readexact_internal.h"

namespace {

constexpr uint32_t STRUCT_HEADER_SIZE = 28;
constexpr uint32_t MORPH_RECORD_SIZE = 24;
constexpr uint32_t NATIVE_STRUCT_SIZE = 52;

bool isNative(const Geometry* geometry) { return (geometry->flags & GEOMETRY_NATIVE) != 0; }

uint32_t structSize(const Geometry* geometry) {
  if (isNative(geometry)) return NATIVE_STRUCT_SIZE;
  const uint32_t nv = static_cast<uint32_t>(geometry->numVertices);
  uint32_t size = STRUCT_HEADER_SIZE;
  if (nv > 0) {
    if (geometry->flags & GEOMETRY_PRELIT) size += 4 * nv;
    size += 8 * (static_cast<uint32_t>(geometry->numTexCoordSets) * nv + static_cast<uint32_t>(geometry->numTriangles));
  }
  for (int32_t i = 0; i < geometry->numMorphTargets; ++i) {
    const MorphTarget& target = geometry->morphTarget[i];
    size += MORPH_RECORD_SIZE;
    if (target.verts != nullptr) size += 12 * nv;
    if (target.normals != nullptr) size += 12 * nv;
  }
  return size;
}

Stream* writeI32(Stream* stream, int32_t value) { return babinary_StreamWriteInt32(stream, &value, 4); }

// Reads `bytes` of the struct chunk, refusing what would run past its end.
bool readPart(Stream* stream, void* into, uint64_t bytes, uint32_t* remaining, bool reals) {
  if (bytes > *remaining) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
    return false;
  }
  *remaining -= static_cast<uint32_t>(bytes);
  if (bytes == 0) return true;
  const auto size = static_cast<uint32_t>(bytes);
  return reals ? world::readReals(stream, static_cast<float*>(into), size)
               : world::readInt32(stream, static_cast<int32_t*>(into), size);
}

// The material indices of the triangles read, each plus one as a 16-bit unsigned number: a
// triangle's index lies in [GEOMETRY_NOMATERIAL, count) exactly when its number is at most the
// count (and at most 32768, as an index of 16 bits never passes the count above it).
struct MaterialRange {
  uint32_t largestPlusOne = 0;
  bool Within(int32_t count) const { return largestPlusOne <= static_cast<uint32_t>(std::clamp(count, 0, 32768)); }
};

// Each stream word holds two halves in the order opposite to the record's: turning every
// 32-bit word by 16 rearranges a triangle. False when a corner names no vertex. Two
// triangles to a 16-byte vector (the compilers' vector extension), eight to a step, then four;
// one largest per half counts both the corners and the materials: a material is counted plus
// one, and every half is compared signed with its top bit turned over (both by one addition).
bool arrangeTriangles(Triangle* triangles, int32_t count, uint64_t numVertices, MaterialRange* materials) {
  static_assert(sizeof(Triangle) == 8);
  typedef uint16_t Halves __attribute__((vector_size(16)));
  typedef int16_t Signed __attribute__((vector_size(16)));
  auto* bytes = reinterpret_cast<uint8_t*>(triangles);
  const size_t n = static_cast<size_t>(count);
  constexpr uint16_t F = 0x8000;
  const Halves bias = {F, F, F, F + 1, F, F, F, F + 1};
  const Signed lowest = {INT16_MIN, INT16_MIN, INT16_MIN, INT16_MIN, INT16_MIN, INT16_MIN, INT16_MIN, INT16_MIN};
  Signed top[2] = {lowest, lowest};
  // Two triangles rearranged in place, given back biased.
  auto turn = [&bias](uint8_t* at) {
    Halves halves;
    std::memcpy(&halves, at, sizeof(halves));
    // Turning each word is swapping its halves: two shuffles, where shifts take three steps.
    halves = __builtin_shufflevector(halves, halves, 1, 0, 3, 2, 5, 4, 7, 6);
    std::memcpy(at, &halves, sizeof(halves));
    return reinterpret_cast<Signed>(halves + bias);
  };
  auto larger = [](Signed a, Signed b) { return a > b ? a : b; };
  size_t i = 0;
  // Eight to a step, so that the loop's own counting and branching weigh less.
  for (; i + 8 <= n; i += 8) {
    uint8_t* at = bytes + 8 * i;
    top[0] = larger(top[0], larger(turn(at), turn(at + 32)));
    top[1] = larger(top[1], larger(turn(at + 16), turn(at + 48)));
  }
  for (; i + 4 <= n; i += 4) {
    top[0] = larger(top[0], turn(bytes + 8 * i));
    top[1] = larger(top[1], turn(bytes + 8 * i + 16));
  }
  uint32_t largest = 0;
  uint32_t material = 0;
  for (int k = 0; k < 8; ++k) {
    const uint32_t half = static_cast<uint16_t>(std::max(top[0][k], top[1][k]) ^ INT16_MIN);
    uint32_t& into = k % 4 == 3 ? material : largest;
    into = std::max(into, half);
  }
  for (; i < n; ++i) {
    uint32_t words[2];
    std::memcpy(words, bytes + 8 * i, sizeof(words));
    for (uint32_t& w : words) w = w >> 16 | w << 16;
    std::memcpy(bytes + 8 * i, words, sizeof(words));
    uint16_t halves[4];
    std::memcpy(halves, words, sizeof(halves));
    largest = std::max({largest, uint32_t{halves[0]}, uint32_t{halves[1]}, uint32_t{halves[2]}});
    material = std::max(material, uint32_t{static_cast<uint16_t>(halves[3] + 1)});
  }
  materials->largestPlusOne = material;
  return n == 0 || largest < numVertices;
}

enum class AtOnce { kRead, kNotRead, kFailed };

// The arrays and morph targets that follow the header, read in one go from a file that holds
// them where they lie, as the format lays them out: each target with its positions, and with
// its normals when the format has them. Not read (the body not moved) when the body cannot be
// read so or a target's flags say otherwise: the caller then reads them one by one. (The bytes'
// order is this processor's own, so the typed reads' conversions are none.)
AtOnce readArraysAtOnce(world::ChunkBody& body, Geometry* geometry, uint32_t* remaining) {
  constexpr int32_t MOST_TARGETS = 8;
  const int32_t targets = geometry->numMorphTargets;
  if (targets > MOST_TARGETS || geometry->numTexCoordSets > GEOMETRY_MAX_TEXCOORDSETS) return AtOnce::kNotRead;
  const uint64_t nv = static_cast<uint64_t>(geometry->numVertices);
  FilePiece pieces[3 + GEOMETRY_MAX_TEXCOORDSETS + 4 * MOST_TARGETS];
  int32_t count = 0;
  uint64_t total = 0;
  auto add = [&](void* into, uint64_t bytes) {
    pieces[count++] = {into, static_cast<uint32_t>(bytes)};
    total += bytes;
  };
  if (geometry->flags & GEOMETRY_PRELIT) add(geometry->preLitLum, 4 * nv);
  for (int32_t i = 0; i < geometry->numTexCoordSets; ++i) add(geometry->texCoords[i], 8 * nv);
  if (geometry->numTriangles > 0) add(geometry->triangles, 8 * static_cast<uint64_t>(geometry->numTriangles));
  int32_t has[MOST_TARGETS][2];
  for (int32_t i = 0; i < targets; ++i) {
    MorphTarget& target = geometry->morphTarget[i];
    if (target.verts == nullptr) return AtOnce::kNotRead;
    add(&target.boundingSphere, 16);
    add(has[i], sizeof(has[i]));
    add(target.verts, 12 * nv);
    if (target.normals != nullptr) add(target.normals, 12 * nv);
  }
  if (total > *remaining || !body.peek(pieces, count, true)) return AtOnce::kNotRead;
  for (int32_t i = 0; i < targets; ++i) {
    if (has[i][0] != 1 || has[i][1] != (geometry->morphTarget[i].normals != nullptr ? 1 : 0)) return AtOnce::kNotRead;
  }
  // Taken: the body moves past the bytes read, and the file's stream takes the rest read with them.
  if (!body.take(static_cast<uint32_t>(total))) return AtOnce::kFailed;
  *remaining -= static_cast<uint32_t>(total);
  return AtOnce::kRead;
}

Geometry* refuse(Geometry* geometry) {
  baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
  bageomet_Destroy(geometry);
  return nullptr;
}

}  // namespace

uint32_t bageomet_StreamGetSize(const Geometry* geometry) {
  return structSize(geometry) + CHUNK_HEADER_SIZE + bamatlst_StreamGetSize(&geometry->matList) + CHUNK_HEADER_SIZE +
         static_cast<uint32_t>(batkbin_GetDataChunksSize(&geometry::registry, geometry)) + CHUNK_HEADER_SIZE;
}

const Geometry* bageomet_StreamWrite(const Geometry* geometry, Stream* stream) {
  // The native size is reckoned for one morph target record only.
  if (isNative(geometry) && geometry->numMorphTargets > 1) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
    return nullptr;
  }
  if (babinary_WriteChunkHeader(stream, CHUNK_GEOMETRY, bageomet_StreamGetSize(geometry), LIBRARY_VERSION,
                                LIBRARY_BUILD) == nullptr ||
      babinary_WriteChunkHeader(stream, CHUNK_STRUCT, structSize(geometry), LIBRARY_VERSION, LIBRARY_BUILD) ==
          nullptr) {
    return nullptr;
  }
  const uint32_t format = (static_cast<uint32_t>(geometry->numTexCoordSets) & 0xFF) << 16 | geometry->flags;
  const float props[3] = {geometry->surfaceProps.ambient, geometry->surfaceProps.specular,
                          geometry->surfaceProps.diffuse};
  if (writeI32(stream, static_cast<int32_t>(format)) == nullptr || writeI32(stream, geometry->numTriangles) == nullptr ||
      writeI32(stream, geometry->numVertices) == nullptr || writeI32(stream, geometry->numMorphTargets) == nullptr ||
      babinary_StreamWriteReals(stream, props, sizeof(props)) == nullptr) {
    return nullptr;
  }
  const uint32_t nv = static_cast<uint32_t>(geometry->numVertices);
  if (!isNative(geometry) && nv > 0) {
    if ((geometry->flags & GEOMETRY_PRELIT) && bastream_Write(stream, geometry->preLitLum, 4 * nv) == nullptr) {
      return nullptr;
    }
    for (int32_t i = 0; i < geometry->numTexCoordSets; ++i) {
      if (babinary_StreamWriteReals(stream, &geometry->texCoords[i][0].u, 8 * nv) == nullptr) return nullptr;
    }
    for (int32_t i = 0; i < geometry->numTriangles; ++i) {
      const Triangle& t = geometry->triangles[i];
      const uint32_t words[2] = {static_cast<uint32_t>(t.vertIndex[0]) << 16 | t.vertIndex[1],
                                 static_cast<uint32_t>(t.vertIndex[2]) << 16 | static_cast<uint16_t>(t.matIndex)};
      if (writeI32(stream, static_cast<int32_t>(words[0])) == nullptr ||
          writeI32(stream, static_cast<int32_t>(words[1])) == nullptr) {
        return nullptr;
      }
    }
  }
  for (int32_t i = 0; i < geometry->numMorphTargets; ++i) {
    const MorphTarget& target = geometry->morphTarget[i];
    // A geometry made native after it was filled still holds arrays; its stream form has none.
    const V3d* verts = isNative(geometry) ? nullptr : target.verts;
    const V3d* normals = isNative(geometry) ? nullptr : target.normals;
    if (babinary_StreamWriteReals(stream, &target.boundingSphere.center.x, 16) == nullptr ||
        writeI32(stream, verts != nullptr ? 1 : 0) == nullptr || writeI32(stream, normals != nullptr ? 1 : 0) == nullptr) {
      return nullptr;
    }
    if (verts != nullptr && babinary_StreamWriteReals(stream, &verts[0].x, 12 * nv) == nullptr) return nullptr;
    if (normals != nullptr && babinary_StreamWriteReals(stream, &normals[0].x, 12 * nv) == nullptr) return nullptr;
  }
  if (bamatlst_StreamWrite(&geometry->matList, stream) == nullptr ||
      batkbin_WriteDataChunks(&geometry::registry, stream, geometry) == nullptr) {
    return nullptr;
  }
  return geometry;
}

namespace {

// The struct chunk: the geometry with its arrays and morph targets; the stream then
// stands after the chunk.
Geometry* readStruct(Stream* stream, MaterialRange* materials) {
  uint32_t remaining = 0;
  if (!babinary_FindChunk(stream, CHUNK_STRUCT, &remaining, nullptr)) return nullptr;
  world::ChunkBody body(stream, remaining);
  Stream* in = body.stream();
  if (in == nullptr) return nullptr;
  int32_t head[4];
  float props[3];
  if (!readPart(in, head, sizeof(head), &remaining, false) || !readPart(in, props, sizeof(props), &remaining, true)) {
    return nullptr;
  }
  const auto format = static_cast<uint32_t>(head[0]);
  const int32_t numTriangles = head[1];
  const int32_t numVertices = head[2];
  const int32_t numMorphTargets = head[3];
  if (numTriangles < 0 || numVertices < 0) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
    return nullptr;
  }
  // Every array the header names, and each target's record and positions, must fit in the chunk.
  const bool native = (format & GEOMETRY_NATIVE) != 0;
  const uint32_t sets = (format & GEOMETRY_TEXCOORDSETSMASK) >> 16;
  const uint64_t targets = static_cast<uint64_t>(numMorphTargets > 1 ? numMorphTargets : 1);
  uint64_t needed = MORPH_RECORD_SIZE * targets;
  if (!native && numVertices > 0) {
    const uint64_t nv = static_cast<uint64_t>(numVertices);
    needed += ((format & GEOMETRY_PRELIT) ? 4 * nv : 0) + 8 * (sets * nv + static_cast<uint64_t>(numTriangles)) +
              12 * nv * targets;
  }
  // Triangles are stored only beside vertices: without them they could name none.
  if (needed > remaining || (!native && numVertices == 0 && numTriangles > 0)) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
    return nullptr;
  }
  // Every triangle is read below before it is used. Arrays read where they lie in a file are
  // placed as they lie there: the first target's vertex data follows the arrays and its record.
  const int64_t arraysAt = !native && numVertices > 0 ? body.fileAt() : -1;
  const int64_t verticesAt =
      arraysAt < 0 ? -1
                   : arraysAt + static_cast<int64_t>(needed - 12 * static_cast<uint64_t>(numVertices) * targets -
                                                     MORPH_RECORD_SIZE * targets) +
                         MORPH_RECORD_SIZE;
  Geometry* geometry = geometry::Create(numVertices, numTriangles, format, false, arraysAt, verticesAt);
  if (geometry == nullptr) return nullptr;
  geometry->surfaceProps = {props[0], props[1], props[2]};
  if (numMorphTargets > 1 && bageomet_AddMorphTargets(geometry, numMorphTargets - 1) < 0) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  const uint64_t nv = static_cast<uint64_t>(numVertices);
  const AtOnce atOnce = !native && nv > 0 ? readArraysAtOnce(body, geometry, &remaining) : AtOnce::kNotRead;
  if (atOnce == AtOnce::kFailed) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  if (atOnce == AtOnce::kRead) {
    if (numTriangles > 0 && !arrangeTriangles(geometry->triangles, numTriangles, nv, materials)) return refuse(geometry);
    return geometry;
  }
  if (!native && nv > 0) {
    if ((geometry->flags & GEOMETRY_PRELIT) && !readPart(in, geometry->preLitLum, 4 * nv, &remaining, false)) {
      bageomet_Destroy(geometry);
      return nullptr;
    }
    for (int32_t i = 0; i < geometry->numTexCoordSets; ++i) {
      if (!readPart(in, geometry->texCoords[i], 8 * nv, &remaining, true)) {
        bageomet_Destroy(geometry);
        return nullptr;
      }
    }
    if (numTriangles > 0) {
      // Read as the two stream words per triangle, then rearranged in place.
      if (!readPart(in, geometry->triangles, 8 * static_cast<uint64_t>(numTriangles), &remaining, false)) {
        bageomet_Destroy(geometry);
        return nullptr;
      }
      if (!arrangeTriangles(geometry->triangles, numTriangles, nv, materials)) return refuse(geometry);
    }
  }
  for (int32_t i = 0; i < geometry->numMorphTargets; ++i) {
    MorphTarget* target = &geometry->morphTarget[i];
    int32_t has[2];
    if (!readPart(in, &target->boundingSphere, 16, &remaining, true) ||
        !readPart(in, has, sizeof(has), &remaining, false)) {
      bageomet_Destroy(geometry);
      return nullptr;
    }
    // Arrays the format has no room for are not valid input; and every writer
    // gives each target of a geometry with vertices its positions.
    if ((has[0] && target->verts == nullptr && nv > 0) || (has[1] && target->normals == nullptr && nv > 0) ||
        (!has[0] && target->verts != nullptr)) {
      return refuse(geometry);
    }
    if ((has[0] && !readPart(in, target->verts, 12 * nv, &remaining, true)) ||
        (has[1] && !readPart(in, target->normals, 12 * nv, &remaining, true))) {
      bageomet_Destroy(geometry);
      return nullptr;
    }
    // Normals the format has room for and the stream leaves out stay zero.
    if (!has[1] && target->normals != nullptr) std::memset(target->normals, 0, 12 * nv);
  }
  return geometry;
}

}  // namespace

Geometry* bageomet_StreamRead(Stream* stream) {
  MaterialRange materials;
  Geometry* geometry = readStruct(stream, &materials);
  if (geometry == nullptr) return nullptr;
  uint32_t version = 0;
  if (!babinary_FindChunk(stream, CHUNK_MATLIST, nullptr, &version)) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  bamateri_SetDefaultSurfaceProperties(&geometry->surfaceProps);
  const MaterialList* list = bamatlst_StreamRead(stream, &geometry->matList);
  bamateri_SetDefaultSurfaceProperties(nullptr);
  if (list == nullptr) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  // A material index must name a material or none (none lies just below the first).
  if (!materials.Within(geometry->matList.numMaterials)) {
    return refuse(geometry);
  }
  if (batkbin_ReadDataChunks(&geometry::registry, stream, geometry) == nullptr ||
      bageomet_Unlock(geometry) == nullptr) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  return geometry;
}

uint8_t* bageomet_StreamReadStructHeader(Stream* stream, uint8_t* out, uint32_t* consumed) {
  uint32_t length = 0;
  if (!babinary_FindChunk(stream, CHUNK_STRUCT, &length, nullptr)) return nullptr;
  if (length < STRUCT_HEADER_SIZE) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
    return nullptr;
  }
  if (!world::readExact(stream, out, STRUCT_HEADER_SIZE)) return nullptr;
  if (bastream_Skip(stream, length - STRUCT_HEADER_SIZE) == nullptr) return nullptr;
  if (consumed != nullptr) *consumed = length + CHUNK_HEADER_SIZE;
  return out;
}

Stream* baworobj_GeometryMeshRead(Stream* stream, int32_t length, void* object, int32_t, int32_t) {
  auto* geometry = static_cast<Geometry*>(object);
  uint32_t largest = 0;
  MeshHeader* header =
      bamesh_StreamReadLargest(stream, geometry, &geometry->matList, static_cast<uint32_t>(length), &largest);
  if (header == nullptr) return nullptr;
  // Indices past the vertices would have the pipelines read past the vertex arrays.
  if (!isNative(geometry) && header->totalIndicesInMesh > 0 && largest >= static_cast<uint32_t>(geometry->numVertices)) {
    bamesh_HeaderDestroy(header);
    baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
    return nullptr;
  }
  if (geometry->mesh != nullptr) bamesh_HeaderDestroy(geometry->mesh);
  geometry->mesh = header;
  return stream;
}

Stream* baworobj_GeometryMeshWrite(Stream* stream, int32_t, const void* object, int32_t, int32_t) {
  const auto* geometry = static_cast<const Geometry*>(object);
  return bamesh_StreamWrite(geometry->mesh, stream, geometry, &geometry->matList);
}

int32_t baworobj_GeometryMeshSize(const void* object, int32_t, int32_t) {
  const auto* geometry = static_cast<const Geometry*>(object);
  return geometry->mesh != nullptr ? bamesh_StreamGetSize(geometry->mesh, geometry) : 0;
}
