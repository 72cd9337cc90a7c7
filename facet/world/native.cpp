// Native data: the module's open count and the instance-data sub-chunk of geometries and
// sectors, written from and read into the Direct3D 8 pipelines' instance entries.
#include "facet/world/native.h"

#include <cstring>
#include <vector>

#include "facet/core/baerr.h"
#include "facet/core/baresour.h"
#include "facet/core/bastream.h"
#include "facet/driver/d3d8/d3d8vbmanager.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "facet/world/bamesh.h"
#include "facet/world/baworld.h"
#include "facet/world/d3d8pipe.h"
#include "facet/world/readexact_internal.h"

namespace {

// Raised by open and lowered by close, with no lower bound.
int32_t openCount = 0;

// 56 / 4 = 14 words per record, one for each entry of the slot array `recordWords` fills.
constexpr uint32_t RECORD_SLOTS = NATIVE_BLOCK_RECORD_SIZE / 4;
// Written for a record with no material. On read, any other negative index is refused.
constexpr int32_t NO_MATERIAL = -1;

// What the sub-chunk needs of its owner: the instance entry's slot, the materials the records
// name and the mesh header the entry belongs to.
struct Owner {
  void* object;
  // Where the owner keeps its instance-entry pointer. A read frees what is there and stores the
  // new entry through it.
  ResEntry** slot;
  const MaterialList* materials;
  const MeshHeader* header;
  // Geometries set this from a morph-target count of two or more; sectors always read into manager
  // slots.
  bool ownBuffers;  // vertices in buffers of its own rather than manager slots
};

Owner geometryOwner(Geometry* geometry) {
  // A geometry with two or more morph targets reads its vertices into a dynamic buffer of its own,
  // not a shared manager slot.
  return {geometry, &geometry->repEntry, &geometry->matList, geometry->mesh, geometry->numMorphTargets >= 2};
}

// Null for a sector outside a world or in one that is not native.
const World* nativeWorld(const WorldSector* sector) {
  const World* world = baworld_FindSectorWorld(sector);
  return world != nullptr && (world->flags & WORLD_NATIVE) ? world : nullptr;
}

// A null header counts as unindexed, so no index data is sized, written or read for it.
bool indexed(const MeshHeader* header) { return header != nullptr && !(header->flags & MESHHEADER_UNINDEXED); }

bool carriesIndices(const MeshHeader* header, const InstanceData& record) {
  return indexed(header) && record.numIndices > 0;
}

// Zero for a record with no vertices. For example, 100 vertices of stride 36 give 3600 bytes.
uint64_t vertexBytes(const InstanceData& record) {
  return record.numVertices > 0 ? static_cast<uint64_t>(record.numVertices) * record.stride : 0;
}

// The struct chunk's body: platform, block size, block, then each record's data.
uint64_t bodySize(ResEntry* entry, const MeshHeader* header) {
  const InstanceDataHeader* head = D3D8pipe_EntryHeader(entry);
  const InstanceData* records = D3D8pipe_EntryInstanceData(entry);
  // For example, two meshes, one with 30 indices and 10 vertices of stride 24 and one empty: 8 + 8
  // + 112 = 128, plus 60 index bytes and 240 vertex bytes, totals 428.
  uint64_t size = 8 + NATIVE_BLOCK_HEADER_SIZE + static_cast<uint64_t>(NATIVE_BLOCK_RECORD_SIZE) * head->numMeshes;
  for (uint32_t m = 0; m < head->numMeshes; ++m) {
    if (carriesIndices(header, records[m])) size += 2 * static_cast<uint64_t>(records[m].numIndices);
    size += vertexBytes(records[m]);
  }
  return size;
}

// Only an entry built for the owner's present meshes is written: a stale one is rebuilt anyway.
int32_t streamSize(ResEntry* entry, const MeshHeader* header) {
  // A missing entry or header, or a serial number that differs from the header's, gives 0, and the
  // write functions then emit nothing.
  if (entry == nullptr || header == nullptr || D3D8pipe_EntryHeader(entry)->serialNumber != header->serialNum) {
    return 0;
  }
  const uint64_t size = CHUNK_HEADER_SIZE + bodySize(entry, header);
  // A body too large for a 32-bit length also reports 0, so it is skipped rather than truncated.
  return size > INT32_MAX ? 0 : static_cast<int32_t>(size);
}

bool writeWords(Stream* stream, const uint32_t* words, uint32_t count) {
  // `count` is in words; the stream call takes bytes, hence `4 * count`.
  return babinary_StreamWriteInt32(stream, reinterpret_cast<const int32_t*>(words), 4 * count) != nullptr;
}

// The record's slots; the material as its index, the handles and the vertex map as 0.
void recordWords(const InstanceData& record, const MaterialList* materials, uint32_t* words) {
  // The list index is written in place of the pointer. No material becomes -1, stored as
  // 0xFFFFFFFF.
  const int32_t material = record.material != nullptr ? bamatlst_FindMaterial(materials, record.material) : NO_MATERIAL;
  // The buffer handles and the vertex map are pointers and mean nothing in a stream, so they are
  // written as 0. A read creates new buffers instead.
  const uint32_t slots[RECORD_SLOTS] = {record.minVertex,
                                        record.stride,
                                        static_cast<uint32_t>(record.numVertices),
                                        static_cast<uint32_t>(record.numIndices),
                                        static_cast<uint32_t>(material),
                                        record.vertexFormat,
                                        record.primitiveType,
                                        0,
                                        0,
                                        record.baseIndex,
                                        record.vertexAlpha,
                                        record.managed,
                                        record.remapped,
                                        0};
  std::memcpy(words, slots, sizeof(slots));
}

bool writeIndices(Stream* stream, const InstanceData& record) {
  BYTE* bytes = nullptr;
  // Locks the whole index buffer read-only. The record's index count then decides how much is
  // written.
  if (record.indexBuffer == nullptr || record.indexBuffer->Lock(0, 0, &bytes, D3DLOCK_READONLY) != D3D_OK ||
      bytes == nullptr) {
    baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_WRITE, "Unable to lock an index buffer to write it.");
    return false;
  }
  const bool written = babinary_StreamWriteInt16(stream, reinterpret_cast<const int16_t*>(bytes),
                                                 2 * static_cast<uint32_t>(record.numIndices)) != nullptr;
  // Unlocked whether or not the stream accepted the bytes.
  record.indexBuffer->Unlock();
  return written;
}

