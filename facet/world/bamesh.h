// Mesh headers: a geometry's or a sector's triangles grouped by material into
// triangle lists or strips of 16-bit indices, ready for drawing. Also the mesh
// module (its serial counter and primitive tables), the mesh builder that
// collects triangles for bameshop_BuildMeshHeader, and the mesh chunk.
#pragma once

#include <cstddef>
#include <cstdint>

struct Material;
struct MaterialList;
struct Stream;

// Header flags: how the meshes' indices draw.
enum : uint32_t {
  MESHHEADER_TRILIST = 0x00,
  MESHHEADER_TRISTRIP = 0x01,
  MESHHEADER_TRIFAN = 0x02,
  MESHHEADER_LINELIST = 0x04,
  MESHHEADER_POLYLINE = 0x08,
  MESHHEADER_POINTLIST = 0x10,
  MESHHEADER_UNINDEXED = 0x100,  // each mesh draws its own run of vertices, in order
};

struct Mesh {
  uint16_t* indices;  // inside the header's own allocation
  uint32_t numIndices;
  Material* material;  // no reference held: the owner's material list keeps it
};

// One allocation: this record, then numMeshes Mesh records, then the indices.
struct MeshHeader {
  uint32_t flags;
  uint16_t numMeshes;
  uint16_t serialNum;  // pipelines compare it to notice a rebuilt header
  uint32_t totalIndicesInMesh;
  uint32_t firstMeshOffset;  // bytes from the end of this record to the first mesh; 0 here
};

inline Mesh* bamesh_Meshes(MeshHeader* header) {
  return reinterpret_cast<Mesh*>(reinterpret_cast<char*>(header + 1) + header->firstMeshOffset);
}
inline const Mesh* bamesh_Meshes(const MeshHeader* header) {
  return reinterpret_cast<const Mesh*>(reinterpret_cast<const char*>(header + 1) + header->firstMeshOffset);
}

// A header with room for `numMeshes` meshes and `numIndices` indices, its fields
// set (the meshes not); null with 0x80000013 recorded when memory runs out.
MeshHeader* bamesh_HeaderAllocate(uint32_t flags, uint32_t numMeshes, uint32_t numIndices, uint16_t serialNum);
// Where the indices of a header of `numMeshes` meshes start.
uint16_t* bamesh_HeaderIndices(MeshHeader* header, uint32_t numMeshes);

// Whether every index of the header is below `numVertices`: a header read from a
// stream may name vertices its owner lacks.
bool bamesh_HeaderIndicesBelow(const MeshHeader* header, uint32_t numVertices);

// The header of an owner without triangles: every field zero, never freed.
MeshHeader* bamesh_EmptyHeader();

struct MeshBuilderEntry {
  uint16_t vertIndex[3];
  Material* material;
};

struct MeshBuilder {
  uint32_t capacity;
  uint32_t numTriangles;
  MeshBuilderEntry* triangles;
};

// Engine module 0x502: the builder free list lives from the first open to the last close.
void* bamesh_Open(void* instance, int32_t offset, int32_t size);
void* bamesh_Close(void* instance, int32_t offset, int32_t size);
int32_t bamesh_GetOpenCount();

// The counter's value, then counts on (wrapping at 16 bits).
uint16_t bamesh_GetNextSerialNumber();
// Engine primitive type of header flags (0 for none), and header flags of a primitive type.
int32_t bamesh_FlagsToPrimitive(uint32_t flags);
uint32_t bamesh_PrimitiveToFlags(int32_t primitive);

MeshBuilder* bamesh_BuilderCreate(uint32_t numTriangles);
MeshBuilder* bamesh_BuilderAddTriangle(MeshBuilder* builder, Material* material, uint16_t vert1, uint16_t vert2,
                                       uint16_t vert3);
int32_t bamesh_BuilderDestroy(MeshBuilder* builder);

// Frees a header made here or read; the shared empty one stays.
int32_t bamesh_HeaderDestroy(MeshHeader* header);

using MeshCallBack = Mesh* (*)(Mesh* mesh, MeshHeader* header, void* data);
// Meshes in order until the callback returns null.
MeshHeader* bamesh_ForAllMeshes(MeshHeader* header, MeshCallBack callback, void* data);

// The mesh chunk (extension sub-chunk 0x50E). The owner is the geometry
// (object type 8) or world (type 7) whose native format (0x01000000) means no
// index is carried; the material index is the mesh's material's position in
// `materials`, the owner's list.
int32_t bamesh_StreamGetSize(const MeshHeader* header, const void* owner);
Stream* bamesh_StreamWrite(const MeshHeader* header, Stream* stream, const void* owner, const MaterialList* materials);
// Reads a chunk of `length` bytes; refuses one whose counts do not add up to
// its length or whose material indices fall outside `materials`.
MeshHeader* bamesh_StreamRead(Stream* stream, const void* owner, const MaterialList* materials, uint32_t length);
// As bamesh_StreamRead, with the largest index read (0 when none is) through `largest`.
MeshHeader* bamesh_StreamReadLargest(Stream* stream, const void* owner, const MaterialList* materials, uint32_t length,
                                     uint32_t* largest);
