#include "facet/world/bamesh.h"

#include <algorithm>
#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "facet/world/baworld.h"
#include "facet/world/readexact_internal.h"

namespace {

uint16_t nextSerialNum = 1;
int32_t openCount = 0;
FreeList* builderFreeList = nullptr;

// Engine primitive types: 1 line list, 2 poly-line, 3 triangle list, 4 strip, 5 fan, 6 points.
int32_t flagsToPrimitive[32];
uint32_t primitiveToFlags[6];

MeshHeader emptyHeader = {};

constexpr uint32_t INDEX_BLOCK = 256;
// Indices are read in blocks of up to this many (1 MB), so that a file gives them in few reads.
constexpr uint32_t READ_BLOCK = 1u << 18;

// The low halves of `count` little-endian 32-bit words into `into`, and the largest of them and
// `top`, compared signed with the top bit turned over. Eight words to a 16-byte vector (the
// compilers' vector extension), sixteen to a step, then eight: the even and the odd words of two
// vectors gathered (two shuffles), then each odd word's low half moved up beside its even
// neighbour's (a shift and two masks), where the compilers narrow eight words with five shuffles.
int16_t lowHalves(uint16_t* into, const uint8_t* from, uint32_t count, int16_t top) {
  typedef uint32_t Words __attribute__((vector_size(16)));
  typedef uint16_t Halves __attribute__((vector_size(16)));
  typedef int16_t Signed __attribute__((vector_size(16)));
  constexpr uint16_t F = 0x8000;
  const Halves flip = {F, F, F, F, F, F, F, F};
  const Words low = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  Signed largest = {top, top, top, top, top, top, top, top};
  // Eight words narrowed and stored, given back turned.
  auto narrow = [&flip, &low](const uint8_t* at, uint16_t* to) {
    Words first;
    Words second;
    std::memcpy(&first, at, sizeof(first));
    std::memcpy(&second, at + 16, sizeof(second));
    const Words even = __builtin_shufflevector(first, second, 0, 2, 4, 6);
    const Words odd = __builtin_shufflevector(first, second, 1, 3, 5, 7);
    const Halves halves = reinterpret_cast<Halves>((even & low) | odd << 16);
    std::memcpy(to, &halves, sizeof(halves));
    return reinterpret_cast<Signed>(halves ^ flip);
  };
  auto larger = [](Signed a, Signed b) { return a > b ? a : b; };
  size_t i = 0;
  // Sixteen to a step, so that the loop's own counting and branching weigh less.
  for (; i + 16 <= count; i += 16) {
    largest = larger(largest, larger(narrow(from + 4 * i, into + i), narrow(from + 4 * i + 32, into + i + 8)));
  }
  for (; i + 8 <= count; i += 8) largest = larger(largest, narrow(from + 4 * i, into + i));
  for (int k = 0; k < 8; ++k) top = std::max(top, static_cast<int16_t>(largest[k]));
  for (; i < count; ++i) {
    uint32_t word;
    std::memcpy(&word, from + 4 * i, sizeof(word));
    into[i] = static_cast<uint16_t>(word);
    top = std::max(top, static_cast<int16_t>(into[i] ^ F));
  }
  return top;
}

bool ownerIsNative(const void* owner) {
  if (owner == nullptr) return false;
  switch (*static_cast<const uint8_t*>(owner)) {
    case GEOMETRY_OBJECT_TYPE:
      return (static_cast<const Geometry*>(owner)->flags & GEOMETRY_NATIVE) != 0;
    case WORLD_OBJECT_TYPE:
      return (static_cast<const World*>(owner)->flags & WORLD_NATIVE) != 0;
    default:
      return false;
  }
}

}  // namespace

MeshHeader* bamesh_HeaderAllocate(uint32_t flags, uint32_t numMeshes, uint32_t numIndices, uint16_t serialNum) {
  const size_t bytes = sizeof(MeshHeader) + sizeof(Mesh) * numMeshes + sizeof(uint16_t) * numIndices;
  auto* header = static_cast<MeshHeader*>(bamemory_Malloc(bytes));
  if (header == nullptr) {
    baerr_Record(PLUGIN_ID_WORLD, baerr_ErrorCode(BAERR_NOMEM, bytes));
    return nullptr;
  }
  header->flags = flags;
  header->numMeshes = static_cast<uint16_t>(numMeshes);
  header->serialNum = serialNum;
  header->totalIndicesInMesh = numIndices;
  header->firstMeshOffset = 0;
  return header;
}