bool writeVertices(Stream* stream, const InstanceData& record) {
  const auto size = static_cast<UINT>(vertexBytes(record));
  BYTE* bytes = nullptr;
  // Only the record's own range of the shared buffer is locked, starting at `baseIndex * stride`.
  if (record.vertexBuffer == nullptr ||
      record.vertexBuffer->Lock(record.baseIndex * record.stride, size, &bytes, D3DLOCK_NOSYSLOCK) != D3D_OK ||
      bytes == nullptr) {
    baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_WRITE, "Unable to lock a vertex buffer to write it.");
    return false;
  }
  const bool written = bastream_Write(stream, bytes, size) != nullptr;
  record.vertexBuffer->Unlock();
  return written;
}

// The instance data is only read: a write that stops part-way leaves it as it was.
Stream* writeNative(Stream* stream, ResEntry* entry, const MeshHeader* header, const MaterialList* materials) {
  const InstanceDataHeader* head = D3D8pipe_EntryHeader(entry);
  const InstanceData* records = D3D8pipe_EntryInstanceData(entry);
  // For example, three meshes give 8 + 56 * 3 = 176.
  const uint32_t blockSize = NATIVE_BLOCK_HEADER_SIZE + NATIVE_BLOCK_RECORD_SIZE * head->numMeshes;
  // Platform and block size come before the block. Serial number and mesh count open the block
  // itself.
  const uint32_t lead[4] = {NATIVE_PLATFORM_D3D8, blockSize, head->serialNumber, head->numMeshes};
  if (babinary_WriteChunkHeader(stream, CHUNK_STRUCT, static_cast<uint32_t>(bodySize(entry, header)),
                                LIBRARY_VERSION, LIBRARY_BUILD) == nullptr ||
      !writeWords(stream, lead, 4)) {
    return nullptr;
  }
  // All records go first, then each mesh's indices followed by its vertices. `readNative` consumes
  // them in this same order.
  for (uint32_t m = 0; m < head->numMeshes; ++m) {
    uint32_t words[RECORD_SLOTS];
    recordWords(records[m], materials, words);
    if (!writeWords(stream, words, RECORD_SLOTS)) return nullptr;
  }
  for (uint32_t m = 0; m < head->numMeshes; ++m) {
    if (carriesIndices(header, records[m]) && !writeIndices(stream, records[m])) return nullptr;
    if (vertexBytes(records[m]) > 0 && !writeVertices(stream, records[m])) return nullptr;
  }
  return stream;
}

