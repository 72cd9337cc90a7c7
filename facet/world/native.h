// The native-data engine module: pre-instanced ("native") geometries and world sectors, and
// the sub-chunk (0x510) that carries their Direct3D 8 instance data in an extension chunk.
//
// The sub-chunk is a struct chunk: the platform id (8), the size of the instanced block, the
// block, then for each mesh record its indices (16 bits each) and its vertex bytes. The block
// is written field by field in 32-bit slots, never as the memory image:
//   header: serial number, mesh count
//   each record: minVertex, stride, numVertices, numIndices, material (its index in the owner's
//   material list, -1 for none), vertexFormat, primitiveType, index buffer (0), vertex buffer
//   (0), baseIndex, vertexAlpha, managed, remapped, vertex map (0)
// A record carries indices when the owner's mesh header is indexed and it has any.
#pragma once

#include <cstdint>

struct Geometry;
struct Stream;
struct WorldSector;

constexpr uint32_t PLUGIN_ID_NATIVEMODULE = 0x50B;
constexpr uint32_t NATIVE_PLATFORM_D3D8 = 8;
constexpr uint32_t NATIVE_BLOCK_HEADER_SIZE = 8;
constexpr uint32_t NATIVE_BLOCK_RECORD_SIZE = 56;

// The module keeps no state: open and close only count.
void* native_Open(void* instance, int32_t offset, int32_t size);
void* native_Close(void* instance, int32_t offset, int32_t size);
int32_t native_GetOpenCount();

// Bytes of the sub-chunk's body (its struct chunk with header); 0 for an owner that is not
// native or has no instance data.
int32_t native_GeometryStreamGetSize(const Geometry* geometry);
int32_t native_SectorStreamGetSize(const WorldSector* sector);
// Writes nothing for such an owner. Null when a buffer cannot be locked or the stream refuses
// a write; the owner's instance data is left as it was either way.
Stream* native_GeometryStreamWrite(Stream* stream, int32_t length, const Geometry* geometry);
Stream* native_SectorStreamWrite(Stream* stream, int32_t length, const WorldSector* sector);
// Reads `length` bytes into a new instance entry of the owner, every record's buffers filled in
// the order written and its entry tied to the owner's current mesh header. Null, with nothing
// kept, when the platform is not 8, the counts do not add up to the sub-chunk, a material index
// is outside the owner's list, or a buffer cannot be had.
Stream* native_GeometryStreamRead(Stream* stream, int32_t length, Geometry* geometry);
Stream* native_SectorStreamRead(Stream* stream, int32_t length, WorldSector* sector);

// The stream callbacks the object-tie attach registers on geometries and sectors.
Stream* baworobj_GeometryNativeRead(Stream* stream, int32_t length, void* object, int32_t offset, int32_t size);
Stream* baworobj_GeometryNativeWrite(Stream* stream, int32_t length, const void* object, int32_t offset,
                                     int32_t size);
int32_t baworobj_GeometryNativeSize(const void* object, int32_t offset, int32_t size);
Stream* baworobj_SectorNativeRead(Stream* stream, int32_t length, void* object, int32_t offset, int32_t size);
Stream* baworobj_SectorNativeWrite(Stream* stream, int32_t length, const void* object, int32_t offset, int32_t size);
int32_t baworobj_SectorNativeSize(const void* object, int32_t offset, int32_t size);