uint16_t* bamesh_HeaderIndices(MeshHeader* header, uint32_t numMeshes) {
  return reinterpret_cast<uint16_t*>(reinterpret_cast<char*>(header + 1) + sizeof(Mesh) * numMeshes);
}

MeshHeader* bamesh_EmptyHeader() { return &emptyHeader; }

bool bamesh_HeaderIndicesBelow(const MeshHeader* header, uint32_t numVertices) {
  const uint16_t* indices = bamesh_HeaderIndices(const_cast<MeshHeader*>(header), header->numMeshes);
  // The largest index, in one pass without branches: compared signed with the top bit
  // turned over, which the compilers turn into a vector loop.
  int16_t largest = INT16_MIN;
  for (uint32_t i = 0; i < header->totalIndicesInMesh; ++i) {
    largest = std::max(largest, static_cast<int16_t>(indices[i] ^ 0x8000));
  }
  return header->totalIndicesInMesh == 0 || static_cast<uint16_t>(largest ^ INT16_MIN) < numVertices;
}

void* bamesh_Open(void* instance, int32_t, int32_t) {
  if (openCount == 0) {
    builderFreeList = bamemory_FreeListCreate(sizeof(MeshBuilder), 50, alignof(MeshBuilder));
    if (builderFreeList == nullptr) return nullptr;
  }
  ++openCount;
  nextSerialNum = 1;
  std::memset(flagsToPrimitive, 0, sizeof(flagsToPrimitive));
  flagsToPrimitive[MESHHEADER_TRILIST] = 3;
  flagsToPrimitive[MESHHEADER_TRISTRIP] = 4;
  flagsToPrimitive[MESHHEADER_TRIFAN] = 5;
  flagsToPrimitive[MESHHEADER_LINELIST] = 1;
  flagsToPrimitive[MESHHEADER_POLYLINE] = 2;
  flagsToPrimitive[MESHHEADER_POINTLIST] = 6;
  primitiveToFlags[0] = MESHHEADER_LINELIST;
  primitiveToFlags[1] = MESHHEADER_POLYLINE;
  primitiveToFlags[2] = MESHHEADER_TRILIST;
  primitiveToFlags[3] = MESHHEADER_TRISTRIP;
  primitiveToFlags[4] = MESHHEADER_TRIFAN;
  primitiveToFlags[5] = MESHHEADER_POINTLIST;
  return instance;
}

int32_t bamesh_GetOpenCount() { return openCount; }

void* bamesh_Close(void* instance, int32_t, int32_t) {
  if (openCount > 0 && --openCount == 0 && builderFreeList != nullptr) {
    bamemory_FreeListDestroy(builderFreeList);
    builderFreeList = nullptr;
  }
  return instance;
}

uint16_t bamesh_GetNextSerialNumber() { return nextSerialNum++; }

int32_t bamesh_FlagsToPrimitive(uint32_t flags) { return flags < 32 ? flagsToPrimitive[flags] : 0; }

uint32_t bamesh_PrimitiveToFlags(int32_t primitive) {
  return primitive >= 1 && primitive <= 6 ? primitiveToFlags[primitive - 1] : 0;
}

MeshBuilder* bamesh_BuilderCreate(uint32_t numTriangles) {
  auto* builder = static_cast<MeshBuilder*>(badevice_FreeListAlloc(builderFreeList));
  if (builder == nullptr) {
    baerr_Record(PLUGIN_ID_WORLD, baerr_ErrorCode(BAERR_NOMEM, sizeof(MeshBuilder)));
    return nullptr;
  }
  builder->capacity = numTriangles;
  builder->numTriangles = 0;
  builder->triangles = nullptr;
  if (numTriangles > 0) {
    const size_t bytes = sizeof(MeshBuilderEntry) * numTriangles;
    builder->triangles = static_cast<MeshBuilderEntry*>(bamemory_Malloc(bytes));
    if (builder->triangles == nullptr) {
      badevice_FreeListFree(builderFreeList, builder);
      baerr_Record(PLUGIN_ID_WORLD, baerr_ErrorCode(BAERR_NOMEM, bytes));
      return nullptr;
    }
  }
  return builder;
}