// Records a read error with the message and returns null, for use as a one-line failure return.
Stream* refuse(const char* message) {
  baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_READ, message);
  return nullptr;
}

bool readWords(Stream* stream, uint32_t* words, uint32_t count) {
  return world::readInt32(stream, reinterpret_cast<int32_t*>(words), 4 * count);
}

// Decodes the block into `records`, checking every count against the `dataBytes` that follow it.
const char* decodeBlock(Stream* in, uint32_t blockSize, uint32_t dataBytes, const Owner& owner,
                        uint32_t* serialNumber, std::vector<InstanceData>* records) {
  // Returns null on success, or a message for `refuse`. `records` is only partly filled when it
  // fails.
  if (blockSize < NATIVE_BLOCK_HEADER_SIZE) return "Native data's block is too short.";
  uint32_t lead[2];
  if (!readWords(in, lead, 2)) return "Native data is cut short.";
  const uint32_t numMeshes = lead[1];
  // The block must hold exactly one record per mesh of the owner's current header.
  if (owner.header == nullptr || numMeshes != owner.header->numMeshes) {
    return "Native data does not match its owner's meshes.";
  }
  // Computed in 64 bits so a huge mesh count cannot wrap and pass the check.
  if (blockSize != NATIVE_BLOCK_HEADER_SIZE + static_cast<uint64_t>(NATIVE_BLOCK_RECORD_SIZE) * numMeshes) {
    return "Native data's block size does not match its mesh count.";
  }
  *serialNumber = lead[0];
  uint64_t needed = 0;
  records->assign(numMeshes, InstanceData{});
  for (InstanceData& record : *records) {
    uint32_t w[RECORD_SLOTS];
    if (!readWords(in, w, RECORD_SLOTS)) return "Native data is cut short.";
    const auto numVertices = static_cast<int32_t>(w[2]);
    const auto numIndices = static_cast<int32_t>(w[3]);
    const auto material = static_cast<int32_t>(w[4]);
    if (numVertices < 0 || numIndices < 0) return "Native data holds a negative count.";
    // Buffers are taken by format and size: the stride must be the format's, of at most 8 sets.
    if ((w[5] & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT > 8) return "Native data's vertex format is unknown.";
    // Buffers are allocated by format and size, so a stride other than the format's vertex size
    // would read the wrong bytes.
    if (numVertices > 0 && (w[1] == 0 || w[1] != D3D8VertexBufferManager_VertexSize(w[5]))) {
      return "Native data's stride does not match its vertex format.";
    }
    if (material != NO_MATERIAL && (material < 0 || material >= owner.materials->numMaterials)) {
      return "Native data names a material outside its owner's list.";
    }
    // `baseIndex` and `managed` in the stream are ignored. They are set again when the vertex
    // buffer is allocated.
    record.minVertex = w[0];
    record.stride = w[1];
    record.numVertices = numVertices;
    record.numIndices = numIndices;
    record.material = material == NO_MATERIAL ? nullptr : bamatlst_GetMaterial(owner.materials, material);
    record.vertexFormat = w[5];
    record.primitiveType = w[6];
    record.vertexAlpha = w[10] != 0;
    record.remapped = w[12] != 0;
    if (carriesIndices(owner.header, record)) needed += 2 * static_cast<uint64_t>(numIndices);
    needed += vertexBytes(record);
  }
  // For example, records of 30 indices and 10 vertices of stride 24 need exactly 300 bytes after
  // the block; any surplus or shortfall is refused.
  if (needed != dataBytes) return "Native data's counts do not match its size.";
  return nullptr;
}

bool readIndices(Stream* in, InstanceData* record) {
  // The buffer is sized by index count. On a lock failure further down it stays in the record, and
  // the caller frees the whole entry.
  if (!d3d8device_IndexBufferCreate(static_cast<UINT>(record->numIndices), &record->indexBuffer)) {
    record->indexBuffer = nullptr;
    baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_NOMEM, "Unable to create an index buffer.");
    return false;
  }
  BYTE* bytes = nullptr;
  if (record->indexBuffer->Lock(0, 0, &bytes, 0) != D3D_OK || bytes == nullptr) {
    baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_NOMEM, "Unable to lock an index buffer.");
    return false;
  }
  const uint32_t size = 2 * static_cast<uint32_t>(record->numIndices);
  // Indices are stored little-endian and converted in place after the read.
  const bool read = world::readExact(in, bytes, size) && babinary_FromLittleEndian16(bytes, size) != nullptr;
  record->indexBuffer->Unlock();
  return read;
}

bool readVertices(Stream* in, InstanceData* record, bool ownBuffer) {
  const auto size = static_cast<UINT>(vertexBytes(*record));
  DWORD lockFlags = D3DLOCK_NOSYSLOCK;
  // An own buffer starts at vertex 0, is not managed, and is locked with DISCARD since it holds
  // nothing yet.
  if (ownBuffer) {
    record->managed = 0;
    record->baseIndex = 0;
    lockFlags |= D3DLOCK_DISCARD;
    if (!d3d8device_DynamicVertexBufferCreate(record->vertexFormat, size, &record->vertexBuffer)) {
      record->vertexBuffer = nullptr;
      baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_NOMEM, "Unable to create a vertex buffer.");
      return false;
    }
  } else {
    record->managed = 1;
    if (!D3D8VertexBufferManager_Create(record->vertexFormat, size, &record->vertexBuffer, &record->baseIndex)) {
      record->vertexBuffer = nullptr;
      return false;
    }
  }
  BYTE* bytes = nullptr;
  if (record->vertexBuffer->Lock(record->baseIndex * record->stride, size, &bytes, lockFlags) != D3D_OK ||
      bytes == nullptr) {
    baerr_RecordMessage(PLUGIN_ID_WORLD, BAERR_NOMEM, "Unable to lock a vertex buffer.");
    return false;
  }
  const bool read = world::readExact(in, bytes, size);
  record->vertexBuffer->Unlock();
  return read;
}

Stream* readNative(Stream* stream, int32_t length, const Owner& owner) {
  // Anything shorter than a chunk header plus the platform and block-size words is refused before
  // reading.
  if (length < static_cast<int32_t>(CHUNK_HEADER_SIZE + 8)) return refuse("Native data is cut short.");
  const world::ChunkBody body(stream, static_cast<uint32_t>(length));
  Stream* in = body.stream();
  if (in == nullptr) return nullptr;
  uint32_t structLength = 0;
  if (!babinary_FindChunk(in, CHUNK_STRUCT, &structLength, nullptr)) return nullptr;
  // Whatever the sub-chunk holds is the struct chunk, to the byte.
  if (structLength != static_cast<uint32_t>(length) - CHUNK_HEADER_SIZE) {
    return refuse("Native data's struct chunk does not fill its sub-chunk.");
  }
  uint32_t lead[2];
  if (structLength < 8 || !readWords(in, lead, 2)) return refuse("Native data is cut short.");
  if (lead[0] != NATIVE_PLATFORM_D3D8) return refuse("Native data is for another platform.");
  const uint32_t blockSize = lead[1];
  // Whatever follows the block inside the struct chunk is the index and vertex data the counts are
  // checked against.
  if (blockSize > structLength - 8) return refuse("Native data's block runs past its chunk.");
  uint32_t serialNumber = 0;
  std::vector<InstanceData> records;
  if (const char* why = decodeBlock(in, blockSize, structLength - 8 - blockSize, owner, &serialNumber, &records)) {
    return refuse(why);
  }
  (void)serialNumber;  // the entry belongs to the mesh header read with it, not the one it was built for

  // The old entry is freed only after the whole block has been decoded. Any earlier refusal leaves
  // the owner's instance data untouched.
  if (*owner.slot != nullptr) baresour_FreeEntry(*owner.slot);
  const size_t size = sizeof(InstanceDataHeader) + records.size() * sizeof(InstanceData);
  ResEntry* entry = baresour_AllocateEntry(owner.object, owner.slot, size, D3D8pipe_DestroyInstanceData);
  if (entry == nullptr) return nullptr;
  // Zeroed so every buffer handle is null until its own read creates it.
  std::memset(baresour_EntryData(entry), 0, size);
  InstanceDataHeader* head = D3D8pipe_EntryHeader(entry);
  // The serial number comes from the owner's current mesh header, which makes `streamSize` and the
  // render path accept the entry.
  head->serialNumber = owner.header->serialNum;
  head->numMeshes = static_cast<uint16_t>(records.size());
  InstanceData* data = D3D8pipe_EntryInstanceData(entry);
  for (size_t m = 0; m < records.size(); ++m) {
    // Buffers are filled record by record in stream order. The first failure frees the new entry,
    // leaving the slot to `baresour_FreeEntry`.
    data[m] = records[m];
    if ((carriesIndices(owner.header, data[m]) && !readIndices(in, &data[m])) ||
        (vertexBytes(data[m]) > 0 && !readVertices(in, &data[m], owner.ownBuffers))) {
      baresour_FreeEntry(entry);
      return nullptr;
    }
  }
  return stream;
}

}  // namespace