MeshBuilder* bamesh_BuilderAddTriangle(MeshBuilder* builder, Material* material, uint16_t vert1, uint16_t vert2,
                                       uint16_t vert3) {
  if (builder->numTriangles >= builder->capacity) {
    const size_t bytes = sizeof(MeshBuilderEntry) * (builder->capacity + 1);
    auto* grown = static_cast<MeshBuilderEntry*>(bamemory_Realloc(builder->triangles, bytes));
    if (grown == nullptr) {
      baerr_Record(PLUGIN_ID_WORLD, baerr_ErrorCode(BAERR_NOMEM, bytes));
      return nullptr;
    }
    builder->triangles = grown;
    builder->capacity += 1;
  }
  MeshBuilderEntry& entry = builder->triangles[builder->numTriangles++];
  entry.vertIndex[0] = vert1;
  entry.vertIndex[1] = vert2;
  entry.vertIndex[2] = vert3;
  entry.material = material;
  return builder;
}

int32_t bamesh_BuilderDestroy(MeshBuilder* builder) {
  if (builder->triangles != nullptr) bamemory_Free(builder->triangles);
  badevice_FreeListFree(builderFreeList, builder);
  return 1;
}

int32_t bamesh_HeaderDestroy(MeshHeader* header) {
  if (header == nullptr) return 1;
  // Known by its address: a header read when the serial numbers have wrapped may be all zeros too.
  if (header != &emptyHeader) bamemory_Free(header);
  return 1;
}

MeshHeader* bamesh_ForAllMeshes(MeshHeader* header, MeshCallBack callback, void* data) {
  Mesh* meshes = bamesh_Meshes(header);
  for (uint32_t i = 0; i < header->numMeshes; ++i) {
    if (callback(&meshes[i], header, data) == nullptr) break;
  }
  return header;
}

int32_t bamesh_StreamGetSize(const MeshHeader* header, const void* owner) {
  int32_t size = 12 + 8 * static_cast<int32_t>(header->numMeshes);
  if (!ownerIsNative(owner)) size += 4 * static_cast<int32_t>(header->totalIndicesInMesh);
  return size;
}

Stream* bamesh_StreamWrite(const MeshHeader* header, Stream* stream, const void* owner,
                           const MaterialList* materials) {
  const bool native = ownerIsNative(owner);
  const int32_t head[3] = {static_cast<int32_t>(header->flags), header->numMeshes,
                           static_cast<int32_t>(header->totalIndicesInMesh)};
  if (babinary_StreamWriteInt32(stream, head, sizeof(head)) == nullptr) return nullptr;
  const Mesh* meshes = bamesh_Meshes(header);
  for (uint32_t m = 0; m < header->numMeshes; ++m) {
    const Mesh& mesh = meshes[m];
    // A material not in the list is written as entry 0.
    int32_t index = bamatlst_FindMaterial(materials, mesh.material);
    if (index < 0) index = 0;
    const int32_t record[2] = {static_cast<int32_t>(mesh.numIndices), index};
    if (babinary_StreamWriteInt32(stream, record, sizeof(record)) == nullptr) return nullptr;
    if (native) continue;
    int32_t block[INDEX_BLOCK];
    for (uint32_t done = 0; done < mesh.numIndices;) {
      const uint32_t count = mesh.numIndices - done < INDEX_BLOCK ? mesh.numIndices - done : INDEX_BLOCK;
      for (uint32_t i = 0; i < count; ++i) block[i] = mesh.indices[done + i];
      if (babinary_StreamWriteInt32(stream, block, count * 4) == nullptr) return nullptr;
      done += count;
    }
  }
  return stream;
}

MeshHeader* bamesh_StreamRead(Stream* outer, const void* owner, const MaterialList* materials, uint32_t length) {
  uint32_t largest = 0;
  return bamesh_StreamReadLargest(outer, owner, materials, length, &largest);
}