// Offset and size are unused; only the count changes.
void* native_Open(void* instance, int32_t, int32_t) {
  ++openCount;
  return instance;
}

void* native_Close(void* instance, int32_t, int32_t) {
  --openCount;
  return instance;
}

int32_t native_GetOpenCount() { return openCount; }

int32_t native_GeometryStreamGetSize(const Geometry* geometry) {
  if (!(geometry->flags & GEOMETRY_NATIVE)) return 0;
  return streamSize(geometry->repEntry, geometry->mesh);
}

int32_t native_SectorStreamGetSize(const WorldSector* sector) {
  if (nativeWorld(sector) == nullptr) return 0;
  return streamSize(sector->instanceData, sector->meshHeader);
}

Stream* native_GeometryStreamWrite(Stream* stream, int32_t, const Geometry* geometry) {
  // Writes nothing when the size is 0, so the bytes written always agree with what the size
  // callback reported.
  if (native_GeometryStreamGetSize(geometry) == 0) return stream;
  return writeNative(stream, geometry->repEntry, geometry->mesh, &geometry->matList);
}

Stream* native_SectorStreamWrite(Stream* stream, int32_t, const WorldSector* sector) {
  if (native_SectorStreamGetSize(sector) == 0) return stream;
  // `nativeWorld` is non-null here, because a zero size would have returned already.
  return writeNative(stream, sector->instanceData, sector->meshHeader, &nativeWorld(sector)->matList);
}

Stream* native_GeometryStreamRead(Stream* stream, int32_t length, Geometry* geometry) {
  return readNative(stream, length, geometryOwner(geometry));
}

Stream* native_SectorStreamRead(Stream* stream, int32_t length, WorldSector* sector) {
  const World* world = baworld_FindSectorWorld(sector);
  // Reading needs only a world for its material list. Writing also needs the world to be native.
  if (world == nullptr) return refuse("World sector's native data has no world.");
  // Sectors always take manager slots for their vertices.
  return readNative(stream, length, {sector, &sector->instanceData, &world->matList, sector->meshHeader, false});
}

// Adapters that cast the untyped object and drop the offset and size the stream callbacks are
// given.
Stream* baworobj_GeometryNativeRead(Stream* stream, int32_t length, void* object, int32_t, int32_t) {
  return native_GeometryStreamRead(stream, length, static_cast<Geometry*>(object));
}
Stream* baworobj_GeometryNativeWrite(Stream* stream, int32_t length, const void* object, int32_t, int32_t) {
  return native_GeometryStreamWrite(stream, length, static_cast<const Geometry*>(object));
}
int32_t baworobj_GeometryNativeSize(const void* object, int32_t, int32_t) {
  return native_GeometryStreamGetSize(static_cast<const Geometry*>(object));
}
Stream* baworobj_SectorNativeRead(Stream* stream, int32_t length, void* object, int32_t, int32_t) {
  return native_SectorStreamRead(stream, length, static_cast<WorldSector*>(object));
}
Stream* baworobj_SectorNativeWrite(Stream* stream, int32_t length, const void* object, int32_t, int32_t) {
  return native_SectorStreamWrite(stream, length, static_cast<const WorldSector*>(object));
}
int32_t baworobj_SectorNativeSize(const void* object, int32_t, int32_t) {
  return native_SectorStreamGetSize(static_cast<const WorldSector*>(object));
}