MeshHeader* bamesh_StreamReadLargest(Stream* outer, const void* owner, const MaterialList* materials, uint32_t length,
                                     uint32_t* largest) {
  *largest = 0;
  const world::ChunkBody body(outer, length);
  Stream* stream = body.stream();
  if (stream == nullptr) return nullptr;
  const bool native = ownerIsNative(owner);
  int32_t head[3];
  if (length < sizeof(head) || !world::readInt32(stream, head, sizeof(head))) return nullptr;
  const uint32_t flags = static_cast<uint32_t>(head[0]);
  const uint32_t numMeshes = static_cast<uint32_t>(head[1]);
  const uint32_t totalIndices = static_cast<uint32_t>(head[2]);
  // The counts must fill the chunk exactly before anything is allocated for them.
  const uint64_t expected =
      12 + 8 * static_cast<uint64_t>(numMeshes) + (native ? 0 : 4 * static_cast<uint64_t>(totalIndices));
  if (numMeshes > 0xFFFF || expected != length) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
    return nullptr;
  }
  MeshHeader* header = bamesh_HeaderAllocate(flags, numMeshes, native ? 0 : totalIndices, 0);
  if (header == nullptr) return nullptr;
  header->totalIndicesInMesh = totalIndices;
  header->serialNum = bamesh_GetNextSerialNumber();
  Mesh* meshes = bamesh_Meshes(header);
  uint16_t* next = bamesh_HeaderIndices(header, numMeshes);
  uint32_t indicesLeft = totalIndices;
  // Indices are taken where they lie when the body is in memory; otherwise they are read in
  // blocks, whose size is bounded by the indices the chunk holds, as the header's is.
  const uint32_t blockSize = native ? 0 : std::min(totalIndices, READ_BLOCK);
  int32_t small[INDEX_BLOCK];
  struct BlockOwner {
    int32_t* block;
    const int32_t* small;
    ~BlockOwner() {
      if (block != nullptr && block != small) bamemory_Free(block);
    }
  } block{nullptr, small};
  int16_t top = INT16_MIN;
  for (uint32_t m = 0; m < numMeshes; ++m) {
    int32_t record[2];
    if (!world::readInt32(stream, record, sizeof(record))) {
      bamemory_Free(header);
      return nullptr;
    }
    const uint32_t count = static_cast<uint32_t>(record[0]);
    // Meshes without a material are written as entry 0; with an empty list that stays no material.
    const bool noMaterial = materials->numMaterials == 0 && record[1] == 0;
    if (count > indicesLeft || (!noMaterial && (record[1] < 0 || record[1] >= materials->numMaterials))) {
      baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
      bamemory_Free(header);
      return nullptr;
    }
    indicesLeft -= count;
    meshes[m].numIndices = count;
    meshes[m].material = noMaterial ? nullptr : bamatlst_GetMaterial(materials, record[1]);
    meshes[m].indices = next;
    if (native) continue;
    for (uint32_t done = 0; done < count;) {
      // The counts fit the chunk's length, so the bytes of the run fit 32 bits.
      uint32_t step = count - done;
      const uint8_t* from = bastream_TakeInPlace(stream, 4 * step);
      if (from == nullptr) {
        step = std::min(step, blockSize);
        if (block.block == nullptr) {
          block.block = blockSize <= INDEX_BLOCK ? small : static_cast<int32_t*>(bamemory_Malloc(4 * size_t{blockSize}));
        }
        if (block.block == nullptr) {
          baerr_Record(PLUGIN_ID_WORLD, baerr_ErrorCode(BAERR_NOMEM, 4 * blockSize));
          bamemory_Free(header);
          return nullptr;
        }
        if (!world::readInt32(stream, block.block, step * 4)) {
          bamemory_Free(header);
          return nullptr;
        }
        from = reinterpret_cast<const uint8_t*>(block.block);
      }
      top = lowHalves(next, from, step, top);
      next += step;
      done += step;
    }
  }
  if (indicesLeft != 0) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
    bamemory_Free(header);
    return nullptr;
  }
  if (!native && totalIndices > 0) *largest = static_cast<uint16_t>(top ^ INT16_MIN);
  return header;
}
